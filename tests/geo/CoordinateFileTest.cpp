// Files of positions converted between systems: the lines read, the output text and counts,
// zones, and the survey stations there and back.
#include "base/Errors.h"
#include "geo/CoordSystems.h"
#include "geo/CoordinateFile.h"

#include <QFile>
#include <cmath>

#include <gtest/gtest.h>

namespace trevanix {
namespace {

QString Message(const std::function<void()>& f) {
  try {
    f();
  } catch (const Exception& e) {
    return e.message();
  }
  return "no error";
}

TEST(CoordinateFile, MixedLinesGiveTheOutputTextAndCounts) {
  const QStringList lines{
      "-35.0,147.0",            // converted
      "-35.5\t147.5\tWell 3",   // tab-separated, with a text
      "-31.99",                 // one field
      "",                       // empty
      "south,147",              // unreadable
      "-95,147",                // outside the globe
      " -36.0 , 148.0 ",        // blanks around the fields
  };
  const TCoordConversion r = ConvertCoordinateLines(lines, mcGDA94, 50, mcMGA94, 0);
  EXPECT_EQ(r.output, (QStringList{"Easting,Northing,Zone", "500000.000,6126956.936,55", "545346.739,6071391.642,55",
                                   "590129.049,6015589.212,55"}));
  EXPECT_EQ(r.converted, 3);
  EXPECT_EQ(r.lines, 7);
  EXPECT_EQ(r.problems, (QStringList{"line 3: fewer than two fields", "line 4: fewer than two fields",
                                     "line 5: the numbers do not read",
                                     "line 6: latitude -95, longitude 147 lies outside the globe"}));
  EXPECT_EQ(ConversionCompleteMessage(r),
            "Complete.  Converted 3 out of 7 lines.\r\n(If this is lower than expected, ensure that you have the "
            "coordinates in the right order in the file)");

  // Grid input: the line's zone, else the given default; eastings outside 100000 to 800000 are
  // refused. Geographic output is latitude first, to nine decimals.
  const TCoordConversion g = ConvertCoordinateLines(
      {"500000,6126956.936,55", "500000,6126956.936", "95000,6126956.936,55"}, mcMGA94, 55, mcGDA94, 0);
  // (6126956.936 is -35 degrees to the millimetre: 0.4 mm is 4e-9 degrees.)
  EXPECT_EQ(g.output, (QStringList{"Latitude,Longitude", "-34.999999996,147.000000000", "-34.999999996,147.000000000"}));
  EXPECT_EQ(g.problems, QStringList{"line 3: 95000 6126956.936 lies outside the accepted eastings and northings"});
  const TCoordConversion z50 = ConvertCoordinateLines({"500000,6126956.936"}, mcMGA94, 50, mcGDA94, 0);
  EXPECT_EQ(z50.output.value(1), "-34.999999996,117.000000000");  // zone 50's central meridian

  // A forced output zone, and a zone that is not one.
  const TCoordConversion forced = ConvertCoordinateLines({"-35.0,147.0"}, mcGDA94, 50, mcMGA94, 56);
  EXPECT_TRUE(forced.output.value(1).endsWith(",56")) << forced.output.value(1).toStdString();
  EXPECT_EQ(ConvertCoordinateLines({"500000,6126956.936,77"}, mcMGA94, 50, mcGDA94, 0).problems,
            QStringList{"line 1: the zone \"77\" is not a zone"});
}

TEST(CoordinateFile, PairsThatCannotConvertStopOnce) {
  EXPECT_EQ(Message([] { ConvertCoordinateLines({"-35,147"}, mcGDA94, 50, mcGDA94, 0); }),
            "You have selected the same coords for input and output.");
  const QString agd66 = Message([] { ConvertCoordinateLines({"-35,147", "-36,148"}, mcAGD66, 50, mcWGS84, 0); });
  EXPECT_TRUE(agd66.startsWith("Positions in AGD66 cannot be converted to WGS84: Note: Ellipsoid transformations"))
      << agd66.toStdString();
}

// "DDD.MMSSssss" to degrees.
double FromHp(double hp) {
  const double a = std::fabs(hp);
  const double d = std::floor(a), m = std::floor((a - d) * 100 + 1e-9), s = ((a - d) * 100 - m) * 100;
  return std::copysign(d + m / 60 + s / 3600, hp);
}

QStringList Rows(const char* name) {
  QFile f(QStringLiteral(TREVANIX_TEST_DATA "/geo/") + name);
  EXPECT_TRUE(f.open(QIODevice::ReadOnly));
  return QString::fromLatin1(f.readAll()).split('\n', Qt::SkipEmptyParts);
}

TEST(CoordinateFile, SurveyStationsToTheGridAndBackToTheMillimetre) {
  const QStringList geo = Rows("geo.csv"), grid = Rows("grid.csv");
  ASSERT_EQ(geo.size(), grid.size());
  QStringList latLon, eastNorth;
  for (qsizetype i = 0; i < geo.size(); ++i) {
    const QStringList g = geo[i].split(','), m = grid[i].split(',');
    latLon << QString::number(FromHp(g[1].toDouble()), 'f', 12) + "," + QString::number(FromHp(g[2].toDouble()), 'f', 12);
    eastNorth << m[2] + "," + m[3] + "," + m[1];
  }
  const TCoordConversion toGrid = ConvertCoordinateLines(latLon, mcGDA94, 50, mcMGA94, 0);
  ASSERT_EQ(toGrid.converted, geo.size()) << toGrid.problems.join('\n').toStdString();
  const TCoordConversion toGeo = ConvertCoordinateLines(eastNorth, mcMGA94, 50, mcGDA94, 0);
  ASSERT_EQ(toGeo.converted, geo.size()) << toGeo.problems.join('\n').toStdString();
  for (qsizetype i = 0; i < geo.size(); ++i) {
    const QStringList want = grid[i].split(','), got = toGrid.output[i + 1].split(',');
    EXPECT_EQ(got[2], want[1]) << want[0].toStdString();
    // Both sides are printed to the millimetre, so a last digit may differ by one.
    EXPECT_NEAR(got[0].toDouble(), want[2].toDouble(), 0.001 + 1e-6) << want[0].toStdString();
    EXPECT_NEAR(got[1].toDouble(), want[3].toDouble(), 0.001 + 1e-6) << want[0].toStdString();
    const QStringList back = toGeo.output[i + 1].split(','), station = latLon[i].split(',');
    EXPECT_NEAR(back[0].toDouble(), station[0].toDouble(), 1e-8) << want[0].toStdString();  // about a millimetre
    EXPECT_NEAR(back[1].toDouble(), station[1].toDouble(), 1e-8) << want[0].toStdString();
  }
}

}  // namespace
}  // namespace trevanix
