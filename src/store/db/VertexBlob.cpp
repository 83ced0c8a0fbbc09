/*
 * Converts between the packed vertex value stored for each object and in-memory vertices or
 * per-vertex records. PackVertices writes the header, an optional ring table and the raw doubles.
 * CheckPacked validates a stored value and locates its ring table and vertex block, and
 * UnpackVertices and VertexRecords build on it. PackRecordsOfObject reverses VertexRecords, while
 * PackVertexRecords streams a record table, grouped by ObjectID, into packed rows that have a
 * single ring. Doubles are copied as raw bytes and reordered only on a big-endian host.
 */
#include "store/db/VertexBlob.h"

#include "base/Errors.h"
#include "base/Format.h"
#include "store/db/Database.h"
#include "store/db/Statement.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <sqlite3.h>

namespace trevanix {

namespace {

// The vertex block is copied to and from TMapPoint arrays with memcpy, which requires the struct
// to be exactly three doubles with no padding.
static_assert(sizeof(TMapPoint) == 3 * sizeof(double), "vertices are three doubles with nothing between them");

// Stored doubles are little-endian; on a big-endian host they are turned around.
void ToStored(double* values, size_t n) {
  // A byte swap is its own inverse, so the same routine serves for writing and for reading. On a
  // little-endian host it does nothing.
  if constexpr (std::endian::native == std::endian::big) {
    for (size_t i = 0; i < n; ++i) {
      uint64_t u;
      std::memcpy(&u, &values[i], 8);
      u = __builtin_bswap64(u);
      std::memcpy(&values[i], &u, 8);
    }
  } else {
    (void)values, (void)n;
  }
}

// Every validation failure raises EMapError naming the object, so the message shows which row is
// bad.
[[noreturn]] void Damaged(int32_t objectID, const QString& why) {
  throw EMapError(Format("MapObject #%d Load failure - stored vertices are damaged (%s)", {objectID, why}));
}

// Reads the integer byte by byte, so the result depends on neither host byte order nor alignment.
uint32_t GetLE32(const unsigned char* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

void PutLE32(unsigned char* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<unsigned char>(v >> (8 * i));
}

// What a packed value holds.
struct Packed {
  // The number of vertices in the value, derived from the size of the vertex block.
  size_t vertices = 0;
  size_t at = VertexBlobHeader;  // where the vertices start
  // Where each ring after the first begins; the starts strictly increase and each lies inside the
  // vertex range.
  std::vector<int32_t> ringStarts;
};

// Checks a packed value against its count.
Packed CheckPacked(int32_t objectID, int64_t count, const void* blob, size_t bytes) {
  // The checks run in this order: the count is not negative, a header is present, the version is
  // known and its three padding bytes are zero, and a version 2 ring count fits the remaining
  // bytes. Then the vertex block must hold whole 24-byte vertices matching the count, and the ring
  // starts must increase and stay below the vertex count.
  if (count < 0) Damaged(objectID, Format("vertex count %d", {count}));
  if (bytes < VertexBlobHeader || !blob) {
    if (count == 0 && bytes == 0) return {};  // an object without vertices may store no value
    Damaged(objectID, Format("%d bytes, no header", {int64_t(bytes)}));
  }
  const auto* b = static_cast<const unsigned char*>(blob);
  if ((b[0] != VertexBlobVersion && b[0] != VertexBlobRingsVersion) || b[1] != 0 || b[2] != 0 || b[3] != 0)
    Damaged(objectID, Format("unknown layout version %d", {int(b[0])}));
  Packed p;
  if (b[0] == VertexBlobRingsVersion) {
    if (bytes < VertexBlobHeader + 4) Damaged(objectID, Format("%d bytes, no ring count", {int64_t(bytes)}));
    const uint32_t rings = GetLE32(b + VertexBlobHeader);
    // rings counts the rings after the first. Bounding it by the bytes left divided by 4 keeps the
    // ring table inside the value; for example, 20 bytes leave (20 - 8) / 4 = 3 entries at most.
    if (rings == 0 || rings > (bytes - VertexBlobHeader - 4) / 4)
      Damaged(objectID, Format("%d rings in %d bytes", {int64_t(rings), int64_t(bytes)}));
    // In version 2 the vertices begin after the header, the ring count and one 4-byte start per
    // ring; with 2 rings that is 4 + 4 + 8 = 16.
    p.at = VertexBlobHeader + 4 + 4 * size_t(rings);
  }
  const size_t body = bytes - p.at;
  if (body % (3 * sizeof(double)) != 0)
    Damaged(objectID, Format("%d bytes is not a whole number of vertices", {int64_t(bytes)}));
  p.vertices = body / (3 * sizeof(double));
  // A count mismatch catches both a value that is cut short and one that is too long.
  if (uint64_t(count) != p.vertices)
    Damaged(objectID, Format("the count says %d vertices, the data holds %d", {count, int64_t(p.vertices)}));
  // Ring entries run from just after the ring count up to the vertex block. In version 1, p.at is
  // the header size, so this loop does not run.
  for (size_t at = VertexBlobHeader + 4; at < p.at; at += 4) {
    const uint32_t start = GetLE32(b + at);
    const uint32_t last = p.ringStarts.empty() ? 0 : uint32_t(p.ringStarts.back());
    // A start of 0 is rejected because ring 0 always begins at vertex 0. With 10 vertices, starts
    // 3 and 7 pass, while 3 then 3, or a start of 10, fail.
    if (start <= last || start >= p.vertices)
      Damaged(objectID, Format("a ring starts at vertex %d of %d", {int64_t(start), int64_t(p.vertices)}));
    p.ringStarts.push_back(int32_t(start));
  }
  return p;
}

}  // namespace

void PackVertices(std::span<const TMapPoint> points, std::span<const int32_t> ringStarts,
                  std::vector<unsigned char>& out) {
  // rings is the outline plus one per entry of ringStarts, so 2 starts give 3 rings, stored as a
  // ring count of 2. An empty vertex list is always version 1 with no ring table. Ring starts are
  // written as given, so they must already increase and lie within the vertices for UnpackVertices
  // to accept the value.
  const size_t rings = points.empty() ? 1 : 1 + ringStarts.size();
  out.resize(PackedVertexBytes(points.size(), rings));
  out[0] = rings > 1 ? VertexBlobRingsVersion : VertexBlobVersion;
  out[1] = out[2] = out[3] = 0;
  size_t at = VertexBlobHeader;
  if (rings > 1) {
    PutLE32(out.data() + at, uint32_t(rings - 1));
    at += 4;
    for (int32_t s : ringStarts) PutLE32(out.data() + at, uint32_t(s)), at += 4;
  }
  if (points.empty()) return;
  std::memcpy(out.data() + at, points.data(), points.size() * sizeof(TMapPoint));
  // On a big-endian host the doubles are swapped in a separate buffer, because the block at `at`
  // need not be aligned for double access; version 1 starts it at byte 4.
  if constexpr (std::endian::native == std::endian::big) {
    std::vector<double> values(points.size() * 3);
    std::memcpy(values.data(), out.data() + at, values.size() * sizeof(double));
    ToStored(values.data(), values.size());
    std::memcpy(out.data() + at, values.data(), values.size() * sizeof(double));
  }
}

void UnpackVertices(int32_t objectID, int64_t count, const void* blob, size_t bytes, std::vector<TMapPoint>& out,
                    std::vector<int32_t>* ringStarts) {
  // Validation comes first, so on any error `out` is untouched. ringStarts is set, possibly to
  // empty, even for an object with no vertices, and vertices are appended after whatever `out`
  // already holds.
  Packed p = CheckPacked(objectID, count, blob, bytes);
  if (ringStarts) *ringStarts = std::move(p.ringStarts);
  if (p.vertices == 0) return;
  const size_t at = out.size();
  out.resize(at + p.vertices);
  std::memcpy(static_cast<void*>(out.data() + at), static_cast<const unsigned char*>(blob) + p.at,
              p.vertices * sizeof(TMapPoint));
  // Swaps only the doubles just appended, in place.
  ToStored(reinterpret_cast<double*>(out.data() + at), p.vertices * 3);
}

std::vector<TVertexRecord> VertexRecords(int32_t objectID, int64_t count, const void* blob, size_t bytes) {
  std::vector<TMapPoint> points;
  std::vector<int32_t> starts;
  // Each vertex gets its index as PointID and, as Ring, the number of ring starts at or below that
  // index. With starts 3 and 7, vertices 0 to 2 are ring 0, 3 to 6 are ring 1, and 7 onward are
  // ring 2.
  UnpackVertices(objectID, count, blob, bytes, points, &starts);
  std::vector<TVertexRecord> records;
  records.reserve(points.size());
  int32_t ring = 0;
  for (size_t i = 0; i < points.size(); ++i) {
    while (size_t(ring) < starts.size() && size_t(starts[size_t(ring)]) <= i) ++ring;
    records.push_back({objectID, int32_t(i), points[i].X, points[i].Y, points[i].Z, ring});
  }
  return records;
}

void PackRecordsOfObject(std::vector<TVertexRecord>& records, std::vector<unsigned char>& out) {
  // Sorting by (Ring, PointID) groups each ring's vertices together in order. Ring numbers need
  // only differ, not be consecutive. PointIDs only order the vertices and are not stored; equal
  // ones keep their input order.
  std::stable_sort(records.begin(), records.end(), [](const TVertexRecord& a, const TVertexRecord& b) {
    return a.Ring != b.Ring ? a.Ring < b.Ring : a.PointID < b.PointID;
  });
  std::vector<TMapPoint> points;
  std::vector<int32_t> starts;
  points.reserve(records.size());
  for (size_t i = 0; i < records.size(); ++i) {
    // For example, Rings 0, 0, 0, 1, 1 give one ring start at 3.
    if (i > 0 && records[i].Ring != records[i - 1].Ring) starts.push_back(int32_t(i));
    points.push_back({records[i].X, records[i].Y, records[i].Z});
  }
  PackVertices(points, starts, out);
}

int64_t PackVertexRecords(sqlite3* db, const std::string& from, const std::string& to) {
  // from and to are pasted into the SQL as written. Ordering by ObjectID brings each object's
  // vertices together, and a change of ObjectID writes out the previous object. Only X, Y and Z
  // are read, so every packed value written here has one ring.
  Statement r(db, "SELECT ObjectID, X, Y, Z FROM " + from + " ORDER BY ObjectID, PointID");
  Statement w(db, "INSERT INTO " + to + " (ObjectID, PointCount, Vertices) VALUES (?, ?, ?)");
  std::vector<TMapPoint> points;
  std::vector<unsigned char> packed;
  int64_t objects = 0;
  bool have = false;
  int64_t current = 0;
  // Writes the gathered object, if there is one, as a row holding its vertex count and packed
  // value, then clears the points for the next object.
  auto flush = [&] {
    if (!have) return;
    PackVertices(points, packed);
    w.start().bindInt(current).bindInt(int64_t(points.size())).bindBlob(packed.data(), packed.size()).run();
    points.clear();
    ++objects;
  };
  while (r.step()) {
    if (r.isNull(0)) continue;  // a vertex of no object
    const int64_t id = r.getIntOrZero(0);
    if (!have || id != current) {
      flush();
      current = id, have = true;
    }
    points.push_back({r.getRealOrZero(1), r.getRealOrZero(2), r.getRealOrZero(3)});
  }
  // The last object is followed by no change of ID, so it is written here.
  flush();
  return objects;
}

}  // namespace trevanix
