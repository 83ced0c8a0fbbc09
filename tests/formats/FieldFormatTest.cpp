// SoilTrax and Fugro files written here, read into a grid map: positions as PROJ puts them in
// the map's zone, the sections and labels each file type makes, and the lines they pass over.
#include "FormatsTestSupport.h"
#include "formats/FieldFormat.h"
#include "geo/CoordSystems.h"

namespace trevanix::test {
namespace {

struct FieldFiles : FormatsFixture {
  FieldFiles() {
    map->SetCoordSystem(mcMGA94);
    map->SetZone(56);
  }
  // Writes the text into the fixture's directory and returns its path; a failed open is reported
  // with EXPECT, because gtest's ASSERT macros can only be used in functions returning void.
  QString write(const QString& name, const QByteArray& text) {
    const QString path = dir.filePath(name);
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(text);
    return path;
  }
  // Takes the importer as an rvalue so that a temporary such as SoilTraxImporter() can be passed
  // straight in; it reads into the fixture's map with its scripted prompts and progress.
  ImportSummary import(Importer&& importer, const QString& path) {
    ImportTarget target;
    target.map = map;
    return importer.read(path, target, prompts, progress);
  }
  // A null layer gives an empty list, so a layer that was never made shows up as a size mismatch
  // instead of a crash.
  static std::vector<TMapObject*> ofType(TMapLayer* l, int32_t type) {
    std::vector<TMapObject*> out;
    if (l)
      for (TMapObject* o : l->Objects())
        if (o->ObjectType() == type) out.push_back(o);
    return out;
  }
  // A null label gives an empty string rather than being dereferenced.
  static QString textOf(TMapObject* label) { return label ? label->PointText(0) : QString(); }
};

// The MGA94 zone 56 map fixes where every position is expected: geographic rows land where PROJ's
// forward projection for zone 56 puts them, and grid rows already in zone 56 stay as written.
TEST_F(FieldFiles, SoilTraxSectionsIntoTheMapsGrid) {
  const QString path = write("run.sxe",
                             "$paddock:,North\n"
                             "$operation:,waypoints\n"
                             "Bore,-27.55,151.92\nSkip,200,151.9\nBad,x,151.9\n$endlayer:\n"
                             "$operation:,soil samples\n"
                             "1,a,b,S1,c,d,-27.56,151.93\n2,a,b,S2,c,d,x,151.93\n$endlayer:\n"
                             "$paddock:\n$paddockid:,P7\n"
                             "$operation:,boundary\n"
                             "1,400000,6960000,56\n2,400100,6960000,56\n3,400100,6960100,56\nbad,x,6960100,56\n"
                             "+,1,Home,block\n"
                             "1,400200,6960000,56\n+,1,lonely\n"  // one point: a polygon refused
                             "1,400300,6960000,56\n2,400400,6960000,56\n+,5,other type\n"
                             "$endlayer:\n$operation:,spraying\n1,400000,6960000,56\n+,1,not read\n");
  const ImportSummary s = import(SoilTraxImporter(), path);
  TMapLayerGroup* g = map->FindLayerGroupByName("SoilTrax");
  ASSERT_NE(g, nullptr);
  TMapLayer* waypoints = g->FindLayerByName("North Waypoints");
  // The soil samples layer takes its name from the current year.
  TMapLayer* samples = g->FindLayerByName(QString::number(QDate::currentDate().year()));
  TMapLayer* bounds = g->FindLayerByName("Paddock ID: P7 Boundaries");
  ASSERT_NE(waypoints, nullptr);
  ASSERT_NE(samples, nullptr);
  ASSERT_NE(bounds, nullptr);
  // Cs2cs takes longitude first, while the file rows give latitude then longitude; grid[0] is the
  // Bore waypoint and grid[1] the S1 sample.
  const std::vector<TMapXY> grid = Cs2cs({{151.92, -27.55}, {151.93, -27.56}}, true, 56);
  ASSERT_EQ(ofType(waypoints, otPoint).size(), 1u);
  EXPECT_NEAR(ofType(waypoints, otPoint)[0]->Points()[0].X, grid[0].X, 0.01);
  EXPECT_NEAR(ofType(waypoints, otPoint)[0]->Points()[0].Y, grid[0].Y, 0.01);
  ASSERT_EQ(ofType(samples, otPoint).size(), 1u);
  EXPECT_NEAR(ofType(samples, otPoint)[0]->Points()[0].X, grid[1].X, 0.01);
  // The sample's label is reached through its ExtraID in the manager and carries the fourth field
  // of the row, S1.
  EXPECT_EQ(textOf(manager.GetObject(ofType(samples, otPoint)[0]->ExtraID())), "S1");
  const std::vector<TMapObject*> polygons = ofType(bounds, otPolygon);
  // Only the first ring becomes a polygon: the one-point "lonely" ring is refused, the ring ended
  // by "+,5" makes no line, and the row with "x" is skipped, leaving three points.
  ASSERT_EQ(polygons.size(), 1u);
  EXPECT_EQ(polygons[0]->PointCount(), 3);
  EXPECT_NEAR(polygons[0]->Points()[0].X, 400000, 1e-6);  // MGA94 56 stays as it is in this map
  EXPECT_EQ(polygons[0]->Style().FillStyle, 12);
  ASSERT_EQ(ofType(bounds, otLabel).size(), 1u);
  EXPECT_EQ(textOf(ofType(bounds, otLabel)[0]), "Home block");
  EXPECT_EQ(ofType(bounds, otLine).size(), 0u);
  // The summary message begins by naming the boundaries layer.
  EXPECT_TRUE(s.message.startsWith("Data imported into layer \"Paddock ID: P7 Boundaries\""))
      << s.message.toStdString();

  // A file with no recognised sections yields exactly "No data imported.".
  EXPECT_EQ(import(SoilTraxImporter(), write("none.sxe", "nothing\n")).message, "No data imported.");
}

TEST_F(FieldFiles, FugroFileTypes) {
  // Geographic positions: no question asked.
  const QString pts =
      write("p.pts", "header\n1,-27.55,151.92,12.5,abc;Tree 12;x\n2,-27.56,151.93,0,one;two\n3,x,151,0,a;b;c\n");
  import(FugroImporter(), pts);
  // The .pts rows give id, latitude, longitude, height and ';'-separated text; the row with "x"
  // for latitude is dropped, leaving two points, and the label is the middle text field.
  TMapLayer* points = map->FindLayerGroupByName("Fugro")->FindLayerByName("Points");
  ASSERT_NE(points, nullptr);
  const std::vector<TMapObject*> p = ofType(points, otPoint);
  ASSERT_EQ(p.size(), 2u);
  const std::vector<TMapXY> grid = Cs2cs({{151.92, -27.55}}, true, 56);
  EXPECT_NEAR(p[0]->Points()[0].X, grid[0].X, 0.01);
  EXPECT_NEAR(p[0]->Points()[0].Y, grid[0].Y, 0.01);
  EXPECT_EQ(textOf(manager.GetObject(p[0]->ExtraID())), "Tree 12");
  EXPECT_EQ(p[1]->ExtraID(), 0);  // one ';' only: no label

  // Grid positions: the system and zone are asked.
  prompts.reply(QStringList{"MGA94"}).reply(QString("56"));
  // The .OPE rows give northing before easting; each row with id 0 begins a new polygon and
  // carries its text, from which the expected labels are Dam and Shed.
  const QString ope = write("a.OPE",
                            "header\n0,6960000,400000,0,x,a;Dam;b\n1,6960000,400100,0\n2,6960100,400100,0\n"
                            "0,6961000,401000,0,x,Shed\n1,6961000,401100,0\n2,6961100,401100,0\n");
  import(FugroImporter(), ope);
  TMapLayerGroup* g = map->FindLayerGroupByName("Fugro");
  const std::vector<TMapObject*> polygons = ofType(g->FindLayerByName("Polygon Areas"), otPolygon);
  ASSERT_EQ(polygons.size(), 2u);
  // The second polygon starts at the second id-0 row's easting, showing that the rows were split
  // into two polygons there.
  EXPECT_NEAR(polygons[1]->Points()[0].X, 401000, 1e-6);
  EXPECT_EQ(textOf(manager.GetObject(polygons[0]->ExtraID())), "Dam");
  EXPECT_EQ(textOf(manager.GetObject(polygons[1]->ExtraID())), "Shed");

  const QString trk = write("t.trk", "h\n1,-27.5,151.9,3\n2,-27.51,151.91,4\n");
  import(FugroImporter(), trk);
  ASSERT_EQ(ofType(g->FindLayerByName("Tracking"), otLine).size(), 1u);
  EXPECT_EQ(ofType(g->FindLayerByName("Tracking"), otLine)[0]->PointCount(), 2);

  // Any extension other than .pts, .ope or .trk is expected to throw EMapError.
  try {
    import(FugroImporter(), write("x.txt", "h\n"));
    ADD_FAILURE() << "an unknown extension was read";
  } catch (const EMapError& e) {
    EXPECT_EQ(e.message(), "Unknown Fugro file type - must have extension of .pts / .ope or .trk");
  }
}

}  // namespace
}  // namespace trevanix::test
