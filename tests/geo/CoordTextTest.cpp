// Texts of positions and the geographic entry fields.
#include "base/Errors.h"
#include "geo/CoordText.h"

#include <gtest/gtest.h>

using namespace trevanix;

namespace {

// D is the degree sign, written as a Unicode escape so that expected texts can be joined with "+"
// whatever the source file's encoding.
const QString D = QStringLiteral("\u00B0");

// The cases show three angle modes: 0 is degrees, minutes and seconds to the thousandth; 1 is
// decimal degrees; 2 is degrees with whole minutes. FormatLatLong replaces the sign with a
// hemisphere letter, with a space before it only in modes 1 and 2.
TEST(CoordText, AnglesAndPositions) {
  const struct {
    QString got, expected;
  } cases[] = {
      {FormatAngle(0, 27.5), "27" + D + " 30' 0.000\""},
      {FormatAngle(1, 27.5), "27.5"},
      {FormatAngle(2, 27.5), "27" + D + " 30'"},
      {FormatAngle(7, 27.5), "27" + D + " 30' 0.000\""},    // unknown modes read as 0
      {FormatAngle(0, -27.5), "-27" + D + " 30' 0.000\""},  // the sign once, before the degrees
      {FormatAngle(0, -0.5), "-0" + D + " 30' 0.000\""},
      {FormatAngle(2, -35.25), "-35" + D + " 15'"},
      {FormatAngle(0, 1e300), "<invalid>"},
      {FormatLatLong(false, 0, -27.5), "27" + D + " 30' 0.000\"S"},
      {FormatLatLong(true, 1, -27.5), "27.5 W"},
      {FormatLatLong(true, 2, 147.25), "147" + D + " 15' E"},
      {FormatCoord(mcLoMetric, {1234, 567}, 0), "X: 123.4mm  Y: 56.7mm"},
      {FormatCoord(mcMGA94, {500000.04, 6100000.06}, 0), "North: 6100000.1  East: 500000.0"},
      {FormatCoord(mcWGS84, {147.5, -35.25}, 1), "Latitude: 35.25 S  Longitude: 147.5 E"},
      {FormatCoord(mcOneToOne, {1, 2}, 0), "(Unknown coord system!)"},
      {FormatLogPoint(mcWGS84, "GPS", {149.1, -35.3}), "GPS: 35" + D + " 18' 0.000\"S  149" + D + "  6' 0.000\"E"},
      {FormatLogPoint(mcWGS84, "DGPS", {-0.5, 59.99999999}), "DGPS: 60" + D + "  0' 0.000\"N  0" + D + " 30' 0.000\"W"},
      {FormatLogPoint(mcMGA94, "GPS", {692000.04, 6098000.06}), "GPS North: 6098000.1  East: 692000.0"},
      {FormatLogPoint(mcOneToOne, "GPS", {1, 2}), "(Unknown coord system!)"},
      {FormatRect({147, -35, 148, -36}, mcWGS84, mcWGS84), "(-35N, 147E .. -36N, 148E)"},
  };
  // Every call runs while the array is built, so a throw from any case ends the test before any
  // comparison is made.
  for (const auto& c : cases) EXPECT_EQ(c.got, c.expected);

  QString x = "x", y = "y";
  // With mcNone as the input system, both outputs are cleared rather than left holding "x" and
  // "y".
  FormatCoordPair(mcNone, mcWGS84, 1, 2, 0, 0, x, y);
  EXPECT_TRUE(x.isEmpty() && y.isEmpty());
  FormatCoordPair(mcLoMetric, mcLoMetric, 1234, 50, 0, 0, x, y);
  EXPECT_EQ(x, "123.40mm");
  EXPECT_EQ(y, "5.00mm");
  // Longitude 147 is the central meridian of MGA zone 55, so the easting is exactly the false
  // easting of 500000.
  FormatCoordPair(mcGDA94, mcMGA94, 147, -35, 0, 0, x, y);
  EXPECT_EQ(x, "500000.0E");
  EXPECT_EQ(y, "6126956.9N");
  // Systems with no conversion between them throw ECoordsError instead of writing the outputs.
  EXPECT_THROW(FormatCoordPair(mcLoMetric, mcWGS84, 1, 2, 0, 0, x, y), ECoordsError);
  EXPECT_THROW(FormatCoordPair(mcOneToOne, mcWGS84, 1, 2, 0, 0, x, y), ECoordsError);
}

// Seconds print to the thousandth: a value that rounds up to 60 seconds carries into the
// minutes, and 60 minutes into the degrees.
TEST(CoordText, RoundingCarriesAtEveryBoundary) {
  // s is one arc-second in degrees. 59.9996 * s is just under a minute, but at three decimals it
  // prints 60.000, so it must carry into the minutes.
  const double s = 1.0 / 3600;
  const struct {
    double value;
    const char* angle;     // FormatAngle, degrees minutes seconds
    const char* latitude;  // FormatLatLong of a latitude
  } rows[] = {
      {35 + 17.0 / 60 + 59.9996 * s, "35° 18' 0.000\"", "35° 18' 0.000\"N"},
      {35 + 17.0 / 60 + 59.9994 * s, "35° 17' 59.999\"", "35° 17' 59.999\"N"},
      {35 + 59.0 / 60 + 59.9996 * s, "36°  0' 0.000\"", "36°  0' 0.000\"N"},
      {-(35 + 17.0 / 60 + 59.9996 * s), "-35° 18' 0.000\"", "35° 18' 0.000\"S"},
      {-(59.0 / 60 + 59.9996 * s), "-1°  0' 0.000\"", "1°  0' 0.000\"S"},
      {0, "0°  0' 0.000\"", "0°  0' 0.000\"N"},
      {-0.0001 * s, "0°  0' 0.000\"", "0°  0' 0.000\"S"},  // no sign on nothing
      {179 + 59.0 / 60 + 59.9999 * s, "180°  0' 0.000\"", "180°  0' 0.000\"N"},
      {180, "180°  0' 0.000\"", "180°  0' 0.000\"N"},
      {12.5 * s, "0°  0' 12.500\"", "0°  0' 12.500\"N"},
  };
  // Each value is checked in both forms. The latitude form keeps the sign only as N or S, so
  // -0.0001 * s still reads S, while the angle form prints no minus on a value that rounds to
  // zero.
  for (const auto& r : rows) {
    EXPECT_EQ(FormatAngle(0, r.value), QString::fromUtf8(r.angle)) << r.value;
    EXPECT_EQ(FormatLatLong(false, 0, r.value), QString::fromUtf8(r.latitude)) << r.value;
  }
  // Decimal minutes never read 60 either.
  EXPECT_EQ(FormatAngle(2, 35.999999999999999), "36" + D + " 0'");
  // A negative longitude in mode 2 keeps its degrees and minutes and ends in W rather than a minus
  // sign.
  EXPECT_EQ(FormatLatLong(true, 2, -147.25), "147" + D + " 15' W");
}

TEST(CoordText, ParseDMS) {
  // The sign comes from the degrees field: -27 with 30 minutes gives -27.5, because the minutes
  // are added away from zero.
  EXPECT_DOUBLE_EQ(ParseDMS("-27", "30", "0"), -27.5);
  // "-0" reads as zero degrees, so the 30 minutes give plus one half.
  EXPECT_DOUBLE_EQ(ParseDMS("-0", "30", "0"), 0.5);
  // The blanks around the degrees are ignored. The minus on the minutes is dropped, and "1 2.5"
  // seconds reads as 12.5, so the blank inside is removed.
  EXPECT_DOUBLE_EQ(ParseDMS(" 27 ", "-30", "1 2.5"), 27.5 + 12.5 / 3600);
  // Each triple is invalid: empty degrees, a letter, two dots, 61 minutes, 60.5 seconds or a
  // second dot. Each one must throw ECoordsError quoting the three fields as given.
  for (auto [d, m, s] : {std::tuple{"", "0", "0"}, {"12", "6l", "0"}, {"1.2.3", "0", "0"}, {"1", "2", "x"},
                         {"12", "61", "0"}, {"12", "30", "60.5"}, {"12", "30", "1.2.3"}}) {
    try {
      ParseDMS(d, m, s);
      // Reached only if ParseDMS returned without throwing.
      ADD_FAILURE() << d << " " << m << " " << s;
    } catch (const ECoordsError& e) {
      EXPECT_EQ(e.message(), QString("Coordinate %1" + D + " %2' %3\" is invalid!").arg(d, m, s));
    }
  }
}

// WriteGeoFields pads the degrees to two digits for latitude and three for longitude. Format 0
// gives seconds, 1 gives decimal minutes and 2 gives decimal degrees. ReadGeoFields must read each
// text back to the same angle.
TEST(CoordText, GeoFieldsRoundTripBetweenFormats) {
  const struct {
    int format;
    double lat, lon;
    QString latText, lonText;
  } cases[] = {
      {0, 27.5, 153.25, "27" + D + " 30'  0.000\"", "153" + D + " 15'  0.000\""},
      {1, 27.5, 153.25, "27" + D + " 30.000000'", "153" + D + " 15.000000'"},
      {2, 27.5, 153.25, "27.500000", "153.250000"},
      {0, 5.9999999999, 7.0, " 6" + D + "  0'  0.000\"", "  7" + D + "  0'  0.000\""},  // rounding carries
      {2, 35.1234567, 149.0000004, "35.123457", "149.000000"},
  };
  for (const auto& c : cases) {
    QString lat, lon;
    WriteGeoFields(c.format, c.lat, c.lon, lat, lon);
    EXPECT_EQ(lat, c.latText);
    EXPECT_EQ(lon, c.lonText);
    double la = 0, lo = 0;
    ASSERT_TRUE(ReadGeoFields(c.format, lat, lon, la, lo));
    // The tolerance is half of the last printed digit, in degrees. For format 0 that is 0.0005
    // seconds, or about 1.4e-7 degrees.
    const double tolerance = c.format == 0 ? 0.0005 / 3600 : c.format == 1 ? 0.5e-6 / 60 : 0.5e-6;
    EXPECT_NEAR(la, c.lat, tolerance);
    EXPECT_NEAR(lo, c.lon, tolerance);
  }
  // 27 30 0.000 -> decimal degrees -> back
  QString lat, lon;
  // This chain goes from format 0 to format 2 and back again, and must print 27.5 exactly at each
  // step.
  WriteGeoFields(0, 27.5, 153.25, lat, lon);
  double la, lo;
  ReadGeoFields(0, lat, lon, la, lo);
  WriteGeoFields(2, la, lo, lat, lon);
  EXPECT_EQ(lat, "27.500000");
  ReadGeoFields(2, lat, lon, la, lo);
  WriteGeoFields(0, la, lo, lat, lon);
  EXPECT_EQ(lat, "27" + D + " 30'  0.000\"");

  // blank fields (only template characters) are not read; short seconds count as zeros on the right
  EXPECT_FALSE(ReadGeoFields(0, "__\u00B0 __' __.___ \"", "153", la, lo));
  // Seconds of "15.5" followed by blanks read as 15.5, and "00.0" reads as zero.
  ASSERT_TRUE(ReadGeoFields(0, "27\u00B0 30' 15.5  \"", "153\u00B0 15' 00.0   \"", la, lo));
  EXPECT_NEAR(la, 27.5 + 15.5 / 3600, 1e-12);
  // A non-digit in the degrees throws, rather than returning false as a blank field does.
  EXPECT_THROW(ReadGeoFields(0, "2x\u00B0 30' 15.5  \"", "153", la, lo), ECoordsError);
}

// The sets list their systems in a fixed order. SetDefaultCoordSystem changes shared state that
// DefaultCoordSystemIndex reads. Here a default outside the grid set, WGS84, gives index 0.
TEST(CoordText, SystemSets) {
  const QList<int> grid{mcAMG84, mcMGA94, mcNZMG};
  EXPECT_EQ(CoordSystemsOfSet(kGridSystemSet), grid);
  EXPECT_EQ(CoordSystemsOfSet(kDatumSet), (QList<int>{mcWGS84, mcGDA94}));
  EXPECT_EQ(CoordSystemsOfSet(kConversionToolSet),
            (QList<int>{mcAMG84, mcWGS84, mcGDA94, mcAGD66, mcAGD84, mcMGA94}));
  SetDefaultCoordSystem(mcMGA94);
  EXPECT_EQ(DefaultCoordSystemIndex(kGridSystemSet), 1);
  SetDefaultCoordSystem(mcWGS84);
  EXPECT_EQ(DefaultCoordSystemIndex(kGridSystemSet), 0);
}

}  // namespace
