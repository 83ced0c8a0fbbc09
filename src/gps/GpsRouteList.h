#pragma once
// The waypoints of a route as the route manager edits them: an ordered list of Point objects
// with their names, shown as a grid that keeps one empty row when the list is empty. The
// operations are the drops of the manager's two grids; each accepted one marks the list
// changed.

#include <QString>

#include <cstdint>
#include <vector>

namespace trevanix {

struct TRouteListEntry {
  int32_t ObjectID = 0;
  QString Name;
};

class GpsRouteList {
public:
  // The drop row meaning "on the header": insert at the top.
  static constexpr int kHeaderRow = -1;

  // Replaces the list (a route read from the database); clears the changed flag.
  void Assign(std::vector<TRouteListEntry> entries);
  const std::vector<TRouteListEntry>& Entries() const { return entries_; }
  int Count() const { return int(entries_.size()); }
  // Rows the grid shows: the entries, or the one empty row.
  int RowCount() const { return entries_.empty() ? 1 : Count(); }
  // "Position" of a row: 1, 2, ...; empty for the empty row.
  QString PositionText(int row) const;
  QString NameText(int row) const;

  // A waypoint dropped from the available list: at the header it goes to the top, on a row
  // it takes that row (the rows from there move down), below the last row (or on the empty
  // row) it is appended. The same waypoint may appear more than once.
  void Insert(const TRouteListEntry& entry, int dropRow);
  // A waypoint dragged within the list from one row to another (the header is the top, below
  // the last row the end). False when either row holds nothing or nothing moves.
  bool Move(int fromRow, int dropRow);
  // A waypoint dragged out onto the available list. False when the row holds nothing.
  bool Remove(int row);

  bool Changed() const { return changed_; }
  void ClearChanged() { changed_ = false; }
  std::vector<int32_t> ObjectIDs() const;

private:
  std::vector<TRouteListEntry> entries_;
  bool changed_ = false;
};

}  // namespace trevanix
