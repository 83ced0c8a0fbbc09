/*
 * Checks GpsRouteList, an editable list of route waypoints that always ends in an empty row used
 * as a drop target. Rows are shown numbered from 1. An entry can be inserted at a row, on the
 * header or past the end, moved, or removed. Changed is set only by edits that alter the list.
 * ObjectIDs returns the stored object numbers in row order.
 */
#include "gps/GpsRouteList.h"

#include <QStringList>

#include <gtest/gtest.h>

#include <functional>

namespace trevanix {
namespace {

// Renders each row as "position:name", joined by spaces. The trailing empty row renders as ":".
QString Names(const GpsRouteList& l) {
  QStringList out;
  for (int r = 0; r < l.RowCount(); ++r) out << l.PositionText(r) + ":" + l.NameText(r);
  return out.join(' ');
}

// Five entries with object numbers 1 to 5 and names A to E.
std::vector<TRouteListEntry> Five() { return {{1, "A"}, {2, "B"}, {3, "C"}, {4, "D"}, {5, "E"}}; }

TEST(GpsRouteList, DropsInsertAppendMoveAndRemove) {
  GpsRouteList l;
  // A new list already has one row, the empty one.
  EXPECT_EQ(l.RowCount(), 1);
  EXPECT_EQ(Names(l), ":");  // the empty row
  // Dropping on the empty row appends, and a move or removal of it does nothing.
  EXPECT_FALSE(l.Move(0, 0));
  EXPECT_FALSE(l.Remove(0));
  EXPECT_FALSE(l.Changed());
  // On an empty list the position shown is 1, not the object number 9.
  l.Insert({9, "X"}, 0);
  EXPECT_EQ(Names(l), "1:X");
  EXPECT_TRUE(l.Changed());

  // Each case starts from a fresh list loaded by Assign, which leaves Changed false, so the edit
  // itself must set it.
  const struct {
    const char* what;
    std::function<bool(GpsRouteList&)> op;
    const char* after;
  } cases[] =
      {
          {"insert between 2 and 3",
           [](GpsRouteList& g) {
    g.Insert({9, "X"}, 2);
    return true;
           },
           "1:A 2:B 3:X 4:C 5:D 6:E"},
          {"insert on the header",
           [](GpsRouteList& g) {
    g.Insert({9, "X"}, GpsRouteList::kHeaderRow);
    return true;
           },
           "1:X 2:A 3:B 4:C 5:D 6:E"},
    {"append below the last",
     [](GpsRouteList& g) {
    g.Insert({9, "X"}, 99);
    return true;
     },
     "1:A 2:B 3:C 4:D 5:E 6:X"},
      {"the same waypoint twice",
       [](GpsRouteList& g) {
    g.Insert({1, "A"}, 5);
    return true;
       },
       "1:A 2:B 3:C 4:D 5:E 6:A"},
      {"move down", [](GpsRouteList& g) { return g.Move(0, 3); }, "1:B 2:C 3:D 4:A 5:E"},
      {"move up", [](GpsRouteList& g) { return g.Move(4, 1); }, "1:A 2:E 3:B 4:C 5:D"},
      {"move below the end", [](GpsRouteList& g) { return g.Move(1, 50); }, "1:A 2:C 3:D 4:E 5:B"},
      {"move to the header", [](GpsRouteList& g) { return g.Move(3, GpsRouteList::kHeaderRow); },
       "1:D 2:A 3:B 4:C 5:E"},
      {"remove", [](GpsRouteList& g) { return g.Remove(2); }, "1:A 2:B 3:D 4:E"},
      };
  // Each case must return true, give the expected rows and set Changed.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    GpsRouteList g;
    g.Assign(Five());
    EXPECT_FALSE(g.Changed());
    EXPECT_TRUE(c.op(g));
    EXPECT_EQ(Names(g), c.after);
    EXPECT_TRUE(g.Changed());
  }

  GpsRouteList g;
  g.Assign(Five());
  // Moving a row onto itself, or removing index 5 (the empty row after five entries), returns
  // false and leaves Changed false.
  EXPECT_FALSE(g.Move(2, 2));
  EXPECT_FALSE(g.Remove(5));
  EXPECT_FALSE(g.Changed());
  g.Insert({9, "X"}, 2);
  // ObjectIDs lists object numbers in row order, with 9 now third; the empty row contributes
  // nothing.
  EXPECT_EQ(g.ObjectIDs(), (std::vector<int32_t>{1, 2, 9, 3, 4, 5}));
  // Removing the only waypoint leaves the empty row and nothing to store.
  g.Assign({{7, "Only"}});
  EXPECT_TRUE(g.Remove(0));
  EXPECT_EQ(Names(g), ":");
  EXPECT_TRUE(g.ObjectIDs().empty());
}

}  // namespace
}  // namespace trevanix
