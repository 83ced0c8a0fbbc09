/*
 * Holds the ordered entries of a route being edited and gives each row a one-based position text.
 * changed_ records whether Insert, Move or Remove has altered the list since the last Assign.
 */
#include "gps/GpsRouteList.h"

#include <algorithm>

namespace trevanix {

void GpsRouteList::Assign(std::vector<TRouteListEntry> entries) {
  entries_ = std::move(entries);
  // Assigning a fresh list counts as unchanged.
  changed_ = false;
}

QString GpsRouteList::PositionText(int row) const {
  if (row < 0 || row >= Count()) return {};
  return QString::number(row + 1);
}

QString GpsRouteList::NameText(int row) const {
  if (row < 0 || row >= Count()) return {};
  return entries_[size_t(row)].Name;
}

void GpsRouteList::Insert(const TRouteListEntry& entry, int dropRow) {
  // A negative drop row inserts at the front, and one past the end appends. For example, with 3
  // rows a drop row of 7 gives 3.
  const int at = dropRow < 0 ? 0 : std::min(dropRow, Count());
  entries_.insert(entries_.begin() + at, entry);
  changed_ = true;
}

bool GpsRouteList::Move(int fromRow, int dropRow) {
  if (fromRow < 0 || fromRow >= Count()) return false;
  // The target is clamped to Count()-1, the last index once the entry is taken out. For example,
  // with 3 rows, moving row 0 to drop row 5 puts it at 2, the end.
  const int to = dropRow < 0 ? 0 : std::min(dropRow, Count() - 1);
  if (to == fromRow) return false;
  // The entry is copied before the erase, which would invalidate a reference to it.
  const TRouteListEntry moving = entries_[size_t(fromRow)];
  entries_.erase(entries_.begin() + fromRow);
  entries_.insert(entries_.begin() + to, moving);
  changed_ = true;
  return true;
}

bool GpsRouteList::Remove(int row) {
  if (row < 0 || row >= Count()) return false;
  entries_.erase(entries_.begin() + row);
  changed_ = true;
  return true;
}

std::vector<int32_t> GpsRouteList::ObjectIDs() const {
  std::vector<int32_t> ids;
  ids.reserve(entries_.size());
  for (const TRouteListEntry& e : entries_) ids.push_back(e.ObjectID);
  return ids;
}

}  // namespace trevanix
