// Published worked examples and survey stations, the pair table and the guards.
#include "GeoTestUtil.h"
#include "base/Errors.h"
#include "base/UserPrompts.h"
#include "geo/CoordSystems.h"

#include <QFile>
#include <QMap>
#include <gtest/gtest.h>

using namespace trevanix;

namespace {

constexpr double kMm = 0.001;

// Distance in metres between two nearby geographic positions.
double MetresApart(double lon1, double lat1, double lon2, double lat2) {
  const double k = 111320.0;
  return std::hypot((lon2 - lon1) * k * std::cos(lat1 * M_PI / 180), (lat2 - lat1) * k);
}

struct Station {
  QString name;
  double lon, lat;
  int zone;
  double E, N;
};

std::vector<Station> LoadStations() {
  QMap<QString, Station> byName;
  QFile geo(QStringLiteral(TREVANIX_TEST_DATA "/geo/geo.csv")), grid(QStringLiteral(TREVANIX_TEST_DATA "/geo/grid.csv"));
  EXPECT_TRUE(geo.open(QIODevice::ReadOnly));
  EXPECT_TRUE(grid.open(QIODevice::ReadOnly));
  while (!geo.atEnd()) {
    const QStringList f = QString::fromLatin1(geo.readLine()).trimmed().split(',');
    if (f.size() == 3) byName[f[0]] = Station{f[0], HpToDegrees(f[2]), HpToDegrees(f[1]), 0, 0, 0};
  }
  while (!grid.atEnd()) {
    const QStringList f = QString::fromLatin1(grid.readLine()).trimmed().split(',');
    if (f.size() == 4 && byName.contains(f[0])) {
      auto& s = byName[f[0]];
      s.zone = f[1].toInt();
      s.E = f[2].toDouble();
      s.N = f[3].toDouble();
    }
  }
  std::vector<Station> out;
  for (const auto& s : byName) out.push_back(s);
  return out;
}

TEST(Redfearn, GdaWorkedExamplesToOneMillimetre) {
  // Flinders Peak and Buninyong, MGA94 zone 55, as published with the GDA technical manual.
  const struct {
    const char* name;
    double lon, lat, E, N;
  } examples[] = {
      {"Flinders Peak", 144 + 25 / 60.0 + 29.5244 / 3600, -(37 + 57 / 60.0 + 3.7203 / 3600), 273741.297, 5796489.777},
      {"Buninyong", 143 + 55 / 60.0 + 35.3839 / 3600, -(37 + 39 / 60.0 + 10.1561 / 3600), 228854.052, 5828259.038},
  };
  for (const auto& x : examples) {
    // Buninyong lies in zone 54 by its longitude; the example computes it in zone 55.
    double E = 0, N = 0, lon = 0, lat = 0;
    SetCoordSystem(mcGDA94);
    GeoToGridInZone(E, N, x.lon, x.lat, 55);
    EXPECT_NEAR(E, x.E, kMm) << x.name;
    EXPECT_NEAR(N, x.N, kMm) << x.name;
    GridToGeo(lon, lat, x.E, x.N, 55);
    EXPECT_LT(MetresApart(lon, lat, x.lon, x.lat), kMm) << x.name;
  }
  const double rad = 3.14159265358979323846 / 180;
  EXPECT_NEAR(VincentyDistance(examples[0].lat * rad, examples[1].lat * rad, (examples[1].lon - examples[0].lon) * rad),
              54972.271, kMm);
}

TEST(Redfearn, SurveyStationsBothWays) {
  const auto stations = LoadStations();
  ASSERT_EQ(stations.size(), 128u);
  for (const auto& s : stations) {
    double E = 0, N = 0, lon = 0, lat = 0;
    int zone = 0;
    ConvertCoords(mcGDA94, mcMGA94, E, N, zone, s.lon, s.lat, 0);
    EXPECT_EQ(zone, s.zone) << s.name.toStdString();
    EXPECT_NEAR(E, s.E, kMm) << s.name.toStdString();
    EXPECT_NEAR(N, s.N, kMm) << s.name.toStdString();
    ConvertCoords(mcMGA94, mcGDA94, lon, lat, zone, s.E, s.N, s.zone);
    EXPECT_LT(MetresApart(lon, lat, s.lon, s.lat), kMm) << s.name.toStdString();
  }
}

TEST(Redfearn, ZonesAndRanges) {
  for (auto [lon, zone] : {std::pair{144.0, 55}, {150.0, 56}, {-180.0, 1}, {180.0, 61}, {147.0, 55}})
    EXPECT_EQ(ZoneOfLongitude(lon), zone) << lon;
  EXPECT_EQ(CentralMeridian(55), 147);
  EXPECT_EQ(CentralMeridian(61), 183);

  // Out of range: zeros without raising, even with no ellipsoid chosen.
  SelectCoordSet(0);
  double E = 1, N = 1, Z = 1;
  GeoToGrid(E, N, Z, 147, 400);
  EXPECT_EQ(E, 0);
  EXPECT_EQ(N, 0);
  EXPECT_EQ(Z, 0);
  try {
    GeoToGrid(E, N, Z, 147, -35);
    FAIL();
  } catch (const EGeoMathErr& e) {
    EXPECT_EQ(e.message(), QStringLiteral("CoordSet not defined!"));
  }
  EXPECT_THROW(GridToGeo(E, N, 500000, 6000000, 55), EGeoMathErr);

  SelectCoordSet(2);
  GeoToGrid(E, N, Z, 147, -35);
  EXPECT_NEAR(N, 6126000, 2000);
  EXPECT_NEAR(E, 500000, kMm);  // central meridian
  GeoToGrid(E, N, Z, 147, 10);
  EXPECT_GT(N, 10000000);
  GeoToGrid(E, N, Z, 147, 0);
  EXPECT_NEAR(N, 10000000, kMm);

  EXPECT_THROW(GeoToGrid(E, N, Z, std::nan(""), -35), EInvalidOp);
  EXPECT_THROW(SelectCoordSet(4), EGeoMathErr);
}

// One row per source system; one character per target system 0..10:
//   = same  0 zeros  M/O page or plain units refused  C converted  K copied (WGS84 = GDA94)
//   G "Grid transformations not available" then a silent abort  U "Unsupport coordsystem"
//   N the ellipsoid note, outputs untouched  # "Unknown coordinate system #10"
TEST(ConvertCoords, EveryPairOfSystems) {
  const char* table[11] = {
      //         0123456789A
      /* 0  */ "=0000000000",
      /* 1  */ "0=MMMMMMMMM",
      /* 2  */ "0G=CCGCGCG#",
      /* 3  */ "0UC=KNNNCC#",
      /* 4  */ "0UCK=NNNCC#",
      /* 5  */ "0UCNN=NNCC#",
      /* 6  */ "0UCCCN=NCC#",
      /* 7  */ "0OOOOOO=OOO",
      /* 8  */ "0GCCCGCG=G#",
      /* 9  */ "0GGCCGGGG=#",
      /* 10 */ "0#########=",
  };
  // a sample position of each source system (Canberra; Wellington for the New Zealand grid)
  auto sample = [](int from, double& x, double& y, int& zone) {
    zone = 55;
    if (IsGeogCoordSystem(from)) {
      x = 149.13;
      y = -35.28;
    } else if (from == mcNZMG) {
      x = 2660000;
      y = 5990000;
    } else {
      x = 693000;
      y = 6094000;
    }
  };
  for (int from = 0; from <= 10; ++from) {
    for (int to = 0; to <= 10; ++to) {
      const char expect = table[from][to];
      SCOPED_TRACE(testing::Message() << "from " << from << " to " << to << " expect " << expect);
      ScriptedPrompts prompts;
      ScopedPrompts scope(prompts);
      double inX, inY;
      int inZone;
      sample(from, inX, inY, inZone);
      double X = -1, Y = -1;
      int Zone = -1;
      auto run = [&] { ConvertCoords(from, to, X, Y, Zone, inX, inY, inZone); };
      auto expectMessage = [&](auto exceptionType, const QString& text) {
        try {
          run();
          ADD_FAILURE() << "no exception";
        } catch (const decltype(exceptionType)& e) {
          EXPECT_EQ(e.message(), text);
        }
      };
      switch (expect) {
        case '=': run(); EXPECT_EQ(X, inX); EXPECT_EQ(Y, inY); EXPECT_EQ(Zone, inZone); break;
        case '0': run(); EXPECT_EQ(X, 0); EXPECT_EQ(Y, 0); EXPECT_EQ(Zone, 0); break;
        case 'K': run(); EXPECT_EQ(X, inX); EXPECT_EQ(Y, inY); EXPECT_EQ(Zone, -1); break;
        case 'M': expectMessage(ECoordsError(""), "Metric coords not convertable!"); break;
        case 'O': expectMessage(ECoordsError(""), "mcOneToOne coords not convertable!"); break;
        case 'U': expectMessage(Exception(""), "Unsupport coordsystem"); break;
        case '#': expectMessage(ECoordsError(""), "Unknown coordinate system #10"); break;
        case 'G': {
          EXPECT_THROW(run(), SilentAbort);
          ASSERT_EQ(prompts.messages.size(), 1);
          const int named = (from == mcAMG84 && to != mcAGD84 && !IsGridCoordSystem(to)) ? int(mcMGA94) : from;
          EXPECT_EQ(prompts.messages[0], "Grid transformations not available ... (" + CoordSystemName(named) + " to " +
                                             CoordSystemName(to) + ")");
          break;
        }
        case 'N':
          run();
          EXPECT_EQ(X, -1);
          EXPECT_EQ(Y, -1);
          EXPECT_EQ(Zone, -1);
          ASSERT_EQ(prompts.messages.size(), 1);
          EXPECT_EQ(prompts.messages[0], "Note: Ellipsoid transformations from " + CoordSystemName(from) + " to " +
                                             CoordSystemName(to) +
                                             " not currently supported\n\nThis may result in a 0-150 metre offset "
                                             "from the intended location");
          break;
        case 'C':
          run();
          EXPECT_TRUE(std::isfinite(X) && std::isfinite(Y));
          if (IsGeogCoordSystem(to)) {
            EXPECT_EQ(Zone, -1);  // untouched for a geographic result
            EXPECT_NEAR(X, from == mcNZMG ? 174.9 : 149.13, 0.2);
          } else if (CoordSystemHasZone(to)) {
            EXPECT_EQ(Zone, 55);
            EXPECT_NEAR(X, 693000, 1500);  // the sample grid point is Canberra to within a kilometre
            EXPECT_NEAR(Y, 6094000, 1500);
          } else {  // NZMG from geographic: Canberra lies far west of the grid's false easting
            EXPECT_LT(X, 1000000);
          }
          break;
        default: FAIL() << "bad table";
      }
      if (expect != 'G' && expect != 'N') {
        EXPECT_TRUE(prompts.messages.isEmpty());
      }
    }
  }
}

TEST(ConvertCoords, GridRoundTripsAcrossDatums) {
  // AMG84 <-> MGA94 through the AGD84 shift comes back to the same point.
  double E = 0, N = 0, E2 = 0, N2 = 0;
  int zone = 0, zone2 = 0;
  ConvertCoords(mcAMG84, mcMGA94, E, N, zone, 693000, 6094000, 55);
  EXPECT_EQ(zone, 55);
  EXPECT_GT(std::hypot(E - 693000, N - 6094000), 100);  // the datums differ by about 200 m
  ConvertCoords(mcMGA94, mcAMG84, E2, N2, zone2, E, N, zone);
  EXPECT_NEAR(E2, 693000, kMm);
  EXPECT_NEAR(N2, 6094000, kMm);

  // MGA94 and AGD84 both ways go through the datum shift, as AMG84 and MGA94 do: the AGD84
  // position of an MGA point is the one its AMG coordinates give, and it comes back.
  double lonAgd = 0, latAgd = 0, lonAmg = 0, latAmg = 0, E3 = 0, N3 = 0;
  int zone3 = 0;
  ConvertCoords(mcMGA94, mcAGD84, lonAgd, latAgd, zone, E, N, 55);
  ConvertCoords(mcAMG84, mcAGD84, lonAmg, latAmg, zone, 693000, 6094000, 55);
  EXPECT_LT(MetresApart(lonAgd, latAgd, lonAmg, latAmg), 0.01);
  ConvertCoords(mcAGD84, mcMGA94, E3, N3, zone3, lonAgd, latAgd, 0);
  EXPECT_EQ(zone3, 55);
  EXPECT_NEAR(E3, E, 0.01);
  EXPECT_NEAR(N3, N, 0.01);
  // GDA94 to AMG84 shifts as WGS84 to AMG84 does.
  double lon94 = 0, lat94 = 0, Ea = 0, Na = 0, Eb = 0, Nb = 0;
  ConvertCoords(mcMGA94, mcGDA94, lon94, lat94, zone, E, N, 55);
  ConvertCoords(mcGDA94, mcAMG84, Ea, Na, zone, lon94, lat94, 0);
  ConvertCoords(mcWGS84, mcAMG84, Eb, Nb, zone, lon94, lat94, 0);
  EXPECT_EQ(Ea, Eb);
  EXPECT_NEAR(Ea, 693000, 0.01);
  EXPECT_NEAR(Na, 6094000, 0.01);

  // New Zealand grid both ways.
  double nzE = 0, nzN = 0, lon = 0, lat = 0;
  ConvertCoords(mcWGS84, mcNZMG, nzE, nzN, zone, 174.776, -41.286, 0);
  EXPECT_NEAR(nzE, 2659000, 5000);
  EXPECT_NEAR(nzN, 5990000, 5000);
  ConvertCoords(mcNZMG, mcWGS84, lon, lat, zone, nzE, nzN, 0);
  EXPECT_LT(MetresApart(lon, lat, 174.776, -41.286), 0.01);
}

TEST(ConvertCoords, RectangleTakesZoneOfSecondCorner) {
  TMapRect out;
  int zone = 0;
  ConvertRect(mcGDA94, {149.9, -35.0, 150.1, -35.5}, mcMGA94, 0, out, zone);
  EXPECT_EQ(zone, 56);
  EXPECT_GT(out.West, 700000);  // zone 55 easting of the first corner
  EXPECT_LT(out.East, 300000);
}

TEST(CoordSystems, NamesAndSets) {
  EXPECT_EQ(CoordSystemFromName("  mga94 "), mcMGA94);
  EXPECT_EQ(CoordSystemFromName("ONETOONE"), mcOneToOne);
  EXPECT_EQ(CoordSystemFromName("lometric"), mcLoMetric);
  for (int c = 1; c <= 9; ++c) EXPECT_EQ(CoordSystemFromName(CoordSystemName(c)), c);
  EXPECT_EQ(CoordSystemName(mcNone), "<None>");
  for (const char* bad : {"UTM", "<None>", "GDA2020", ""}) {
    try {
      CoordSystemFromName(bad);
      ADD_FAILURE() << bad;
    } catch (const ECoordsError& e) {
      EXPECT_EQ(e.message(), QString("Unknown coordinate system \"%1\"").arg(QString(bad).toUpper()));
    }
  }
  EXPECT_THROW(CoordSystemName(mcUTM), ECoordsError);
  try {
    SetCoordSystem(mcMGA94);
    FAIL();
  } catch (const ECoordsError& e) {
    EXPECT_EQ(e.message(), "SetCoordSystem: MGA94 is not ellipsoid");
  }
  for (int c = 0; c < 256; ++c) {
    const bool grid = c == 1 || c == 2 || c == 8 || c == 9;
    const bool geog = c >= 3 && c <= 6;
    EXPECT_EQ(IsGridCoordSystem(c), grid) << c;
    EXPECT_EQ(IsGeogCoordSystem(c), geog) << c;
    EXPECT_EQ(CoordSystemHasZone(c), c == 2 || c == 8 || c == 10) << c;
  }
}

TEST(CoordSystems, Validation) {
  EXPECT_NO_THROW(ValidateGeoPoint(mcWGS84, 180.05, -90.05));
  EXPECT_NO_THROW(ValidateGeoPoint(mcMGA94, 1e9, 1e9));
  const struct {
    int code;
    double lon, lat;
    const char* message;
  } bad[] = {
      {mcWGS84, 180.25, 0, "Invalidate Longitude (west/east) of 180\u00B0 15' 0.000\" - valid range is -180 (west) to +180 (east)"},
      {mcGDA94, 147, -95.5, "Invalidate Latitude (north/south) of -95\u00B0 30' 0.000\" - valid range is -90 (south) to +90 (north)"},
      {mcNone, 0, 0, "No coordinate system specified!"},
      {mcOneToOne, 0, 0, "No coordinate system specified!"},
  };
  for (const auto& b : bad) {
    try {
      ValidateGeoPoint(b.code, b.lon, b.lat);
      ADD_FAILURE() << b.message;
    } catch (const ECoordsError& e) {
      EXPECT_EQ(e.message(), QString::fromUtf8(b.message));
    }
  }
  EXPECT_THROW(ValidateGeoPoint(mcWGS84, std::nan(""), 0), ECoordsError);
  try {
    ValidateMapRect(mcWGS84, {150, -30, 149, -31});
    FAIL();
  } catch (const ECoordsError& e) {
    EXPECT_EQ(e.message(), "East less than West!");
  }
  try {
    ValidateMapRect(mcWGS84, {149, -31, 150, -30});
    FAIL();
  } catch (const ECoordsError& e) {
    EXPECT_EQ(e.message(), "North less than South!");
  }
}

// Inside the valid range a grid position converts to geographic and back to within a
// centimetre; outside it, the check refuses it before any conversion gives a number.
TEST(CoordSystems, ValidRangesOfTheGrids) {
  struct Row {
    const char* name;
    int code;
    double x, y;
    int zone;
    bool valid;
  };
  SetCoordSystem(mcGDA94);
  double e8 = 0, n8 = 0, e10 = 0, n10 = 0;
  GeoToGridInZone(e8, n8, 147 + 8.5, -30, 55);    // 8.5 degrees east of zone 55's meridian
  GeoToGridInZone(e10, n10, 147 + 9.5, -30, 55);  // 9.5 degrees east
  const Row rows[] = {
      {"Flinders Peak", mcMGA94, 273741.297, 5796489.777, 55, true},
      {"8.5 degrees off the meridian", mcMGA94, e8, n8, 55, true},
      {"9.5 degrees off the meridian", mcMGA94, e10, n10, 55, false},
      {"easting far out", mcMGA94, 5e6, 6e6, 55, false},
      {"northing past the south pole", mcMGA94, 500000, -10, 55, false},
      {"northing far past the north pole", mcMGA94, 500000, 1e9, 55, false},
      {"no zone 62", mcMGA94, 500000, 6e6, 62, false},
      {"AMG near Canberra", mcAMG84, 692000, 6092000, 55, true},
      {"AMG far outside any zone", mcAMG84, 9e7, 6e6, 55, false},
      {"not a number", mcAMG84, std::nan(""), 6e6, 55, false},
      {"NZMG in Wellington", mcNZMG, 2659000, 5989000, 0, true},
      {"NZMG in Australia", mcNZMG, 0, 6e6, 0, false},
      {"NZMG nowhere", mcNZMG, 1e8, 1e8, 0, false},
      {"geographic", mcGDA94, 147, -35, 0, true},
      {"geographic out of range", mcGDA94, 147, -95, 0, false},
      {"plain units", mcOneToOne, 1e12, -1e12, 0, true},
      {"plain units, infinite", mcOneToOne, INFINITY, 0, 0, false},
  };
  for (const Row& r : rows) {
    if (!r.valid) {
      EXPECT_THROW(ValidatePosition(r.code, r.x, r.y, r.zone), ECoordsError) << r.name;
      continue;
    }
    EXPECT_NO_THROW(ValidatePosition(r.code, r.x, r.y, r.zone)) << r.name;
    if (r.code != mcMGA94 && r.code != mcAMG84) continue;
    double lon = 0, lat = 0, e = 0, n = 0;
    SetCoordSystem(r.code == mcMGA94 ? mcGDA94 : mcAGD84);
    GridToGeo(lon, lat, r.x, r.y, r.zone);
    GeoToGridInZone(e, n, lon, lat, r.zone);
    EXPECT_LT(std::hypot(e - r.x, n - r.y), 0.01) << r.name;
  }
  try {
    ValidatePosition(mcMGA94, 5e6, 6e6, 55);
  } catch (const ECoordsError& e) {
    EXPECT_EQ(e.message(), "5000000.000 6000000.000 lies outside the valid range for MGA94 zone 55");
  }
  EXPECT_EQ(CoordSystemText(mcAMG84, 56), "AMG84 zone 56");
  EXPECT_EQ(CoordSystemText(mcWGS84, 0), "WGS84");
}

// A formula used outside its range can fold a position onto another place that is itself
// valid: a longitude far west of New Zealand put through the New Zealand grid lands in it.
TEST(CoordSystems, AConversionMustLandWhereItsInputLies) {
  double e = 0, n = 0;
  NZMGForward(e, n, 174.7762, -41.2865);  // Wellington
  EXPECT_NO_THROW(ValidateConversion(mcWGS84, 174.7762, -41.2865, 0, mcNZMG, e, n, 0));
  NZMGForward(e, n, 122.6362, -43.5321);  // the Southern Ocean south of Western Australia
  EXPECT_NO_THROW(ValidatePosition(mcNZMG, e, n, 0));  // a grid position of the North Island
  EXPECT_THROW(ValidateConversion(mcWGS84, 122.6362, -43.5321, 0, mcNZMG, e, n, 0), ECoordsError);
  // Datum shifts move positions a few hundred metres: the same place.
  double lon = 149.1, lat = -35.3, h = 1;
  AGD84ToWGS84(lon, lat, h);
  EXPECT_NO_THROW(ValidateConversion(mcAGD84, 149.1, -35.3, 0, mcWGS84, lon, lat, 0));
}

TEST(Distances, GroundDistanceRules) {
  // identical points, the same meridian (MGA grid distance), and a long line (Vincenty)
  EXPECT_EQ(GroundDistance(mcWGS84, {147, -35}, {147, -35}), 0);
  double E1, N1, E2, N2;
  int z;
  ConvertCoords(mcWGS84, mcMGA94, E1, N1, z, 147.5, -35, 0);
  ConvertCoords(mcWGS84, mcMGA94, E2, N2, z, 147.5, -36, 0);
  EXPECT_NEAR(GroundDistance(mcWGS84, {147.5, -35}, {147.5, -36}), std::hypot(E2 - E1, N2 - N1), 1e-6);
  const double longLine = GroundDistance(mcGDA94, {115.86, -31.95}, {151.21, -33.87});  // Perth - Sydney
  EXPECT_NEAR(longLine, 3290000, 20000);
  // across the antimeridian: the short way round
  EXPECT_NEAR(GroundDistance(mcWGS84, {179.5, 0}, {-179.5, 0}), 111319.5, 1);
  // points on opposite sides of the earth return (no endless iteration)
  EXPECT_EQ(GroundDistance(mcWGS84, {0, 0}, {180, 0}), 1.7e308);
  EXPECT_EQ(GroundDistance(mcWGS84, {10, 0.5}, {-170, -0.5}), 1.7e308);
  EXPECT_THROW(VincentyDistance(0, 0, 3.14159265358979323846), EGeoMathErr);
  EXPECT_EQ(VincentyDistance(1.5706, 0, 0.1), 1.7e308);  // 89 degrees 59 minutes or more
  // a bad position gives the far value rather than NaN
  EXPECT_EQ(GroundDistance(mcWGS84, {std::nan(""), 0}, {1, 0}), 1.7e308);
  // grid systems: planar
  EXPECT_EQ(GroundDistance(mcMGA94, {0, 0}, {3, 4}), 5);
  double w = 0, h = 0;
  GroundRectSize(mcMGA94, {0, 10, 6, 2}, w, h);
  EXPECT_EQ(w, 6);
  EXPECT_EQ(h, 8);
  EXPECT_NEAR(GroundExtent(mcWGS84, {146.9, -10, 147.1, -40}),
              GroundDistance(mcWGS84, {146.9, -10}, {147.1, -10}), 1e-6);  // the widest row
}

TEST(Distances, MetresToUnits) {
  EXPECT_NEAR(MetresToUnits(mcWGS84, 1000), 1000 / 110900.0, 1e-4 / 1000 * 1000);
  EXPECT_EQ(MetresToUnits(mcLoMetric, 2), 20000);
  EXPECT_EQ(MetresToUnits(mcMGA94, 2), 2);
}

}  // namespace
