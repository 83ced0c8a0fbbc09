// The native exchange format: export then import gives back the same objects, styles and
// texts; the reader's rules and its failures, each with its line number.
#include "FormatsTestSupport.h"
#include "base/Version.h"
#include "formats/TvxFormat.h"

#include <QTextStream>

namespace trevanix::test {
namespace {

// Builds one map whose export covers every case the reader must restore. Group "Farm" holds three
// layers. Paddocks has five styled shapes and a note. Points has a labelled point, a waypoint with
// a nearby unlinked label, and a two-line label. Layout has only a scale. Counting the point's own
// label, paddocks holds 6 objects and points holds 5, which is the 11 that the round trip expects.
struct Tvx : FormatsFixture {
  TMapLayer* paddocks = nullptr;
  TMapLayer* points = nullptr;
  TMapLayer* layout = nullptr;

  // Gives each seed a different value in every style field, so a field lost or swapped on the way
  // shows up in the comparison. For example, seed 1 gives LineColor 0xFF000001, LineWidth 1,
  // FillStyle 0, FillChar '!', Times New Roman, FontHeight 9 and FontEscapement -450. Seed 3 gives
  // FillChar ' '.
  TMapStyle Style(int seed) {
    TMapStyle s;
    // 0xFF000001 read as a signed 32-bit number is -16777215, which is the text the file test
    // looks for.
    s.LineColor = seed == 1 ? 0xFF000001u : 0x00112233u + uint32_t(seed);  // also a value above 2^31
    s.LineWidth = uint16_t(seed);
    s.LineStyle = uint8_t(seed % 6);
    s.FillColor = 0x00445566u + uint32_t(seed);
    s.FillStyle = uint8_t(seed % 2 ? 0 : 12);
    s.FillChar = seed % 3 == 0 ? ' ' : (seed % 3 == 1 ? '!' : '#');
    s.FontID = manager.FontIDOf(seed % 2 ? "Times New Roman" : "Arial");
    s.FontStyle = uint8_t((seed % 8) & (fsBold | fsItalic | fsUnderline));
    s.FontHeight = 8 + seed;
    s.FontUnits = uint8_t(seed % 5);
    s.FontColor = 0x00778899u + uint32_t(seed);
    s.FontEscapement = seed % 2 ? -450 : 0;
    s.FontOrientation = seed % 2 ? 0 : 900;
    return s;
  }

  Tvx() {
    TMapLayerGroup* farm = map->AddLayerGroup("Farm");
    paddocks = farm->AddLayer("Paddocks");
    points = farm->AddLayer("Bores & \"Dams\"");
    layout = farm->AddLayer("Layout");
    int seed = 0;
    // Seeds run from 1 to 5 in this type order. Seed 1 is therefore the polygon and seed 3 the
    // circle, whose blank FillChar the file test checks.
    for (int32_t type : {otPolygon, otLine, otCircle, otRectangle, otSymbol}) {
      TMapObject* o = TMapObject::Create(paddocks, type);
      o->SetStyle(Style(++seed));
      // A polygon needs at least three points; four are used here. A symbol takes one point, and
      // the line, circle and rectangle take two.
      const int n = type == otPolygon ? 4 : (type == otSymbol ? 1 : 2);
      // Points step 0.001 in X, 0.00125 in Y and 1.5 in Z. The polygon's first point is (147.01,
      // -35, 0), which is the first XYZ line the file test expects.
      for (int i = 0; i < n; ++i) o->AddPoint(147.0 + seed * 0.01 + i * 0.001, -35.0 - i * 0.00125, i * 1.5);
    }
    TMapObject* note = TMapObject::Create(paddocks, otNote);
    TMapPointText::Create(note, 147.5, -35.5, 0, "Gate left \"open\"; ring Bob");
    // An empty second text checks that an empty point text survives the round trip.
    TMapPointText::Create(note, 147.51, -35.51, 0, "");
    // A point with its label, and a waypoint whose label lies 5 m away without a link.
    TMapObject::CreatePoint(points, 147.25, -35.25, 0, 0xFF, "Dam \"No. 1\" – Café", 0x00FF00, 10, 0);
    // With an empty label text this call adds the point alone. The labelled call above adds a
    // point and its label, so the points layer ends with 5 objects.
    TMapObject* waypoint = TMapObject::CreatePoint(points, 147.3, -35.3, 0, 0xFF, "", 0, 10, 0);
    waypoint->SetTag(WaypointTag);
    TMapObject* near = TMapObject::Create(points, otLabel);
    // The label lies 0.00005 degrees east of the waypoint, with no link to it.
    TMapPointText::Create(near, 147.30005, -35.3, 0, "WP7");
    // A label of two lines (as a table field may hold).
    TMapObject* twoLines = TMapObject::Create(points, otLabel);
    // The embedded newline must come back unchanged.
    TMapPointText::Create(twoLines, 147.4, -35.4, 0, "Gate\nleft open");
    // Layout objects never travel.
    TMapObject* scale = TMapObject::Create(layout, otScale);
    // The two points make a complete scale, so it is missing from the file because of its layer,
    // not because it is incomplete.
    scale->AddPoint(0, 0, 0);
    scale->AddPoint(1, 1, 0);
  }

  // Writes all three layers, layout included, to one file in the test directory. The check on
  // files demands that exactly that one path is produced.
  QString Export(const QString& name = "farm.tvx") {
    ExportRequest request;
    request.map = map;
    request.layers = {paddocks, points, layout};
    const QString path = dir.filePath(name);
    const ExportSummary s = TvxExporter().write(path, request, progress);
    EXPECT_EQ(s.files, QStringList{path});
    return path;
  }

  ImportSummary Import(TMap* into, const QString& path) {
    ImportTarget target;
    target.map = into;
    return TvxImporter().read(path, target, prompts, progress);
  }

  // Writes hand-made file content as UTF-8, for the reader cases that export cannot produce.
  QString Text(const QString& name, const QString& content) {
    const QString path = dir.filePath(name);
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(content.toUtf8());
    return path;
  }

  // An object as text, with its font by name and links by the partner's first text.
  QString Describe(TMapObject& o) {
    TMapStyle s = o.Style();
    const QString font = manager.FontNameOf(s.FontID);
    // The font is described by its name and the ID is cleared before the style bytes are taken.
    // The comparison therefore goes by font name, not by the ID number.
    s.FontID = 0;
    const TMapStyleBytes b = MapStyleToBytes(s);
    QString text = QStringLiteral("%1 tag=%2 font=%3 style=%4").arg(ObjectTypeName(o.ObjectType())).arg(o.Tag()).arg(font)
                       .arg(QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(b.data()), int(b.size())).toHex()));
    for (int i = 0; i < o.PointCount(); ++i) {
      const TMapPoint& p = o.Point(i);
      // Nine decimals, as the writer prints coordinates, so a change in any printed digit shows.
      text += QStringLiteral(" (%1,%2,%3)").arg(p.X, 0, 'f', 9).arg(p.Y, 0, 'f', 9).arg(p.Z, 0, 'f', 9);
      if (o.HasPointTexts()) text += '"' + o.PointText(i) + '"';
    }
    // ExtraID is the link. A linked object adds its partner's type and first X to five decimals,
    // or "nothing" if the ID finds no object.
    if (o.ExtraID() > 0) {
      TMapObject* partner = o.Manager()->FindObject(o.ExtraID());
      text += " linked to " + (partner ? ObjectTypeName(partner->ObjectType()) + "@" +
                                             QString::number(partner->Point(0).X, 'f', 5)
                                       : QString("nothing"));
    }
    return text;
  }

  // The first entry is the layer's name and each object follows in layer order. Comparing these
  // lists also checks that the order is kept.
  QStringList DescribeLayer(TMapLayer& l) {
    QStringList out{l.Name()};
    for (TMapObject* o : l.Objects()) out << Describe(*o);
    return out;
  }
};

TEST_F(Tvx, ExportThenImportGivesBackTheSameObjectsStylesAndTexts) {
  // Only a point and its label are linked before export; the waypoint gets its label on import.
  const QStringList paddocksBefore = DescribeLayer(*paddocks);
  QStringList pointsBefore = DescribeLayer(*points);
  const QString path = Export();

  TMap* other = TMap::Create(manager);
  const ImportSummary s = Import(other, path);
  EXPECT_EQ(s.objects, 11);
  EXPECT_EQ(s.message, "Imported 11 objects into 2 layers from " + path);
  // The group name comes from the file name, not from the exported group "Farm".
  ASSERT_EQ(s.layers.size(), 2u);  // the layout layer has nothing that travels
  EXPECT_EQ(s.layers[0]->Group()->Name(), "farm.tvx");
  // The names are taken already (in the first map), so they are numbered.
  EXPECT_EQ(s.layers[0]->Name(), "Paddocks (2)");
  EXPECT_EQ(s.layers[1]->Name(), "Bores & \"Dams\" (2)");

  QStringList paddocksAfter = DescribeLayer(*s.layers[0]);
  // The imported layer name is set back to the original, so the comparison covers only the
  // objects.
  paddocksAfter[0] = "Paddocks";
  EXPECT_EQ(paddocksAfter.join('\n').toStdString(), paddocksBefore.join('\n').toStdString());

  QStringList pointsAfter = DescribeLayer(*s.layers[1]);
  pointsAfter[0] = points->Name();
  // The waypoint and the label 5 m from it were linked while reading.
  ASSERT_EQ(pointsBefore.size(), 6);
  // Index 3 is the waypoint and index 4 the label near it. Index 0 is the name, then come the
  // point, its label, the waypoint, the near label and the two-line label.
  pointsBefore[3] += " linked to Label@147.30005";
  pointsBefore[4] += " linked to Point@147.30000";
  EXPECT_EQ(pointsAfter.join('\n').toStdString(), pointsBefore.join('\n').toStdString());
}

// The writer leaves out the style keys whose value is 0; reading them back must give 0, not
// the layer's default (a line width of 1).
TEST_F(Tvx, StyleValuesOfZeroThatTheWriterLeavesOutComeBackAsZero) {
  // The first paddock object is the seed-1 polygon. Each field zeroed here was non-zero in its
  // style: LineWidth 1, LineStyle 1, LineColor 0xFF000001 and FontEscapement -450.
  TMapObject* o = paddocks->Objects()[0];
  TMapStyle style = o->Style();
  style.LineColor = 0;
  style.LineWidth = 0;
  style.LineStyle = 0;
  style.FontStyle = 0;
  style.FontEscapement = 0;
  style.FontOrientation = 0;
  o->SetStyle(style);
  TMap* other = TMap::Create(manager);
  const ImportSummary s = Import(other, Export());
  ASSERT_FALSE(s.layers.empty());
  const TMapStyle& back = s.layers[0]->Objects()[0]->Style();
  // Checked apart from the full comparison so that the width, whose layer default is 1, is named
  // on failure.
  EXPECT_EQ(back.LineWidth, 0);
  EXPECT_TRUE(back == style);
}

TEST_F(Tvx, TheFileIsIndentedSectionsWithCrLfLines) {
  const QString path = Export();
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  const QByteArray bytes = f.readAll();
  // The program's one version number, as both programs report it.
  EXPECT_TRUE(bytes.startsWith("$TrevanixExport\r\n\r\nGeneral\r\n{\r\n  Product=Trevanix\r\n  Version=" +
                               QByteArray(kProgramVersion) + "\r\n}\r\n"));
  // Each line feed belongs to a CRLF, so no line ends in a bare LF.
  EXPECT_EQ(bytes.count("\r\n"), bytes.count("\n"));
  // Each nesting level indents by two spaces: layer keys by 4, object keys by 6 and points by 8.
  // Quotes inside a value are written unescaped between the outer quotes.
  EXPECT_TRUE(bytes.contains("    Description=\"Bores & \"Dams\"\"\r\n"));
  // The en dash becomes 0x96 and é becomes 0xE9, their Windows-1252 bytes.
  EXPECT_TRUE(bytes.contains("      Label=\"Dam \"No. 1\" \x96 Caf\xe9\"\r\n"));  // Windows-1252
  EXPECT_TRUE(bytes.contains("      FillChar=\" \"\r\n"));
  EXPECT_TRUE(bytes.contains("      LineColor=-16777215\r\n"));
  EXPECT_TRUE(bytes.contains("        XYZ=147.010000000,-35.000000000,0.000000000\r\n"));
  EXPECT_FALSE(bytes.contains("Scale"));
}

TEST_F(Tvx, AnExportWithNothingToWriteHasAnEmptyLayerGroup) {
  ExportRequest request;
  request.map = map;
  request.layers = {layout};
  const QString path = dir.filePath("empty.tvx");
  // Only the layout layer is requested and none of its objects travel. The file is still complete,
  // with General and a LayerGroup that has no Layer.
  EXPECT_EQ(TvxExporter().write(path, request, progress).objects, 0);
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  // Splitting on CRLF leaves an empty last entry after the final line break. That gives 15 entries
  // with CreatedOn at index 12, and ASSERT_GE(13) guarantees that index exists.
  QStringList lines = QString::fromLatin1(f.readAll()).split("\r\n");
  ASSERT_GE(lines.size(), 13);
  EXPECT_TRUE(lines[12].startsWith("  CreatedOn="));
  // CreatedOn varies between runs, so only its key is compared.
  lines[12] = "  CreatedOn=";
  const QString version = "  Version=" + QString::fromLatin1(kProgramVersion);
  EXPECT_EQ(lines, (QStringList{"$TrevanixExport", "", "General", "{", "  Product=Trevanix", version, "}", "", "LayerGroup",
                                "{", "  Description=" + path, "  Datum=WGS84", "  CreatedOn=", "}", ""}));
}

TEST_F(Tvx, ReaderRulesAndFailures) {
  const QString head = "$TrevanixExport\r\nLayerGroup\r\n{\r\n Datum=MGA94\r\n Layer\r\n {\r\n  Description=L\r\n";
  const QString polygon = "  Object\r\n  {\r\n   Type=Polygon\r\n   Points\r\n   {\r\n    XYZ=1,2,0\r\n    XYZ=1,3,0\r\n    XYZ=2,3,0\r\n   }\r\n  }\r\n";
  const QString tail = " }\r\n}\r\n";
  struct Row {
    const char* name;
    QString text;
    // Compared both with the summary and with the objects actually found in the returned layers.
    int objects;        // kept objects, when the file is read
    // An empty error means the row must read without throwing. A message must match the thrown
    // text exactly, including its line number.
    QString error;      // else the whole message
  };
  const std::vector<Row> rows = {
      {"lower-case magic after blanks", "   $trevanixexport\n" + head.mid(17) + polygon + tail, 1, {}},
      {"datum of the group is ignored", head + polygon + tail, 1, {}},
      {"comments, $ lines and keys after a nested section",
       head + "; note\r\n  $ClientID=3\r\n" + polygon + "  Description=ignored\r\n" + tail, 1, {}},
      {"a polygon of two points is dropped",
       head + "  Object\r\n  {\r\n   Type=Polygon\r\n   Points\r\n   {\r\n    XYZ=1,2,0\r\n    XYZ=1,3,0\r\n   }\r\n  }\r\n" + tail,
       0, {}},
      {"not the magic", "TrevanixExport\r\n", 0, "Not a Trevanix import/export file"},
      {"two numbers", head + "  Object\r\n  {\r\n   Type=Point\r\n   Points\r\n   {\r\n    XYZ=1,2\r\n", 0,
       "File is corrupted or truncated! - Aborting import, on line #13"},
      {"four numbers", head + "  Object\r\n  {\r\n   Type=Point\r\n   Points\r\n   {\r\n    XYZ=1,2,3,4\r\n", 0,
       "File is corrupted or truncated! - Aborting import, on line #13"},
      {"not a number", head + "  Object\r\n  {\r\n   Type=Point\r\n   Points\r\n   {\r\n    XYZ=1,2,x\r\n", 0,
       "File is corrupted or truncated! - Aborting import, on line #13"},
      {"a key before the type", head + "  Object\r\n  {\r\n   Tag=1\r\n", 0,
       "File is corrupted or truncated! - Aborting import, on line #10"},
      {"an object inside an object", head + "  Object\r\n  {\r\n   Type=Polygon\r\n   Object\r\n   {\r\n   }\r\n  }\r\n" + tail, 0,
       "File is corrupted or truncated! - Aborting import, on line #12"},
      {"a second point for a label",
       head + "  Object\r\n  {\r\n   Type=Label\r\n   Label=\"A\"\r\n   Points\r\n   {\r\n    XYZ=1,2,0\r\n    XYZ=1,3,0\r\n", 0,
       "File is corrupted or truncated! - Aborting import, on line #15"},
      {"a layer datum that differs", head + "  Datum=MGA94\r\n", 0,
       "Differing coordinate systems - Import:MGA94 to Current:WGS84, on line #8"},
      {"an unknown type", head + "  Object\r\n  {\r\n   Type=Blob\r\n", 0, "Unknown object called \"Blob\", on line #10"},
      {"a file that ends inside a section", head + polygon, 0,
       "File is corrupted or truncated! - Aborting import, on line #17"},
  };
  // Each row gets a fresh map, so objects left from an earlier row cannot hide a failure. The same
  // file name is overwritten each time.
  for (const Row& r : rows) {
    const QString path = Text("case.tvx", r.text);
    TMap* into = TMap::Create(manager);
    try {
      const ImportSummary s = Import(into, path);
      EXPECT_TRUE(r.error.isEmpty()) << r.name << ": read without error";
      EXPECT_EQ(s.objects, r.objects) << r.name;
      int kept = 0;
      for (TMapLayer* l : s.layers) kept += l->ObjectCount();
      EXPECT_EQ(kept, r.objects) << r.name;
    } catch (const EMapError& e) {
      EXPECT_EQ(e.message().toStdString(), r.error.toStdString()) << r.name;
    }
    // Nothing half-made stays: every object left in the map is valid.
    for (TMapLayerGroup* g : into->LayerGroups())
      for (TMapLayer* l : g->Layers())
        for (TMapObject* o : l->Objects()) EXPECT_TRUE(o->IsValid()) << r.name;
    // The map is destroyed after the validity check, and on both the success and the failure
    // paths.
    into->Destroy();
  }
}

TEST_F(Tvx, FillCharactersAndFontStylesAsWritten) {
  // The first object has an empty FillChar, font style letters and a font the manager may not know
  // by name. The second has a quote character written between quotes without escaping.
  const QString text =
      "$TrevanixExport\r\nLayerGroup\r\n{\r\n Layer\r\n {\r\n"
      "  Object\r\n  {\r\n   Type=Point\r\n   FillChar=\r\n   FontStyle=IU\r\n   FontName=Tallorin Symbols\r\n"
      "   Points\r\n   {\r\n    XYZ=147,-35,0\r\n   }\r\n  }\r\n"
      "  Object\r\n  {\r\n   Type=Point\r\n   FillChar=\"\"\"\r\n   Points\r\n   {\r\n    XYZ=147,-35,0\r\n   }\r\n  }\r\n"
      " }\r\n}\r\n";
  const ImportSummary s = Import(map, Text("chars.tvx", text));
  ASSERT_EQ(s.objects, 2);
  const TMapStyle& a = s.layers[0]->Objects()[0]->Style();
  // An empty FillChar reads back as 'M', not as a zero character.
  EXPECT_EQ(a.FillChar, 'M');
  EXPECT_EQ(a.FontStyle, fsItalic | fsUnderline);
  EXPECT_EQ(manager.FontNameOf(a.FontID), "Tallorin Symbols");
  EXPECT_EQ(s.layers[0]->Objects()[1]->Style().FillChar, '"');
}

}  // namespace
}  // namespace trevanix::test
