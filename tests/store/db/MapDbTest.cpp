// Maps saved to and read back from the mapping database.
#include "DbTestSupport.h"
#include "store/db/MapCatalogue.h"
#include "store/db/VertexBlob.h"

#include <cmath>
#include <functional>

namespace trevanix::test {
namespace {

struct MapDb : DbFixture {
  // Every field follows from the seed, so the objects differ in each field; seed 3 gives LineColor
  // 0x00112236, LineWidth 5, LineStyle 3, FillStyle 11, FillChar ' ', the font of "Times New
  // Roman", FontHeight 13, FontEscapement 453 and FontOrientation -33.
  TMapStyle RichStyle(int seed) {
    TMapStyle s;
    s.LineColor = 0x00112233u + uint32_t(seed);
    s.LineWidth = uint16_t(2 + seed);
    s.LineStyle = uint8_t(seed % 6);
    s.FillColor = 0x00445566u + uint32_t(seed);
    s.FillStyle = uint8_t(seed % 2 ? 11 : 12);
    s.FillChar = seed % 3 == 0 ? ' ' : (seed % 3 == 1 ? '!' : '#');
    s.FontID = manager->FontIDOf(seed % 2 ? "Times New Roman" : "Arial");
    s.FontStyle = uint8_t(seed % 16);
    s.FontHeight = 10 + seed;
    s.FontUnits = uint8_t(seed % 5);
    s.FontColor = 0x00778899u + uint32_t(seed);
    s.FontEscapement = 450 + seed;
    s.FontOrientation = -30 - seed;
    return s;
  }

  // A map with two groups, three layers and an object of every type that is saved.
  TMap* BuildRichMap() {
    TMap* map = TMap::Create(*manager);
    map->Description = "Glenrock";
    map->Author = "J. Smith";
    map->CreatedOn = QDateTime(QDate(2007, 3, 5), QTime(14, 30, 15, 250));
    map->MapType = 1;
    map->SetCoordSystem(mcMGA94);
    map->SetZone(55);
    TMapLayerGroup* farm = map->AddLayerGroup("Farm");
    farm->SetFlag(TMapLayerGroup::gfFixed, true);
    TMapLayerGroup* imports = map->AddLayerGroup("ESRI");
    imports->SetFlag(TMapLayerGroup::gfHasData, true);
    TMapLayer* paddocks = farm->AddLayer("Paddocks");
    TMapLayer* fences = farm->AddLayer("Fences");
    // Clears the visible bit and sets the fixed bit, leaving the other flags as AddLayer set them.
    fences->AssignFlags(uint16_t(fences->Flags() & ~TMapLayer::lfVisible) | TMapLayer::lfFixed);
    TMapLayer* points = imports->AddLayer("Bores");
    // Clears the edit bit and sets the has-data bit.
    points->AssignFlags(uint16_t(points->Flags() & ~TMapLayer::lfEdit) | TMapLayer::lfHasData);

    int seed = 0;
    // Walks every type value from otPolygon to otLogo; types up to otLine go on Paddocks, up to
    // otNote on Bores, the rest on Fences.
    for (int32_t type = otPolygon; type <= otLogo; ++type) {
      if (type == otLegend) continue;  // legends are never saved
      TMapLayer* on = type <= otLine ? paddocks : (type <= otNote ? points : fences);
      TMapObject* o = TMapObject::Create(on, type);
      o->SetStyle(RichStyle(++seed));
      // Only points carry WaypointTag; every other object gets tag 0.
      o->SetTag(type == otPoint ? WaypointTag : 0);
      // ExtraID of type times 100 gives each object a distinct value to compare.
      o->SetExtraID(type * 100);
      // A logo keeps its geometry outside the vertex tables: it gets bounds only and no vertices.
      if (type == otLogo) {
        o->SetGeometryExternal(true);
        o->SetBounds(TMapRect{500000, 6100010, 500010, 6100000});
        continue;
      }
      // Five vertices for a polygon, one for the single-place types, two for the rest.
      const int n =
          type == otPolygon ? 5 : (type == otPoint || type == otSymbol || type == otLabel || type == otNote ? 1 : 2);
      for (int i = 0; i < n; ++i) {
        // For i = 2 this gives x = 500000 + type * 10 + 7, y = 6099995.5 and z = 1.
        const double x = 500000 + type * 10 + i * 3.5, y = 6100000 - i * 2.25, z = i * 0.5;
        if (IsTextPointTable(o->PointTableID())) {
          TMapPointText p;
          p.X = x, p.Y = y, p.Z = z;
          // Both quote kinds and a non-ASCII letter test that vertex texts keep their characters
          // through saving.
          p.Text = QStringLiteral("Text of %1 with ' and \" and é").arg(type);
          o->AddPoint(p);
        } else {
          o->AddPoint(x, y, z);
        }
      }
    }
    // A polygon whose vertices carry data-set values.
    TMapObject* data = TMapObject::Create(paddocks, otPolygon);
    // The data-set vertex table gives each vertex a data-set ID and ten values.
    data->SetPointTableID(ptPoints3dVar10x10);
    for (int i = 0; i < 3; ++i) {
      TMapPointVar p;
      p.X = 500100 + i, p.Y = 6100100 + i * i, p.Z = 1;
      p.DatasetID = 77;
      // The fourth value is always null to test that nulls survive; for i = 1 the values start 1,
      // 2.5, 4, null, 7.
      for (int v = 0; v < 10; ++v) p.Values.push_back(v == 3 ? QVariant() : QVariant(v * 1.5 + i));
      data->AddPoint(p);
    }
    return map;
  }

  // One object's content as text, for comparisons.
  static QString Describe(TMapObject& o) {
    // Type, vertex table, tag, extra ID, external flag, style bytes, bounds and each vertex with
    // its text or data-set values, joined into one string.
    QStringList parts;
    parts << QStringLiteral("type=%1 table=%2 tag=%3 extra=%4 ext=%5")
                 .arg(o.ObjectType())
                 .arg(o.PointTableID())
                 .arg(o.Tag())
                 .arg(o.ExtraID())
                 .arg(o.GeometryExternal());
    const TMapStyleBytes b = MapStyleToBytes(o.Style());
    parts << QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(b.data()), int(b.size())).toHex());
    const TMapRect& r = o.Bounds();
    parts << QStringLiteral("%1 %2 %3 %4")
                 .arg(r.West, 0, 'g', 17)
                 .arg(r.North, 0, 'g', 17)
                 .arg(r.East, 0, 'g', 17)
                 .arg(r.South, 0, 'g', 17);
    // Objects with external geometry are described without vertices, as none are stored for them.
    if (!o.GeometryExternal()) {
      for (int i = 0; i < o.PointCount(); ++i) {
        const TMapPoint& p = o.Point(i);
        QString v = QStringLiteral("(%1,%2,%3)").arg(p.X, 0, 'g', 17).arg(p.Y, 0, 'g', 17).arg(p.Z, 0, 'g', 17);
        if (o.HasPointTexts()) v += QLatin1Char('"') + o.PointText(i) + QLatin1Char('"');
        if (o.HasPointValues()) {
          v += QStringLiteral(" ds=%1").arg(o.PointDatasetID(i));
          for (const QVariant& x : o.PointValues(i))
            v += QLatin1Char(' ') + (x.isNull() ? QStringLiteral("null") : x.toString());
        }
        parts << v;
      }
    }
    return parts.join(QStringLiteral(" | "));
  }

  // One line for the map's fields, then one per group and per layer followed by one per object, in
  // the order the model lists them.
  static QStringList DescribeMap(TMap& map) {
    QStringList out;
    out << map.Description + "|" + map.Author + "|" + map.CreatedOn.toString(Qt::ISODateWithMs) + "|" +
               QString::number(map.MapType) + "|" + map.CoordSystemName() + "|" + QString::number(map.Zone());
    for (TMapLayerGroup* g : map.LayerGroups()) {
      out << QStringLiteral("group %1 %2 flags=%3").arg(g->RawLayerGroupID()).arg(g->Name()).arg(g->Flags());
      for (TMapLayer* l : g->Layers()) {
        const TMapRect& r = l->Bounds();
        // Only the five listed flag bits are compared, so any other bits of a layer's flags do not
        // enter the description.
        out << QStringLiteral("layer %1 %2 flags=%3 %4 %5 %6 %7")
                   .arg(l->RawLayerID())
                   .arg(l->Name())
                   .arg(l->Flags() & (TMapLayer::lfVisible | TMapLayer::lfEdit | TMapLayer::lfFixed |
                                      TMapLayer::lfHasData | TMapLayer::lfManualLoad))
                   .arg(r.West, 0, 'g', 17)
                   .arg(r.North, 0, 'g', 17)
                   .arg(r.East, 0, 'g', 17)
                   .arg(r.South, 0, 'g', 17);
        // Without loading the layer its object list would be empty and the description would miss
        // them.
        l->EnsureLoaded();
        for (TMapObject* o : l->Objects()) out << QString::number(o->ObjectID()) + ": " + Describe(*o);
      }
    }
    return out;
  }

  // Counts rows on the fixture's default connection.
  int64_t Rows(const QString& table) { return FetchValue("SELECT count(*) FROM " + table).toLongLong(); }
};

TEST_F(MapDb, EveryObjectTypeRoundTripsAndIsReadLazily) {
  TMap* map = BuildRichMap();
  map->Save();
  EXPECT_FALSE(map->IsModified());
  const int32_t mapID = map->MapID();
  const QStringList saved = DescribeMap(*map);
  // Fifteen rows of Objects, one for each object built.
  EXPECT_EQ(Rows("Objects"), 15);  // 14 types without the legend, and the data polygon

  // Saving again writes nothing.
  const int64_t changes = Changes();
  map->Save();
  EXPECT_EQ(Changes(), changes);

  Reopen();
  TMap* back = manager->GetMap(mapID);
  ASSERT_NE(back, nullptr);
  ASSERT_EQ(back->LayerGroups().Count(), 2);
  TMapLayer* paddocks = back->FindLayerByName("Paddocks");
  ASSERT_NE(paddocks, nullptr);
  // Groups and layers come with the map; objects wait until asked for, vertices too.
  EXPECT_EQ(paddocks->LoadState(), TLoadState::NotLoaded);
  EXPECT_EQ(paddocks->ObjectCount(), 0);
  paddocks->EnsureLoaded();
  ASSERT_GT(paddocks->ObjectCount(), 0);
  // After the layer is read its objects are still not loaded, yet the check expects their bounds
  // set.
  EXPECT_EQ(paddocks->Objects()[0]->LoadState(), TLoadState::NotLoaded);
  EXPECT_TRUE(MapRectIsSet(paddocks->Objects()[0]->Bounds()));

  // The reopened map must describe exactly like the saved one, which also reads every object's
  // vertices.
  EXPECT_EQ(DescribeMap(*back), saved);
  EXPECT_FALSE(back->IsModified());
  const int64_t before = Changes();
  back->Save();
  EXPECT_EQ(Changes(), before);
  EXPECT_TRUE(prompts.messages.isEmpty()) << prompts.messages.join('\n').toStdString();
}

TEST_F(MapDb, AFailedSaveLeavesTheDatabaseAsItWasAndTheModelUnsaved) {
  TMap* map = BuildRichMap();
  map->Save();
  TMapLayer* paddocks = map->FindLayerByName("Paddocks");
  // One edit of each kind before the failing save: a deletion, a changed vertex, a renamed layer
  // and a new object.
  TMapObject* first = paddocks->Objects()[0];
  TMapObject* moved = paddocks->Objects()[1];
  const int32_t firstID = first->ObjectID();
  first->Destroy();
  moved->SetPointX(0, 1.0);
  paddocks->SetName("Paddocks 2024");
  TMapObject* added = TMapObject::Create(paddocks, otLine);
  added->AddPoint(999, 1, 0);
  added->AddPoint(1000, 2, 0);
  // The trigger aborts any insert into Points3d of a row with two vertices, so the save fails at
  // the vertex stage.
  ExecSQL(
      "CREATE TRIGGER boom BEFORE INSERT ON Points3d WHEN NEW.PointCount = 2 BEGIN SELECT RAISE(ABORT, 'injected failure'); END");
  // Removes the rows of the ID table from a dump, as the failed save takes identifiers that stay
  // taken; the loop stops at the next table header, and without "# ID" it starts at the first
  // header and removes nothing.
  auto withoutIDs = [](QStringList rows) {
    const qsizetype at = rows.indexOf("# ID");
    for (qsizetype i = at + 1; i < rows.size() && !rows[i].startsWith("# ");) rows.removeAt(i);
    return rows;
  };
  const QStringList before = withoutIDs(DumpDatabase(dbnames::MappingLocal));
  const int32_t lastObjectID = FetchValue("SELECT ID FROM ID WHERE KeyName='ObjectID'").toInt();

  // The failed save reports through the prompts and then throws SilentAbort.
  EXPECT_THROW(map->Save(), SilentAbort);
  EXPECT_EQ(withoutIDs(DumpDatabase(dbnames::MappingLocal)), before);
  ASSERT_FALSE(prompts.messages.isEmpty());
  EXPECT_TRUE(prompts.messages.last().startsWith("Error during save at stage \"Saving object points\""))
      << qPrintable(prompts.messages.last());
  EXPECT_TRUE(prompts.messages.last().contains("injected failure"));
  // The identifier given to the new object stays taken.
  EXPECT_GT(FetchValue("SELECT ID FROM ID WHERE KeyName='ObjectID'").toInt(), lastObjectID);
  // The map and the edited object stay marked modified, so the next save writes them again.
  EXPECT_TRUE(map->IsModified());
  EXPECT_TRUE(moved->Modified());

  ExecSQL("DROP TRIGGER boom");
  // With the trigger gone the same edits save in full.
  map->Save();
  const int32_t mapID = map->MapID(), movedID = moved->ObjectID(), addedID = added->ObjectID();
  EXPECT_GT(addedID, lastObjectID);
  Reopen();
  TMap* back = manager->GetMap(mapID);
  TMapLayer* layer = back->FindLayerByName("Paddocks 2024");
  ASSERT_NE(layer, nullptr);
  layer->EnsureLoaded();
  ASSERT_NE(layer->FindObject(movedID), nullptr);
  EXPECT_EQ(layer->FindObject(movedID)->Point(0).X, 1.0);
  ASSERT_NE(layer->FindObject(addedID), nullptr);
  EXPECT_EQ(layer->FindObject(addedID)->PointCount(), 2);
  EXPECT_EQ(layer->FindObject(firstID), nullptr);
  EXPECT_EQ(layer->ObjectCount(), 3);  // the line, the data polygon and the new line
}

TEST_F(MapDb, PartlyReadLayersAndMapsNeverLoseTheRowsTheyDidNotRead) {
  TMap* map = TMap::Create(*manager);
  map->Description = "Partial";
  TMapLayerGroup* g1 = map->AddLayerGroup("One");
  map->AddLayerGroup("Two")->AddLayer("Second");
  TMapLayer* layer = g1->AddLayer("Tracks");
  std::vector<int32_t> ids;
  for (int i = 0; i < 5; ++i) {
    TMapObject* o = TMapObject::Create(layer, otLine);
    o->AddPoint(i, 0, 0);
    o->AddPoint(i, 1, 0);
    ids.push_back(o->ObjectID());
  }
  map->Save();
  const int32_t mapID = map->MapID();
  // The third object has a type no object can have: reading the layer stops there.
  ExecSQL("UPDATE Objects SET ObjectType=32768 WHERE ObjectID=?", {ids[2]});

  Reopen();
  TMapLayer* tracks = manager->GetMap(mapID)->FindLayerByName("Tracks");
  tracks->EnsureLoaded();
  // Two objects: ids[0] and ids[1] are read, and reading stops at the object with the bad type.
  EXPECT_EQ(tracks->ObjectCount(), 2);
  ASSERT_FALSE(prompts.messages.isEmpty());
  EXPECT_TRUE(prompts.messages.last().startsWith("Unable to completely load layers.  Using partial data..."));
  // Edits only to objects that were read; the save must keep ids[2] to ids[4], which the model
  // never held.
  manager->FindObject(ids[0])->SetPointX(0, 50);
  manager->FindObject(ids[1])->Destroy();
  manager->GetMap(mapID)->Save();
  EXPECT_EQ(
      FetchValue("SELECT group_concat(ObjectID) FROM (SELECT ObjectID FROM Objects ORDER BY ObjectID)").toString(),
      QStringLiteral("%1,%2,%3,%4").arg(ids[0]).arg(ids[2]).arg(ids[3]).arg(ids[4]));
  // Four objects with two vertices each are left.
  EXPECT_EQ(FetchValue("SELECT SUM(PointCount) FROM Points3d").toInt(), 8);
  const QByteArray stored = FetchValue("SELECT Vertices FROM Points3d WHERE ObjectID=?", {ids[0]}).toByteArray();
  // Decodes the stored vertices of ids[0] to check that the new X reached the row.
  const std::vector<TVertexRecord> first = VertexRecords(ids[0], 2, stored.constData(), size_t(stored.size()));
  ASSERT_EQ(first.size(), 2u);
  EXPECT_EQ(first[0].X, 50.0);

  // A map whose groups cannot all be read: a later save keeps the unread groups and layers.
  ExecSQL("UPDATE LayerGroups SET Description='ONE' WHERE Description='Two'");
  Reopen();
  TMap* partial = manager->GetMap(mapID);
  ASSERT_NE(partial, nullptr);
  EXPECT_TRUE(prompts.messages.last().startsWith("Unable to completely load map.  Using partial data..."));
  // Only one of the two groups is read after this change.
  EXPECT_EQ(partial->LayerGroups().Count(), 1);
  const QStringList rows = DumpDatabase(dbnames::MappingLocal);
  partial->Save();
  // A save of the partly read map must change no row, the unread group and its layer included.
  EXPECT_EQ(DumpDatabase(dbnames::MappingLocal), rows);
}

TEST_F(MapDb, VerticesReadTogetherEqualThoseReadOneByOne) {
  // Two layers whose objects alternate in identifier order, text and data-set vertices among
  // plain ones, and an object without a vertex row.
  TMap* map = TMap::Create(*manager);
  map->Description = "Batch";
  TMapLayerGroup* g = map->AddLayerGroup("G");
  TMapLayer* a = g->AddLayer("A");
  TMapLayer* b = g->AddLayer("B");
  std::vector<int32_t> ids;
  for (int i = 0; i < 40; ++i) {
    // Every third object goes on B, so the objects of A and B alternate in identifier order.
    TMapLayer* on = i % 3 == 1 ? b : a;
    TMapObject* o = nullptr;
    // Objects 6, 12 and 15 all fall on A: a label, a data-set polygon and, after the deletion
    // below, one without a vertex row.
    if (i == 6) {
      o = TMapObject::Create(on, otLabel);
      TMapPointText t;
      t.X = i, t.Y = 2, t.Text = "gate";
      o->AddPoint(t);
    } else if (i == 12) {
      o = TMapObject::Create(on, otPolygon);
      o->SetPointTableID(ptPoints3dVar10x10);
      for (int k = 0; k < 3; ++k) {
        TMapPointVar p;
        p.X = i + k, p.Y = k * k, p.DatasetID = 5;
        p.Values.assign(10, QVariant(k * 0.5));
        o->AddPoint(p);
      }
    } else {
      o = TMapObject::Create(on, on == a ? otPolygon : otLine);
      // Between three and six vertices, as 3 + i % 4 runs from 3 to 6.
      for (int k = 0; k < 3 + i % 4; ++k) o->AddPoint(i + k * 0.25, i * 0.5 - k, k);
    }
    ids.push_back(o->ObjectID());
  }
  map->Save();
  const int32_t mapID = map->MapID();
  ExecSQL("DELETE FROM Points3d WHERE ObjectID=?", {ids[15]});

  Reopen();
  // The first reading takes each object's vertices as Describe asks for them; the results are what
  // the batch read must match.
  TMapLayer* single = manager->GetMap(mapID)->FindLayerByName("A");
  single->EnsureLoaded();
  std::map<int32_t, QString> expected;
  for (TMapObject* o : single->Objects()) expected[o->ObjectID()] = Describe(*o);
  EXPECT_TRUE(expected.at(ids[0]).contains("("));
  EXPECT_TRUE(expected.at(ids[6]).contains("gate"));
  EXPECT_FALSE(expected.at(ids[15]).contains("("));

  Reopen();
  TMapLayer* together = manager->GetMap(mapID)->FindLayerByName("A");
  together->EnsureLoaded();
  ASSERT_EQ(together->ObjectCount(), int(expected.size()));
  std::vector<TMapObject*> asked, left;
  // Objects whose ID is a multiple of five stay unasked, to check that the batch reads only what
  // it is given.
  for (TMapObject* o : together->Objects()) (o->ObjectID() % 5 == 0 ? left : asked).push_back(o);
  std::reverse(asked.begin(), asked.end());
  asked.push_back(asked.front());  // asked twice: read once
  // Reads the vertices of every listed object in one call.
  TMapObject::EnsureLoaded(asked);
  for (TMapObject* o : asked) EXPECT_TRUE(o->InMemory()) << o->ObjectID();
  for (TMapObject* o : left) EXPECT_FALSE(o->InMemory()) << o->ObjectID();
  for (TMapObject* o : together->Objects()) EXPECT_EQ(Describe(*o), expected.at(o->ObjectID()));
  // Reading vertices does not mark an object modified.
  EXPECT_FALSE(together->Objects()[0]->Modified());
  EXPECT_TRUE(prompts.messages.isEmpty()) << prompts.messages.join('\n').toStdString();
}

TEST_F(MapDb, ObjectsMovedBeforeTheirVerticesAreReadKeepThem) {
  TMap* map = TMap::Create(*manager);
  map->Description = "Moves";
  TMapLayerGroup* g = map->AddLayerGroup("G");
  TMapLayer* a = g->AddLayer("A");
  g->AddLayer("B");
  TMapObject* o = TMapObject::Create(a, otPolygon);
  for (int i = 0; i < 4; ++i) o->AddPoint(i, i * i, 0);
  TMapObject* restyled = TMapObject::Create(a, otLine);
  restyled->AddPoint(0, 0, 0);
  restyled->AddPoint(1, 1, 0);
  map->Save();
  const int32_t mapID = map->MapID(), id = o->ObjectID(), restyledID = restyled->ObjectID();

  Reopen();
  TMap* back = manager->GetMap(mapID);
  TMapLayer* la = back->FindLayerByName("A");
  TMapLayer* lb = back->FindLayerByName("B");
  la->EnsureLoaded();
  lb->EnsureLoaded();
  TMapObject* moving = la->FindObject(id);
  ASSERT_NE(moving, nullptr);
  // The object is moved while its vertices are still only in the database.
  EXPECT_FALSE(moving->InMemory());
  moving->SetLayer(lb);  // as a merge of layers does
  // A change in A as well, so the save writes rows of both layers.
  TMapStyle s = la->FindObject(restyledID)->Style();
  s.LineColor = 0xFF;
  la->FindObject(restyledID)->SetStyle(s);
  back->Save();

  Reopen();
  TMap* again = manager->GetMap(mapID);
  TMapLayer* b2 = again->FindLayerByName("B");
  b2->EnsureLoaded();
  ASSERT_NE(b2->FindObject(id), nullptr);
  EXPECT_EQ(b2->FindObject(id)->PointCount(), 4);
  // The fourth vertex was added with Y = 3 * 3.
  EXPECT_EQ(b2->FindObject(id)->Point(3).Y, 9.0);
  TMapLayer* a2 = again->FindLayerByName("A");
  a2->EnsureLoaded();
  // Only the restyled line is left in A.
  EXPECT_EQ(a2->ObjectCount(), 1);
  EXPECT_EQ(a2->FindObject(restyledID)->Style().LineColor, 0xFFu);
  EXPECT_EQ(a2->FindObject(restyledID)->PointCount(), 2);
}

TEST_F(MapDb, DeletionsReachTheDatabaseAtTheNextSave) {
  TMap* map = TMap::Create(*manager);
  map->Description = "Deletes";
  TMapLayerGroup* g = map->AddLayerGroup("G");
  TMapLayer* keep = g->AddLayer("Keep");
  TMapLayer* drop = g->AddLayer("Drop");
  TMapLayerGroup* gone = map->AddLayerGroup("Gone");
  TMapLayer* inside = gone->AddLayer("Inside");
  TMapObject* o4 = TMapObject::Create(inside, otLine);
  o4->AddPoint(5, 5, 0);
  o4->AddPoint(6, 5, 0);
  TMapObject* o5 = TMapObject::Create(inside, otLine);
  o5->AddPoint(7, 5, 0);
  o5->AddPoint(8, 5, 0);
  TMapObject* o1 = TMapObject::Create(keep, otLine);
  o1->AddPoint(0, 0, 0);
  o1->AddPoint(1, 0, 0);
  TMapObject* o2 = TMapObject::Create(keep, otLabel);
  TMapPointText t;
  t.Text = "gate";
  o2->AddPoint(t);
  TMapObject* o3 = TMapObject::Create(drop, otLine);
  o3->AddPoint(0, 0, 0);
  o3->AddPoint(0, 1, 0);
  map->Save();
  const int32_t id2 = o2->ObjectID(), id3 = o3->ObjectID(), dropID = drop->LayerID(), goneID = gone->LayerGroupID();
  const int32_t mapID = map->MapID(), keepID = keep->LayerID();
  const int32_t id4 = o4->ObjectID(), id5 = o5->ObjectID();

  // o5 leaves the group's layer before the group is destroyed, so it must survive the deletion.
  o5->SetLayer(keep);
  o2->Destroy();
  drop->Destroy();
  gone->Destroy();
  map->Save();
  EXPECT_FALSE(FetchValue("SELECT 1 FROM Objects WHERE ObjectID=?", {id2}).isValid());
  EXPECT_FALSE(FetchValue("SELECT 1 FROM Points3dText WHERE ObjectID=?", {id2}).isValid());
  EXPECT_FALSE(FetchValue("SELECT 1 FROM Layers WHERE LayerID=?", {dropID}).isValid());
  EXPECT_FALSE(FetchValue("SELECT 1 FROM LayerGroups WHERE LayerGroupID=?", {goneID}).isValid());
  // The objects of a deleted layer go with it, vertices too, also those of a deleted group's
  // layers; an object moved out of a layer before it was deleted stays.
  EXPECT_FALSE(FetchValue("SELECT 1 FROM Objects WHERE ObjectID=?", {id3}).isValid());
  EXPECT_FALSE(FetchValue("SELECT 1 FROM Points3d WHERE ObjectID=?", {id3}).isValid());
  EXPECT_FALSE(FetchValue("SELECT 1 FROM Objects WHERE ObjectID=?", {id4}).isValid());
  EXPECT_FALSE(FetchValue("SELECT 1 FROM Points3d WHERE ObjectID=?", {id4}).isValid());
  // The moved object must now be in Keep with its vertices.
  EXPECT_TRUE(FetchValue("SELECT 1 FROM Objects WHERE ObjectID=? AND LayerID=?", {id5, keep->LayerID()}).isValid());
  EXPECT_TRUE(FetchValue("SELECT 1 FROM Points3d WHERE ObjectID=?", {id5}).isValid());

  // A label stored on the plain vertex table is dropped on reading and its row at the next
  // save; an object without a vertex row reads as having none.
  ExecSQL("INSERT INTO Objects (ObjectID, LayerID, ObjectType, PointTableID) VALUES (9001, ?, 6, 1)", {keepID});
  ExecSQL("DELETE FROM Points3d WHERE ObjectID=?", {o1->ObjectID()});
  const int32_t id1 = o1->ObjectID();
  Reopen();
  TMapLayer* k = manager->GetMap(mapID)->FindLayerByName("Keep");
  k->EnsureLoaded();
  // The inserted object is not read into the layer.
  EXPECT_EQ(k->FindObject(9001), nullptr);
  ASSERT_NE(k->FindObject(id1), nullptr);
  EXPECT_EQ(k->FindObject(id1)->PointCount(), 0);
  manager->GetMap(mapID)->Save();
  // The row the layer dropped on reading is deleted by the next save.
  EXPECT_FALSE(FetchValue("SELECT 1 FROM Objects WHERE ObjectID=9001").isValid());
}

// LastEdit is the time of the last save that wrote anything of the map: an edit of a vertex,
// a deletion or the map's own fields; a save with nothing to write leaves it.
TEST_F(MapDb, EverySaveThatWritesTheMapStampsLastEdit) {
  TMap* map = TMap::Create(*manager);
  map->Description = "Stamped";
  TMapLayer* layer = map->AddLayerGroup("G")->AddLayer("L");
  TMapObject* a = TMapObject::Create(layer, otLine);
  a->AddPoint(0, 0, 0);
  a->AddPoint(1, 0, 0);
  TMapObject* b = TMapObject::Create(layer, otLine);
  b->AddPoint(0, 1, 0);
  b->AddPoint(1, 1, 0);
  map->Save();
  const int32_t mapID = map->MapID();
  // A stamp far in the past; the same ISO text form sorts by time, so a string comparison tells
  // whether a save stamped it.
  const QString old = "2000-01-01T00:00:00.000";
  auto stamp = [&] { return FetchValue("SELECT LastEdit FROM Maps WHERE MapID=?", {mapID}).toString(); };
  // Ageing the stamp before each edit judges each save alone.
  auto age = [&] { ExecSQL("UPDATE Maps SET LastEdit=? WHERE MapID=?", {old, mapID}); };
  const std::pair<const char*, std::function<void()>> edits[] = {
      {"nothing", [] {}},
      {"a vertex moved", [&] { a->SetPointXY(1, 2, 0); }},
      {"an object deleted", [&] { b->Destroy(); }},
      {"the map renamed", [&] { map->Description = "Stamped again"; }},
  };
  // The edits run in turn on the same map, each saved on its own.
  for (const auto& [what, edit] : edits) {
    age();
    edit();
    map->Save();
    if (QLatin1String(what) == QLatin1String("nothing"))
      EXPECT_EQ(stamp(), old) << what;
    else
      EXPECT_GT(stamp(), old) << what;
  }
}

// Emptying the database removes every row of maps, views and images and the settings, but keeps
// the markers of the one-off fixes, so that they never run again.
TEST_F(MapDb, CullingRemovesTheMapDataAndKeepsTheFixMarkers) {
  BuildRichMap()->Save();
  // A view row inserted directly, since the check below expects culling to empty Views too.
  ExecSQL("INSERT INTO Views (ViewID, Description, ViewType) VALUES (7, 'Home', 0)");
  WriteBoolGlobal("$FixMTArea", true);
  WriteInt("MA_GridType", 1);
  CullMapData();
  for (const char* table : {"Maps", "LayerGroups", "Layers", "Objects", "Points3d", "Points3dText", "Views"})
    EXPECT_EQ(FetchValue(QStringLiteral("SELECT COUNT(*) FROM ") + table).toInt(), 0) << table;
  // The fix marker survives culling, while the plain setting reads back as its default of -1.
  EXPECT_TRUE(ReadBoolGlobal("$FixMTArea", false));
  EXPECT_EQ(ReadInt("MA_GridType", -1), -1);
}

TEST_F(MapDb, IdentifiersComeFromOneCounterPerKey) {
  // Counters start at 1 for a key without a row and go up by one per call.
  EXPECT_EQ(manager->NewID("MapID"), 1);
  EXPECT_EQ(manager->NewID("MapID"), 2);
  EXPECT_EQ(manager->NewID("ObjectID"), 1);
  EXPECT_EQ(manager->NewID("objectid"), 2);  // key names compare without case
  // AllocateID draws from the counter of its own key, which starts at 1.
  EXPECT_EQ(AllocateID("PaletteID", dbnames::MappingLocal), 1);
  Reopen();
  // The counter is kept in the database, so a new manager continues at 3.
  EXPECT_EQ(manager->NewID("MapID"), 3);
  // Owner lookups for elements not in memory.
  TMap* map = TMap::Create(*manager);
  TMapLayer* l = map->AddLayerGroup("G")->AddLayer("L");
  TMapObject* o = TMapObject::Create(l, otPoint);
  o->AddPoint(1, 2, 3);
  map->Save();
  // The loader answers owner lookups from the saved rows.
  EXPECT_EQ(loader->LayerOfObject(o->ObjectID()), l->LayerID());
  EXPECT_EQ(loader->LayerGroupOfLayer(l->LayerID()), l->Group()->LayerGroupID());
  EXPECT_EQ(loader->MapOfLayerGroup(l->Group()->LayerGroupID()), map->MapID());
  // An unknown object ID gives an empty answer.
  EXPECT_FALSE(loader->LayerOfObject(123456).has_value());
  const int32_t objectID = o->ObjectID(), mapID = map->MapID();
  Reopen();
  // The object is found by ID alone after reopening, with its vertices.
  TMapObject* found = manager->GetObject(objectID);
  ASSERT_NE(found, nullptr);
  EXPECT_EQ(found->Point(0).Z, 3.0);

  // Numbers handed out while a save runs reach the counters with it: a later run continues
  // after the highest one, for a key that had a row and for one that had none.
  TMap* second = manager->GetMap(mapID);
  TMapLayer* more = second->AddLayerGroup("G2")->AddLayer("L2");
  std::vector<TMapObject*> added;
  for (int i = 0; i < 3; ++i) {
    added.push_back(TMapObject::Create(more, otLine));
    added.back()->AddPoint(i, 0, 0);
    added.back()->AddPoint(i, 1, 0);
  }
  // Removing the LayerGroup counter row tests a key that has no row when the save runs.
  ExecSQL("DELETE FROM ID WHERE KeyName='LayerGroup'");
  second->Save();
  // After the save the counter holds the highest object ID handed out, which is also the highest
  // in Objects.
  EXPECT_EQ(FetchValue("SELECT ID FROM ID WHERE KeyName='ObjectID'").toInt(), added.back()->ObjectID());
  EXPECT_EQ(FetchValue("SELECT max(ObjectID) FROM Objects").toInt(), added.back()->ObjectID());
  // The save writes a row for the LayerGroup key again, holding the new group's ID.
  EXPECT_EQ(FetchValue("SELECT ID FROM ID WHERE KeyName='LayerGroup'").toInt(), more->Group()->LayerGroupID());
  const int32_t last = added.back()->ObjectID();
  Reopen();
  // A new run continues right after the highest object ID.
  EXPECT_EQ(manager->NewID("ObjectID"), last + 1);
}

}  // namespace
}  // namespace trevanix::test
