// Waypoint and track files of GPS units: MapSource text as gpsbabel writes it, PCX5 files in
// each of their position formats, Magellan waypoint lines, and the inputs they refuse.
#include "FormatsTestSupport.h"
#include "formats/GpsFileFormat.h"
#include "geo/CoordText.h"

#include <QStandardPaths>
#include <cmath>

namespace trevanix::test {
namespace {

// Fixture whose imports go into the fixture's map, set to WGS84, unless a test passes a map of its
// own; tests that need another system or a clean summary make a separate map.
struct GpsFiles : FormatsFixture {
  GpsFiles() { map->SetCoordSystem(mcWGS84); }

  // Writes raw bytes to a file in the temporary folder and returns its path; opening WriteOnly
  // truncates, so reusing a name replaces the previous contents, and a failed open is only
  // recorded, with the path still returned.
  QString write(const QString& name, const QByteArray& text) {
    const QString path = dir.filePath(name);
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(text);
    return path;
  }

  // Takes the importer as an rvalue so a temporary such as MapSourceTextImporter() can be passed;
  // a null map means the fixture's map, and any EMapError from read reaches the caller.
  ImportSummary import(Importer&& importer, const QString& path, TMap* into = nullptr) {
    ImportTarget target;
    target.map = into ? into : map;
    return importer.read(path, target, prompts, progress);
  }

  // Objects of the given type across the summary's layers, in layer order and then object order,
  // so indexes follow the importer's own ordering.
  static std::vector<TMapObject*> ofType(const ImportSummary& s, int32_t type) {
    std::vector<TMapObject*> out;
    for (TMapLayer* l : s.layers)
      for (TMapObject* o : l->Objects())
        if (o->ObjectType() == type) out.push_back(o);
    return out;
  }

  // The waypoint's name is not on the point but on the object whose id is the point's ExtraID;
  // gives an empty string when no such object exists.
  QString nameOf(TMapObject* point) {
    TMapObject* label = manager.GetObject(point->ExtraID());
    return label ? label->PointText(0) : QString();
  }
};

// Latitude comes first here, while map points hold longitude in X and latitude in Y, so the checks
// compare X with lon and Y with lat.
struct Fix {
  double lat, lon;
};

// Waypoints and a track made here as GPX, written by gpsbabel as MapSource text in each of
// its position formats and read back: the counts and every position to 1e-5 degrees.
TEST_F(GpsFiles, MapSourceTextFromGpsbabelInEveryPositionFormat) {
  if (QStandardPaths::findExecutable("gpsbabel").isEmpty()) GTEST_SKIP() << "gpsbabel is not installed";
  // Names carry a space, a double quote and a comma to exercise quoting in the text output.
  const std::vector<std::pair<QString, Fix>> waypoints = {
      {"BORE 1", {-27.512345, 153.025678}}, {"Pipe 2\"", {-33.9, 150.123}}, {"Gate, north", {-12.000004, 130.999996}}};
  const std::vector<Fix> track = {{-27.5, 153.0}, {-27.51, 153.01}, {-27.52, 153.03}, {-27.5301, 153.0402}};
  QByteArray gpx =
      "<?xml version=\"1.0\"?>\n<gpx version=\"1.1\" creator=\"test\" "
      "xmlns=\"http://www.topografix.com/GPX/1/1\">\n";
  // The quote is written as &quot; so the GPX stays well-formed XML; every waypoint also gets the
  // comment "a, b", which holds a comma.
  for (const auto& [name, at] : waypoints)
    gpx += QStringLiteral("<wpt lat=\"%1\" lon=\"%2\"><name>%3</name><cmt>a, b</cmt></wpt>\n")
               .arg(at.lat, 0, 'f', 6)
               .arg(at.lon, 0, 'f', 6)
               .arg(QString(name).replace("\"", "&quot;"))
               .toUtf8();
  gpx += "<trk><name>Fence</name><trkseg>\n";
  for (const Fix& f : track)
    gpx += QStringLiteral("<trkpt lat=\"%1\" lon=\"%2\"/>\n").arg(f.lat, 0, 'f', 6).arg(f.lon, 0, 'f', 6).toUtf8();
  gpx += "</trkseg></trk></gpx>\n";
  const QString source = write("made.gpx", gpx);

  // Converts the same GPX once per position format and reads each result back.
  for (const char* grid : {"ddd", "dmm", "dms", "utm"}) {
    SCOPED_TRACE(grid);
    const QString txt = dir.filePath(QStringLiteral("%1.txt").arg(grid));
    const ToolRun r = RunTool("gpsbabel", {"-i", "gpx", "-f", source, "-o",
                                           QStringLiteral("garmin_txt,grid=%1,prec=6").arg(grid), "-F", txt});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    // A fresh map per format keeps each summary to this pass's objects; it is destroyed at the end
    // of the pass.
    TMap* m = TMap::Create(manager);
    m->SetCoordSystem(mcWGS84);
    const ImportSummary s = import(MapSourceTextImporter(), txt, m);
    // Four objects: three waypoints and one track line.
    EXPECT_EQ(s.objects, 4) << s.message.toStdString();
    ASSERT_EQ(s.layers.size(), 1u);
    EXPECT_EQ(s.layers[0]->Group()->Name(), "MapSource Text");
    EXPECT_EQ(s.message, "Completed : 4 objects imported");
    const std::vector<TMapObject*> points = ofType(s, otPoint), lines = ofType(s, otLine);
    ASSERT_EQ(points.size(), waypoints.size());
    // gpsbabel writes the waypoints in the order of their names.
    QStringList names;
    for (TMapObject* p : points) names << nameOf(p);
    // Sorted by name: B, G, P, which differs from the source order.
    EXPECT_EQ(names, (QStringList{"BORE 1", "Gate, north", "Pipe 2\""}));
    for (const auto& [name, at] : waypoints) {
      // Positions are matched by name because the points come back in name order, not in source
      // order.
      const qsizetype i = names.indexOf(name);
      ASSERT_GE(i, 0) << name.toStdString();
      EXPECT_NEAR(points[size_t(i)]->Points()[0].X, at.lon, 1e-5) << name.toStdString();
      EXPECT_NEAR(points[size_t(i)]->Points()[0].Y, at.lat, 1e-5) << name.toStdString();
    }
    ASSERT_EQ(lines.size(), 1u);
    ASSERT_EQ(lines[0]->PointCount(), int(track.size()));
    for (size_t i = 0; i < track.size(); ++i) {
      EXPECT_NEAR(lines[0]->Points()[i].X, track[i].lon, 1e-5) << i;
      EXPECT_NEAR(lines[0]->Points()[i].Y, track[i].lat, 1e-5) << i;
    }
    m->Destroy();
  }
}

// Positions land in the map's own system; a datum other than WGS84 stops the import; a
// track of one point is dropped, and an empty line ends a track.
TEST_F(GpsFiles, MapSourceTextConvertsIntoTheMapAndRefusesOtherDatums) {
  // A grid map in MGA94 zone 56, so the WGS84 positions must be converted; cs2cs on GRS80 gives
  // the expected grid position to within 0.01.
  TMap* mga = TMap::Create(manager);
  mga->SetCoordSystem(mcMGA94);
  mga->SetZone(56);
  // One waypoint, a two-point track, an empty line that ends it, then a track of one point; so two
  // objects, and one of the four records (waypoint plus three trackpoints) is reported as a short
  // track.
  const QString path = write("a.txt",
                             "Grid\tLat/Lon hddd.ddddd\r\nDatum\tWGS 84\r\n\r\n"
                             "Waypoint\tW1\t\tUser Waypoint\tS27.5 E153.25\t\r\n"
                             "Trackpoint\tS27.5 E153.0\r\nTrackpoint\tS27.6 E153.1\r\n\r\n"
                             "Trackpoint\tS27.7 E153.2\r\n");
  const ImportSummary s = import(MapSourceTextImporter(), path, mga);
  EXPECT_EQ(s.objects, 2);
  const std::vector<TMapObject*> points = ofType(s, otPoint);
  ASSERT_EQ(points.size(), 1u);
  const TMapXY want = Cs2cs({{153.25, -27.5}}, true, 56).at(0);
  EXPECT_NEAR(points[0]->Points()[0].X, want.X, 0.01);
  EXPECT_NEAR(points[0]->Points()[0].Y, want.Y, 0.01);
  EXPECT_EQ(ofType(s, otLine).size(), 1u);
  EXPECT_TRUE(s.message.contains("1 of 4 records are tracks of fewer than two points")) << s.message.toStdString();

  // Each datum other than WGS84 must throw; the file name is reused, so each pass overwrites the
  // last file.
  for (const char* datum : {"Datum\tNAD27\r\n", "Datum\tWGS 72\r\n"}) {
    const QString bad = write("b.txt", QByteArray(datum) + "Waypoint\tW1\t\t\tS27.5 E153.25\r\n");
    try {
      import(MapSourceTextImporter(), bad);
      ADD_FAILURE() << "no error for " << datum;
    } catch (const EMapError& e) {
      EXPECT_EQ(e.message(), "At present, only WGS84 coordinates are allowed.");
    }
  }
}

// Each PCX5 position format reads the same place: packed DMS, DM, degrees and UTM.
TEST_F(GpsFiles, Pcx5PositionFormats) {
  // The U-line format code, then the waypoint and the two trackpoints written in that format.
  struct Case {
    const char* format;
    QString waypoint, trackA, trackB;
  };
  // UTM text for zone 56 with band J, with the grid position from cs2cs to three decimals, close
  // enough for the reading to return within 1e-7 degrees.
  auto utmText = [](double lon, double lat) {
    const TMapXY g = Cs2cs({{lon, lat}}, true, 56).at(0);
    return QStringLiteral("56J %1 %2").arg(g.X, 0, 'f', 3).arg(g.Y, 0, 'f', 3);
  };
  // Every row names the same three places: S27°30' E153°15' (-27.5, 153.25), S27°30' E153°00' and
  // S27°36' E153°06' (-27.6, 153.1), as packed DMS, DM, decimal degrees and UTM.
  const std::vector<Case> cases = {
      {"DMS", "S273000.0 E1531500.0", "S273000.0 E1530000.0", "S273600.0 E1530600.0"},
      {"DM", "S2730.000 E15315.000", "S2730.000 E15300.000", "S2736.000 E15306.000"},
      {"DEG", "S27.50000 E153.25000", "S27.50000 E153.00000", "S27.60000 E153.10000"},
      {"UTM", utmText(153.25, -27.5), utmText(153.0, -27.5), utmText(153.1, -27.6)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.format);
    QByteArray text =
        "H  SOFTWARE NAME & VERSION\r\nI  PCX5 2.09\r\n"
        "M  G WGS 84               121 +0.000000e+00 +0.000000e+00\r\n";
    text += QStringLiteral("U  LAT LON %1\r\n").arg(c.format).toUtf8();
    // The W line is padded to 60 columns and the comment to 40, the fixed layout the importer
    // reads.
    text += QStringLiteral("W  BORE1  %1 ").arg(c.waypoint).leftJustified(60).toUtf8() +
            QByteArray("North paddock bore").leftJustified(40) + "\r\n";
    text += QStringLiteral("T  %1 01-JAN-00 00:00:00 -9999\r\nT  %2 01-JAN-00 00:00:00 -9999\r\n")
                .arg(c.trackA, c.trackB)
                .toUtf8();
    TMap* m = TMap::Create(manager);
    m->SetCoordSystem(mcWGS84);
    const ImportSummary s = import(Pcx5Importer(), write("a.grm", text), m);
    ASSERT_EQ(s.layers.size(), 1u);
    EXPECT_EQ(s.layers[0]->Group()->Name(), "Garmin");
    const std::vector<TMapObject*> points = ofType(s, otPoint), lines = ofType(s, otLine);
    ASSERT_EQ(points.size(), 1u);
    // The name joins the identifier with the comment in brackets.
    EXPECT_EQ(nameOf(points[0]), "BORE1 (North paddock bore)");
    EXPECT_NEAR(points[0]->Points()[0].X, 153.25, 1e-7);
    EXPECT_NEAR(points[0]->Points()[0].Y, -27.5, 1e-7);
    ASSERT_EQ(lines.size(), 1u);
    ASSERT_EQ(lines[0]->PointCount(), 2);
    EXPECT_NEAR(lines[0]->Points()[1].X, 153.1, 1e-7);
    EXPECT_NEAR(lines[0]->Points()[1].Y, -27.6, 1e-7);
    m->Destroy();
  }
}

// Tracks split at H lines; a track of one point is left out; a waypoint without a comment
// keeps its empty brackets; malformed records give nothing and the reading goes on.
TEST_F(GpsFiles, Pcx5TracksAndMalformedRecords) {
  // Tracks: two points, H, one point (dropped), H, three points. SHORT lacks a longitude, BAD has
  // a non-digit, FAR has latitude 95, and "T X" has no position; the Q record and the blank line
  // add nothing.
  const QString path = write("t.trk",
                             "M  G WGS 84 121\nU  LAT LON DEG\n"
                             "T  S27.5 E153.0\nT  S27.6 E153.1\nH  next\nT  S27.7 E153.2\nH  next\n"
                             "T  S27.8 E153.3\nT  S27.9 E153.4\nT  S28.0 E153.5\n"
                             "W  SHORT  S27.5\nW  BAD  S2x.5 E153.0\nW  FAR  S95.0 E153.0\nT  X\nW  OK  S27.5 E153.0\n"
                             "Q  anything\n\n");
  const ImportSummary s = import(Pcx5Importer(), path);
  const std::vector<TMapObject*> lines = ofType(s, otLine), points = ofType(s, otPoint);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0]->PointCount(), 2);
  EXPECT_EQ(lines[1]->PointCount(), 3);
  ASSERT_EQ(points.size(), 1u);
  EXPECT_EQ(nameOf(points[0]), "OK ()");
  // Three objects: the two tracks and the one valid waypoint.
  EXPECT_EQ(s.objects, 3);
}

// Each text alone must throw with exactly this message; W and T records before any U line fail for
// lack of a coordinate system.
TEST_F(GpsFiles, Pcx5Messages) {
  const std::vector<std::pair<QByteArray, QString>> cases = {
      {"M  G WGS\n", "Invalid definition line \"M  G WGS\""},
      {"M  G NAD 27 1\n",
       "Unable to import - only WGS84 datum supported.\r\rIf using PCX5 software, choose WGS Datum from the "
       "Config/Datum menu and resave the file."},
      {"U  LAT LON MGRS\n",
       "Unsupported coordinate system!  If using the PCX5 software, choose the Config/Coordinates menu and "
       "select Degrees, DM or UTM"},
      {"W  001  S27.5 E153.0\n", "No coordinate system specified in file!"},
      {"T  S27.5 E153.0\n", "No coordinate system specified in file!"},
  };
  for (const auto& [text, message] : cases) {
    try {
      import(Pcx5Importer(), write("m.wpt", text));
      ADD_FAILURE() << "no error for " << text.toStdString();
    } catch (const EMapError& e) {
      EXPECT_EQ(e.message(), message);
    }
  }
  // What came before the message stays.
  try {
    import(Pcx5Importer(), write("n.wpt", "U  LAT LON DEG\nW  A  S27.5 E153.0\nU  LAT LON XYZ\n"));
    ADD_FAILURE() << "no error";
  } catch (const EMapError&) {
  }
  // The waypoint read before the unsupported U line stays in the fixture's map under "Garmin": the
  // error does not undo earlier records.
  ASSERT_NE(map->FindLayerGroupByName("Garmin"), nullptr);
  int points = 0;
  for (TMapLayer* l : map->FindLayerGroupByName("Garmin")->Layers())
    for (TMapObject* o : l->Objects()) points += o->ObjectType() == otPoint;
  EXPECT_EQ(points, 1);
}

// The ddmm.mmm numbers of Magellan units: known pairs both ways, and what is not one.
TEST(Ddmm, KnownPairs) {
  // ddmm.mmm pairs, e.g. 2730.0 is 27° 30' = 27.5, 15301.234 is 153 + 1.234/60 = 153.0205666667,
  // and 6.0 is 6 minutes = 0.1.
  const std::vector<std::pair<double, double>> pairs = {
      {2730.0, 27.5}, {15301.234, 153.0205666667}, {4807.038, 48.1173},
      {0.0, 0.0},     {13959.999, 139.9999833333}, {8959.999, 89.9999833333},
      {6.0, 0.1}};
  for (const auto& [ddmm, degrees] : pairs) {
    ASSERT_TRUE(DdmmToDegrees(ddmm).has_value()) << ddmm;
    EXPECT_NEAR(*DdmmToDegrees(ddmm), degrees, 1e-9) << ddmm;
    // Each pair is also checked in the other direction.
    EXPECT_NEAR(DegreesToDdmm(degrees), ddmm, 1e-9) << degrees;
  }
  EXPECT_NEAR(DegreesToDdmm(27.99999999), 2800.0, 1e-9);  // 59.9999994 minutes round up into a degree
  // 2760 has 60 minutes; negative, NaN, infinite and too-large values are refused as well.
  for (double bad : {2760.0, -1.0, double(NAN), double(INFINITY), 1e7})
    EXPECT_FALSE(DdmmToDegrees(bad).has_value()) << bad;
}

// Magellan waypoint lines (comma or blank separated) go through the same converter and into
// the map's system; lines that fail are skipped.
TEST_F(GpsFiles, MagellanWaypointFile) {
  TMap* mga = TMap::Create(manager);
  mga->SetCoordSystem(mcMGA94);
  mga->SetZone(56);
  // The first two lines are valid, comma-separated upper case and blank-separated lower case;
  // 2736.000 S 15306.000 E is -27.6, 153.1. The last three must be skipped.
  const QString path = write("m.wpt",
                             "WPT,2730.000,S,15315.000,E,0000000,M,BORE1,comment,a\r\n"
                             "wpt 2736.000 s 15306.000 e 0 M GATE\r\n"
                             "WPT,2730.000,S,15315.000,E,0\r\n"        // too few fields
                             "WPT,2775.000,S,15315.000,E,0,M,BAD\r\n"  // 75 minutes
                             "WPT,abc,S,15315.000,E,0,M,BAD\r\n");
  // The Magellan file is read by the same Pcx5Importer as PCX5 files.
  const ImportSummary s = import(Pcx5Importer(), path, mga);
  const std::vector<TMapObject*> points = ofType(s, otPoint);
  ASSERT_EQ(points.size(), 2u);
  const std::vector<TMapXY> want = Cs2cs({{153.25, -27.5}, {153.1, -27.6}}, true, 56);
  EXPECT_EQ(nameOf(points[0]), "BORE1");
  EXPECT_EQ(nameOf(points[1]), "GATE");
  for (size_t i = 0; i < 2; ++i) {
    EXPECT_NEAR(points[i]->Points()[0].X, want[i].X, 0.01);
    EXPECT_NEAR(points[i]->Points()[0].Y, want[i].Y, 0.01);
  }
}

// Malformed MapSource lines give nothing, and the lines after them are still read.
TEST_F(GpsFiles, MapSourceMalformedLines) {
  // Each Waypoint line but OK is malformed in the way its comment names and is skipped without
  // stopping the reading.
  const QString path = write("bad.txt",
                             "Datum\tWGS84\n"
                             "Waypoint\tA\t\t\tS27.5\n"                 // one part
                             "Waypoint\tB\t\t\tX27.5 E153.0\n"          // no such hemisphere
                             "Waypoint\tC\t\t\tS27 75.0 E153 01.0\n"    // 75 minutes
                             "Waypoint\tD\t\t\tS27.5 E153.0 extra\n"    // three parts
                             "Waypoint\tE\n"                            // no position field
                             "Waypoint\tF\t\t\t56 U 500000 6000000\n"   // UTM north of the equator
                             "Waypoint\tG\t\t\t99 J 500000 6000000\n"   // no such zone
                             "Waypoint\tH\t\t\tS27 30.5 10 E153 0 0\n"  // minutes with a fraction, then seconds
                             "Trackpoint\tS95.0 E153.0\nTrackpoint\t\n"
                             "Waypoint\tOK\t\t\tS27.5 E153.0\n");
  const ImportSummary s = import(MapSourceTextImporter(), path);
  const std::vector<TMapObject*> points = ofType(s, otPoint);
  ASSERT_EQ(points.size(), 1u);
  EXPECT_EQ(nameOf(points[0]), "OK");
  // Both trackpoints fail, one at latitude 95 and one with no position, so no track is made.
  EXPECT_TRUE(ofType(s, otLine).empty());
}

}  // namespace
}  // namespace trevanix::test
