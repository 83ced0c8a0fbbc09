#pragma once
// A table-valued source of vertex rows for bulk inserts on one SQLite connection.
//
// Once registered, the connection knows a read-only eponymous table `trevanix_vertex_feed`
// with the columns ObjectID, PointID, X, Y, Z: one row per queued vertex of the feed passed
// as its argument, objects in the order they were queued and each object's vertices in
// order (PointID counts from 0). An INSERT ... SELECT from it writes a whole batch of objects
// in one statement, without binding every value of every row. The feed travels as a typed
// pointer parameter, so the connection never holds on to it; nothing is stored in the
// database's schema.

#include "store/MapStore.h"

#include <cstdint>
#include <span>
#include <utility>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace trevanix {

// The vertices to write; handed to a statement with BindVertexFeed.
class VertexFeed {
public:
  // The vertices must stay in place until Clear.
  void Queue(int32_t objectID, std::span<const TMapPoint> points) {
    if (!points.empty()) objects_.emplace_back(objectID, points), rows_ += points.size();
  }
  bool Empty() const { return objects_.empty(); }
  size_t Rows() const { return rows_; }
  void Clear() { objects_.clear(), rows_ = 0; }
  const std::vector<std::pair<int32_t, std::span<const TMapPoint>>>& Objects() const { return objects_; }

private:
  std::vector<std::pair<int32_t, std::span<const TMapPoint>>> objects_;
  size_t rows_ = 0;
};

// The table's name, used as trevanix_vertex_feed(?) with the feed bound to the parameter.
inline constexpr const char* VertexFeedTable = "trevanix_vertex_feed";

// Makes the table known to the connection (again is harmless); EDatabaseError on failure.
void RegisterVertexFeed(sqlite3* db);
// Binds the feed to parameter `index` of a statement that reads the table.
int BindVertexFeed(sqlite3_stmt* statement, int index, const VertexFeed& feed);

}  // namespace trevanix
