/*
 * Keeps an SQLite R*Tree of object bounds in step with the `Objects` rows. Each bound is turned
 * into a float cell rounded outwards, so the stored box always contains the exact one.
 * EnsureSpatialIndex creates the virtual table and hands off to RebuildSpatialIndex. That function
 * reads every object row, empties the module's `_node`, `_parent` and `_rowid` tables, and has
 * WritePacked build the tree bottom up in sort-tile-recursive order. UpdateSpatialIndex picks
 * between single-row writes through the module and a full rebuild, depending on the batch size.
 * SearchSpatialIndex queries the table and splits a wrapping window into two searches.
 */
#include "store/db/SpatialIndex.h"

#include "base/Errors.h"
#include "store/db/Database.h"
#include "store/db/RowFeed.h"
#include "store/db/Statement.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <sqlite3.h>
#include <string>

namespace trevanix {

namespace {

// A cell of a node: a child (object or node) and its box, rounded outwards to floats.
struct Cell {
  int64_t id = 0;
  float west = 0, east = 0, south = 0, north = 0;
};

// Returns the largest float not above v. For v = 0.1, float(0.1) is about 0.1000000015, which is
// above v, so it steps down to about 0.0999999940. Values beyond the float range, and NaN, clamp
// to -max or +max.
float Down(double v) {
  if (!(v > -double(std::numeric_limits<float>::max()))) return -std::numeric_limits<float>::max();
  if (!(v < double(std::numeric_limits<float>::max()))) return std::numeric_limits<float>::max();
  float f = float(v);
  if (double(f) > v) f = std::nextafter(f, -std::numeric_limits<float>::infinity());
  return f;
}

// Mirror of Down: the smallest float not below v. NaN and values above the float range give +max,
// so an unreadable east or north side widens the box.
float Up(double v) {
  if (!(v < double(std::numeric_limits<float>::max()))) return std::numeric_limits<float>::max();
  if (!(v > -double(std::numeric_limits<float>::max()))) return -std::numeric_limits<float>::max();
  float f = float(v);
  if (double(f) < v) f = std::nextafter(f, std::numeric_limits<float>::infinity());
  return f;
}

// Goes through IndexedBox, so sides come out ordered and unset entries cover the plane. West and
// south round down and east and north round up, so the float cell contains the double box.
Cell ToCell(const TBoundsEntry& e) {
  const TMapRect b = IndexedBox(e);
  return {e.ObjectID, Down(b.West), Up(b.East), Down(b.South), Up(b.North)};
}

void Exec(sqlite3* db, const std::string& sql) { Statement(db, sql).run(); }

bool IndexExists(sqlite3* db) {
  Statement q(db, std::string("SELECT 1 FROM sqlite_master WHERE type='table' AND name='") + SpatialIndexTable + "'");
  return q.step();
}

// A transaction of our own when the caller has none.
class OwnTransaction {
public:
  // A nonzero autocommit means no transaction is open, and only then does this object begin and
  // end one. BEGIN IMMEDIATE takes the write lock at once.
  explicit OwnTransaction(sqlite3* db) : db_(db), own_(sqlite3_get_autocommit(db) != 0) {
    if (own_) Exec(db_, "BEGIN IMMEDIATE");
  }
  ~OwnTransaction() {
    // Runs when Commit was never reached, for example when an exception leaves the scope, or when
    // COMMIT itself throws, because done_ is then still false.
    if (own_ && !done_) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
  }
  void Commit() {
    if (own_) Exec(db_, "COMMIT");
    done_ = true;
  }

private:
  sqlite3* db_;
  bool own_;
  bool done_ = false;
};

// Rows of two integers, for one INSERT ... SELECT of a whole table.
class PairFeed final : public RowFeed {
public:
  // Keeps only a reference, so the vector must outlive the statement that reads the feed.
  explicit PairFeed(const std::vector<std::pair<int64_t, int64_t>>& rows) : rows_(rows) {}
  void First(Position& p) const override { p = {}; }
  void Next(Position& p) const override { ++p.item; }
  bool AtEnd(const Position& p) const override { return p.item >= rows_.size(); }
  void Column(const Position& p, int column, sqlite3_context* ctx) const override {
    if (column == 0) sqlite3_result_int64(ctx, rows_[p.item].first);
    if (column == 1) sqlite3_result_int64(ctx, rows_[p.item].second);
  }

private:
  const std::vector<std::pair<int64_t, int64_t>>& rows_;
};

// Writes a whole table with a single INSERT ... SELECT over the feed, rather than one statement
// per row. An empty list writes nothing.
void InsertPairs(sqlite3* db, const std::string& table, const char* columns,
                 const std::vector<std::pair<int64_t, int64_t>>& rows) {
  if (rows.empty()) return;
  const PairFeed feed(rows);
  Statement insert(db, "INSERT INTO \"" + table + "\" (" + columns + ") SELECT c0, c1 FROM " + RowFeedTable + "(?)");
  insert.bindFeed(feed).run();
}

// Big-endian writers for the node blob. PutFloat writes the raw IEEE bits of the float, most
// significant byte first.
void PutBE16(unsigned char* p, unsigned v) { p[0] = uint8_t(v >> 8), p[1] = uint8_t(v); }
void PutBE64(unsigned char* p, int64_t v) {
  const uint64_t u = uint64_t(v);
  for (int i = 0; i < 8; ++i) p[i] = uint8_t(u >> (56 - 8 * i));
}
void PutFloat(unsigned char* p, float f) {
  uint32_t u;
  std::memcpy(&u, &f, 4);
  for (int i = 0; i < 4; ++i) p[i] = uint8_t(u >> (24 - 8 * i));
}

// Needs n >= 1. The result is the covering box of the children, carrying the node number as its
// id, which makes it the cell one level up.
Cell Union(const Cell* cells, size_t n, int64_t id) {
  Cell u{id, cells[0].west, cells[0].east, cells[0].south, cells[0].north};
  for (size_t i = 1; i < n; ++i) {
    u.west = std::min(u.west, cells[i].west), u.east = std::max(u.east, cells[i].east);
    u.south = std::min(u.south, cells[i].south), u.north = std::max(u.north, cells[i].north);
  }
  return u;
}

// Orders cells for packing: vertical slices by centre X, each slice by centre Y, so that each
// run of `capacity` cells is one compact node.
void SortTileRecursive(std::vector<Cell>& cells, size_t capacity) {
  // Uses the sum of the two sides instead of the centre, which gives the same order. With 1000
  // cells and capacity 50 there are 20 nodes and ceil(sqrt 20) = 5 slices of 250 cells; each slice
  // is then sorted by Y.
  auto cx = [](const Cell& c) { return double(c.west) + double(c.east); };
  auto cy = [](const Cell& c) { return double(c.south) + double(c.north); };
  std::sort(cells.begin(), cells.end(), [&](const Cell& a, const Cell& b) { return cx(a) < cx(b); });
  const size_t nodes = (cells.size() + capacity - 1) / capacity;
  const auto slices = size_t(std::ceil(std::sqrt(double(nodes))));
  const size_t perSlice = slices * capacity;
  for (size_t at = 0; at < cells.size(); at += perSlice) {
    const auto end = cells.begin() + ptrdiff_t(std::min(cells.size(), at + perSlice));
    std::sort(cells.begin() + ptrdiff_t(at), end, [&](const Cell& a, const Cell& b) { return cy(a) < cy(b); });
  }
}

// Writes the cells as a packed tree into the module's tables, which must be empty.
void WritePacked(sqlite3* db, std::vector<Cell> cells, size_t nodeSize) {
  const std::string t = SpatialIndexTable;
  // Each node has a 4-byte header, then 24-byte cells. For example, nodeSize 1024 gives (1020)/24
  // = 42 cells.
  const size_t capacity = (nodeSize - 4) / 24;  // a cell: 8-byte id, four 4-byte sides
  if (capacity < 2) throw EDatabaseError(QStringLiteral("The spatial index has nodes too small to pack"));
  Statement node(db, "INSERT INTO \"" + t + "_node\" (nodeno, data) VALUES (?, ?)");
  std::vector<unsigned char> data(nodeSize);
  auto writeNode = [&](int64_t number, const Cell* c, size_t n, unsigned depth) {
    std::fill(data.begin(), data.end(), 0);
    // Only the root carries the tree depth, in its first two bytes. The next two bytes hold the
    // cell count, and unused space stays zero.
    if (number == 1) PutBE16(data.data(), depth);
    PutBE16(data.data() + 2, unsigned(n));
    unsigned char* p = data.data() + 4;
    for (size_t i = 0; i < n; ++i, p += 24) {
      PutBE64(p, c[i].id);
      PutFloat(p + 8, c[i].west), PutFloat(p + 12, c[i].east), PutFloat(p + 16, c[i].south),
          PutFloat(p + 20, c[i].north);
    }
    sqlite3_bind_int64(node.handle(), 1, number);
    // SQLITE_STATIC is enough here: node.run() completes before the buffer is cleared for the next
    // node.
    sqlite3_bind_blob(node.handle(), 2, data.data(), int(data.size()), SQLITE_STATIC);
    node.run();
  };
  if (cells.empty()) {
    // With no objects, the tree is a single empty root at depth 0.
    writeNode(1, nullptr, 0, 0);
    return;
  }
  // Leaves and the levels above them, bottom up. Node numbers: the root is 1, the others count
  // from 2 in the order they are made.
  int64_t nextNode = 2;
  unsigned depth = 0;
  std::vector<std::pair<int64_t, int64_t>> rowids;  // (object, leaf)
  rowids.reserve(cells.size());
  std::vector<std::pair<int64_t, int64_t>> parents;  // (node, parent)
  for (;;) {
    // Each pass writes one level. Once the cells fit in a node, they become root 1 at the current
    // depth. At depth 0 the cells are objects and feed `_rowid`; above that they are nodes and
    // feed `_parent`. Example: 100 objects with capacity 42 give leaves 2, 3 and 4 holding 42, 42
    // and 16 cells, then a root of depth 1 with three cells.
    const bool root = cells.size() <= capacity;
    if (root) {
      writeNode(1, cells.data(), cells.size(), depth);
      for (const Cell& c : cells) (depth == 0 ? rowids : parents).emplace_back(c.id, 1);
      break;
    }
    SortTileRecursive(cells, capacity);
    std::vector<Cell> up;
    up.reserve(cells.size() / capacity + 1);
    for (size_t at = 0; at < cells.size(); at += capacity) {
      const size_t n = std::min(capacity, cells.size() - at);
      const int64_t number = nextNode++;
      writeNode(number, cells.data() + at, n, depth);
      for (size_t i = at; i < at + n; ++i) (depth == 0 ? rowids : parents).emplace_back(cells[i].id, number);
      up.push_back(Union(cells.data() + at, n, number));
    }
    cells = std::move(up);
    ++depth;
  }
  // Sorted on the first member, the key of each table, so the rows go in in key order.
  std::sort(rowids.begin(), rowids.end());
  InsertPairs(db, t + "_rowid", "rowid, nodeno", rowids);
  std::sort(parents.begin(), parents.end());
  InsertPairs(db, t + "_parent", "nodeno, parentnode", parents);
}

// The COUNT only sizes the reservation. Any NULL side clears Set; the zeroes then read for those
// sides are ignored, because IndexedBox replaces the whole box.
std::vector<TBoundsEntry> ReadObjectBounds(sqlite3* db) {
  std::vector<TBoundsEntry> entries;
  Statement count(db, "SELECT COUNT(*) FROM Objects");
  if (count.step()) entries.reserve(size_t(std::max<int64_t>(0, sqlite3_column_int64(count.handle(), 0))));
  Statement q(db, "SELECT ObjectID, West, East, South, North FROM Objects");
  while (q.step()) {
    TBoundsEntry e;
    e.ObjectID = sqlite3_column_int64(q.handle(), 0);
    for (int c = 1; c <= 4; ++c)
      if (sqlite3_column_type(q.handle(), c) == SQLITE_NULL) e.Set = false;
    e.West = sqlite3_column_double(q.handle(), 1), e.East = sqlite3_column_double(q.handle(), 2);
    e.South = sqlite3_column_double(q.handle(), 3), e.North = sqlite3_column_double(q.handle(), 4);
    entries.push_back(e);
  }
  return entries;
}

// Counts the `_rowid` rows, one for each indexed object.
int64_t IndexSize(sqlite3* db) {
  Statement q(db, "SELECT COUNT(*) FROM \"" + std::string(SpatialIndexTable) + "_rowid\"");
  return q.step() ? sqlite3_column_int64(q.handle(), 0) : 0;
}

}  // namespace

TMapRect IndexedBox(const TBoundsEntry& e) {
  // An entry without bounds gets ±MapRectLimit on every side, which is the whole plane.
  if (!e.Set) return TMapRect{-MapRectLimit, MapRectLimit, MapRectLimit, -MapRectLimit};
  return TMapRect{std::min(e.West, e.East), std::max(e.North, e.South), std::max(e.West, e.East),
                  std::min(e.North, e.South)};
}

bool EnsureSpatialIndex(sqlite3* db) {
  // Returns false without touching anything when the table already exists. If the rebuild throws,
  // OwnTransaction rolls back the CREATE as well.
  if (IndexExists(db)) return false;
  OwnTransaction tx(db);
  Exec(db, std::string("CREATE VIRTUAL TABLE \"") + SpatialIndexTable +
               "\" USING rtree(ObjectID, West, East, South, North)");
  RebuildSpatialIndex(db);
  tx.Commit();
  return true;
}

void RebuildSpatialIndex(sqlite3* db) {
  RegisterRowFeed(db);
  const std::string t = SpatialIndexTable;
  size_t nodeSize = 0;
  {
    // The root's blob length is the module's node size, which WritePacked needs to lay out every
    // node.
    Statement q(db, "SELECT length(data) FROM \"" + t + "_node\" WHERE nodeno=1");
    if (q.step()) nodeSize = size_t(sqlite3_column_int64(q.handle(), 0));
  }
  // 52 bytes is the header plus two cells, the smallest node WritePacked will pack. A missing or
  // smaller root makes the code drop and recreate the table so the module writes a fresh root.
  if (nodeSize < 4 + 2 * 24) {
    // No root to take the node size from: the module sizes it from the page size when the
    // table is made.
    Exec(db, "DROP TABLE IF EXISTS \"" + t + "\"");
    Exec(db, "CREATE VIRTUAL TABLE \"" + t + "\" USING rtree(ObjectID, West, East, South, North)");
    Statement q(db, "SELECT length(data) FROM \"" + t + "_node\" WHERE nodeno=1");
    if (q.step()) nodeSize = size_t(sqlite3_column_int64(q.handle(), 0));
    if (nodeSize < 4 + 2 * 24) throw EDatabaseError(QStringLiteral("The spatial index has no root node"));
  }
  std::vector<Cell> cells;
  {
    const std::vector<TBoundsEntry> entries = ReadObjectBounds(db);
    cells.reserve(entries.size());
    for (const TBoundsEntry& e : entries) cells.push_back(ToCell(e));
  }
  // The module's own tables are written directly; a connection in defensive mode would
  // refuse that, so it is lifted for the duration.
  int defensive = 0;
  // A value of -1 reads the current setting without changing it.
  sqlite3_db_config(db, SQLITE_DBCONFIG_DEFENSIVE, -1, &defensive);
  if (defensive) sqlite3_db_config(db, SQLITE_DBCONFIG_DEFENSIVE, 0, nullptr);
  // Turns defensive mode back on as the scope ends, even when WritePacked throws.
  struct Restore {
    sqlite3* db;
    int on;
    ~Restore() {
      if (on) sqlite3_db_config(db, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
    }
  } restore{db, defensive};
  // WritePacked expects empty tables, so all three are cleared first; the old root is rewritten as
  // node 1.
  for (const char* part : {"_node", "_parent", "_rowid"}) Exec(db, "DELETE FROM \"" + t + part + "\"");
  WritePacked(db, std::move(cells), nodeSize);
}

void UpdateSpatialIndex(sqlite3* db, const std::vector<TBoundsEntry>& set, const std::vector<int64_t>& removed) {
  const size_t changes = set.size() + removed.size();
  if (changes == 0) return;
  // Packing costs a few microseconds an object of the whole index; one change through the
  // module costs some tens.
  constexpr size_t FewChanges = 2048;
  // Example: 3000 changes against an index of 20000 give 3000 > 2048 and 24000 > 20000, so the
  // index is rebuilt. Against 100000 entries, 24000 is smaller, so the changes go in one by one.
  if (changes > FewChanges && int64_t(changes) * 8 > IndexSize(db)) {
    RebuildSpatialIndex(db);
    return;
  }
  const std::string t = SpatialIndexTable;
  // OR REPLACE lets new bounds overwrite the entry of an ObjectID already indexed. The bound
  // values are the rounded floats, so the module stores them unchanged.
  Statement put(db, "INSERT OR REPLACE INTO \"" + t + "\" (ObjectID, West, East, South, North) VALUES (?, ?, ?, ?, ?)");
  for (const TBoundsEntry& e : set) {
    const Cell c = ToCell(e);
    sqlite3_bind_int64(put.handle(), 1, c.id);
    sqlite3_bind_double(put.handle(), 2, c.west), sqlite3_bind_double(put.handle(), 3, c.east);
    sqlite3_bind_double(put.handle(), 4, c.south), sqlite3_bind_double(put.handle(), 5, c.north);
    put.run();
  }
  Statement del(db, "DELETE FROM \"" + t + "\" WHERE ObjectID=?");
  // Deleting an ID that has no entry changes nothing.
  for (int64_t id : removed) {
    sqlite3_bind_int64(del.handle(), 1, id);
    del.run();
  }
}

std::vector<int64_t> SearchSpatialIndex(sqlite3* db, double west, double east, double south, double north) {
  std::vector<int64_t> ids;
  // A window with south above north, or with a NaN side, finds nothing.
  if (!(south <= north)) return ids;
  const std::string t = SpatialIndexTable;
  Statement q(db, "SELECT ObjectID FROM \"" + t + "\" WHERE East >= ?1 AND West <= ?2 AND North >= ?3 AND South <= ?4");
  auto search = [&](double w, double e) {
    sqlite3_bind_double(q.handle(), 1, w), sqlite3_bind_double(q.handle(), 2, e);
    sqlite3_bind_double(q.handle(), 3, south), sqlite3_bind_double(q.handle(), 4, north);
    while (q.step()) ids.push_back(sqlite3_column_int64(q.handle(), 0));
    // Resetting lets the statement be bound and stepped again for the second half of a wrapping
    // window.
    sqlite3_reset(q.handle());
  };
  if (west <= east) {
    search(west, east);
  } else {
    // Example: west 170 and east -170 search [170, max] and then [-max, -170]. An object found in
    // both halves is removed as a duplicate by the sort and unique below.
    search(west, std::numeric_limits<double>::max());
    search(-std::numeric_limits<double>::max(), east);
  }
  std::sort(ids.begin(), ids.end());
  ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
  return ids;
}

}  // namespace trevanix
