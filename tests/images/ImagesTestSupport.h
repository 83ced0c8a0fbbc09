#pragma once
// Shared pieces of the georeference tests: GDAL's tools make pictures and say where they lie,
// PROJ's cct converts corners through pipelines written out in full, libtiff's tiffdump and
// listgeo check what a fixture holds, and a small TIFF writer makes the files GDAL will not.

#include "ToolRun.h"
#include "base/Errors.h"
#include "base/UserPrompts.h"
#include "images/MapImage.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QtEndian>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace trevanix::test {

// A one-band picture made by gdal_create with the given options (-a_srs, -a_ullr, -co ...).
inline QString GdalCreate(const QDir& dir, const QString& name, const QStringList& options, int width = 40,
                          int height = 20) {
  const QString out = dir.filePath(name);
  QStringList args{"-q", "-of", "GTiff", "-outsize", QString::number(width), QString::number(height), "-bands", "1"};
  args << options << out;
  const ToolRun r = RunTool("gdal_create", args);
  EXPECT_EQ(r.code, 0) << r.err.toStdString();
  return out;
}

// The upper-left and lower-right corners gdalinfo gives a picture (West, North, East, South);
// nullopt when GDAL finds no geotransform.
inline std::optional<TMapRect> GdalCorners(const QString& path) {
  const ToolRun r = RunTool("gdalinfo", {"-json", path});
  EXPECT_EQ(r.code, 0) << r.err.toStdString();
  const QJsonObject c = QJsonDocument::fromJson(r.out.toUtf8()).object().value("cornerCoordinates").toObject();
  if (!QJsonDocument::fromJson(r.out.toUtf8()).object().contains("geoTransform")) return std::nullopt;
  const QJsonArray ul = c.value("upperLeft").toArray(), lr = c.value("lowerRight").toArray();
  return TMapRect{ul[0].toDouble(), ul[1].toDouble(), lr[0].toDouble(), lr[1].toDouble()};
}

// Runs cct on (x, y, height) positions; returns x, y of each result.
inline std::vector<TMapXY> Cct(const QString& pipeline, const std::vector<std::array<double, 3>>& pts) {
  QByteArray input;
  for (const auto& q : pts)
    input += QString("%1 %2 %3 0\n").arg(q[0], 0, 'f', 9).arg(q[1], 0, 'f', 9).arg(q[2]).toUtf8();
  QStringList args{"-d", "12"};
  args += pipeline.split(' ', Qt::SkipEmptyParts);
  const ToolRun r = RunTool("cct", args, ToolOptions().Input(input));
  std::vector<TMapXY> out;
  for (const QString& line : r.out.split('\n')) {
    const QStringList f = line.split(' ', Qt::SkipEmptyParts);
    if (f.size() >= 2) out.push_back({f[0].toDouble(), f[1].toDouble()});
  }
  EXPECT_EQ(out.size(), pts.size()) << pipeline.toStdString() << ": " << r.err.toStdString();
  return out;
}

// The geographic corners (degrees) cct gives for the grid corners of rect through the pipeline,
// which takes grid metres (or degrees) and gives radians.
inline TMapRect CctCorners(const QString& pipeline, const TMapRect& rect, double height = 0) {
  const auto out = Cct(QStringLiteral("+proj=pipeline ") + pipeline + " +step +proj=unitconvert +xy_in=rad +xy_out=deg",
                       {{rect.West, rect.North, height}, {rect.East, rect.South, height}});
  if (out.size() != 2) return {};
  return {out[0].X, out[0].Y, out[1].X, out[1].Y};
}

// Pipelines of the frames, from grid metres to WGS84 radians on the program's datums (GDA94
// and WGS84 taken as one).
inline QString MgaPipeline(int zone) { return QString("+step +inv +proj=utm +zone=%1 +south +ellps=GRS80").arg(zone); }
inline QString UtmNorthPipeline(int zone) { return QString("+step +inv +proj=utm +zone=%1 +ellps=WGS84").arg(zone); }
inline const char* kGda2020ToGda94 =
    " +step +proj=cart +ellps=GRS80 +step +inv +proj=helmert +x=0.06155 +y=-0.01087 +z=-0.04019 +rx=-0.0394924"
    " +ry=-0.0327221 +rz=-0.0328979 +s=-0.009994 +convention=coordinate_frame +step +inv +proj=cart +ellps=GRS80";
inline QString Gda2020MgaPipeline(int zone) { return MgaPipeline(zone) + kGda2020ToGda94; }
// AMG on the Australian National Spheroid, then AGD84 to WGS84 (rotations in arc-seconds).
inline QString AmgPipeline(int zone) {
  return QString(
             "+step +inv +proj=utm +zone=%1 +south +ellps=aust_SA +step +proj=cart +ellps=aust_SA"
             " +step +proj=helmert +x=-116 +y=-50.47 +z=141.69 +rx=-0.23001 +ry=-0.39001 +rz=-0.34401"
             " +s=0.0983 +convention=coordinate_frame +step +inv +proj=cart +ellps=WGS84")
      .arg(zone);
}
inline const char* kNzgd49ToWgs84 =
    " +step +proj=cart +ellps=intl +step +proj=helmert +x=54.4 +y=-20.1 +z=183.1 +step +inv +proj=cart +ellps=WGS84";
inline QString NzmgPipeline() {
  return QString("+step +inv +proj=nzmg +ellps=intl +lon_0=173 +lat_0=-41") + kNzgd49ToWgs84;
}
inline QString NorthIslandPipeline() {
  return QString(
             "+step +inv +proj=tmerc +lat_0=-39 +lon_0=175.5 +k=1 +x_0=274319.524384809 +y_0=365759.365846411"
             " +ellps=intl +to_meter=0.914398414616029") +
         kNzgd49ToWgs84;
}

inline double MetresApart(double lon1, double lat1, double lon2, double lat2) {
  const double k = 111320.0;
  return std::hypot((lon2 - lon1) * k * std::cos(lat1 * M_PI / 180), (lat2 - lat1) * k);
}

// Both corners of a within metres of those of b.
inline void ExpectCornersNear(const TMapRect& a, const TMapRect& b, double metres, const std::string& what) {
  EXPECT_LT(MetresApart(a.West, a.North, b.West, b.North), metres) << what << " north-west";
  EXPECT_LT(MetresApart(a.East, a.South, b.East, b.South), metres) << what << " south-east";
}

// ---- a small TIFF writer ----------------------------------------------------------------------

struct TiffField {
  uint16_t tag;
  uint16_t type;               // 2 ASCII, 3 SHORT, 4 LONG, 12 DOUBLE
  std::vector<double> values;  // numbers
  QByteArray text;             // ASCII (a terminating NUL is added)
};

// A classic TIFF of one strip of 8-bit grey pixels with the given extra fields, in either byte
// order; every field's values lie after the directory.
inline QByteArray BuildTiff(int width, int height, std::vector<TiffField> extra, bool bigEndian = false) {
  std::vector<TiffField> fields = {{256, 4, {double(width)}, {}},
                                   {257, 4, {double(height)}, {}},
                                   {258, 3, {8}, {}},
                                   {259, 3, {1}, {}},
                                   {262, 3, {1}, {}},
                                   {273, 4, {0}, {}},
                                   {277, 3, {1}, {}},
                                   {278, 4, {double(height)}, {}},
                                   {279, 4, {double(width * height)}, {}}};
  fields.insert(fields.end(), extra.begin(), extra.end());
  std::sort(fields.begin(), fields.end(), [](const TiffField& a, const TiffField& b) { return a.tag < b.tag; });
  QByteArray out;
  auto put = [&](uint64_t v, int n) {
    for (int i = 0; i < n; ++i) out += char(bigEndian ? (v >> (8 * (n - 1 - i))) & 0xFF : (v >> (8 * i)) & 0xFF);
  };
  auto valueBytes = [&](const TiffField& f) {
    QByteArray b;
    auto add = [&](uint64_t v, int n) {
      for (int i = 0; i < n; ++i) b += char(bigEndian ? (v >> (8 * (n - 1 - i))) & 0xFF : (v >> (8 * i)) & 0xFF);
    };
    if (f.type == 2) return f.text + '\0';
    for (double v : f.values) {
      if (f.type == 3) add(uint16_t(v), 2);
      if (f.type == 4) add(uint32_t(v), 4);
      if (f.type == 12) {
        uint64_t bits;
        std::memcpy(&bits, &v, 8);
        add(bits, 8);
      }
    }
    return b;
  };
  out += bigEndian ? "MM" : "II";
  put(42, 2);
  put(8, 4);
  const int dirSize = 2 + 12 * int(fields.size()) + 4;
  int dataAt = 8 + dirSize;
  QByteArray data;
  std::vector<QByteArray> inlineValues;
  const int pixelsAt = dataAt + 4096;  // past every field's values
  put(fields.size(), 2);
  for (TiffField& f : fields) {
    if (f.tag == 273) f.values = {double(pixelsAt)};
    const QByteArray b = valueBytes(f);
    put(f.tag, 2);
    put(f.type, 2);
    put(f.type == 2 ? uint64_t(b.size()) : f.values.size(), 4);
    if (b.size() <= 4) {
      out += b + QByteArray(4 - b.size(), '\0');
    } else {
      put(uint64_t(dataAt + data.size()), 4);
      data += b;
      if (data.size() % 2) data += '\0';
    }
  }
  put(0, 4);
  out += data;
  out += QByteArray(pixelsAt - out.size(), '\0');
  out += QByteArray(width * height, char(0x80));
  return out;
}

// GeoTIFF fields: pixel scale, tie points and a key directory with the given keys (key, value).
inline std::vector<TiffField> GeoFields(std::vector<double> scale, std::vector<double> ties,
                                        std::vector<std::pair<int, int>> keys) {
  std::vector<double> dir{1, 1, 0, double(keys.size())};
  for (const auto& [k, v] : keys) dir.insert(dir.end(), {double(k), 0, 1, double(v)});
  std::vector<TiffField> f;
  if (!scale.empty()) f.push_back({33550, 12, scale, {}});
  if (!ties.empty()) f.push_back({33922, 12, ties, {}});
  f.push_back({34735, 3, dir, {}});
  return f;
}

inline void WriteBytes(const QString& path, const QByteArray& bytes) {
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
  ASSERT_EQ(f.write(bytes), bytes.size());
}

inline QByteArray ReadBytes(const QString& path) {
  QFile f(path);
  EXPECT_TRUE(f.open(QIODevice::ReadOnly));
  return f.readAll();
}

// A placed image's bounds are finite geographic positions enclosing a rectangle.
inline void ExpectSaneBounds(const TMapImage& image, const std::string& what) {
  const TMapRect& b = image.Bounds;
  EXPECT_TRUE(std::isfinite(b.West) && std::isfinite(b.North) && std::isfinite(b.East) && std::isfinite(b.South))
      << what;
  EXPECT_TRUE(b.West >= -180.1 && b.East <= 180.1 && b.South >= -90.1 && b.North <= 90.1) << what;
  EXPECT_LT(b.West, b.East) << what;
  EXPECT_GT(b.North, b.South) << what;
}

}  // namespace trevanix::test
