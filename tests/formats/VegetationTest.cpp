// Vegetation shapefiles: shapes sorted by their table's VM_SYMBOL into the status layers with
// their fill colours, from a shapefile and table the test writes; the command line end to end.
#include "FormatsTestSupport.h"
#include "formats/DbfTable.h"
#include "formats/ShapeFormat.h"
#include "formats/VegetationFormat.h"
#include "geo/CoordSystems.h"

namespace trevanix::test {
namespace {

// The importer creates the status layers in this order, each of them even when it stays empty.
constexpr const char* kLayers[8] = {"Endangered - Dominant",
                                    "Endangered - SubDominant",
                                    "Of Concern - Dominant",
                                    "Of Concern - SubDominant",
                                    "Not Of Concern - Dominant",
                                    "Not Of Concern - Plantation forest",
                                    "Not Of Concern - Water - Dam or Reservoir",
                                    "Other"};

struct Vegetation : FormatsFixture {
  // One square per VM_SYMBOL value, numbered west to east.
  QString write(const QStringList& symbols, bool withField = true) {
    // A separate manager without a database, so the squares that are written never enter the
    // fixture's map.
    TMapManager scratch;
    scratch.UseDatabase = false;
    TMap* m = TMap::Create(scratch);
    TMapLayer* l = m->AddLayerGroup("g")->AddLayer("l");
    std::vector<TMapObject*> squares;
    for (int i = 0; i < symbols.size(); ++i) {
      TMapObject* o = TMapObject::Create(l, otPolygon);
      const double x = 148.0 + 0.01 * i, y = -26.0;
      for (const TMapXY& p : std::vector<TMapXY>{{x, y}, {x + 0.005, y}, {x + 0.005, y - 0.005}, {x, y - 0.005}})
        o->AddPoint(p.X, p.Y, 0);
      squares.push_back(o);
    }
    const QString shp = dir.filePath("veg.shp");
    // The writer returns how many shapes it wrote, one per symbol.
    EXPECT_EQ(WritePolygonShapefile(shp, squares), symbols.size());
    DbfWriter table({{withField ? "VM_SYMBOL" : "RE_CODE", 6}, {"RE", 12}});
    // Record i of the table belongs to shape i, so each symbol follows its square.
    for (int i = 0; i < symbols.size(); ++i) table.addRecord({symbols[i], QStringLiteral("11.3.%1").arg(i)});
    QFile f(dir.filePath("veg.dbf"));
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(table.bytes(2024, 1, 1));
    return shp;
  }
  ImportSummary import(const QString& shp) {
    ImportTarget target;
    target.map = map;
    return VegetationImporter().read(shp, target, prompts, progress);
  }
};

TEST_F(Vegetation, ShapesGoToTheLayerOfTheirSymbol) {
  map->SetCoordSystem(mcWGS84);
  // The last record's value is padded and written as a decimal: it is still 65.
  const QString shp = write({"117", "67", "999", "", "253", "abc", " 65.0"});
  const ImportSummary s = import(shp);
  EXPECT_EQ(s.objects, 7);
  TMapLayerGroup* g = map->FindLayerGroupByName("Vegetation Management Status");
  ASSERT_NE(g, nullptr);
  // The shapes go only to the status group; no generic shapefile group is made beside it.
  EXPECT_EQ(map->FindLayerGroupByName("ESRI"), nullptr);
  ASSERT_EQ(g->Layers().Count(), 8);
  for (int i = 0; i < 8; ++i) EXPECT_EQ(g->Layers()[i]->Name(), kLayers[i]);

  struct Expect {
    int shape;  // west to east
    const char* layer;
    uint32_t fill;
    int fillStyle;
  };
  const std::vector<Expect> expected = {
      {0, "Of Concern - Dominant", 0x0F66FF, 0},
      {1, "Endangered - Dominant", 0xFF36FF, 0},
      {2, "Other", 0x000000, 1},
      {3, "Other", 0x000000, 1},
      {4, "Not Of Concern - Water - Dam or Reservoir", 0xFFFFE6, 0},
      {5, "Other", 0x000000, 1},
      {6, "Endangered - SubDominant", 0xFFA8FF, 0},
  };
  for (const Expect& e : expected) {
    SCOPED_TRACE(e.shape);
    TMapObject* found = nullptr;
    for (TMapLayer* l : g->Layers())
      for (TMapObject* o : l->Objects())
        if (std::abs(o->Bounds().West - (148.0 + 0.01 * e.shape)) < 1e-9) found = o;
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->Layer()->Name(), e.layer);
    EXPECT_EQ(found->ObjectType(), otPolygon);
    EXPECT_EQ(found->Style().FillColor, e.fill);
    EXPECT_EQ(found->Style().FillStyle, e.fillStyle);
  }
  // Other holds 999, the empty value and "abc".
  EXPECT_EQ(g->FindLayerByName("Other")->Objects().Count(), 3);

  // A second file goes to a group and layers of their own.
  import(shp);
  TMapLayerGroup* second = map->FindLayerGroupByName("Vegetation Management Status (2)");
  ASSERT_NE(second, nullptr);
  // Layer index 2 is "Of Concern - Dominant". The one square there is the one with symbol 117.
  EXPECT_EQ(second->Layers()[2]->Name(), "Of Concern - Dominant (2)");
  EXPECT_EQ(second->Layers()[2]->Objects().Count(), 1);
}

TEST_F(Vegetation, ATableWithoutTheSymbolLeavesNothing) {
  map->SetCoordSystem(mcWGS84);
  const QString shp = write({"117"}, false);
  const int groups = map->LayerGroups().Count();
  try {
    import(shp);
    ADD_FAILURE() << "no error";
  } catch (const EMapError& e) {
    EXPECT_EQ(e.message(), dir.filePath("veg.dbf") + " has no field VM_SYMBOL");
  }
  QFile::remove(dir.filePath("veg.dbf"));
  // Without any table the import must fail too.
  EXPECT_THROW(import(shp), EMapError);
  // A main file that does not read: the new group goes again.
  write({"117"});
  // 50 bytes cuts the main file inside its 100-byte header.
  QFile::resize(shp, 50);
  EXPECT_THROW(import(shp), Exception);
  // Each failed import here, including the last one, must leave the group count as it was before.
  EXPECT_EQ(map->LayerGroups().Count(), groups);
}

TEST_F(Vegetation, CommandLine) {
  const QString shp = write({"171", "249", "5"});
  const QString db = dir.filePath("Mapping.db");
  // Runs the command-line tool on a database file in the test directory. The summary line reports
  // all 8 layers, including the empty ones, and 3 objects.
  ToolRun r = RunCli(dir, db, {"import", "--format", "vegetation", "--map", "Downs", shp});
  ASSERT_EQ(r.code, 0) << r.err.toStdString();
  EXPECT_EQ(r.out, "file\tlayers\tobjects\n" + shp + "\t8\t3\n");
  r = RunCli(dir, db, {"layers", "--map", "Downs"});
  ASSERT_EQ(r.code, 0) << r.err.toStdString();
  QStringList counts;
  // In each tab-separated row, field 1 is the group, field 2 the layer and field 3 its object
  // count.
  for (const QString& line : r.out.split('\n', Qt::SkipEmptyParts)) {
    const QStringList f = line.split('\t');
    if (f.value(1) == "Vegetation Management Status") counts << f.value(2) + " " + f.value(3);
  }
  // The three symbols land in three different layers, one of them Other. The other five layers are
  // listed with 0.
  EXPECT_EQ(counts, QStringList({"Endangered - Dominant 0", "Endangered - SubDominant 0", "Of Concern - Dominant 0",
                                 "Of Concern - SubDominant 0", "Not Of Concern - Dominant 1",
                                 "Not Of Concern - Plantation forest 1", "Not Of Concern - Water - Dam or Reservoir 0",
                                 "Other 1"}))
      << r.out.toStdString();
}

}  // namespace
}  // namespace trevanix::test
