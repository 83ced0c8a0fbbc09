#include "store/db/MapDatabase.h"

#include "store/db/MapDatabaseRows.h"

namespace trevanix {

// ---- reading ------------------------------------------------------------------------------------------

void TMapDatabase::LoadMap(TMap& map, int32_t mapID) {
  WaitCursor wait;
  try {
    Statement& m = Prepare("SELECT * FROM Maps WHERE MapID=?");
    m.bindInt(mapID);
    if (!m.step()) return;
    map.SetMapID(mapID);
    auto row = std::make_unique<MapRow>();
    row->description = m.getText(m.column("Description"));
    row->author = m.getText(m.column("Author"));
    row->createdOn = DateFromSQL(m.getValue(m.column("CreatedOn")));
    row->mapType = int(m.getInt(m.column("MapType")) & 0xFF);
    row->coordSystem = m.getText(m.column("CoordSystem"));
    row->zone = int(m.getInt(m.column("Zone")));
    m.start();
    map.Description = row->description;
    map.Author = row->author;
    map.CreatedOn = row->createdOn;
    map.MapType = uint8_t(row->mapType);
    map.SetCoordSystemName(row->coordSystem);
    map.SetZone(row->zone);
    mapRows_[mapID] = std::move(row);

    Statement& g = Prepare("SELECT * FROM LayerGroups WHERE MapID=? ORDER BY LayerGroupID");
    g.bindInt(mapID);
    const int gID = g.column("LayerGroupID"), gDesc = g.column("Description"), gFixed = g.column("Fixed"),
              gData = g.column("HasData"), gManual = g.column("ManualLoading"), gN = g.column("North"),
              gS = g.column("South"), gE = g.column("East"), gW = g.column("West");
    static bool warnedGroups = false;
    if (gManual < 0 && !warnedGroups) {
      warnedGroups = true;
      Prompts().information(QStringLiteral("Warning: Database is out of date (No 'ManualLoading' field)"));
    }
    std::vector<TMapLayerGroup*> groups;
    while (g.step()) {
      const int32_t id = int32_t(g.getInt(gID));
      TMapLayerGroup* group = TMapLayerGroup::Create(&map);
      try {
        group->SetName(g.getText(gDesc));
      } catch (...) {
        group->Destroy();
        throw;
      }
      group->SetLayerGroupID(id);
      uint8_t flags = 0;
      if (IsSet(g.getInt(gFixed))) flags |= TMapLayerGroup::gfFixed;
      if (IsSet(g.getInt(gData))) flags |= TMapLayerGroup::gfHasData;
      if (IsSet(g.getInt(gManual))) flags |= TMapLayerGroup::gfManualLoad;
      group->SetFlags(flags);
      group->SetBounds(g.getRect(gW, gN, gE, gS));
      const TMapRect& b = group->Bounds();
      auto snap =
          std::make_unique<GroupRow>(GroupRow{mapID, g.getText(gDesc), flags, b.North, b.South, b.East, b.West});
      groupRows_[id] = std::move(snap);
      knownGroups_.insert(id);
      groups.push_back(group);
    }
    for (TMapLayerGroup* group : groups) {
      const int32_t groupID = group->RawLayerGroupID();
      Statement& l = Prepare("SELECT * FROM Layers WHERE LayerGroupID=? ORDER BY LayerID");
      l.bindInt(groupID);
      const int lID = l.column("LayerID"), lDesc = l.column("Description"), lVis = l.column("Visible"),
                lEdit = l.column("Editable"), lFixed = l.column("Fixed"), lData = l.column("HasData"),
                lManual = l.column("ManualLoading"), lN = l.column("North"), lS = l.column("South"),
                lE = l.column("East"), lW = l.column("West");
      std::vector<std::pair<int32_t, QString>> read;
      while (l.step()) {
        const int32_t id = int32_t(l.getInt(lID));
        TMapLayer* layer = TMapLayer::Create(group);
        layer->SetLayerID(id);
        layer->SetName(l.getText(lDesc));
        layer->SetBounds(l.getRect(lW, lN, lE, lS));
        uint16_t flags = 0;
        if (IsSet(l.getInt(lFixed))) flags |= TMapLayer::lfFixed;
        if (IsSet(l.getInt(lEdit))) flags |= TMapLayer::lfEdit;
        if (IsSet(l.getInt(lData))) flags |= TMapLayer::lfHasData;
        if (IsSet(l.getInt(lVis))) flags |= TMapLayer::lfVisible;
        if (IsSet(l.getInt(lManual))) flags |= TMapLayer::lfManualLoad;
        if (!MapRectIsSet(layer->Bounds())) flags |= TMapLayer::lfInMemory;  // nothing stored to read
        layer->AssignFlags(flags);
        const TMapRect& b = layer->Bounds();
        // The row as stored: a layer renamed on reading differs from it and is written back.
        layerRows_[id] = std::make_unique<LayerRow>(LayerRow{
            mapID, groupID, l.getText(lDesc), uint16_t(flags & LayerRowFlags), b.North, b.South, b.East, b.West});
        knownLayers_.insert(id);
      }
    }
    TMapRect bounds = EmptyMapRect();
    for (TMapLayerGroup* group : map.LayerGroups()) UnionMapRect(bounds, group->Bounds());
    map.SetBounds(bounds);
  } catch (const Exception& e) {
    Prompts().information(QStringLiteral("Unable to completely load map.  Using partial data...") + CRs +
                          QStringLiteral("Error: ") + e.message());
  }
}

void TMapDatabase::LoadLayerObjects(TMapLayer& layer) {
  ReadLayerObjects(layer, readWindow_ ? &*readWindow_ : nullptr, false);
  // Whole now: rows read earlier in parts are looked after as the layer's own.
  partlyRead_.erase(layer.RawLayerID());
}

bool TMapDatabase::LoadLayerObjectsWithin(TMapLayer& layer, const TMapRect& area, double unitsPerPixel) {
  if (readWindow_) return false;  // a render's window already limits every layer
  const ReadWindow window{NormalizeMapRect(area), std::fabs(unitsPerPixel)};
  ReadLayerObjects(layer, &window, true);
  return true;
}

void TMapDatabase::ReadLayerObjects(TMapLayer& layer, const ReadWindow* window, bool inParts) {
  if (!layer.Map() || layer.RawLayerID() == UnassignedID) return;
  WaitCursor wait;
  try {
    // Rows read before while the layer was read in parts are not read twice (nor brought back
    // when they were deleted meanwhile).
    auto partly = partlyRead_.find(layer.RawLayerID());
    const std::unordered_set<int32_t>* readBefore = partly != partlyRead_.end() ? &partly->second : nullptr;
    std::unordered_set<int32_t>* readNow = inParts ? &partlyRead_[layer.RawLayerID()] : nullptr;
    const bool searchIndex = window && hasSpatialIndex_;
    bool mostOfTheTable = false;
    if (!window) {
      // Room for the whole layer at once: growing the list and the index row by row costs
      // more than reading the rows.
      Statement& count = Prepare("SELECT COUNT(*) FROM Objects WHERE LayerID=?");
      count.bindInt(layer.RawLayerID());
      const int64_t n = count.step() ? count.getInt(0) : 0;
      count.start();
      if (n > 0 && n < std::numeric_limits<int32_t>::max() - layer.ObjectCount()) {
        layer.ReserveObjects(layer.ObjectCount() + int(n));
        knownObjects_.reserve(knownObjects_.size() + size_t(n));
      }
      // A layer that holds at least half of the identifiers in use is read by walking the
      // table in identifier order, which beats looking up every row through the layer index.
      Statement& span = Prepare("SELECT MIN(ObjectID), MAX(ObjectID) FROM Objects");
      if (span.step() && !span.isNull(0)) mostOfTheTable = 2 * n >= span.getInt(1) - span.getInt(0) + 1;
      span.start();
    }
    // Within a read window (?2 west, ?3 east, ?4 south, ?5 north, ?6 map units a pixel), lines
    // and polygons that cannot reach it stay unread.
    const std::string margin = "(16 + 2 * max(ifnull(stLineWidth, 1), 1)) * ?6";
    const std::string reaches = "max(East, West) >= ?2 - " + margin + " AND min(East, West) <= ?3 + " + margin +
                                " AND max(North, South) >= ?4 - " + margin + " AND min(North, South) <= ?5 + " + margin;
    std::string sql;
    double widest = 1;  // the widest pen of the layer's lines and polygons
    if (searchIndex) {
      // Every object that is not a line or polygon, then the lines and polygons the index finds
      // within the window widened by the widest pen's margin (?7), checked as above.
      for (int type : {otLine, otPolygon}) {
        Statement& w = Prepare("SELECT max(stLineWidth) FROM Objects WHERE LayerID=? AND ObjectType=?");
        w.bindInt(layer.RawLayerID()).bindInt(type);
        if (w.step() && !w.isNull(0)) widest = std::max(widest, w.getReal(0));
        w.start();
      }
      // The rows the index finds are looked up in identifier order (the IN list is sorted),
      // which walks the table forwards instead of jumping about it; the margin of each object's
      // own pen is checked below.
      sql =
          "SELECT * FROM Objects WHERE LayerID=?1 AND ObjectType < 1 UNION ALL "
          "SELECT * FROM Objects WHERE LayerID=?1 AND ObjectType > 2 UNION ALL "
          "SELECT * FROM Objects WHERE ObjectID IN (SELECT ObjectID FROM " +
          std::string(SpatialIndexTable) +
          " WHERE East >= ?2 - ?7 AND West <= ?3 + ?7 AND North >= ?4 - ?7 AND South <= ?5 + ?7) AND +LayerID=?1 "
          "AND +ObjectType IN (1, 2) ORDER BY ObjectID";
    } else {
      sql = std::string(mostOfTheTable ? "SELECT * FROM Objects NOT INDEXED WHERE LayerID=?1"
                                       : "SELECT * FROM Objects WHERE LayerID=?1") +
            (window ? " AND (ObjectType NOT IN (1, 2) OR (" + reaches + "))" : std::string()) +
            " ORDER BY ObjectID";
    }
    Statement& q = Prepare(sql);
    q.bindInt(layer.RawLayerID());
    if (window) {
      const TMapRect& a = window->area;
      q.bindReal(a.West).bindReal(a.East).bindReal(a.South).bindReal(a.North).bindReal(window->unitsPerPixel);
      if (searchIndex) q.bindReal((16 + 2 * widest) * window->unitsPerPixel);
    }
    const int cID = q.column("ObjectID"), cType = q.column("ObjectType"), cPT = q.column("PointTableID"),
              cExtra = q.column("ExtraID"), cTag = q.column("Tag"), cLineWidth = q.column("stLineWidth"),
              cN = q.column("North"), cS = q.column("South"), cE = q.column("East"), cW = q.column("West"),
              cOrder = q.column("DrawOrder");
    // The style columns, where the result has them.
    std::vector<std::pair<const ObjectColumn*, int>> styleColumns;
    for (const ObjectColumn& c : kObjectColumns)
      if (c.read) styleColumns.emplace_back(&c, q.column(c.name));
    std::vector<TMapObject*> discard;
    // Rows come in identifier order; the layer's list follows their drawing order.
    const int firstRead = layer.ObjectCount();
    std::optional<OrderKey> lastKey;
    bool sortNeeded = false;
    // The test of the read window's SQL above, for rows the index found.
    auto reachesWindow = [&] {
      if (q.isNull(cW) || q.isNull(cE) || q.isNull(cN) || q.isNull(cS)) return false;  // as in SQL
      const TMapRect& a = window->area;
      const double m = (16 + 2 * std::max<double>(double(q.getInt(cLineWidth, 1)), 1)) * window->unitsPerPixel;
      const double w = q.getRealOrZero(cW), e = q.getRealOrZero(cE), n = q.getRealOrZero(cN), s = q.getRealOrZero(cS);
      return std::max(e, w) >= a.West - m && std::min(e, w) <= a.East + m && std::max(n, s) >= a.South - m &&
             std::min(n, s) <= a.North + m;
    };
    while (q.step()) {
      const int32_t type = int32_t(q.getInt(cType));
      if (searchIndex && (type == otPolygon || type == otLine) && !reachesWindow()) continue;
      const int32_t id = int32_t(q.getInt(cID));
      // In parts: rows read before, and objects already here (saved since, or moved to another
      // layer and not saved yet), are not made twice.
      if ((readBefore || readNow) && (manager_->FindObject(id) || (readBefore && readBefore->count(id)))) continue;
      if (readNow) readNow->insert(id);
      TMapObject* o = TMapObject::Create(&layer, type);
      o->SetPointTableID(int32_t(q.getInt(cPT)));
      o->SetObjectID(id);
      o->SetGeometryExternal(type == otLogo);
      o->SetTag(int32_t(q.getInt(cTag)));
      switch (type) {
        case otPoint:
        case otSymbol:
        case otLabel:
        case otImage:
        case otScale:
        case otMapSection:
        case otMetafile:
        case otLogo: o->SetExtraID(int32_t(q.getInt(cExtra))); break;
        default:
          if (!q.isNull(cExtra)) o->SetExtraID(int32_t(q.getInt(cExtra)));
      }
      TMapStyle s = o->Style();
      const TMapStyle base = s;
      for (const auto& [column, at] : styleColumns) column->read(q, at, s, base);
      o->SetStyle(s);
      o->SetBounds(q.getRect(cW, cN, cE, cS));
      o->SetFlags(uint16_t(o->Flags() & ~(TMapObject::ofModified | TMapObject::ofInMemory)));
      const double order =
          cOrder >= 0 && !q.isNull(cOrder) ? q.getReal(cOrder) : std::numeric_limits<double>::quiet_NaN();
      knownObjects_[id] = order;
      const OrderKey key = OrderKey::Of(id, order);
      if (lastKey && key < *lastKey) sortNeeded = true;
      lastKey = key;
      if ((type == otLabel || type == otNote) && !IsTextPointTable(o->PointTableID())) discard.push_back(o);
    }
    if (firstRead > 0 && (readBefore || readNow) && layer.ObjectCount() > firstRead) {
      // More of a layer read in parts: the new rows join the ones read before in the drawing
      // order. Objects without a row yet stay last, as they are saved (in their own order).
      layer.SortObjectsFrom(0, [this](const TMapObject& a, const TMapObject& b) {
        const auto ka = knownObjects_.find(a.RawObjectID()), kb = knownObjects_.find(b.RawObjectID());
        if (ka == knownObjects_.end() || kb == knownObjects_.end()) return ka != knownObjects_.end() && kb == knownObjects_.end();
        return OrderKey::Of(ka->first, ka->second) < OrderKey::Of(kb->first, kb->second);
      });
    } else if (sortNeeded) {
      layer.SortObjectsFrom(firstRead, [this](const TMapObject& a, const TMapObject& b) {
        const int32_t ia = a.RawObjectID(), ib = b.RawObjectID();
        return OrderKey::Of(ia, knownObjects_.at(ia)) < OrderKey::Of(ib, knownObjects_.at(ib));
      });
    }
    // A text object without a text table cannot be shown: it goes, and its row with the next save.
    for (TMapObject* o : discard) o->Destroy();
  } catch (const Exception& e) {
    Prompts().information(QStringLiteral("Unable to completely load layers.  Using partial data...") + CRs +
                          QStringLiteral("Error was ") + e.message());
  }
}

void TMapDatabase::LoadObjectPoints(TMapObject& object) {
  if (object.GeometryExternal() || !object.Layer() || object.RawObjectID() == 0) return;
  const TMapPointTable& table = manager_->PointTable(object.PointTableID());
  const int32_t tableID = table.PointTableID;
  if (tableID < ptPoints3d || tableID > ptPoints3dVar20x50) {
    // Find the first vertex number for the message.
    throw EMapError(Format("MapObject #%d Load failure - unknown PointTable #%d for Point #%d",
                           {object.RawObjectID(), tableID, 0}));
  }
  if (IsPackedPointTable(tableID)) {
    Statement& q = Prepare("SELECT PointCount, Vertices FROM " + SqlIdentifier(table.TableName).toStdString() +
                           " WHERE ObjectID=?");
    q.bindInt(object.RawObjectID());
    std::vector<TMapPoint> points;
    std::vector<int32_t> ringStarts;
    if (q.step()) GetVertices(q, object.RawObjectID(), 0, 1, points, ringStarts);
    q.start();
    object.ReservePoints(int(points.size()));
    object.AddPoints(points);
    if (!ringStarts.empty()) object.SetRingStarts(std::move(ringStarts));
    return;
  }
  const std::string sql =
      "SELECT * FROM " + SqlIdentifier(table.TableName).toStdString() + " WHERE ObjectID=? ORDER BY PointID";
  Statement& q = Prepare(sql);
  q.bindInt(object.RawObjectID());
  const int cPID = q.column("PointID"), cX = q.column("X"), cY = q.column("Y"), cZ = q.column("Z");
  const bool text = IsTextPointTable(tableID), var = IsVarPointTable(tableID);
  const int cText = text ? q.column("Text") : -1;
  const int cData = var ? q.column("DatasetID") : -1;
  const int n = var ? PointTableValueCount(tableID) : 0;
  std::vector<int> cValues;
  for (int i = 0; i < n; ++i) cValues.push_back(q.column(("Value" + std::to_string(i)).c_str()));
  bool first = true;
  while (q.step()) {
    if (first && q.getInt(cPID) != 0) break;  // numbering must start at 0
    first = false;
    const double x = q.getReal(cX), y = q.getReal(cY), z = q.getReal(cZ);
    if (text) {
      TMapPointText p;
      p.X = x, p.Y = y, p.Z = z;
      p.Text = q.getText(cText);
      object.AddPoint(p);
    } else if (var) {
      TMapPointVar p;
      p.X = x, p.Y = y, p.Z = z;
      p.DatasetID = int32_t(q.getInt(cData));
      p.Values.reserve(size_t(n));
      for (int i = 0; i < n; ++i) {
        if (cValues[size_t(i)] < 0)
          throw EMapError(Format("MapObject #%d Load failure - %s, (PointTable #%d, %d fields)",
                                 {object.RawObjectID(), QStringLiteral("no column Value%1").arg(i), tableID, n}));
        p.Values.push_back(q.getValue(cValues[size_t(i)]));
      }
      object.AddPoint(p);
    } else {
      object.AddPoint(x, y, z);
    }
  }
  q.start();
}

void TMapDatabase::LoadPointsOfObjects(std::span<TMapObject* const> objects) {
  // Objects whose identifiers lie at most this far apart share a statement: the rows of the
  // few objects between them cost less to step over than a new search of the table.
  constexpr int64_t kMaxGap = 4;
  std::map<int32_t, std::vector<TMapObject*>> plain;  // by point table
  for (TMapObject* o : objects) {
    if (o->GeometryExternal() || !o->Layer() || o->RawObjectID() == 0) continue;
    const int32_t tableID = o->PointTableID();
    if (IsPackedPointTable(tableID))
      plain[tableID].push_back(o);
    else
      LoadObjectPoints(*o);
  }
  std::vector<TMapPoint> read;
  std::vector<int32_t> ringStarts;
  for (auto& [tableID, list] : plain) {
    const TMapPointTable& table = manager_->PointTable(tableID);
    std::sort(list.begin(), list.end(),
              [](const TMapObject* a, const TMapObject* b) { return a->RawObjectID() < b->RawObjectID(); });
    // Open-ended: the rows stop being read after the range's last object, which spares a
    // comparison with an upper bound on every row.
    Statement& q = Prepare("SELECT ObjectID, PointCount, Vertices FROM " +
                           SqlIdentifier(table.TableName).toStdString() + " WHERE ObjectID >= ? ORDER BY ObjectID");
    size_t next = 0;
    while (next < list.size()) {
      // One range of objects: [first, end).
      const size_t first = next;
      size_t end = first + 1;
      while (end < list.size() && list[end]->RawObjectID() - list[end - 1]->RawObjectID() <= kMaxGap &&
             list[end]->RawObjectID() != list[end - 1]->RawObjectID())
        ++end;
      next = end;
      size_t at = first;  // the object whose row comes next
      q.start().bindInt(list[first]->RawObjectID());
      try {
        while (at < end && q.step()) {
          const int64_t id = q.getIntOrZero(0);
          while (at < end && list[at]->RawObjectID() < id) ++at;     // no row: no vertices
          if (at == end || list[at]->RawObjectID() != id) continue;  // an object not asked for
          TMapObject& o = *list[at++];
          read.clear();
          GetVertices(q, o.RawObjectID(), 1, 2, read, ringStarts);
          o.ReservePoints(int(read.size()));
          o.AddPoints(read);
          if (!ringStarts.empty()) o.SetRingStarts(std::move(ringStarts));
        }
      } catch (...) {
        q.start();
        throw;
      }
      q.start();
    }
  }
}

std::optional<int32_t> TMapDatabase::FirstInt(const std::string& sql, int32_t id) {
  Statement& q = Prepare(sql);
  q.bindInt(id);
  std::optional<int32_t> r;
  if (q.step()) r = int32_t(q.getInt(0));
  q.start();
  return r;
}

std::optional<int32_t> TMapDatabase::MapOfLayerGroup(int32_t id) {
  return FirstInt("SELECT MapID FROM LayerGroups WHERE LayerGroupID=?", id);
}

std::optional<int32_t> TMapDatabase::LayerGroupOfLayer(int32_t id) {
  return FirstInt("SELECT LayerGroupID FROM Layers WHERE LayerID=?", id);
}

std::optional<int32_t> TMapDatabase::LayerOfObject(int32_t id) {
  return FirstInt("SELECT LayerID FROM Objects WHERE ObjectID=?", id);
}

bool TMapDatabase::LayerGroupExists(int32_t id) { return MapOfLayerGroup(id).has_value(); }

bool TMapDatabase::LayerExists(int32_t id) { return LayerGroupOfLayer(id).has_value(); }

void TMapDatabase::AddFont(int32_t fontID, const QString& name) {
  Prepare("INSERT INTO Fonts (FontID, FontName) VALUES (?, ?)").bindInt(fontID).bindText(name).run();
}

void TMapDatabase::DeleteImageRows(int32_t imageID, bool deleteFile) {
  TTransaction tx(connection_);
  if (deleteFile) {
    Statement& q = Prepare("SELECT ImagePath FROM Images WHERE ImageID=?");
    q.bindInt(imageID);
    const QString path = q.step() ? q.getText(0) : QString();
    q.start();
    if (!path.isEmpty()) QFile::remove(path);  // a file that cannot go is left behind
  }
  Prepare("DELETE FROM Images WHERE ImageID=?").bindInt(imageID).run();
  Prepare("DELETE FROM ImageDigitise WHERE ImageID=?").bindInt(imageID).run();
  if (hasSpatialIndex_)
    Prepare(std::string("DELETE FROM ") + SpatialIndexTable +
            " WHERE ObjectID IN (SELECT ObjectID FROM Objects WHERE ObjectType=8 AND ExtraID=?)")
        .bindInt(imageID)
        .run();
  Prepare("DELETE FROM Objects WHERE ObjectType=8 AND ExtraID=?").bindInt(imageID).run();
  tx.Commit();
}

}  // namespace trevanix
