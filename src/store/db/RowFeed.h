#pragma once
// Table-valued row sources for bulk inserts on one SQLite connection.
//
// Once registered, the connection knows a read-only eponymous table `trevanix_rows` with the
// value columns c0 ... c23: the rows of the RowFeed passed as its argument, as in
//   INSERT INTO Points3d (ObjectID, PointCount, Vertices) SELECT c0, c1, c2 FROM trevanix_rows(?)
// with the feed bound to the parameter (BindRowFeed). One statement writes a whole batch
// without binding every value of every row. The feed travels as a typed pointer parameter,
// so the connection never holds on to it, and nothing is stored in the database's schema.

#include "store/model/MapObject.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <utility>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;
struct sqlite3_context;

namespace trevanix {

class RowFeed {
public:
  static constexpr int MaxColumns = 24;
  // Where a cursor stands: an item and a row within it.
  struct Position {
    size_t item = 0, sub = 0;
  };
  virtual ~RowFeed() = default;
  // Moves to the first row, or to the next one; then AtEnd tells whether there is one.
  virtual void First(Position& p) const = 0;
  virtual void Next(Position& p) const = 0;
  virtual bool AtEnd(const Position& p) const = 0;
  // Sets the value of column c<column> of the row at p (columns the feed has not are NULL).
  virtual void Column(const Position& p, int column, sqlite3_context* ctx) const = 0;
};

// Plain vertices, one row (ObjectID, PointCount, Vertices) per object in the order they were
// queued, the vertices packed as the plain vertex table keeps them (VertexBlob.h).
class VertexFeed final : public RowFeed {
public:
  // The vertices must stay in place until Clear.
  void Queue(int32_t objectID, std::span<const TMapPoint> points, std::span<const int32_t> ringStarts = {}) {
    if (!points.empty()) objects_.push_back({objectID, points, ringStarts});
  }
  bool Empty() const { return objects_.empty(); }
  void Clear() { objects_.clear(); }

  void First(Position& p) const override { p = {}; }
  void Next(Position& p) const override { ++p.item; }
  bool AtEnd(const Position& p) const override { return p.item >= objects_.size(); }
  void Column(const Position& p, int column, sqlite3_context* ctx) const override;

private:
  struct Queued {
    int32_t objectID;
    std::span<const TMapPoint> points;
    std::span<const int32_t> ringStarts;
  };
  std::vector<Queued> objects_;
  mutable std::vector<unsigned char> packed_;  // the value handed out last
};

inline constexpr const char* RowFeedTable = "trevanix_rows";

// Makes the table known to the connection (again is harmless); EDatabaseError on failure.
void RegisterRowFeed(sqlite3* db);
// Binds the feed to parameter `index` of a statement that reads the table.
int BindRowFeed(sqlite3_stmt* statement, int index, const RowFeed& feed);

}  // namespace trevanix
