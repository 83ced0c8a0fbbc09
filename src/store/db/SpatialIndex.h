#pragma once
// The spatial index of object bounds: the R*Tree table `ObjectBounds` (ObjectID, West, East,
// South, North) beside `Objects`, kept in step by every save in the same transaction.
//
// Each object has one entry. Bounds are stored as SQLite's R*Tree stores them, in single
// precision rounded outwards, so a search finds every object whose bounds meet the window and
// perhaps a few that only touch it; callers that need the exact answer check the object's own
// bounds after the search. Sides are taken in either order (the smaller of West and East is
// the west side), and an object without usable bounds gets the box of the whole plane, so that
// a search never loses it.
//
// Large changes do not go through the module's insert, which costs tens of microseconds an
// entry: the whole index is packed again from the object rows (sort-tile-recursive), written
// straight into the module's own tables in the documented layout.

#include "store/model/MapTypes.h"

#include <cstdint>
#include <vector>

struct sqlite3;

namespace trevanix {

inline constexpr const char* SpatialIndexTable = "ObjectBounds";

// One entry: an object and its bounds as stored in its row (any order of the sides).
struct TBoundsEntry {
  int64_t ObjectID = 0;
  double West = 0, East = 0, South = 0, North = 0;
  bool Set = true;  // false: the row has no usable bounds (NULL sides)
};

// Creates the index when the database has none and fills it from `Objects`; true when it did.
// Runs in a transaction of its own unless one is open.
bool EnsureSpatialIndex(sqlite3* db);

// Packs the whole index again from the rows of `Objects`. Inside the caller's transaction.
void RebuildSpatialIndex(sqlite3* db);

// Changes of one save: entries to write (new or changed bounds) and objects gone. Applied
// entry by entry when they are few against the size of the index, else by packing the index
// again from `Objects` (which must already hold the saved rows). Inside the caller's
// transaction.
void UpdateSpatialIndex(sqlite3* db, const std::vector<TBoundsEntry>& set, const std::vector<int64_t>& removed);

// The objects whose indexed boxes meet the window, in ObjectID order. A window whose West is
// greater than its East wraps: it is the part east of West together with the part west of
// East (a geographic window across the antimeridian).
std::vector<int64_t> SearchSpatialIndex(sqlite3* db, double west, double east, double south, double north);

// The box an entry is given in the index, in double precision before rounding: sides
// ordered, NULL sides replaced by the whole plane.
TMapRect IndexedBox(const TBoundsEntry& e);

}  // namespace trevanix
