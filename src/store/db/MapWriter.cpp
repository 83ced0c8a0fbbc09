/*
 * Writes a map back to its database inside one transaction. SaveMap walks the map's groups, their
 * layers and the layers' objects, then deletes stored groups and layers the manager no longer
 * holds, then writes the map's header row. Each group, layer and map row is compared with the
 * loader's snapshot (groupRows_, layerRows_, mapRows_), and objects are looked up in
 * knownObjects_; only what differs or is new is written, as an UPDATE followed by an INSERT when
 * the update touched no row. New object rows and packed vertex rows are queued and written a layer
 * at a time by FlushObjects and FlushVertices. Everything done is gathered in a SaveState and
 * copied into the snapshots, known-id sets and modified flags only after the commit succeeds.
 */
#include "store/db/MapDatabase.h"

#include "store/db/MapDatabaseRows.h"

namespace trevanix {

// ---- saving -------------------------------------------------------------------------------------------

void TMapDatabase::SetReadWindow(const TMapRect& area, double unitsPerPixel) {
  // SaveMap refuses to save while a read window is set. The scale is kept as its absolute value,
  // so -2.5 and 2.5 are stored alike.
  readWindow_ = ReadWindow{NormalizeMapRect(area), std::fabs(unitsPerPixel)};
}

void TMapDatabase::SaveMap(TMap& map) {
  // A map with Work set is left untouched, with no prompt and no write.
  if (map.Work) return;
  if (readWindow_) {
    Prompts().information(QStringLiteral("This map was read for drawing part of it only and cannot be saved"));
    // SilentAbort follows the prompt, so the caller stops without showing a second message.
    throw SilentAbort();
  }
  WaitCursor wait;
  // An empty description gets a name built from the current time as a %g day count, so the stored
  // row has one.
  if (map.Description.isEmpty())
    map.Description = QStringLiteral("Untitled @ ") + Format("%g", {DateTimeToDays(QDateTime::currentDateTime())});
  SaveState st;
  // A reference, because SaveGroup and SaveLayer also write map.SaveStage; the error handler then
  // reports the deepest stage reached.
  QString& stage = map.SaveStage;
  // Identifiers handed out during the save reach the ID table just before the commit.
  struct DeferIDs {
    TMapDatabase& db;
    // While deferIDs_ is set, identifiers handed out are held as pending; both ends forget what is
    // pending, so nothing carries over between saves.
    explicit DeferIDs(TMapDatabase& d) : db(d) { db.deferIDs_ = true, db.ForgetPendingIDs(); }
    ~DeferIDs() { db.deferIDs_ = false, db.ForgetPendingIDs(); }
  };
  try {
    TTransaction tx(connection_);
    // Declared after the transaction, so it is destroyed before the transaction on every exit from
    // the try block.
    DeferIDs defer(*this);
    stage = QStringLiteral("Map pre-save");
    const int32_t mapID = map.MapID();
    // Groups go first because each one saves its layers and objects; their writes count in
    // st.writes, which decides below whether the header row is rewritten.
    for (TMapLayerGroup* g : map.LayerGroups()) SaveGroup(map, *g, st);
    stage = QStringLiteral("Flushing deleted layer groups");
    // Groups are removed before layers; FlushLayers then deletes each gone layer's objects along
    // with its row.
    FlushGroups(map, st);
    stage = QStringLiteral("Flushing deleted layers");
    FlushLayers(map, st);
    stage = QStringLiteral("Saving Map Header");
    MapRow row{map.Description, map.Author, map.CoordSystemName(), map.CreatedOn, map.MapType, map.Zone()};
    auto snap = mapRows_.find(mapID);
    // The header is written whenever anything else was written, so LastEdit moves even when only
    // one object's DrawOrder changed (st.writes = 1) and the header matches its snapshot.
    if (st.writes > 0 || snap == mapRows_.end() || !(*snap->second == row)) {
      const QVariant lastEdit = DateToSQL(QDateTime::currentDateTime());
      // Binds in the SET order. MapID is bound last by the caller, which fits both the WHERE of
      // the UPDATE and the last column of the INSERT.
      auto bind = [&](Statement& s) -> Statement& {
        s.bindText(row.description)
            .bindText(row.author)
            .bindValue(DateToSQL(row.createdOn))
            .bindValue(lastEdit)
            .bindInt(row.mapType);
        return s.bindText(row.coordSystem).bindInt(row.zone);
      };
      Statement& up = Prepare(
          "UPDATE Maps SET Description=?, Author=?, CreatedOn=?, LastEdit=?, MapType=?, "
          "CoordSystem=?, Zone=? WHERE MapID=?");
      // run() gives the rows changed; 0 means there is no Maps row for this MapID yet, so one is
      // inserted.
      if (bind(up).bindInt(mapID).run() == 0)
        bind(Prepare("INSERT INTO Maps (Description, Author, CreatedOn, LastEdit, MapType, CoordSystem, Zone, MapID) "
                     "VALUES (?, ?, ?, ?, ?, ?, ?, ?)"))
            .bindInt(mapID)
            .run();
      // Only recorded here; mapRows_ takes it after the commit.
      st.mapRow.emplace(mapID, row);
    }
    // With a batch collecting index entries, the index is not touched here; the entries are
    // appended to the batch after the commit.
    if (hasSpatialIndex_ && !indexBatch_) {
      stage = QStringLiteral("Saving the spatial index");
      UpdateSpatialIndex(db_, st.bounds, std::vector<int64_t>(st.objectsRemoved.begin(), st.objectsRemoved.end()));
    }
    stage = QStringLiteral("Saving identifiers");
    WritePendingIDs();
    tx.Commit();
  } catch (const Exception& e) {
    // The queues are emptied so rows left from the failed layer are not flushed by a later save.
    queuedObjects_->Clear();
    queuedVertices_.Clear();
    // The transaction was not committed, so the identifier counters go back to where they were
    // before the save.
    RestoreIDCounters();
    Prompts().information(QStringLiteral("Error during save at stage \"") + stage + QLatin1Char('"') + CRs +
                          e.message());
    throw SilentAbort();
  }
  // Written for good: the model and the loader's records follow.
  if (indexBatch_) {
    indexBatch_->set.insert(indexBatch_->set.end(), st.bounds.begin(), st.bounds.end());
    indexBatch_->removed.insert(indexBatch_->removed.end(), st.objectsRemoved.begin(), st.objectsRemoved.end());
  }
  // Removals are applied before additions, so an id listed in both ends up known.
  for (int32_t id : st.objectsRemoved) knownObjects_.erase(id);
  // Records the manager's drop counter at the time of the scan; SaveLayer skips the next scan of
  // the layer while the counter is unchanged.
  for (int32_t id : st.layersChecked) layersChecked_[id] = manager_->ObjectsDropped();
  for (const auto& [id, order] : st.objectsAdded) knownObjects_[id] = order;
  for (int32_t id : st.layersRemoved) knownLayers_.erase(id), layerRows_.erase(id);
  for (int32_t id : st.layersAdded) knownLayers_.insert(id);
  for (int32_t id : st.groupsRemoved) knownGroups_.erase(id), groupRows_.erase(id);
  for (int32_t id : st.groupsAdded) knownGroups_.insert(id);
  // The snapshots become what was written, so the next save writes only rows that have changed
  // since.
  for (auto& [id, r] : st.groupRows) groupRows_[id] = std::make_unique<GroupRow>(r);
  for (auto& [id, r] : st.layerRows) layerRows_[id] = std::make_unique<LayerRow>(r);
  if (st.mapRow) mapRows_[st.mapRow->first] = std::make_unique<MapRow>(st.mapRow->second);
  // Modified flags are cleared only on non-work groups and layers; objects of work layers keep
  // theirs.
  for (TMapLayerGroup* g : map.LayerGroups()) {
    if (g->Work()) continue;
    for (TMapLayer* l : g->Layers()) {
      if (l->Work()) continue;
      for (TMapObject* o : l->Objects()) o->SetModified(false);
      l->SetModified(false);
    }
  }
  map.StructureChanged = 0;
}

void TMapDatabase::SaveGroup(TMap& map, TMapLayerGroup& group, SaveState& st) {
  // A work group gets no row and is not listed as added.
  if (group.Work()) return;
  map.SaveStage = QStringLiteral("Saving layer group ") + group.Name();
  try {
    const int32_t mapID = map.MapID();
    const int32_t id = group.LayerGroupID();
    // Each layer is saved before its bounds are taken, because SaveLayer may widen them with moved
    // objects.
    for (TMapLayer* l : group.Layers()) {
      SaveLayer(map, *l, st);
      if (!l->Work()) group.UniteBounds(l->Bounds());
    }
    // The map's bounds take in the group's, whether or not the group row itself is rewritten.
    map.UniteBounds(group.Bounds());
    const TMapRect& b = group.Bounds();
    // Flags are masked with GroupRowFlags, so flags that are not stored never make the row differ
    // from its snapshot.
    GroupRow row{mapID, group.Name(), uint8_t(group.Flags() & GroupRowFlags), b.North, b.South, b.East, b.West};
    auto snap = groupRows_.find(id);
    if (snap == groupRows_.end() || !(*snap->second == row)) {
      // Whether the table has a ManualLoading column; the bound value is added only then, keeping
      // the binds in step with the placeholders (10 with it, 9 without).
      const bool manual = groupsHaveManualLoading_;
      auto bind = [&](Statement& s) -> Statement& {
        s.bindInt(row.mapID).bindText(row.description).bindInt((row.flags & TMapLayerGroup::gfFixed) ? 1 : 0);
        s.bindInt((row.flags & TMapLayerGroup::gfHasData) ? 1 : 0);
        if (manual) s.bindInt((row.flags & TMapLayerGroup::gfManualLoad) ? 1 : 0);
        return s.bindReal(row.n).bindReal(row.s).bindReal(row.e).bindReal(row.w).bindInt(id);
      };
      const std::string set = manual ? "MapID=?, Description=?, Fixed=?, HasData=?, ManualLoading=?, "
                                     : "MapID=?, Description=?, Fixed=?, HasData=?, ";
      if (bind(Prepare("UPDATE LayerGroups SET " + set + "North=?, South=?, East=?, West=? WHERE LayerGroupID=?"))
              .run() == 0)
        bind(Prepare(manual
                         ? "INSERT INTO LayerGroups (MapID, Description, Fixed, HasData, ManualLoading, North, South, "
                           "East, West, LayerGroupID) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"
                         : "INSERT INTO LayerGroups (MapID, Description, Fixed, HasData, North, South, East, West, "
                           "LayerGroupID) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)"))
            .run();
      ++st.writes;
      // Every saved group is listed in groupsAdded, changed or not, so knownGroups_ holds it after
      // the commit.
      st.groupRows.emplace_back(id, row);
    }
    st.groupsAdded.push_back(id);
  } catch (const Exception& e) {
    // The group's name is put before the inner message, so a failing layer's message ends up
    // nested inside the group's.
    throw Exception(QStringLiteral("Unable to save Layer Group \"") + group.Name() + QLatin1Char('"') + CRs +
                    e.message());
  }
}

void TMapDatabase::SaveLayer(TMap& map, TMapLayer& layer, SaveState& st) {
  // A layer without a map is not written at all, neither its objects nor its row.
  if (layer.Work() || !layer.Map()) return;
  map.SaveStage = QStringLiteral("Saving layer ") + layer.Name();
  try {
    const int32_t id = layer.LayerID();
    // A layer not read yet may have been given new objects: they are saved after the stored ones.
    if (layer.HasFlag(TMapLayer::lfManualLoad) || layer.InMemory() || layer.PartlyRead() || layer.ObjectCount() > 0) {
      map.SaveStage = QStringLiteral("Saving Objects for Layer ") + layer.Name();
      // Rows to delete once the layer's new rows are flushed.
      std::vector<std::pair<int32_t, int32_t>> doomed;  // (ObjectID, PointTableID)
      // The objects that have or get a row, in the layer's order, with what each row holds.
      struct Row {
        // object: the object itself; save: it gets a full row write; vertices: its points are
        // written too; stored: its stored DrawOrder, NaN when it has no row yet.
        TMapObject* object;
        bool save, vertices;
        double stored;
      };
      std::vector<Row> rows;
      std::vector<std::optional<OrderKey>> keys;
      for (TMapObject* o : layer.Objects()) {
        // Only modified objects without ofNoSave get a full write.
        const bool save = o->Modified() && !o->HasFlag(TMapObject::ofNoSave);
        // Ids of 0 or less are never looked up and count as new.
        const auto known = o->RawObjectID() > 0 ? knownObjects_.find(o->RawObjectID()) : knownObjects_.end();
        // Moved, merged or restyled before its vertices were read, an object's row follows
        // and its stored vertices stay as they are.
        const bool vertices = !o->GeometryExternal() && o->InMemory();
        // An object held in memory with no points keeps no row: a stored one has its rows deleted,
        // a new one is passed over, and neither takes part in the ordering.
        if (vertices && o->LoadedPoints().empty()) {
          if (known != knownObjects_.end()) doomed.emplace_back(o->RawObjectID(), o->PointTableID());
          continue;
        }
        // An object that is neither saved nor stored has nothing to order and is left out.
        if (!save && known == knownObjects_.end()) continue;
        const double stored = known != knownObjects_.end() ? known->second : std::numeric_limits<double>::quiet_NaN();
        rows.push_back({o, save, vertices, stored});
        // Keys match rows one for one, in layer order, and orders[i] below is read for rows[i];
        // new objects get nullopt.
        keys.push_back(known != knownObjects_.end() ? std::optional(OrderKey::Of(known->first, stored)) : std::nullopt);
      }
      std::vector<double> orders;
      if (layer.InMemory()) {
        orders = AssignDrawOrders(keys);
      } else {
        // Only some of the layer's objects are here: new rows go after every stored one.
        Statement& top = Prepare("SELECT max(DrawOrder) FROM Objects WHERE LayerID=?");
        top.bindInt(id);
        // last starts at the layer's highest stored DrawOrder, or 0 when it has no rows; with a
        // step s, two new rows after a stored maximum of 40 get 40+s and 40+2s.
        double last = top.step() && !top.isNull(0) ? top.getReal(0) : 0;
        top.start();
        for (const Row& r : rows)
          orders.push_back(knownObjects_.count(r.object->RawObjectID()) ? r.stored : (last += DrawOrderStep));
      }
      for (size_t i = 0; i < rows.size(); ++i) {
        const Row& r = rows[i];
        if (r.save) {
          SaveObject(*r.object, id, r.vertices, orders[i], st);
        } else if (!SameOrder(r.stored, orders[i])) {
          Statement& up = Prepare("UPDATE Objects SET DrawOrder=? WHERE ObjectID=?");
          (std::isnan(orders[i]) ? up.bindNull() : up.bindReal(orders[i])).bindInt(r.object->RawObjectID()).run();
          ++st.writes;
          // Recorded so knownObjects_ takes the new order after the commit.
          st.objectsAdded.emplace_back(r.object->RawObjectID(), orders[i]);
        }
      }
      map.SaveStage = QStringLiteral("Saving Objects for Layer ") + layer.Name();
      // New rows are in the table from here on, but their ids are not in knownObjects_ until after
      // the commit, so the scans below pass over them.
      FlushObjects();
      map.SaveStage = QStringLiteral("Saving object points");
      FlushVertices();
      // The rows of objects that are gone from memory go too. When no object has left the
      // manager since the layer was last looked through, there is nothing to find.
      auto checked = layersChecked_.find(id);
      // The scan runs for a layer held in memory that was never checked, or when objects have left
      // the manager since it was last checked.
      if (layer.InMemory() && (checked == layersChecked_.end() || checked->second != manager_->ObjectsDropped())) {
        map.SaveStage = QStringLiteral("Flushing deleted objects for Layer ") + layer.Name();
        Statement& q = Prepare("SELECT ObjectID, PointTableID FROM Objects WHERE LayerID=?");
        q.bindInt(id);
        while (q.step()) {
          const int32_t oid = int32_t(q.getInt(0));
          // Only rows known from loading whose object the manager no longer has are doomed; rows
          // unknown to this loader are left alone.
          if (knownObjects_.count(oid) && !manager_->FindObject(oid)) doomed.emplace_back(oid, int32_t(q.getInt(1)));
        }
        q.start();
        st.layersChecked.push_back(id);
      } else if (!layer.InMemory() && layer.PartlyRead()) {
        // Read in parts: only the rows read so far can have lost their objects.
        auto partly = partlyRead_.find(id);
        // Without a list of rows read for the layer, no rows are deleted for it.
        if (partly != partlyRead_.end()) {
          map.SaveStage = QStringLiteral("Flushing deleted objects for Layer ") + layer.Name();
          for (int32_t oid : partly->second) {
            if (!knownObjects_.count(oid) || manager_->FindObject(oid)) continue;
            // A row that is already gone gives nullopt and is skipped.
            const std::optional<int32_t> pt = FirstInt("SELECT PointTableID FROM Objects WHERE ObjectID=?", oid);
            if (pt) doomed.emplace_back(oid, *pt);
          }
        }
      }
      // Objects that joined the layer without touching its bounds (moved or merged before
      // their vertices were read) widen it, so that reading the layer finds them again.
      for (TMapObject* o : layer.Objects())
        if (o->Modified() && MapRectIsSet(o->Bounds())) layer.UniteBounds(o->Bounds());
      // Deletions come last, after the flushes and the bounds widening; each deletion counts as a
      // write.
      for (const auto& [oid, pt] : doomed) {
        DeleteObjectRows(oid, pt);
        ++st.writes;
        st.objectsRemoved.push_back(oid);
      }
    }
    const TMapRect& b = layer.Bounds();
    // Flags are masked with LayerRowFlags, as for groups, so unstored flags never trigger a
    // rewrite.
    LayerRow row{map.MapID(),  layer.Group()->LayerGroupID(),
                 layer.Name(), uint16_t(layer.Flags() & LayerRowFlags),
                 b.North,      b.South,
                 b.East,       b.West};
    auto snap = layerRows_.find(id);
    if (snap == layerRows_.end() || !(*snap->second == row)) {
      // Same column switch as for groups: the INSERT has 12 placeholders without ManualLoading and
      // 13 with it.
      const bool manual = layersHaveManualLoading_;
      auto bind = [&](Statement& s) -> Statement& {
        s.bindInt(row.mapID).bindInt(row.groupID).bindText(row.description);
        s.bindInt((row.flags & TMapLayer::lfVisible) ? 1 : 0).bindInt((row.flags & TMapLayer::lfEdit) ? 1 : 0);
        s.bindInt((row.flags & TMapLayer::lfFixed) ? 1 : 0).bindInt((row.flags & TMapLayer::lfHasData) ? 1 : 0);
        if (manual) s.bindInt((row.flags & TMapLayer::lfManualLoad) ? 1 : 0);
        return s.bindReal(row.n).bindReal(row.s).bindReal(row.e).bindReal(row.w).bindInt(id);
      };
      const std::string cols =
          manual ? "MapID, LayerGroupID, Description, Visible, Editable, Fixed, HasData, ManualLoading"
                 : "MapID, LayerGroupID, Description, Visible, Editable, Fixed, HasData";
      const std::string set =
          manual ? "MapID=?, LayerGroupID=?, Description=?, Visible=?, Editable=?, Fixed=?, HasData=?, "
                   "ManualLoading=?, "
                 : "MapID=?, LayerGroupID=?, Description=?, Visible=?, Editable=?, Fixed=?, HasData=?, ";
      if (bind(Prepare("UPDATE Layers SET " + set + "North=?, South=?, East=?, West=? WHERE LayerID=?")).run() == 0)
        bind(Prepare("INSERT INTO Layers (" + cols +
                     ", North, South, East, West, LayerID) VALUES (?, ?, ?, ?, ?, ?, ?, " + (manual ? "?, " : "") +
                     "?, ?, ?, ?, ?)"))
            .run();
      ++st.writes;
      st.layerRows.emplace_back(id, row);
    }
    // Every saved layer is listed in layersAdded, changed or not.
    st.layersAdded.push_back(id);
  } catch (const Exception& e) {
    throw Exception(QStringLiteral("Save of Layer ") + layer.Name() + QStringLiteral(" failed.") + CR + e.message());
  }
}

void TMapDatabase::SaveObject(TMapObject& o, int32_t layerID, bool withVertices, double order, SaveState& st) {
  const int32_t id = o.ObjectID();
  // Bounds are recalculated only when the vertices are written; objects whose vertices are not
  // read keep the bounds they had.
  if (withVertices) o.RecalcBounds();
  // A failure to update an image's coordinates is only reported; the save goes on.
  if (o.ObjectType() == otImage && !o.GeometryExternal()) {
    try {
      Prepare("UPDATE Images SET North=?, South=?, East=?, West=? WHERE ImageID=?")
          .bindRect(o.Bounds())
          .bindInt(o.ExtraID())
          .run();
    } catch (const Exception& e) {
      Prompts().information(QStringLiteral("Unable to update coords of image #") + QString::number(o.ExtraID()) +
                            QStringLiteral(" .. ") + e.message());
    }
  }
  auto bind = [&](Statement& b) -> Statement& {
    const ObjectRowSource row{o, layerID, order};
    // Every entry of kObjectColumns is bound in order. The UPDATE sets all columns but the last
    // and binds the last to WHERE ObjectID=?, so one binding fits both statements only while the
    // id is the last entry.
    for (const ObjectColumn& c : kObjectColumns) BindColumnValue(b, c.get(row));
    return b;
  };
  if (!knownObjects_.count(id)) {
    // Objects not in knownObjects_ are queued rather than written at once.
    queuedObjects_->Queue(o, layerID, order);  // new rows are written a layer at a time (FlushObjects)
  } else {
    // Built once; with 3 columns the placeholders would read "?, ?, ?".
    static const std::string insert = [] {
      std::string marks;
      for (int i = 0; i < kObjectColumnCount; ++i) marks += i ? ", ?" : "?";
      return "INSERT INTO Objects (" + ObjectColumnList() + ") VALUES (" + marks + ")";
    }();
    static const std::string update = [] {
      std::string sets;
      for (int i = 0; i + 1 < kObjectColumnCount; ++i)
        sets += (i ? ", " : "") + std::string(kObjectColumns[i].name) + "=?";
      return "UPDATE Objects SET " + sets + " WHERE ObjectID=?";
    }();
    // A known object whose row is missing gets inserted.
    if (bind(Prepare(update)).run() == 0) bind(Prepare(insert)).run();
  }
  ++st.writes;
  const TMapRect& b = o.Bounds();
  // Entry for the spatial index, with the bounds in West, East, South, North order.
  st.bounds.push_back(TBoundsEntry{id, b.West, b.East, b.South, b.North, true});
  if (withVertices) {
    if (o.Map()) o.Map()->SaveStage = QStringLiteral("Saving object points");
    SaveVertices(o, st);
  }
  // Recorded so knownObjects_ holds the object with this order after the commit.
  st.objectsAdded.emplace_back(id, order);
}

void TMapDatabase::SaveVertices(TMapObject& o, SaveState& st) {
  const int32_t id = o.RawObjectID();
  const int32_t tableID = o.PointTableID();
  const std::string table = GetTableIDName(tableID).toStdString();
  // A packed row is replaced as a whole when it is written (FlushVertices).
  if (knownObjects_.count(id) && !IsPackedPointTable(tableID))
    Prepare("DELETE FROM " + table + " WHERE ObjectID=?").bindInt(id).run();
  const bool text = IsTextPointTable(tableID), var = IsVarPointTable(tableID);
  // n is the number of Value columns; it is 0 for tables without values.
  const int n = var ? PointTableValueCount(tableID) : 0;
  const std::span<const TMapPoint> points = o.LoadedPoints();
  if (IsPackedPointTable(tableID)) {
    // Plain vertices are queued and written a layer at a time (FlushVertices).
    if (queuedTable_ != table) FlushVertices(), queuedTable_ = table;
    queuedVertices_.Queue(id, points, o.LoadedRingStarts());
    // A packed object counts as one write, unlike the per-point count below.
    ++st.writes;
    return;
  }
  std::string sql = "INSERT INTO " + table + " (ObjectID, PointID, X, Y, Z";
  std::string marks = "?, ?, ?, ?, ?";
  // With text and values and n = 2, the statement lists ObjectID, PointID, X, Y, Z, Text,
  // DatasetID, Value0, Value1 and has 9 placeholders.
  if (text) sql += ", Text", marks += ", ?";
  if (var) {
    sql += ", DatasetID", marks += ", ?";
    for (int i = 0; i < n; ++i) sql += ", Value" + std::to_string(i), marks += ", ?";
  }
  sql += ") VALUES (" + marks + ")";
  Statement& ins = Prepare(sql);
  const bool hasTexts = text && o.HasPointTexts();
  const bool hasValues = var && o.HasPointValues();
  for (size_t i = 0; i < points.size(); ++i) {
    const TMapPoint& p = points[i];
    // PointID is the point's index, counted from 0.
    ins.start().bindInt(id).bindInt(int64_t(i)).bindReal(p.X).bindReal(p.Y).bindReal(p.Z);
    // An object without point texts stores an empty text for each point.
    if (text) ins.bindText(hasTexts ? o.PointText(int(i)) : QString());
    if (var) {
      if (hasValues) {
        const std::vector<QVariant> values = o.PointValues(int(i));
        ins.bindInt(o.PointDatasetID(int(i)));
        // A point with fewer values than n gets nulls for the rest.
        for (int v = 0; v < n; ++v) ins.bindValue(size_t(v) < values.size() ? values[size_t(v)] : QVariant());
      } else {
        // Without values, each point gets dataset 0 and a null in every Value column.
        ins.bindInt(0);
        for (int v = 0; v < n; ++v) ins.bindNull();
      }
    }
    ins.run();
  }
  st.writes += int(points.size());
}

// Inserts the rows of the queued new objects in one statement; the queue is empty afterwards.
void TMapDatabase::FlushObjects() {
  if (queuedObjects_->Empty()) return;
  // The queue is emptied when the function is left, even if the insert throws.
  struct ClearAfter {
    ObjectFeed& feed;
    ~ClearAfter() { feed.Clear(); }
  } clear{*queuedObjects_};
  static const std::string insert = [] {
    std::string values;
    for (int i = 0; i < kObjectColumnCount; ++i) values += (i ? ", c" : "c") + std::to_string(i);
    // The feed is bound as one parameter of the row-feed table, whose columns c0 to cN-1 fill the
    // Objects columns in kObjectColumns order.
    return "INSERT OR FAIL INTO Objects (" + ObjectColumnList() + ") SELECT " + values + " FROM " + RowFeedTable +
           "(?)";
  }();
  Prepare(insert).bindFeed(*queuedObjects_).run();
}

// Writes the queued plain vertices in one statement, a packed row per object replacing the
// one stored; the queue is empty afterwards, whatever happened. A failure rolls back the
// save's transaction as a whole.
void TMapDatabase::FlushVertices() {
  if (queuedVertices_.Empty()) return;
  struct ClearAfter {
    VertexFeed& feed;
    ~ClearAfter() { feed.Clear(); }
  } clear{queuedVertices_};
  // Feed columns c0, c1 and c2 fill ObjectID, PointCount and Vertices, in that order.
  Prepare("INSERT OR REPLACE INTO " + queuedTable_ + " (ObjectID, PointCount, Vertices) SELECT c0, c1, c2 FROM " +
          RowFeedTable + "(?)")
      .bindFeed(queuedVertices_)
      .run();
}

void TMapDatabase::DeleteObjectRows(int32_t objectID, int32_t pointTableID) {
  // The object row is deleted even when its vertex table cannot be named.
  Prepare("DELETE FROM Objects WHERE ObjectID=?").bindInt(objectID).run();
  QString table;
  try {
    table = GetTableIDName(pointTableID);
  } catch (const Exception&) {
    return;  // no vertex table of that number: nothing to remove
  }
  Prepare("DELETE FROM " + table.toStdString() + " WHERE ObjectID=?").bindInt(objectID).run();
}

void TMapDatabase::FlushGroups(TMap& map, SaveState& st) {
  Statement& q = Prepare("SELECT LayerGroupID FROM LayerGroups WHERE MapID=?");
  q.bindInt(map.MapID());
  // Ids are gathered and the query reset before any DELETE, so LayerGroups is not changed while
  // the select is still stepping through it.
  std::vector<int32_t> gone;
  while (q.step()) {
    const int32_t id = int32_t(q.getInt(0));
    // Only groups known from loading that the manager no longer has are deleted.
    if (knownGroups_.count(id) && !manager_->FindLayerGroup(id)) gone.push_back(id);
  }
  q.start();
  for (int32_t id : gone) {
    Prepare("DELETE FROM LayerGroups WHERE LayerGroupID=?").bindInt(id).run();
    ++st.writes;
    st.groupsRemoved.push_back(id);
  }
}

void TMapDatabase::FlushLayers(TMap& map, SaveState& st) {
  Statement& q = Prepare("SELECT LayerID FROM Layers WHERE MapID=?");
  q.bindInt(map.MapID());
  std::vector<int32_t> gone;
  while (q.step()) {
    const int32_t id = int32_t(q.getInt(0));
    // Only layers known from loading that the manager no longer has are deleted.
    if (knownLayers_.count(id) && !manager_->FindLayer(id)) gone.push_back(id);
  }
  q.start();
  for (int32_t id : gone) {
    // The layer's objects go with it, vertices and all; objects that moved to another layer
    // before it went are still in the manager and keep their rows.
    std::vector<std::pair<int32_t, int32_t>> doomed;
    Statement& objects = Prepare("SELECT ObjectID, PointTableID FROM Objects WHERE LayerID=?");
    objects.bindInt(id);
    while (objects.step()) {
      const int32_t oid = int32_t(objects.getInt(0));
      // Unlike SaveLayer's scan, this does not check knownObjects_: any row whose object the
      // manager lacks goes.
      if (!manager_->FindObject(oid)) doomed.emplace_back(oid, int32_t(objects.getInt(1)));
    }
    objects.start();
    for (const auto& [oid, pt] : doomed) {
      DeleteObjectRows(oid, pt);
      // Object deletions are listed for the spatial index and the known-object set, but only the
      // layer's deletion is counted as a write.
      st.objectsRemoved.push_back(oid);
    }
    Prepare("DELETE FROM Layers WHERE LayerID=?").bindInt(id).run();
    ++st.writes;
    st.layersRemoved.push_back(id);
  }
}

}  // namespace trevanix
