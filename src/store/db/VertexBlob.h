#pragma once
// Plain vertices of one object as they are stored: one row per object in the plain vertex
// table (ObjectID, PointCount, Vertices), the vertices packed in one value.
//
// The packed value is a 4-byte header (the layout version, then three bytes that must be 0)
// followed by X, Y and Z of every vertex in order, each a little-endian IEEE double. A
// polygon with holes has layout version 2: after the header, the number of rings after the
// first and where each of them starts (little-endian 32-bit integers), then the vertices; an
// object of one ring keeps layout 1. This is the one place that knows the layout: outside the
// database (backups, exports) vertices keep their record form (ObjectID, PointID, X, Y, Z,
// and the ring of each), and the conversions both ways live here.

#include "store/model/MapObject.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

struct sqlite3;

namespace trevanix {

// The plain vertex table keeps one packed row per object.
inline bool IsPackedPointTable(int32_t pointTableID) { return pointTableID == ptPoints3d; }

inline constexpr uint8_t VertexBlobVersion = 1;
inline constexpr uint8_t VertexBlobRingsVersion = 2;
inline constexpr size_t VertexBlobHeader = 4;

// The size of the packed value of `count` vertices in `rings` rings.
constexpr size_t PackedVertexBytes(size_t count, size_t rings = 1) {
  return VertexBlobHeader + (rings > 1 ? 4 * rings : 0) + count * 3 * sizeof(double);
}

// Packs the vertices into `out` (resized to fit); `ringStarts` are where the rings after the
// first start, as TMapObject keeps them.
void PackVertices(std::span<const TMapPoint> points, std::span<const int32_t> ringStarts,
                  std::vector<unsigned char>& out);
inline void PackVertices(std::span<const TMapPoint> points, std::vector<unsigned char>& out) {
  PackVertices(points, {}, out);
}

// Unpacks the value of one row, appending to `out` and, when given, setting `ringStarts` (of
// the vertices appended, counted from the first of them). A value that is cut short, longer
// than its count says, of an unknown version, with rings that do not fit its vertices or
// with a count that is negative raises EMapError naming the object; nothing is appended then.
void UnpackVertices(int32_t objectID, int64_t count, const void* blob, size_t bytes, std::vector<TMapPoint>& out,
                    std::vector<int32_t>* ringStarts = nullptr);

// One vertex in record form.
struct TVertexRecord {
  int32_t ObjectID = 0;
  int32_t PointID = 0;
  double X = 0, Y = 0, Z = 0;
  int32_t Ring = 0;  // 0 the outline, then each hole
};

// The records of one packed row, PointID counting from 0 (same checks as UnpackVertices).
std::vector<TVertexRecord> VertexRecords(int32_t objectID, int64_t count, const void* blob, size_t bytes);

// The reverse of VertexRecords: packs the records of one object, given in any order, in
// (Ring, PointID) order; each change of Ring starts a new ring. `records` is sorted in place.
void PackRecordsOfObject(std::vector<TVertexRecord>& records, std::vector<unsigned char>& out);

// Fills the packed table `to` (ObjectID, PointCount, Vertices) from a table `from` of vertex
// records (ObjectID, PointID, X, Y, Z), every object's vertices in PointID order. Runs inside
// the caller's transaction; the number of objects written.
int64_t PackVertexRecords(sqlite3* db, const std::string& from, const std::string& to);

}  // namespace trevanix
