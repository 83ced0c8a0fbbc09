// Datum shifts against PROJ's cct running the same Helmert transformation written out in full.
#include "geo/CoordSystems.h"

#include <QProcess>
#include <QStandardPaths>
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

using namespace trevanix;

namespace {

// This is the number of arc-seconds in a radian, 180 * 3600 / pi.
constexpr double kRadToArcSec = 206264.80624709636;

// The translations are in metres, the rotations in radians and the scale is a plain fraction.
// Pipeline converts them to the units cct expects.
struct Helmert {
  double tx, ty, tz, rx, ry, rz, s;  // metres, radians, unitless
};

// The pipeline turns degrees into radians, makes geocentric coordinates on the source ellipsoid,
// applies the coordinate-frame Helmert step, returns to geographic on the target ellipsoid, and
// converts back to degrees. The first arg call fills %1 and %2; later calls take %3 to %9 in
// order.
QString Pipeline(const char* fromEllps, const char* toEllps, const Helmert& h) {
  return QString("+proj=pipeline +step +proj=unitconvert +xy_in=deg +xy_out=rad +step +proj=cart +ellps=%1 "
                 "+step +proj=helmert +x=%3 +y=%4 +z=%5 +rx=%6 +ry=%7 +rz=%8 +s=%9 +convention=coordinate_frame "
                 "+step +inv +proj=cart +ellps=%2 +step +proj=unitconvert +xy_in=rad +xy_out=deg")
      .arg(fromEllps, toEllps)
      .arg(h.tx, 0, 'g', 17)
      .arg(h.ty, 0, 'g', 17)
      .arg(h.tz, 0, 'g', 17)
      .arg(h.rx * kRadToArcSec, 0, 'g', 17)
      .arg(h.ry * kRadToArcSec, 0, 'g', 17)
      .arg(h.rz * kRadToArcSec, 0, 'g', 17)
      .arg(h.s * 1e6, 0, 'g', 17);  // parts per million
}

// Runs cct on the points (lon lat height); returns lon lat per point.
std::vector<std::pair<double, double>> Cct(const QString& pipeline, const std::vector<std::array<double, 3>>& pts) {
  QProcess p;
  // "-d 12" asks cct for twelve decimals, so its rounding stays far below the centimetre check.
  QStringList args{"-d", "12"};
  args += pipeline.split(' ', Qt::SkipEmptyParts);
  p.start("cct", args);
  if (!p.waitForStarted(10000)) {
    ADD_FAILURE() << "cct is not installed (scripts/setup installs proj-bin)";
    return {};
  }
  QByteArray input;
  // Each input line is "lon lat height 0", and the last column is the time cct reads.
  for (const auto& q : pts) input += QString("%1 %2 %3 0\n").arg(q[0], 0, 'f', 12).arg(q[1], 0, 'f', 12).arg(q[2]).toUtf8();
  p.write(input);
  // Closing the write channel gives cct the end of its input so that it can finish.
  p.closeWriteChannel();
  EXPECT_TRUE(p.waitForFinished(30000));
  std::vector<std::pair<double, double>> out;
  for (const QByteArray& line : p.readAllStandardOutput().split('\n')) {
    const QStringList f = QString::fromUtf8(line).split(' ', Qt::SkipEmptyParts);
    // Lines with fewer than two fields, such as the trailing empty one, are skipped.
    if (f.size() >= 2) out.push_back({f[0].toDouble(), f[1].toDouble()});
  }
  EXPECT_EQ(out.size(), pts.size()) << p.readAllStandardError().toStdString();
  return out;
}

// This is a flat approximation using 111320 metres per degree, with longitude scaled by the cosine
// of the first latitude. It is close enough for the 1 mm, 1 cm and 50 m bounds used here.
double MetresApart(double lon1, double lat1, double lon2, double lat2) {
  const double k = 111320.0;
  return std::hypot((lon2 - lon1) * k * std::cos(lat1 * M_PI / 180), (lat2 - lat1) * k);
}

struct ShiftCase {
  const char* name;
  void (*forward)(double&, double&, double&);
  void (*backward)(double&, double&, double&);
  const char* sourceEllps;
  const char* targetEllps;
  Helmert helmert;
  double height;
  std::vector<std::array<double, 3>> points;
};

TEST(DatumShift, AgreesWithExplicitProjPipelinesBothWays) {
  const Helmert agd84{-116.00, -50.47, 141.69, -1.1151e-6, -1.8908e-6, -1.6678e-6, 9.83e-8};
  const Helmert nzgd49{54.4, -20.1, 183.1, 0, 0, 0, 0};
  // Negating every parameter gives the small-angle inverse of the Helmert step, which serves as
  // the reference for the reverse direction.
  auto reversed = [](const Helmert& h) { return Helmert{-h.tx, -h.ty, -h.tz, -h.rx, -h.ry, -h.rz, -h.s}; };
  const std::vector<std::array<double, 3>> australia = {
      {144.42486789, -37.95103342, 1}, {151.21, -33.87, 1}, {115.86, -31.95, 1},
      {130.84, -12.46, 1},             {147.33, -42.88, 1}, {138.6, -34.93, 1}};
  const std::vector<std::array<double, 3>> newZealand = {
      {174.776, -41.286, 0}, {172.64, -43.53, 0}, {174.76, -36.85, 0}, {168.35, -46.41, 0}};
  const ShiftCase cases[] = {
      {"AGD84 to WGS84", AGD84ToWGS84, WGS84ToAGD84, "aust_SA", "WGS84", agd84, 1.0, australia},
      {"WGS84 to AGD84", WGS84ToAGD84, AGD84ToWGS84, "WGS84", "aust_SA", reversed(agd84), 1.0, australia},
      {"NZGD49 to WGS84", NZGD49ToWGS84, WGS84ToNZGD49, "intl", "WGS84", nzgd49, 0.0, newZealand},
      {"WGS84 to NZGD49", WGS84ToNZGD49, NZGD49ToWGS84, "WGS84", "intl", reversed(nzgd49), 0.0, newZealand},
  };
  for (const auto& c : cases) {
    const auto expected = Cct(Pipeline(c.sourceEllps, c.targetEllps, c.helmert), c.points);
    ASSERT_EQ(expected.size(), c.points.size()) << c.name;
    for (size_t i = 0; i < c.points.size(); ++i) {
      // forward and backward change all three values in place. c.height is the height they get,
      // matching the third column sent to cct.
      double lon = c.points[i][0], lat = c.points[i][1], h = c.height;
      c.forward(lon, lat, h);
      const double shifted = MetresApart(c.points[i][0], c.points[i][1], lon, lat);
      // A result within 50 m of the start would mean no shift was applied.
      EXPECT_GT(shifted, 50) << c.name;  // it really moved
      EXPECT_LT(MetresApart(lon, lat, expected[i].first, expected[i].second), 0.01) << c.name << " point " << i;
      c.backward(lon, lat, h);
      // Applying backward after forward must return within a millimetre of the start.
      EXPECT_LT(MetresApart(lon, lat, c.points[i][0], c.points[i][1]), 0.001) << c.name << " round trip " << i;
    }
  }
}

}  // namespace
