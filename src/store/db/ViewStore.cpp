/*
 * Saves, loads, lists and deletes map views in the local mapping database. A view is stored as a
 * Views row plus rows in ViewsMaps, ViewsLayerGroups and ViewsLayers, with a ViewsPrintInfo row
 * for a print layout. ViewRows holds that set: CollectRows builds it from a live view, WriteRows
 * inserts it and ReadViewRows reads it back. SaveView works inside one transaction and skips
 * writing when the stored rows already match, while deleting a print layout also removes its
 * section views and page maps. LoadView applies the rows to the view and its maps' groups and
 * layers, and reports errors to the user instead of throwing, except SilentAbort.
 */
#include "store/db/ViewStore.h"

#include "base/Errors.h"
#include "base/Progress.h"
#include "base/UserPrompts.h"
#include "store/db/SpatialIndex.h"

#include <QSqlQuery>
#include <algorithm>

namespace trevanix {

namespace {

// Loading and saving always use this connection; the list, find and delete functions take theirs
// as an argument.
const QString& Db() { return dbnames::MappingLocal; }

// The rows a view is stored as, in the order they are written.
struct ViewRows {
  int32_t viewType = 0;
  QString description;
  TMapRect extent{0, 0, 0, 0};
  int64_t background = 0;
  std::vector<int32_t> maps;
  struct Group {
    int32_t id;
    int32_t zOrder;
    bool collapsed;
    bool operator==(const Group&) const = default;
  };
  std::vector<Group> groups;
  struct Layer {
    int32_t id;
    bool visible;
    bool locked;
    int32_t zOrder;
    bool operator==(const Layer&) const = default;
  };
  std::vector<Layer> layers;
  std::optional<TPrintInfo> printInfo;
};

// Compares the four edges exactly, with no tolerance.
bool SameRect(const TMapRect& a, const TMapRect& b) {
  return a.West == b.West && a.North == b.North && a.East == b.East && a.South == b.South;
}

// Compares two row sets regardless of the order in which their rows were read. Maps are compared
// as sorted IDs, and groups and layers after sorting by (zOrder, id), so rows returned in another
// order still count as equal.
bool SameRows(const ViewRows& a, const ViewRows& b) {
  auto sorted = [](std::vector<int32_t> v) {
    std::sort(v.begin(), v.end());
    return v;
  };
  auto groupsOf = [](std::vector<ViewRows::Group> v) {
    std::sort(v.begin(), v.end(), [](auto& x, auto& y) { return std::tie(x.zOrder, x.id) < std::tie(y.zOrder, y.id); });
    return v;
  };
  auto layersOf = [](std::vector<ViewRows::Layer> v) {
    std::sort(v.begin(), v.end(), [](auto& x, auto& y) { return std::tie(x.zOrder, x.id) < std::tie(y.zOrder, y.id); });
    return v;
  };
  // Only the stored columns of the page settings count.
  auto page = [](const std::optional<TPrintInfo>& p) {
    if (!p) return std::optional<TPrintInfo>();
    TPrintInfo q = *p;
    // ReadPrintInfo never sets PrintableWidth or PrintableHeight, so both sides have them zeroed.
    // Otherwise a live view's values would never match a freshly read copy.
    q.PrintableWidth = q.PrintableHeight = 0;
    return std::optional<TPrintInfo>(q);
  };
  return a.viewType == b.viewType && a.description == b.description && SameRect(a.extent, b.extent) &&
         a.background == b.background && sorted(a.maps) == sorted(b.maps) && groupsOf(a.groups) == groupsOf(b.groups) &&
         layersOf(a.layers) == layersOf(b.layers) && page(a.printInfo) == page(b.printInfo);
}

// Reads the view's ViewsPrintInfo row; with no row the result is nullopt and the view has no page
// settings.
std::optional<TPrintInfo> ReadPrintInfo(int32_t viewID, const QString& connection) {
  QSqlQuery q = FetchSQL(QStringLiteral("SELECT Printer, PageWidth, PageHeight, Orientation, DrawWidth, DrawHeight, "
                                        "MarginX, MarginY FROM ViewsPrintInfo WHERE ViewID=?"),
                         {viewID}, connection);
  if (!q.next()) return std::nullopt;
  TPrintInfo p;
  p.Printer = q.value(0).toString();
  p.PageWidth = q.value(1).toInt();
  p.PageHeight = q.value(2).toInt();
  p.Orientation = uint8_t(q.value(3).toInt());
  p.DrawWidth = q.value(4).toInt();
  p.DrawHeight = q.value(5).toInt();
  p.MarginX = q.value(6).toInt();
  p.MarginY = q.value(7).toInt();
  return p;
}

// Returns nullopt only when the Views row itself is missing; the child tables may have no rows,
// which gives empty lists. Page settings are read only for print layouts, so ViewsPrintInfo rows
// of other view types are ignored.
std::optional<ViewRows> ReadViewRows(int32_t viewID, const QString& connection) {
  QSqlQuery v = FetchSQL(QStringLiteral("SELECT ViewType, Description, West, North, East, South, BackGroundColor "
                                        "FROM Views WHERE ViewID=?"),
                         {viewID}, connection);
  if (!v.next()) return std::nullopt;
  ViewRows r;
  r.viewType = v.value(0).toInt();
  r.description = v.value(1).toString();
  // The rectangle is built in the order West, North, East, South, matching the order of the
  // selected columns.
  r.extent = {v.value(2).toDouble(), v.value(3).toDouble(), v.value(4).toDouble(), v.value(5).toDouble()};
  r.background = v.value(6).toLongLong();
  QSqlQuery m = FetchSQL(QStringLiteral("SELECT MapID FROM ViewsMaps WHERE ViewID=?"), {viewID}, connection);
  while (m.next()) r.maps.push_back(m.value(0).toInt());
  QSqlQuery g = FetchSQL(QStringLiteral("SELECT LayerGroupID, ZOrder, Collapsed FROM ViewsLayerGroups WHERE ViewID=?"),
                         {viewID}, connection);
  while (g.next()) r.groups.push_back({g.value(0).toInt(), g.value(1).toInt(), BoolFromSQL(g.value(2))});
  QSqlQuery l = FetchSQL(QStringLiteral("SELECT LayerID, Visible, Locked, ZOrder FROM ViewsLayers WHERE ViewID=?"),
                         {viewID}, connection);
  while (l.next())
    r.layers.push_back({l.value(0).toInt(), BoolFromSQL(l.value(1)), BoolFromSQL(l.value(2)), l.value(3).toInt()});
  if (r.viewType == vtPrintLayout) r.printInfo = ReadPrintInfo(viewID, connection);
  return r;
}

// Removes only the view's own rows; the maps, groups and layers those rows name are left in place.
void DeleteViewRows(int32_t viewID, const QString& connection) {
  ExecSQL(QStringLiteral("DELETE FROM Views WHERE ViewID=?"), {viewID}, connection);
  ExecSQL(QStringLiteral("DELETE FROM ViewsLayers WHERE ViewID=?"), {viewID}, connection);
  ExecSQL(QStringLiteral("DELETE FROM ViewsLayerGroups WHERE ViewID=?"), {viewID}, connection);
  ExecSQL(QStringLiteral("DELETE FROM ViewsMaps WHERE ViewID=?"), {viewID}, connection);
  // The page settings go with their view: a later view given the same identifier must not
  // find settings it never had.
  ExecSQL(QStringLiteral("DELETE FROM ViewsPrintInfo WHERE ViewID=?"), {viewID}, connection);
}

// A page map of a print layout with everything it owns; maps of other types are left alone.
void DeletePageMap(int32_t mapID, const QString& connection) {
  const QVariant type = FetchValue(QStringLiteral("SELECT MapType FROM Maps WHERE MapID=?"), {mapID}, connection);
  // Only maps whose MapType is 1 are removed. A missing map, or one of any other type, returns
  // with nothing changed.
  if (!type.isValid() || type.toInt() != 1) return;
  // Selects every object in any layer of any group of this map. Each statement below reuses it
  // with the map ID bound.
  const QString objectsOfMap = QStringLiteral(
      "SELECT ObjectID FROM Objects WHERE LayerID IN (SELECT LayerID FROM Layers WHERE LayerGroupID IN "
      "(SELECT LayerGroupID FROM LayerGroups WHERE MapID=?))");
  // The vertex tables are those listed in PointTables. Each one that exists is cleared of the
  // map's objects, and so is the spatial index, through SqlIdentifier-quoted names.
  QSqlQuery tables = FetchSQL(QStringLiteral("SELECT TableName FROM PointTables"), {}, connection);
  QStringList pointTables;
  while (tables.next()) pointTables << tables.value(0).toString();
  for (const QString& t : pointTables)
    if (TableExists(t, connection))
      ExecSQL(QStringLiteral("DELETE FROM %1 WHERE ObjectID IN (%2)").arg(SqlIdentifier(t), objectsOfMap), {mapID},
              connection);
  if (TableExists(QString::fromLatin1(SpatialIndexTable), connection))
    ExecSQL(QStringLiteral("DELETE FROM %1 WHERE ObjectID IN (%2)")
                .arg(SqlIdentifier(QString::fromLatin1(SpatialIndexTable)), objectsOfMap),
            {mapID}, connection);
  // Objects are deleted after the vertex and index rows because the subquery finds the objects
  // through this table; deleting them first would leave those rows behind. Layers likewise go
  // before LayerGroups, whose rows their subquery reads.
  ExecSQL(QStringLiteral("DELETE FROM Objects WHERE ObjectID IN (%1)").arg(objectsOfMap), {mapID}, connection);
  ExecSQL(
      QStringLiteral("DELETE FROM Layers WHERE LayerGroupID IN (SELECT LayerGroupID FROM LayerGroups WHERE MapID=?)"),
      {mapID}, connection);
  ExecSQL(QStringLiteral("DELETE FROM LayerGroups WHERE MapID=?"), {mapID}, connection);
  // The statement repeats the MapType check itself.
  ExecSQL(QStringLiteral("DELETE FROM Maps WHERE MapID=? AND MapType=1"), {mapID}, connection);
}

// The rows of DeleteView inside the caller's transaction. Maps in keepMaps stay (the view
// being saved over an older one of its name still shows them).
void DeleteViewWithin(int32_t viewID, const std::vector<int32_t>& keepMaps, const QString& connection) {
  // A view that no longer exists is ignored. User and embedded views lose only their own rows, a
  // print layout also loses its section views and page maps, and any other type throws.
  const QVariant type = FetchValue(QStringLiteral("SELECT ViewType FROM Views WHERE ViewID=?"), {viewID}, connection);
  if (!type.isValid()) return;
  const int32_t viewType = type.toInt();
  if (viewType == vtUserView || viewType == vtEmbeddedView) {
    DeleteViewRows(viewID, connection);
    return;
  }
  if (viewType != vtPrintLayout)
    throw EMapError(QStringLiteral("Delete of unknown view type ") + QString::number(viewType));
  // Its map sections' views.
  QSqlQuery sections = FetchSQL(
      QStringLiteral("SELECT DISTINCT Objects.ExtraID FROM (ViewsMaps INNER JOIN ViewsLayers ON ViewsMaps.ViewID = "
                     "ViewsLayers.ViewID) INNER JOIN Objects ON ViewsLayers.LayerID = Objects.LayerID "
                     "WHERE Objects.ObjectType=? AND ViewsMaps.ViewID=?"),
      {10, viewID}, connection);
  // The IDs are gathered before any delete, so no delete runs while this query is still being
  // stepped. Each one is deleted only if its stored type is the embedded view type.
  std::vector<int32_t> embedded;
  while (sections.next()) embedded.push_back(sections.value(0).toInt());
  for (int32_t e : embedded) {
    const QVariant t = FetchValue(QStringLiteral("SELECT ViewType FROM Views WHERE ViewID=?"), {e}, connection);
    if (t.isValid() && t.toInt() == vtEmbeddedView) DeleteViewRows(e, connection);
  }
  // Its page maps.
  QSqlQuery maps = FetchSQL(QStringLiteral("SELECT MapID FROM ViewsMaps WHERE ViewID=?"), {viewID}, connection);
  std::vector<int32_t> mapIDs;
  while (maps.next()) mapIDs.push_back(maps.value(0).toInt());
  // Maps in keepMaps are spared because the rows about to be written still list them.
  for (int32_t m : mapIDs)
    if (std::find(keepMaps.begin(), keepMaps.end(), m) == keepMaps.end()) DeletePageMap(m, connection);
  DeleteViewRows(viewID, connection);
}

// The rows the view is saved as. Identifiers still missing are given out here.
ViewRows CollectRows(TSavedViewHost& view, int32_t viewID) {
  // Work maps are left out of the maps and groups. Group zOrder counts up from 0 across the maps
  // in view order. Layers use a separate counter across all maps, work maps included, and skip
  // work layers not flagged kWorkLayerSavedWithView. Locked is stored as the absence of the edit
  // flag.
  ViewRows r;
  r.viewType = view.ViewType;
  r.description = view.ActiveView;
  r.extent = view.ViewExtent();
  r.background = int64_t(view.ViewBackgroundColor());
  const std::vector<TMap*> maps = view.ViewMaps();
  for (TMap* m : maps)
    if (!m->Work) r.maps.push_back(m->MapID());
  int32_t counter = 0;
  for (TMap* m : maps) {
    if (m->Work) continue;
    for (TMapLayerGroup* g : m->LayerGroups()) r.groups.push_back({g->LayerGroupID(), counter++, g->Collapsed()});
  }
  counter = 0;
  for (TMap* m : maps)
    for (TMapLayerGroup* g : m->LayerGroups())
      for (TMapLayer* l : g->Layers()) {
        if (l->Work() && !l->HasFlag(kWorkLayerSavedWithView)) continue;
        // A layer made since its map was last saved gets its identifier now; the map's next
        // save writes its row under that identifier, and the view finds it when reloaded.
        r.layers.push_back({l->LayerID(), l->Visible(), !l->HasFlag(TMapLayer::lfEdit), counter++});
      }
  if (view.ViewType == vtPrintLayout) r.printInfo = view.PrintInfo;
  (void)viewID;
  return r;
}

void WriteRows(int32_t viewID, const ViewRows& r, const QString& connection) {
  // These are plain INSERTs, so the caller must first remove any rows under this ID; only
  // ViewsPrintInfo uses INSERT OR REPLACE. Sync is always written as 0.
  ExecSQL(QStringLiteral("INSERT INTO Views (ViewID, ViewType, Description, North, South, East, West, BackGroundColor, "
                         "Sync) VALUES (?, ?, ?, ?, ?, ?, ?, ?, 0)"),
          {viewID, r.viewType, r.description, r.extent.North, r.extent.South, r.extent.East, r.extent.West,
           qlonglong(r.background)},
          connection);
  for (int32_t m : r.maps)
    ExecSQL(QStringLiteral("INSERT INTO ViewsMaps (ViewID, MapID) VALUES (?, ?)"), {viewID, m}, connection);
  for (const auto& g : r.groups)
    ExecSQL(
        QStringLiteral("INSERT INTO ViewsLayerGroups (ViewID, LayerGroupID, ZOrder, Collapsed) VALUES (?, ?, ?, ?)"),
        {viewID, g.id, g.zOrder, BoolToSQL(g.collapsed)}, connection);
  for (const auto& l : r.layers)
    ExecSQL(QStringLiteral("INSERT INTO ViewsLayers (ViewID, LayerID, Visible, Locked, ZOrder) VALUES (?, ?, ?, ?, ?)"),
            {viewID, l.id, BoolToSQL(l.visible), BoolToSQL(l.locked), l.zOrder}, connection);
  if (r.printInfo) {
    const TPrintInfo& p = *r.printInfo;
    ExecSQL(
        QStringLiteral("INSERT OR REPLACE INTO ViewsPrintInfo (ViewID, Printer, PageWidth, PageHeight, Orientation, "
                       "DrawWidth, DrawHeight, MarginX, MarginY) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)"),
        {viewID, p.Printer, p.PageWidth, p.PageHeight, int(p.Orientation), p.DrawWidth, p.DrawHeight, p.MarginX,
         p.MarginY},
        connection);
  }
}

std::optional<QString> AskName(TSavedViewHost& view, const TViewNameAsker& askName) {
  // A given asker replaces the default text prompt, which starts from the view's current name.
  if (askName) return askName(view);
  return Prompts().inputText(QStringLiteral("Save As..."), QStringLiteral("Name:"), view.ActiveView);
}

}  // namespace

// ---- lists ------------------------------------------------------------------------------------

std::vector<TViewListEntry> ListViews(int32_t viewType, bool withHidden, const QString& connection) {
  // A negative viewType lists every type; the value is bound twice, once for ? < 0 and once for
  // the type match. Rows are sorted by name ignoring ASCII case, then by ID. Names with
  // kHiddenViewPrefix are dropped unless withHidden is set, and the last column counts the view's
  // maps.
  QSqlQuery q =
      FetchSQL(QStringLiteral(
                   "SELECT ViewID, ViewType, Description, (SELECT COUNT(*) FROM ViewsMaps m WHERE m.ViewID = v.ViewID) "
                   "FROM Views v WHERE ? < 0 OR ViewType = ? ORDER BY Description COLLATE NOCASE, ViewID"),
               {viewType, viewType}, connection);
  std::vector<TViewListEntry> out;
  while (q.next()) {
    TViewListEntry e{q.value(0).toInt(), q.value(1).toInt(), q.value(2).toString(), q.value(3).toInt()};
    if (!withHidden && e.Description.startsWith(QLatin1String(kHiddenViewPrefix))) continue;
    out.push_back(std::move(e));
  }
  return out;
}

std::optional<int32_t> FindViewID(const QString& description, int32_t viewType, const QString& connection) {
  // Compared here rather than by the column's collation, which folds only ASCII letters: the
  // Save As dialog and every lookup then agree on which names are the same.
  QSqlQuery q = FetchSQL(QStringLiteral("SELECT ViewID, Description FROM Views WHERE ViewType = ? ORDER BY ViewID"),
                         {viewType}, connection);
  // When several names differ only in case, the one with the lowest ViewID wins.
  while (q.next())
    if (q.value(1).toString().compare(description, Qt::CaseInsensitive) == 0) return q.value(0).toInt();
  return std::nullopt;
}

std::optional<TViewListEntry> FindViewByID(int32_t viewID, const QString& connection) {
  // Gives the same entry as ListViews for a single view, of any type and whether hidden or not.
  QSqlQuery q =
      FetchSQL(QStringLiteral(
                   "SELECT ViewID, ViewType, Description, (SELECT COUNT(*) FROM ViewsMaps m WHERE m.ViewID = v.ViewID) "
                   "FROM Views v WHERE ViewID = ?"),
               {viewID}, connection);
  if (!q.next()) return std::nullopt;
  return TViewListEntry{q.value(0).toInt(), q.value(1).toInt(), q.value(2).toString(), q.value(3).toInt()};
}

// ---- loading ----------------------------------------------------------------------------------

bool LoadView(TSavedViewHost& view, int32_t viewID) {
  // Returns false for a missing view or for any error, which is shown to the user. The view is
  // reset before the rows are read, so it is cleared even when the view then turns out not to
  // exist.
  try {
    TMapManager* manager = view.ViewManager();
    if (!manager || manager->DatabaseName().isEmpty()) throw EMapError(QStringLiteral("No database name"));
    view.ResetForViewChange();
    const std::optional<ViewRows> rows = ReadViewRows(viewID, Db());
    if (!rows) return false;
    view.ViewType = rows->viewType;
    // The extent is normalised once and used both as the view's extent and as its home extent.
    const TMapRect extent = NormalizeMapRect(rows->extent);

    view.ClearViewMaps();
    std::vector<TMap*> maps;
    for (int32_t id : rows->maps) {
      // A map gone from the database is skipped.
      TMap* map = manager->FindMap(id);
      // A map not yet loaded is fetched with GetMap only when its Maps row still exists.
      if (!map && FetchValue(QStringLiteral("SELECT 1 FROM Maps WHERE MapID=?"), {id}, Db()).isValid())
        map = manager->GetMap(id);
      if (map) {
        view.AddViewMap(map);
        maps.push_back(map);
      }
    }
    // Groups and layers are applied only when their map is among the maps just added.
    auto listed = [&](TMap* m) { return std::find(maps.begin(), maps.end(), m) != maps.end(); };

    // Highest ZOrder first: each group moves to the front, which leaves them ascending.
    std::vector<ViewRows::Group> groups = rows->groups;
    // For example, zOrders 0, 1 and 2 are applied as 2, 1, 0, each moved to index 0, which leaves
    // 0, 1, 2 from the front.
    std::stable_sort(groups.begin(), groups.end(), [](auto& a, auto& b) { return a.zOrder > b.zOrder; });
    for (const auto& row : groups) {
      TMapLayerGroup* g = manager->FindLayerGroup(row.id);
      if (!g || !listed(g->Map())) continue;
      g->Map()->MoveLayerGroup(g, 0);
      g->SetCollapsed(row.collapsed);
    }

    std::vector<ViewRows::Layer> layers = rows->layers;
    // Layers are applied in ascending zOrder and each is moved to position 0 of its group, so
    // zOrders 0, 1 and 2 end up as 2, 1, 0 from the front.
    std::stable_sort(layers.begin(), layers.end(), [](auto& a, auto& b) { return a.zOrder < b.zOrder; });
    view.ClearViewLayerEntries();
    // Every layer of the loaded maps is made invisible first, so layers the view does not list
    // stay hidden.
    for (TMap* m : maps)
      for (TMapLayerGroup* g : m->LayerGroups())
        for (TMapLayer* l : g->Layers()) l->AssignFlags(uint16_t(l->Flags() & ~TMapLayer::lfVisible));
    for (const auto& row : layers) {
      TMapLayer* l = manager->FindLayer(row.id);
      if (!l || !listed(l->Map())) continue;
      l->Group()->MoveLayer(l, 0);
      view.SetViewLayerVisible(l, row.visible);
      // Locked clears the edit flag, while unlocked sets it only on layers that are not work
      // layers, so a work layer is never made editable here.
      if (row.locked)
        l->AssignFlags(uint16_t(l->Flags() & ~TMapLayer::lfEdit));
      else if (!l->Work())
        l->AssignFlags(uint16_t(l->Flags() | TMapLayer::lfEdit));
    }
    view.SyncViewLayerOrder();
    if (rows->printInfo) view.PrintInfo = *rows->printInfo;
    view.SetViewExtent(extent);
    view.HomeExtent = extent;
    view.ViewID = viewID;
    view.ActiveView = rows->description;
    view.SyncViewLayerOrder();
    return true;
  } catch (const SilentAbort&) {
    throw;
  } catch (const std::exception& e) {
    Prompts().information(QStringLiteral("Error whilst loading View .. ") + QString::fromUtf8(e.what()) +
                          QStringLiteral(" .. aborted"));
    return false;
  }
}

void SetActiveView(TSavedViewHost& view, const QString& name) {
  // An empty name only clears the active name. Otherwise the name is looked up among views of the
  // current type, and an unknown name throws.
  if (name.isEmpty()) {
    view.ActiveView.clear();
    return;
  }
  const std::optional<int32_t> id = FindViewID(name, view.ViewType);
  if (!id) throw EMapError(QStringLiteral("Unable to find view \"") + name + QStringLiteral("\"!"));
  LoadView(view, *id);
}

// ---- saving -----------------------------------------------------------------------------------

bool SaveView(TSavedViewHost& view, const TViewNameAsker& askName) {
  // An embedded view is named after its ID. A snapshot gets a fresh ID on every save, so each save
  // writes a new snapshot.
  if (view.ViewType == vtEmbeddedView) {
    if (view.ViewID == UnassignedID && view.ViewManager())
      view.ViewID = view.ViewManager()->NewID(QStringLiteral("ViewID"));
    view.ActiveView = QStringLiteral("Embedded View ") + QString::number(view.ViewID);
  } else if (view.ViewType == vtSnapshot) {
    view.ViewID = view.ViewManager()->NewID(QStringLiteral("ViewID"));
    if (view.ActiveView.isEmpty()) view.ActiveView = QStringLiteral("Snapshot ") + QString::number(view.ViewID);
  }
  // A view without a name goes to Save As, which asks for one.
  if (view.ActiveView.trimmed().isEmpty()) return SaveViewAs(view, askName);

  // The ID is restored on any failure, so an ID given out during a failed save is dropped.
  const int32_t oldViewID = view.ViewID;
  try {
    view.ResetForViewChange();
    view.SyncViewLayerOrder();
    WaitCursor busy;
    TTransaction transaction(Db());
    if (view.ViewID == UnassignedID) view.ViewID = view.ViewManager()->NewID(QStringLiteral("ViewID"));
    const std::vector<TMap*> maps = view.ViewMaps();
    // This only warns; every map that is not a work map is still saved.
    if (maps.size() > 1 && !maps[1]->Work)
      Prompts().information(QStringLiteral("Note: More than 1 map exists for this view..."));
    const ViewRows rows = CollectRows(view, view.ViewID);

    const std::optional<int32_t> existing = FindViewID(view.ActiveView, view.ViewType, Db());
    // Same name and same ID means an update of this view. If the stored rows already equal the new
    // ones, nothing is written.
    if (existing && *existing == view.ViewID) {
      const std::optional<ViewRows> old = ReadViewRows(view.ViewID, Db());
      if (old && SameRows(*old, rows)) {
        transaction.Commit();  // nothing to write
        if (view.ViewType == vtUserView) view.ViewSavedNotice();
        return true;
      }
      // The same view again: only its own rows are replaced; its page maps and map
      // sections stay.
      DeleteViewRows(view.ViewID, Db());
    } else {
      // Another view with this name is deleted, except for the page maps the new rows still list.
      if (existing) DeleteViewWithin(*existing, rows.maps, Db());
      // A view of another name under this identifier (renamed by Save As) is replaced too.
      if (FindViewByID(view.ViewID, Db())) DeleteViewRows(view.ViewID, Db());
    }
    WriteRows(view.ViewID, rows, Db());
    transaction.Commit();
    if (view.ViewType == vtUserView) view.ViewSavedNotice();
    return true;
  } catch (const SilentAbort&) {
    view.ViewID = oldViewID;
    throw;
  } catch (const std::exception& e) {
    view.ViewID = oldViewID;
    Prompts().information(QStringLiteral("Error Saving View .. ") + QString::fromUtf8(e.what()) +
                          QStringLiteral(" .. aborted"));
    return false;
  }
}

bool SaveViewAs(TSavedViewHost& view, const QString& name) {
  // Clearing the ID makes SaveView give out a new one and replace any existing view of that name.
  // On failure the old ID and name come back.
  if (view.ViewType == vtEmbeddedView) return SaveView(view);
  const QString trimmed = name.trimmed();
  if (trimmed.isEmpty()) throw EMapError(QStringLiteral("Please enter a name..."));
  // A print layout's page map would have to be copied under new identities here so that the
  // old layout keeps its own; print layouts cannot be saved under a new name yet.
  if (view.ViewType == vtPrintLayout && view.ViewID != UnassignedID)
    throw EMapError(QStringLiteral("A print layout cannot be saved under another name in this version"));
  const int32_t oldID = view.ViewID;
  const QString oldName = view.ActiveView;
  view.ViewID = UnassignedID;
  view.ActiveView = trimmed;
  if (SaveView(view)) return true;
  view.ViewID = oldID;
  view.ActiveView = oldName;
  return false;
}

bool SaveViewAs(TSavedViewHost& view, const TViewNameAsker& askName) {
  if (view.ViewType == vtEmbeddedView) return SaveView(view);
  // Cancelling, or giving an empty or blank answer, returns false without saving.
  const std::optional<QString> name = AskName(view, askName);
  if (!name || name->trimmed().isEmpty()) return false;
  return SaveViewAs(view, *name);
}

// ---- deleting ---------------------------------------------------------------------------------

void DeleteView(int32_t viewID, const QString& connection) {
  // Runs the delete in its own transaction. With no maps to keep, all of a print layout's page
  // maps go.
  TTransaction transaction(connection);
  DeleteViewWithin(viewID, {}, connection);
  transaction.Commit();
}

// ---- start-up ---------------------------------------------------------------------------------

std::optional<int32_t> StartupViewID(int32_t lastViewID, const QString& connection) {
  // Only a user's view becomes the main view: print layouts, their map sections and
  // snapshots are never shown there.
  if (lastViewID != -1) {
    const QVariant type =
        FetchValue(QStringLiteral("SELECT ViewType FROM Views WHERE ViewID=?"), {lastViewID}, connection);
    // The last view is kept when it no longer exists, when its type is null, or when it is a
    // user's view; otherwise the search below runs.
    if (!type.isValid() || type.isNull() || type.toInt() == vtUserView) return lastViewID;
  }
  // Among user views in ID order, the one named australia in any letter case wins; failing that,
  // the lowest ID is used, and no user view at all gives nullopt.
  QSqlQuery q = FetchSQL(QStringLiteral("SELECT ViewID, Description FROM Views WHERE ViewType=? ORDER BY ViewID"),
                         {int(vtUserView)}, connection);
  std::optional<int32_t> first;
  while (q.next()) {
    if (!first) first = q.value(0).toInt();
    if (q.value(1).toString().compare(QLatin1String("australia"), Qt::CaseInsensitive) == 0) return q.value(0).toInt();
  }
  return first;
}

}  // namespace trevanix
