// Maps, layer groups and layers.
#include "base/Errors.h"
#include "base/UserPrompts.h"
#include "store/model/MapLoader.h"
#include "store/model/MapManager.h"
#include "store/model/SqlText.h"

#include <cmath>

namespace trevanix {

namespace {

// Joins the words between brackets, e.g. {"Visible", "Edit"} gives "[Visible,Edit]" and no words
// give "[]".
QString BracketList(const QStringList& words) {
  return QLatin1Char('[') + words.join(QLatin1Char(',')) + QLatin1Char(']');
}

// Restores the manager's Loading flag when a reader or a destruction ends, also on errors.
class LoadingScope {
public:
  // Remembers the flag as it was and restores that value rather than false, so nested scopes
  // unwind correctly. SetLoadingFlag is used both ways so that neither entering nor leaving
  // recomputes any bounds.
  LoadingScope(TMapManager& m, bool on) : m_(m), was_(m.Loading()) { m_.SetLoadingFlag(on); }
  ~LoadingScope() { m_.SetLoadingFlag(was_); }
  LoadingScope(const LoadingScope&) = delete;
  LoadingScope& operator=(const LoadingScope&) = delete;

private:
  TMapManager& m_;
  bool was_;
};

}  // namespace

// ---- TMap -----------------------------------------------------------------------------------

TMap* TMap::Create(TMapManager& manager) {
  // The map is owned by the manager's list and the raw pointer stays valid until Destroy(). Its
  // identifier stays unassigned until MapID() is first asked for.
  std::unique_ptr<TMap> map(new TMap);
  map->manager_ = &manager;
  map->CreatedOn = QDateTime::currentDateTime();
  map->coordSystem_ = DefaultCoordSystem();
  return manager.maps_.Add(std::move(map));
}

TMap::~TMap() {
  // Unindex erases the entry only while it still points at this map, so an identifier already
  // taken over by another map keeps its entry.
  if (manager_) TMapManager::Unindex(manager_->mapIndex_, this, mapID_);
}

void TMap::Destroy() {
  TMapManager& m = *manager_;
  {
    // Loading is held on while the groups go, so their destruction does no bounds work. During
    // termination the flag is left as it is.
    std::optional<LoadingScope> quiet;
    if (!m.Terminating()) quiet.emplace(m, true);  // no bounds work while the groups go
    while (TMapLayerGroup* g = groups_.Last()) g->Destroy();
  }
  // The map now lives only in `self` and is freed when this method returns, so the views below
  // still see a whole object.
  std::unique_ptr<TMap> self = m.maps_.Extract(this);
  TMapManager::Unindex(m.mapIndex_, this, mapID_);
  m.ForEachView([&](TMapViewListener& v) { v.MapDestroying(*this); });
}

int32_t TMap::MapID() {
  // The first call draws an identifier from the "MapID" key, and every later call returns that
  // same number.
  if (mapID_ == UnassignedID) SetMapID(manager_->NewID(QStringLiteral("MapID")));
  return mapID_;
}

void TMap::SetMapID(int32_t id) {
  // Re-setting the map's own identifier is allowed. An identifier held by a different loaded map
  // throws before anything changes. Reindex drops the old entry, and an identifier of 0 or
  // UnassignedID leaves the map out of the index.
  TMap* other = manager_->FindMap(id);
  if (other && other != this)
    throw EMapError(QStringLiteral("An attempt to load the same map into memory twice occurred - Aborted"));
  TMapManager::Reindex(manager_->mapIndex_, this, mapID_, id);
  mapID_ = id;
}

QString TMap::CoordSystemName() const { return trevanix::CoordSystemName(coordSystem_); }

void TMap::SetCoordSystemName(const QString& text) { coordSystem_ = CoordSystemFromName(text); }

TMapLayerGroup* TMap::AddLayerGroup(const QString& name) {
  TMapLayerGroup* g = TMapLayerGroup::Create(this);
  // If SetName throws on a duplicate name, the group just made is destroyed before the error goes
  // on.
  try {
    g->SetName(name);
  } catch (...) {
    g->Destroy();  // no nameless group stays behind a refused name
    throw;
  }
  return g;
}

void TMap::MoveLayerGroup(const TMapLayerGroup* group, int to) {
  const int from = groups_.IndexOf(group);
  // An unknown group throws instead of being moved; `to` is handed to the list unchecked.
  if (from < 0) throw EMapError(QStringLiteral("Layer group is not in map ") + Description);
  groups_.Move(from, to);
}

TMapLayerGroup* TMap::FindLayerGroup(int32_t id) const {
  // The manager's index spans every loaded map, so a hit in another map gives nullptr.
  TMapLayerGroup* g = manager_->FindLayerGroup(id);
  return g && g->Map() == this ? g : nullptr;
}

TMapLayerGroup* TMap::FindLayerGroupByName(const QString& name) const {
  // Two passes: an exact case-insensitive match wins over one found only after trimming. For
  // example, "Roads " finds "roads" only in the second pass.
  const QString lowered = name.toLower();
  for (TMapLayerGroup* g : groups_)
    if (g->Name().toLower() == lowered) return g;
  const QString trimmed = lowered.trimmed();
  for (TMapLayerGroup* g : groups_)
    if (g->Name().toLower().trimmed() == trimmed) return g;
  return nullptr;
}

TMapLayer* TMap::FindLayer(int32_t id) const {
  TMapLayer* l = manager_->FindLayer(id);
  return l && l->Map() == this ? l : nullptr;
}

TMapLayer* TMap::FindLayerByName(const QString& name) const {
  // Matches case-insensitively without trimming and returns the first hit in group order, then
  // layer order.
  const QString lowered = name.toLower();
  for (TMapLayerGroup* g : groups_)
    for (TMapLayer* l : g->Layers())
      if (l->Name().toLower() == lowered) return l;
  return nullptr;
}

TMapObject* TMap::FindObject(int32_t id) const {
  TMapObject* o = manager_->FindObject(id);
  return o && o->Map() == this ? o : nullptr;
}

bool TMap::ForEachObject(const TMapObjectCallback& callback) {
  // Walks only the objects in memory. It returns true when the callback set `stop`, and false
  // after a full walk.
  bool stop = false;
  for (TMapLayerGroup* g : groups_)
    for (TMapLayer* l : g->Layers())
      for (TMapObject* o : l->Objects()) {
        callback(*o, stop);
        if (stop) return true;
      }
  return false;
}

bool TMap::IsModified() {
  // Work layers and objects flagged ofNoSave are ignored. A positive answer is stored in
  // StructureChanged, so later calls return true without walking.
  bool modified = StructureChanged != 0;
  for (TMapLayerGroup* g : groups_) {
    if (modified) break;
    for (TMapLayer* l : g->Layers()) {
      if (l->Work()) continue;
      if (l->Modified()) {
        modified = true;
        break;
      }
      for (TMapObject* o : l->Objects())
        if (o->Modified() && !o->HasFlag(TMapObject::ofNoSave)) {
          modified = true;
          break;
        }
      if (modified) break;
    }
  }
  if (modified) StructureChanged = 1;
  return modified;
}

void TMap::RecalcBounds() {
  // Layers not in memory keep their stored bounds; TMapLayer::RecalcBounds returns early for them.
  // Those stored bounds still feed the union.
  bounds_ = EmptyMapRect();
  for (TMapLayerGroup* g : groups_) {
    g->RecalcBounds();
    UnionMapRect(bounds_, g->Bounds());
  }
}

void TMap::RecalcAllBounds() {
  // Every layer and every object's vertices are read first, so each bound comes from vertices.
  // This can read the whole map from the database.
  for (TMapLayerGroup* g : groups_)
    for (TMapLayer* l : g->Layers()) {
      l->EnsureLoaded();
      for (TMapObject* o : l->Objects()) o->EnsureLoaded();
    }
  RecalcBounds();
}

void TMap::Load(int32_t mapID) {
  // Without UseDatabase, a loader or a database name, nothing is read and the map stays as it is.
  if (manager_->CanRead()) manager_->Loader()->LoadMap(*this, mapID);
}

void TMap::Save() {
  if (Work) return;
  if (manager_->CanRead()) manager_->Loader()->SaveMap(*this);
}

// ---- TMapLayerGroup -------------------------------------------------------------------------

TMapLayerGroup* TMapLayerGroup::Create(TMap* map) {
  // Throws on a null map. The new group goes last in the map's list, which owns it.
  if (!map) throw EMapError(QStringLiteral("No map specified for new layer group"));
  std::unique_ptr<TMapLayerGroup> g(new TMapLayerGroup);
  g->map_ = map;
  return map->groups_.Add(std::move(g));
}

TMapLayerGroup::~TMapLayerGroup() {
  if (map_) TMapManager::Unindex(map_->manager_->groupIndex_, this, layerGroupID_);
}

TMapManager* TMapLayerGroup::Manager() const { return map_->Manager(); }

void TMapLayerGroup::Destroy() {
  TMapManager& m = *Manager();
  // Views are told before anything is freed. After that the layers go last to first, and the
  // manager's work-group pointer is cleared, so WorkLayerGroup() never returns this freed group.
  m.ForEachView([&](TMapViewListener& v) { v.MapLayerGroupDestroying(*this); });
  if (!Work()) map_->StructureChanged = 1;
  while (TMapLayer* l = layers_.Last()) l->Destroy();
  if (m.workGroup_ == this) m.workGroup_ = nullptr;
  TMapManager::Unindex(m.groupIndex_, this, layerGroupID_);
  std::unique_ptr<TMapLayerGroup> self = map_->groups_.Extract(this);
}

int32_t TMapLayerGroup::LayerGroupID() {
  if (layerGroupID_ == UnassignedID) SetLayerGroupID(Manager()->NewID(QStringLiteral("LayerGroup")));
  return layerGroupID_;
}

void TMapLayerGroup::SetLayerGroupID(int32_t id) {
  // Unlike SetMapID, nothing is checked here: Reindex simply moves the index entry to the new
  // identifier.
  TMapManager::Reindex(Manager()->groupIndex_, this, layerGroupID_, id);
  layerGroupID_ = id;
}

void TMapLayerGroup::SetName(const QString& name) {
  // Names are unique only within this map and compare as in FindLayerGroupByName. For example,
  // "Roads " clashes with "roads". Keeping the group's own name never throws.
  TMapLayerGroup* other = map_->FindLayerGroupByName(name);
  if (other && other != this)
    throw EMapError(QStringLiteral("A layer group by the name ") + name + QStringLiteral(" already exists."));
  name_ = name;
}

QString TMapLayerGroup::FlagText() const {
  // For example, gfFixed and gfWork set give "[Fixed,Work]".
  QStringList words;
  if (HasFlag(gfFixed)) words << QStringLiteral("Fixed");
  if (HasFlag(gfHasData)) words << QStringLiteral("HasData");
  if (HasFlag(gfWork)) words << QStringLiteral("Work");
  if (HasFlag(gfManualLoad)) words << QStringLiteral("ManualLoad");
  return BracketList(words);
}

TMapLayer* TMapLayerGroup::AddLayer(const QString& name) {
  QString wanted = name;
  // "$AUTO$" becomes "Layer N", with N drawn from the "UsrLayerID" key. SetName can still turn it
  // into "Layer N (2)" if that name is taken.
  if (name == QLatin1String("$AUTO$"))
    wanted = QStringLiteral("Layer ") + QString::number(Manager()->NewID(QStringLiteral("UsrLayerID")));
  TMapLayer* l = TMapLayer::Create(this);
  l->SetName(wanted);
  return l;
}

TMapLayer* TMapLayerGroup::FindLayer(int32_t id) const {
  TMapLayer* l = Manager()->FindLayer(id);
  return l && l->Group() == this ? l : nullptr;
}

void TMapLayerGroup::MoveLayer(const TMapLayer* layer, int to) {
  const int from = layers_.IndexOf(layer);
  if (from < 0) throw EMapError(QStringLiteral("Layer is not in group ") + name_);
  layers_.Move(from, to);
}

TMapLayer* TMapLayerGroup::FindLayerByName(const QString& name) const {
  const QString wanted = name.toLower().trimmed();
  for (TMapLayer* l : layers_)
    if (l->Name().toLower().trimmed() == wanted) return l;
  return nullptr;
}

void TMapLayerGroup::RecalcBounds() {
  bounds_ = EmptyMapRect();
  for (TMapLayer* l : layers_) {
    l->RecalcBounds();
    UnionMapRect(bounds_, l->Bounds());
  }
}

bool TMapLayerGroup::ExistsInDatabase() {
  TMapManager* m = Manager();
  return layerGroupID_ != UnassignedID && m->CanRead() && m->Loader()->LayerGroupExists(layerGroupID_);
}

// ---- TMapLayer ------------------------------------------------------------------------------

TMapLayer* TMapLayer::Create(TMapLayerGroup* group) {
  if (!group) throw EMapError(QStringLiteral("No Layer Group specified when creating a new layer"));
  std::unique_ptr<TMapLayer> l(new TMapLayer);
  TMapLayer* raw = l.get();
  l->group_ = group;
  l->map_ = group->Map();
  // New layers start with the manager's default style and NewLayerFlags, and inherit manual
  // loading from the group.
  l->style_ = group->Manager()->DefaultStyle();
  l->flags_ = NewLayerFlags;
  if (group->HasFlag(TMapLayerGroup::gfManualLoad)) l->flags_ |= lfManualLoad;
  // Any change to the object list marks the layer modified, except while the manager is Loading,
  // so reading objects leaves it unmodified. Capturing `raw` holds because the list, and with it
  // this callback, is owned by the layer.
  l->objects_.SetOnChange([raw] {
    if (!raw->Manager()->Loading()) raw->SetModified(true);
  });
  return group->layers_.Add(std::move(l));
}

TMapLayer::~TMapLayer() {
  if (map_) TMapManager::Unindex(map_->manager_->layerIndex_, this, layerID_);
}

TMapManager* TMapLayer::Manager() const { return map_->Manager(); }

void TMapLayer::Destroy() {
  TMapManager& m = *Manager();
  m.ForEachView([&](TMapViewListener& v) { v.MapLayerDestroying(*this); });
  while (TMapObject* o = objects_.Last()) o->Destroy();
  // Changes to a work layer, or to a layer in a work group, leave the map's structure untouched.
  if (!Work() && !group_->Work()) map_->StructureChanged = 1;
  TMapManager::Unindex(m.layerIndex_, this, layerID_);
  std::unique_ptr<TMapLayer> self = group_->layers_.Extract(this);
}

void TMapLayer::SetGroup(TMapLayerGroup* group) {
  // A null group or the current group does nothing. A group of another map under the same manager
  // is accepted.
  if (!group || group == group_) return;
  if (group->Manager() != Manager()) throw EMapError(QStringLiteral("The layer group belongs to another manager"));
  std::unique_ptr<TMapLayer> self = group_->layers_.Extract(this);
  group_ = group;
  map_ = group->Map();
  // The layer goes last in the new group. Only the new group's bounds are recomputed; the old
  // group keeps its stored bounds.
  group->layers_.Add(std::move(self));
  if (InMemory()) group->RecalcBounds();
  SetModified(true);
}

int32_t TMapLayer::LayerID() {
  if (layerID_ == UnassignedID) SetLayerID(Manager()->NewID(QStringLiteral("LayerID")));
  return layerID_;
}

void TMapLayer::SetLayerID(int32_t id) {
  TMapManager::Reindex(Manager()->layerIndex_, this, layerID_, id);
  layerID_ = id;
}

void TMapLayer::SetName(const QString& name) {
  // Clashes are checked case-insensitively, untrimmed, against this map only. A clash is not
  // refused: the layer is renamed and the user is told.
  const QString lowered = name.toLower();
  bool taken = false;
  for (TMapLayerGroup* g : map_->LayerGroups())
    for (TMapLayer* l : g->Layers())
      if (l != this && l->Name().toLower() == lowered) taken = true;
  if (!taken) {
    name_ = name;
    SetModified(true);
    return;
  }
  // The first "NAME (n)" that no layer of any loaded map has. There are fewer layers than
  // candidates tried, so the walk always ends.
  int layers = 0;
  for (TMap* m : Manager()->Maps())
    for (TMapLayerGroup* g : m->LayerGroups()) layers += g->Layers().Count();
  QString renamed;
  for (int n = 2; n <= layers + 2; ++n) {
    renamed = name + QStringLiteral(" (") + QString::number(n) + QStringLiteral(")");
    // Candidates are checked against every loaded map. For example, with "Roads" and "Roads (2)"
    // taken, the layer becomes "Roads (3)".
    if (!Manager()->FindLayerByName(renamed)) break;
  }
  name_ = renamed;
  SetModified(true);
  QString quoted;
  try {
    quoted = QuoteSQL(name);
  } catch (const Exception&) {
    // If QuoteSQL throws, the message falls back to the name in plain double quotes.
    quoted = QLatin1Char('"') + name + QLatin1Char('"');
  }
  Prompts().information(QStringLiteral("Warning: Layer ") + quoted +
                        QStringLiteral(" already existed whilst loading .. renamed to ") + renamed);
}

void TMapLayer::SetFlags(uint16_t flags) {
  // A work layer is never editable: lfWork clears lfEdit, whatever the caller passed.
  if (flags & lfWork) flags &= uint16_t(~lfEdit);
  flags_ = flags;
  // With windowed reading the drawing reads what it shows.
  if (Visible() && !InMemory() && !(map_ && Manager()->WindowedReading)) LoadFromFile();
}

QString TMapLayer::FlagText() const {
  QStringList words;
  if (HasFlag(lfVisible)) words << QStringLiteral("Visible");
  words << (HasFlag(lfEdit) ? QStringLiteral("Edit") : QStringLiteral("Locked"));
  if (HasFlag(lfFixed)) words << QStringLiteral("Fixed");
  if (HasFlag(lfHasData)) words << QStringLiteral("HasData");
  if (HasFlag(lfInMemory)) words << QStringLiteral("InMemory");
  if (HasFlag(lfWork)) words << QStringLiteral("Work");
  if (HasFlag(lfManualLoad)) words << QStringLiteral("ManualLoad");
  return BracketList(words);
}

TLoadState TMapLayer::LoadState() const {
  if (loading_) return TLoadState::Loading;
  return InMemory() ? TLoadState::Loaded : TLoadState::NotLoaded;
}

void TMapLayer::ReserveObjects(int count) {
  // The count is capped at 0x7FFFFFF, and the capacity only ever grows. The manager's object index
  // is reserved for the objects still to come. For example, capacity 100, 80 objects and count 500
  // reserve room for 420 more entries.
  count = std::min(count, 0x7FFFFFF);
  if (count <= objects_.Capacity()) return;
  if (TMapManager* m = map_ ? map_->Manager() : nullptr)
    m->objectIndex_.reserve(m->objectIndex_.size() + size_t(count - ObjectCount()));
  objects_.SetCapacity(count);
}

void TMapLayer::MoveObject(const TMapObject* object, int to) {
  const int from = objects_.IndexOf(object);
  if (from < 0) throw EMapError(QStringLiteral("Object is not in layer ") + name_);
  objects_.Move(from, to);
}

void TMapLayer::SortObjectsFrom(int from, const std::function<bool(const TMapObject&, const TMapObject&)>& less) {
  objects_.SortFrom(from, less);
}

void TMapLayer::EnsureLoaded() {
  if (!InMemory()) LoadFromFile();
}

void TMapLayer::EnsureLoadedWithin(const TMapRect& area, double unitsPerPixel) {
  if (InMemory() || loading_ || !map_) return;
  TMapManager& m = *Manager();
  const TMapRect a = NormalizeMapRect(area);
  // Reading falls back to the whole layer when windowing is off, nothing can be read, the scale is
  // zero, negative or infinite, the area is empty, or 16 pieces are already read.
  constexpr size_t kMostAreas = 16;  // a layer read in this many pieces is read whole
  if (!m.WindowedReading || !m.CanRead() || !(unitsPerPixel > 0) || !std::isfinite(unitsPerPixel) ||
      !MapRectIsSet(a) || readAreas_.size() >= kMostAreas) {
    LoadFromFile();
    return;
  }
  // An area read for a scale at least as coarse holds every object this one needs: a finer
  // scale only narrows the margins the pens need.
  for (const ReadArea& r : readAreas_)
    if (a.West >= r.area.West && a.East <= r.area.East && a.South >= r.area.South && a.North <= r.area.North &&
        unitsPerPixel <= r.unitsPerPixel)
      return;
  // Half the view's size again on every side, so that panning reads in steps.
  const double dx = (a.East - a.West) / 2, dy = (a.North - a.South) / 2;
  // For example, a view from West 0 to East 10 and South 0 to North 4 reads West -5 to East 15 and
  // South -2 to North 6.
  const TMapRect wide{a.West - dx, a.North + dy, a.East + dx, a.South - dy};
  bool read = false;
  {
    // Finish is declared before `quiet`, so the manager's Loading flag is restored first, then
    // loading_ is cleared, also when the loader throws.
    struct Finish {
      TMapLayer& l;
      ~Finish() { l.loading_ = false; }
    } finish{*this};
    loading_ = true;
    LoadingScope quiet(m, true);
    read = m.Loader()->LoadLayerObjectsWithin(*this, wide, unitsPerPixel);
  }
  // A windowed read does not set lfInMemory, so later draws keep coming through here. A refusal
  // from the loader reads the whole layer instead.
  if (read)
    readAreas_.push_back({wide, unitsPerPixel});
  else
    LoadFromFile();
}

void TMapLayer::LoadFromFile() {
  // loading_ stops a second read from starting while one is under way.
  if (loading_ || !map_) return;
  TMapManager& m = *Manager();
  // Finish runs on every exit, including the early return without a database and a throwing
  // loader. The layer then counts as fully in memory and unmodified, and the windowed read areas
  // are dropped.
  struct Finish {
    TMapLayer& l;
    ~Finish() {
      l.loading_ = false;
      l.flags_ = uint16_t((l.flags_ | lfInMemory) & ~lfModified);
      l.readAreas_.clear();
    }
  } finish{*this};
  loading_ = true;
  if (!m.CanRead()) return;  // nothing to read
  LoadingScope quiet(m, true);
  m.Loader()->LoadLayerObjects(*this);
}

void TMapLayer::Unload() {
  if (!InMemory()) return;
  TMapManager& m = *Manager();
  // A work layer always gives up its objects, skipping the checks below, and keeps lfInMemory set.
  if (!Work()) {
    // Objects freed here come back from the database; refuse when that would lose something.
    if (!m.CanRead() || Modified()) return;
    for (TMapObject* o : objects_)
      if (o->Modified() && !o->HasFlag(TMapObject::ofNoSave)) return;
  }
  // The objects stay in the database: they are let go without the destruction cascade,
  // which would take their labels and scale bars out of the map for good.
  while (TMapObject* o = objects_.Last()) {
    // Views are told before each object is detached, as they would be for a destruction.
    m.ForEachView([&](TMapViewListener& v) { v.MapObjectDestroying(*o); });
    o->Detach();
  }
  if (!Work()) flags_ &= uint16_t(~lfInMemory);
}

TMapObject* TMapLayer::FindObject(int32_t id) const {
  TMapObject* o = Manager()->FindObject(id);
  return o && o->Layer() == this ? o : nullptr;
}

void TMapLayer::RecalcBounds() {
  // A layer not in memory keeps its stored bounds and leaves its objects untouched.
  if (!InMemory()) return;
  bounds_ = EmptyMapRect();
  for (TMapObject* o : objects_) {
    o->RecalcBounds();
    UnionMapRect(bounds_, o->Bounds());
  }
}

bool TMapLayer::ExistsInDatabase() {
  TMapManager& m = *Manager();
  // An unassigned identifier never asks the loader. Reading layerID_ directly keeps this check
  // from allocating a new identifier.
  return layerID_ != UnassignedID && m.CanRead() && m.Loader()->LayerExists(layerID_);
}

void TMapLayer::SetObjectsVisible(bool visible) {
  // Only the objects in memory are changed; objects read later keep their stored flags.
  for (TMapObject* o : objects_) o->SetFlag(TMapObject::ofVisible, visible);
}

}  // namespace trevanix
