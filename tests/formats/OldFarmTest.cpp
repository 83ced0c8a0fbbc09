// Older farm map folders: the fixed-column records, user layer definitions, the catalogue and
// whole folders read into geographic and grid maps, positions checked against PROJ's
// AGD66 to WGS84 transformation of the AMG zone (cs2cs).
#include "FormatsTestSupport.h"
#include "OldFarmWriters.h"
#include "formats/OldFarmFormat.h"
#include "geo/CoordSystems.h"
#include "store/model/StandardLayers.h"

#include <cmath>

namespace trevanix::test {
namespace {

// AMG positions of a zone as PROJ takes them to WGS84 longitude and latitude.
std::vector<TMapXY> AmgToWgs84(const std::vector<TMapXY>& pts, int zone) {
  QProcess p;
  p.start("cs2cs", {"-f", "%.10f", QStringLiteral("EPSG:%1").arg(20200 + zone), "EPSG:4326"});
  for (const TMapXY& q : pts) p.write(QStringLiteral("%1 %2\n").arg(q.X, 0, 'f', 3).arg(q.Y, 0, 'f', 3).toLatin1());
  p.closeWriteChannel();
  p.waitForFinished(30000);
  std::vector<TMapXY> out;
  for (const QString& line : QString::fromLatin1(p.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts)) {
    const QStringList f = line.simplified().split(' ');
    out.push_back({f.value(1).toDouble(), f.value(0).toDouble()});  // EPSG:4326 is latitude first
  }
  EXPECT_EQ(out.size(), pts.size());
  return out;
}

TEST(LayRecords, ColumnsSharedByTwoFieldsAndShortRecords) {
  const QString full = LayLine({400123.45, 6960123.25, 2, 0x00FF00, 17, 23, "North paddock"});
  struct Case {
    const char* what;
    QString line;
    bool reads;
    double e, n;
    int style;
    QString text;
  };
  const std::vector<Case> cases = {
      {"a whole record", full, true, 400123.45, 6960123.25, 23, "North paddock"},
      // The northing's first digit sits in column 12, the text right after the style's last
      // digit: each shared column belongs to the field that starts there.
      {"digits in the shared columns", LayLine({1234567.50, 99999999.50, 2, 0, 1, 5, "Gate"}), true, 1234567.5,
       99999999.5, 5, "Gate"},
      {"ends after the object number", full.left(59), true, 400123.45, 6960123.25, 0, ""},
      {"ends inside the style", full.left(78), true, 400123.45, 6960123.25, 0, ""},
      {"ends inside the object number", full.left(55), false, 0, 0, 0, ""},
      {"ends inside the northing", full.left(18), false, 0, 0, 0, ""},
      {"empty", "", false, 0, 0, 0, ""},
      {"a code that is not a number", full.left(23) + "      abc   " + full.mid(35), false, 0, 0, 0, ""},
      {"a colour that is not a number", full.left(35) + "       red  " + full.mid(47), false, 0, 0, 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::optional<LayRecord> r = ReadLayRecord(c.line);
    ASSERT_EQ(r.has_value(), c.reads);
    if (!r) continue;
    EXPECT_DOUBLE_EQ(r->x, c.e);
    EXPECT_DOUBLE_EQ(r->y, c.n);
    EXPECT_EQ(r->style, c.style);
    EXPECT_EQ(r->text, c.text);
  }
  const std::optional<LayRecord> r = ReadLayRecord(full);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->code, 2);
  EXPECT_EQ(r->colour, 0x00FF00u);
  EXPECT_EQ(r->object, 17);
  EXPECT_FALSE(r->point);
  EXPECT_TRUE(ReadLayRecord(LayLine({1, 2, 101, 0, 3, 0, "", true}))->point);
  // Decimals where integers are meant are truncated.
  EXPECT_EQ(ReadLayRecord(full.left(23) + "        7.9 " + full.mid(35))->code, 7);

  const LayFile file = ReadLayFile({"3", full, "garbage", "", full.left(40)});
  EXPECT_EQ(file.count, 3);
  EXPECT_EQ(file.records.size(), 1u);
  EXPECT_EQ(file.skipped, 2);
}

TEST(UsrFiles, EntriesNamesAndErrors) {
  const UsrFile u =
      ReadUsrFile(QString::fromLatin1(UsrFileBytes("", {{101, 1, 2, "Fences"}, {102, 0, 4, ""}, {103, 1, 9, "Other"}}))
                      .split("\r\n"),
                  "10:11:12");
  EXPECT_EQ(u.group, "Noname Group 10:11:12");
  ASSERT_EQ(u.layers.size(), 3u);
  EXPECT_EQ(u.layers[0].code, 101);
  EXPECT_EQ(u.layers[0].type, otLine);
  EXPECT_TRUE(u.layers[0].visible);
  EXPECT_EQ(u.layers[1].name, "Noname Layer 10:11:12");
  EXPECT_EQ(u.layers[1].type, otPoint);
  EXPECT_FALSE(u.layers[1].visible);
  EXPECT_EQ(u.layers[2].type, otPolygon);  // an unknown type is a polygon

  struct Bad {
    QStringList lines;
    const char* message;
  };
  for (const Bad& b :
       std::vector<Bad>{{{"x", "G"}, "Line 1 of the user layer file is not a count: x"},
                        {{"2", "G", "101 1 2", "A"}, "The user layer file ends before its layer entries"},
                        {{"1", "G", "101 one 2", "A"}, "Line 3 of the user layer file is not a layer entry"},
                        {{"1"}, "The user layer file ends before its group name"}}) {
    try {
      ReadUsrFile(b.lines, "t");
      ADD_FAILURE() << "no error for " << b.message;
    } catch (const EMapError& e) {
      EXPECT_EQ(e.message(), b.message);
    }
  }
}

TEST(OldFarmCatalogue, FarmsAreFoldersWithABackUpFile) {
  QTemporaryDir tmp;
  QDir root(tmp.path());
  for (const char* f : {"WESTVALE", "OTHER", "SHORT", "EMPTY"}) root.mkdir(f);
  WriteFile(root.filePath("WESTVALE/westvale.001"), FarmMarkerBytes("  Westvale Downs  "));
  WriteFile(root.filePath("OTHER/OTHER.001"), "just a file\r\nFarm name: Nope\r\n");
  WriteFile(root.filePath("SHORT/SHORT.001"), "back up file\r\nTiny\r\n");
  WriteFile(root.filePath("EMPTY/ELSE.001"), FarmMarkerBytes("Wrong name"));
  const std::vector<OldFarm> farms = FindOldFarms({tmp.path(), root.filePath("missing")});
  ASSERT_EQ(farms.size(), 2u);
  EXPECT_EQ(farms[0].name, "Tiny");
  EXPECT_EQ(farms[1].name, "Westvale Downs");
  EXPECT_EQ(farms[1].folder, root.filePath("WESTVALE"));
  EXPECT_EQ(FindOldFarms({tmp.path()}, true)[0].name, "Tiny    " + root.filePath("SHORT"));
}

// A farm folder "WESTVALE": the farm file, a user layer definition with its records, a further
// layer file, a broken definition and no picture.
struct OldFarmFolder : FormatsFixture {
  QString folder = dir.filePath("WESTVALE");
  static constexpr int kZone = 55;
  std::vector<TMapXY> paddock{{400000, 6960000}, {400500, 6960000}, {400500, 6960400}, {400000, 6960400}};

  OldFarmFolder() {
    dir.mkdir("WESTVALE");
    std::vector<LayRow> farm;
    // A paddock: the first record starts the object and adds no vertex.
    farm.push_back({400250, 6960200, 2, 0x0000FF, 1, 32, "header"});
    for (const TMapXY& p : paddock) farm.push_back({p.X, p.Y, 2, 0x0000FF, 1, 32});
    // Object 2 differs from object 1 only by its number: a second paddock.
    farm.push_back({401000, 6961000, 2, 0x0000FF, 2, 32});
    for (int i = 0; i < 3; ++i) farm.push_back({401000.0 + 100 * i, 6961000.0 + 70 * (i % 2), 2, 0x0000FF, 2, 32});
    // A 36-sided paddock becomes a circle.
    farm.push_back({402000, 6962000, 2, 0x00FF00, 3, 10});
    for (int i = 0; i < 36; ++i) {
      const double a = i * 2 * M_PI / 36;
      farm.push_back({402000 + 200 * std::cos(a), 6962000 + 200 * std::sin(a), 2, 0x00FF00, 3, 10});
    }
    // A fence line (code 4) with its style: width 3, fill style 4.
    farm.push_back({400000, 6963000, 4, 0x123456, 4, 34});
    farm.push_back({400000, 6963000, 4, 0x123456, 4, 34});
    farm.push_back({400900, 6963100, 4, 0x123456, 4, 34});
    // A symbol: made at its own record; the further records of its object are passed over.
    farm.push_back({400300, 6960300, 32, 0xFF0000, 5, 0, "Shed"});
    farm.push_back({409999, 6969999, 32, 0xFF0000, 5, 0, "ignored"});
    // A note: its vertices carry their texts.
    farm.push_back({400100, 6960100, 6, 0, 6, 0, "start"});
    farm.push_back({400100, 6960100, 6, 0, 6, 0, "Dam"});
    // Codes that are not read, and a record that does not read.
    farm.push_back({400100, 6960100, 20, 0, 7, 0});
    farm.push_back({400100, 6960100, 20, 0, 7, 0});
    farm.push_back({400100, 6960100, 150, 0, 8, 0});
    farm.push_back({400100, 6960100, 150, 0, 8, 0});
    QByteArray bytes = LayFileBytes(farm) + "this line does not read\r\n";
    WriteFile(folder + "/WESTVALE.LAY", bytes);
    WriteFile(folder + "/WESTVALE.001", FarmMarkerBytes("Westvale Downs"));

    WriteFile(folder + "/usr01.usr", UsrFileBytes("Water", {{101, 1, 2, "Pipes"}, {102, 0, 4, "Bores"}}));
    WriteFile(folder + "/usr01.lay", LayFileBytes({{400000, 6960000, 101, 0xFF, 1, 20},
                                                   {400000, 6960000, 101, 0xFF, 1, 20},
                                                   {400200, 6960000, 101, 0xFF, 1, 20},
                                                   {400050, 6960050, 102, 0xFF, 2, 0, "", true},
                                                   {400050, 6960050, 102, 0xFF, 2, 0, "", true},
                                                   // A code of the farm file also reads here.
                                                   {400000, 6964000, 7, 0x80, 3, 10},
                                                   {400000, 6964000, 7, 0x80, 3, 10},
                                                   {400000, 6964500, 7, 0x80, 3, 10}}));
    WriteFile(folder + "/TREES.LAY", LayFileBytes({{400000, 6965000, 160, 0x8000, 1, 0},
                                                   {400000, 6965000, 160, 0x8000, 1, 0},
                                                   {400100, 6965000, 160, 0x8000, 1, 0},
                                                   {400100, 6965100, 160, 0x8000, 1, 0}}));
    WriteFile(folder + "/BROKEN.USR", "two\r\nG\r\n");
    WriteFile(folder + "/BROKEN.LAY", "1\r\n");
  }

  ImportSummary import(int zone = kZone) {
    prompts.reply(QString::number(zone));
    ImportTarget target;
    target.map = map;
    return OldFarmImporter().read(folder, target, prompts, progress);
  }
  TMapLayer* layer(const char* name) { return map->FindLayerByName(name); }
  static std::vector<TMapObject*> objects(TMapLayer* l) {
    std::vector<TMapObject*> out;
    if (l)
      for (TMapObject* o : l->Objects()) out.push_back(o);
    return out;
  }
};

TEST_F(OldFarmFolder, RecordsBecomeObjectsOfTheirLayers) {
  map->SetCoordSystem(mcWGS84);
  const ImportSummary s = import();

  const std::vector<TMapObject*> paddocks = objects(layer("Paddocks"));
  ASSERT_EQ(paddocks.size(), 3u);
  EXPECT_EQ(paddocks[0]->ObjectType(), otPolygon);
  EXPECT_EQ(paddocks[0]->PointCount(), 4);
  EXPECT_EQ(paddocks[1]->PointCount(), 3);
  EXPECT_EQ(paddocks[0]->Style().LineColor, 0x0000FFu);
  EXPECT_EQ(paddocks[0]->Style().FillColor, 0x0000FFu);
  EXPECT_EQ(paddocks[0]->Style().LineWidth, 3);
  EXPECT_EQ(paddocks[0]->Style().FillStyle, 1);  // codes below 3 are always filled so
  // The 36-sided paddock: a circle through the corners of its bounds, with its style.
  EXPECT_EQ(paddocks[2]->ObjectType(), otCircle);
  ASSERT_EQ(paddocks[2]->PointCount(), 2);
  EXPECT_EQ(paddocks[2]->Style().LineColor, 0x00FF00u);
  const std::vector<TMapXY> circle = AmgToWgs84({{401800, 6962200}, {402200, 6961800}}, kZone);
  EXPECT_NEAR(paddocks[2]->Points()[0].X, circle[0].X, 1e-4);
  EXPECT_NEAR(paddocks[2]->Points()[1].Y, circle[1].Y, 1e-4);

  const std::vector<TMapObject*> pipes = objects(layer("Pipe Lines"));
  ASSERT_EQ(pipes.size(), 1u);
  EXPECT_EQ(pipes[0]->ObjectType(), otLine);
  EXPECT_EQ(pipes[0]->Style().LineWidth, 3);
  EXPECT_EQ(pipes[0]->Style().FillStyle, 4);
  EXPECT_EQ(layer("Pipe Lines")->Style(), pipes[0]->Style());

  const std::vector<TMapObject*> symbols = objects(layer("Symbols"));
  ASSERT_EQ(symbols.size(), 2u);  // the symbol and its label
  EXPECT_EQ(symbols[0]->ObjectType(), otSymbol);
  EXPECT_EQ(symbols[0]->Style().FillChar, 'S');
  EXPECT_EQ(symbols[0]->Style().FontColor, 0xFF0000u);
  EXPECT_EQ(symbols[0]->Style().FontUnits, fuMetres);
  EXPECT_EQ(symbols[0]->Style().FontHeight, 100);
  EXPECT_EQ(symbols[1]->PointText(0), "Shed");

  const std::vector<TMapObject*> notes = objects(layer("Note Positions"));
  ASSERT_EQ(notes.size(), 1u);
  EXPECT_EQ(notes[0]->ObjectType(), otLabel);
  EXPECT_EQ(notes[0]->PointText(0), "Dam");

  // Positions: AMG on AGD66, shifted onto WGS84 as PROJ does it.
  const std::vector<TMapXY> expected = AmgToWgs84(paddock, kZone);
  for (size_t i = 0; i < paddock.size(); ++i) {
    EXPECT_NEAR(paddocks[0]->Points()[i].X, expected[i].X, 1e-7) << i;  // about a centimetre
    EXPECT_NEAR(paddocks[0]->Points()[i].Y, expected[i].Y, 1e-7) << i;
  }
  const std::vector<TMapXY> symbolAt = AmgToWgs84({{400300, 6960300}}, kZone);
  EXPECT_NEAR(symbols[0]->Points()[0].X, symbolAt[0].X, 1e-7);

  // User layers: the definition's group and layers, and a further layer file in "User Layers".
  TMapLayer* pipesLayer = layer("Pipes");
  ASSERT_NE(pipesLayer, nullptr);
  EXPECT_EQ(pipesLayer->Group()->Name(), "Water");
  ASSERT_EQ(objects(pipesLayer).size(), 1u);
  EXPECT_EQ(objects(pipesLayer)[0]->ObjectType(), otLine);
  ASSERT_NE(layer("Bores"), nullptr);
  EXPECT_FALSE(layer("Bores")->Visible());
  ASSERT_EQ(objects(layer("Bores")).size(), 1u);
  EXPECT_EQ(objects(layer("Bores"))[0]->ObjectType(), otPoint);
  EXPECT_EQ(objects(layer("Roads and Tracks")).size(), 1u);
  ASSERT_NE(layer("TREES"), nullptr);
  EXPECT_EQ(layer("TREES")->Group()->Name(), "User Layers");
  ASSERT_EQ(objects(layer("TREES")).size(), 1u);
  EXPECT_EQ(objects(layer("TREES"))[0]->ObjectType(), otPolygon);
  EXPECT_EQ(objects(layer("TREES"))[0]->PointCount(), 3);

  // Every standard layer is there afterwards.
  for (const QString& name : StandardLayerNames()) EXPECT_NE(layer(qPrintable(name)), nullptr) << name.toStdString();
  EXPECT_EQ(s.objects, 3 + 1 + 1 + 1 + 1 + 1 + 1 + 1);  // a symbol's label is not counted on its own
  EXPECT_TRUE(s.message.contains("Imported 10 objects from the farm WESTVALE")) << s.message.toStdString();
  EXPECT_TRUE(s.message.contains("1 records do not read")) << s.message.toStdString();
  EXPECT_TRUE(
      s.message.contains("Error Line 1 of the user layer file is not a count: two with file BROKEN.USR .. "
                         "continuing"))
      << s.message.toStdString();
  EXPECT_TRUE(s.message.contains("Please note: The image \"" + folder + "/WESTVALE.BMP\" was not found."))
      << s.message.toStdString();
}

TEST_F(OldFarmFolder, GridMapsGetTheirOwnSystem) {
  map->SetCoordSystem(mcMGA94);
  map->SetZone(55);
  import();
  const std::vector<TMapObject*> paddocks = objects(layer("Paddocks"));
  ASSERT_FALSE(paddocks.empty());
  // The AMG positions shifted onto WGS84 by PROJ, then into MGA94 zone 55 by PROJ.
  const std::vector<TMapXY> mga = Cs2cs(AmgToWgs84(paddock, kZone), true, 55);
  for (size_t i = 0; i < paddock.size(); ++i) {
    EXPECT_NEAR(paddocks[0]->Points()[i].X, mga[i].X, 0.02) << i;
    EXPECT_NEAR(paddocks[0]->Points()[i].Y, mga[i].Y, 0.02) << i;
    // The datum shift moves positions by about 200 metres: they are not read unchanged.
    EXPECT_GT(std::hypot(paddocks[0]->Points()[i].X - paddock[i].X, paddocks[0]->Points()[i].Y - paddock[i].Y), 100);
  }
}

TEST_F(OldFarmFolder, ZoneAnswersAndMissingFiles) {
  map->SetCoordSystem(mcMGA94);
  map->SetZone(55);
  EXPECT_THROW(import(0), SilentAbort);
  EXPECT_THROW(import(61), EMapError);
  // A zone far from the map's: every record lies outside its range, and says so.
  const ImportSummary s = import(30);
  EXPECT_EQ(s.objects, 0);
  EXPECT_TRUE(s.message.contains("lie outside the valid range of AMG zone 30")) << s.message.toStdString();
  QFile::remove(folder + "/WESTVALE.LAY");
  try {
    import();
    ADD_FAILURE() << "no error without the farm file";
  } catch (const EMapError& e) {
    EXPECT_EQ(e.message(), "No farm map file WESTVALE.LAY in " + folder);
  }
}

TEST_F(OldFarmFolder, ThePictureGoesToThePlacer) {
  map->SetCoordSystem(mcWGS84);
  WriteFile(folder + "/westvale.bmp", "BM");
  std::vector<std::pair<QString, int>> placed;
  prompts.reply(QStringLiteral("54"));
  ImportTarget target;
  target.map = map;
  target.placePicture = [&](const QString& picture, int zone) {
    placed.emplace_back(picture, zone);
    return AerialPhotoLayer(*map);
  };
  const ImportSummary s = OldFarmImporter().read(folder, target, prompts, progress);
  ASSERT_EQ(placed.size(), 1u);
  EXPECT_EQ(placed[0].first, folder + "/westvale.bmp");
  EXPECT_EQ(placed[0].second, 54);
  EXPECT_FALSE(s.message.contains("was not found"));
  EXPECT_NE(std::find(s.layers.begin(), s.layers.end(), map->FindLayerByName("Aerial Photos")), s.layers.end());
}

// The command line: the farm into a new map, its picture copied beside the database and
// registered; a second farm's picture of the same name gets a name of its own.
TEST_F(OldFarmFolder, CommandLine) {
  const QString db = dir.filePath("Mapping.db");
  WriteFile(folder + "/WESTVALE.BMP", TinyBmp(10));
  WriteFile(folder + "/WESTVALE.gbm",
            "[Grid Bitmap]\r\nGrid=AMG55\r\nTop=6961000\r\nLeft=399000\r\n"
            "Right=403000\r\nBottom=6959000\r\n");
  ToolRun r = RunCli(dir, db, {"import", "--format", "oldfarm", "--map", "Westvale", folder});
  EXPECT_EQ(r.code, 1);
  EXPECT_TRUE(r.err.contains("--from")) << r.err.toStdString();

  r = RunCli(dir, db, {"import", "--format", "oldfarm", "--map", "Westvale", "--from", "AMG84:55", folder});
  ASSERT_EQ(r.code, 0) << r.err.toStdString();
  const QStringList row = r.out.split('\n').value(1).split('\t');
  EXPECT_EQ(row.value(0), folder);
  EXPECT_EQ(row.value(2), "11");  // the ten objects and the picture

  // The folder "Images" beside the program's mapping database, in the user's data folder.
  const QDir images(dir.filePath("data/Tallorin/Mapping/Images"));
  ASSERT_TRUE(QFileInfo(images.filePath("WESTVALE.BMP")).isFile());
  EXPECT_TRUE(QFileInfo(images.filePath("WESTVALE.gbm")).isFile());
  EXPECT_TRUE(QFileInfo(folder + "/WESTVALE.BMP").isFile());  // copied, not moved

  // Another farm whose picture has the same name but other pixels.
  const QString other = dir.filePath("copy/WESTVALE");
  QDir().mkpath(other);
  for (const QString& f : QDir(folder).entryList(QDir::Files)) QFile::copy(folder + "/" + f, other + "/" + f);
  QFile::remove(other + "/WESTVALE.BMP");
  WriteFile(other + "/WESTVALE.BMP", TinyBmp(100));
  r = RunCli(dir, db, {"import", "--format", "oldfarm", "--map", "Westvale", "--from", "AMG84:55", other});
  ASSERT_EQ(r.code, 0) << r.err.toStdString();
  QFile first(images.filePath("WESTVALE.BMP"));
  ASSERT_TRUE(first.open(QIODevice::ReadOnly));
  EXPECT_EQ(first.readAll(), TinyBmp(10));  // never written over
  const QStringList copies = images.entryList({"*.BMP", "*.bmp"}, QDir::Files, QDir::Name);
  EXPECT_EQ(copies, QStringList({"WESTVALE (2).BMP", "WESTVALE.BMP"}));

  r = RunCli(dir, db, {"images"});
  ASSERT_EQ(r.code, 0) << r.err.toStdString();
  EXPECT_TRUE(r.out.contains(images.filePath("WESTVALE (2).BMP"))) << r.out.toStdString();
  EXPECT_TRUE(r.out.contains(images.filePath("WESTVALE.BMP"))) << r.out.toStdString();
}

}  // namespace
}  // namespace trevanix::test
