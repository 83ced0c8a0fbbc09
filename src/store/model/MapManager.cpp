/*
 * Holds the maps of the program and indexes maps, groups, layers and objects by identifier; the
 * Get functions fall back to the loader, walking up the owner chain (object to layer to group to
 * map), reading the map, and then looking up again. Identifiers come either from in-memory
 * counters or from the loader of the open database, so with UseDatabase on, SetDatabaseName must
 * pick a database before NewID works. The manager also keeps the fonts, point tables, legends,
 * object factories and the views that receive broadcasts. The first manager constructed becomes
 * the global one that MapManager() returns.
 */
#include "store/model/MapManager.h"
#include "base/Errors.h"
#include "base/UserPrompts.h"
#include "base/UserSettings.h"
#include "store/model/MapLoader.h"

#include <algorithm>

namespace trevanix {

namespace {
// Set only by the first manager constructed and cleared only by that same manager's destructor.
TMapManager* gManager = nullptr;
const QChar CR = QLatin1Char('\r');
}  // namespace

TMapManager& MapManager() {
  if (!gManager) throw EMapError(QStringLiteral("No map manager"));
  return *gManager;
}

TMapManager* TMapManager::Instance() { return gManager; }

TMapManager::TMapManager() {
  if (!gManager) gManager = this;
  // Each setting overrides the default only when it is stored; any non-zero value means on.
  if (const std::optional<int> n = ReadUserSettingInt(QStringLiteral("BoundRectMode"))) BoundRectMode = *n != 0;
  if (const std::optional<int> n = ReadUserSettingInt(QStringLiteral("IgnoreFPUErrors"))) IgnoreFPUErrors = *n != 0;
}

TMapManager::~TMapManager() {
  // Maps are destroyed from last to first; Destroy takes each map out of maps_, so the loop ends
  // when Last returns nullptr.
  terminating_ = true;
  while (TMap* map = maps_.Last()) map->Destroy();
  legends_.clear();
  views_.clear();
  if (gManager == this) gManager = nullptr;
}

// ---- views ----------------------------------------------------------------------------------

void TMapManager::RegisterView(TMapViewListener* view) {
  // A null view or one already registered is ignored, so a view is never notified twice.
  if (view && std::find(views_.begin(), views_.end(), view) == views_.end()) views_.push_back(view);
}

void TMapManager::UnregisterView(TMapViewListener* view) { std::erase(views_, view); }

void TMapManager::Broadcast(TStatisticID id, const TStatisticData& data) {
  ForEachView([&](TMapViewListener& v) { v.MapStatistic(id, data); });
}

// ---- identifiers ----------------------------------------------------------------------------

void TMapManager::SetDatabaseName(const QString& name) {
  // The same name does nothing, so the open database is not closed and reopened.
  if (name == databaseName_) return;
  if (loader_ && !databaseName_.isEmpty()) loader_->Close(databaseName_);
  databaseName_.clear();
  if (name.isEmpty()) return;
  // This is raised after the old database is closed and the name is cleared, so a failure leaves
  // the manager with no database.
  if (!loader_) throw EMapError(QStringLiteral("No Database specified"));
  databaseName_ = name;
  loader_->Open(*this, name);
}

int32_t TMapManager::NewID(const QString& keyName) {
  if (!UseDatabase) {
    // Each key has its own counter starting at 0, so its first identifier is 1; the counter raises
    // instead of wrapping past INT32_MAX.
    int32_t& counter = memoryIDs_[keyName];
    if (counter == INT32_MAX) throw EMapError(QStringLiteral("Unable to allocate a new ID for object!"));
    return ++counter;
  }
  if (!loader_ || databaseName_.isEmpty()) throw EMapError(QStringLiteral("No Database specified"));
  try {
    return loader_->NextID(keyName);
  } catch (const Exception& e) {
    // A loader failure is raised again as an EMapError carrying the loader's message.
    throw EMapError(QStringLiteral("Error with ID Table - ") + e.message() + CR + CR +
                    QStringLiteral("Unable to allocate a new ID for object!"));
  }
}

// ---- flags ----------------------------------------------------------------------------------

void TMapManager::SetLoading(bool on) {
  loading_ = on;
  // Bounds are recomputed for every map once, when loading is switched off.
  if (!on)
    for (TMap* map : maps_) map->RecalcBounds();
}

// ---- lookups --------------------------------------------------------------------------------

template <class T>
static T* Lookup(const std::unordered_map<int32_t, T*>& index, int32_t id) {
  auto it = index.find(id);
  return it == index.end() ? nullptr : it->second;
}

TMap* TMapManager::FindMap(int32_t id) const { return Lookup(mapIndex_, id); }
TMapLayerGroup* TMapManager::FindLayerGroup(int32_t id) const { return Lookup(groupIndex_, id); }
TMapLayer* TMapManager::FindLayer(int32_t id) const { return Lookup(layerIndex_, id); }
TMapObject* TMapManager::FindObject(int32_t id) const { return Lookup(objectIndex_, id); }

TMap* TMapManager::GetMap(int32_t id) {
  if (TMap* map = FindMap(id)) return map;
  // Map->Load(id) may fail after TMap::Create has put the map in the manager; the catch destroys
  // it, so no half-read map stays behind and the caller just gets nullptr.
  if (!CanRead()) return nullptr;
  TMap* map = TMap::Create(*this);
  try {
    map->Load(id);
  } catch (...) {
    map->Destroy();
    return nullptr;
  }
  return map;
}

TMapLayerGroup* TMapManager::GetLayerGroup(int32_t id) {
  if (TMapLayerGroup* g = FindLayerGroup(id)) return g;
  if (!CanRead()) return nullptr;
  // A group is found by reading its whole map; when that map turns out not to hold the group, the
  // result is nullptr.
  const std::optional<int32_t> mapID = loader_->MapOfLayerGroup(id);
  if (!mapID || !GetMap(*mapID)) return nullptr;
  return FindLayerGroup(id);
}

TMapLayer* TMapManager::GetLayer(int32_t id) {
  TMapLayer* layer = FindLayer(id);
  if (!layer && CanRead()) {
    const std::optional<int32_t> groupID = loader_->LayerGroupOfLayer(id);
    if (groupID && GetLayerGroup(*groupID)) layer = FindLayer(id);
  }
  // The layer is read whole whether it was already in memory or has just been found through the
  // loader.
  if (layer) layer->EnsureLoaded();
  return layer;
}

TMapObject* TMapManager::GetObject(int32_t id) {
  TMapObject* object = FindObject(id);
  if (!object && CanRead()) {
    const std::optional<int32_t> layerID = loader_->LayerOfObject(id);
    if (layerID && GetLayer(*layerID)) object = FindObject(id);
  }
  if (object) object->EnsureLoaded();
  return object;
}

TMapLayer* TMapManager::FindLayerByName(const QString& name) const {
  // Names are compared lowered but not trimmed; the first match in map, group and layer order
  // wins.
  const QString wanted = name.toLower();
  for (TMap* map : maps_)
    for (TMapLayerGroup* g : map->LayerGroups())
      for (TMapLayer* l : g->Layers())
        if (l->Name().toLower() == wanted) return l;
  return nullptr;
}

TMapLayerGroup* TMapManager::FindLayerGroupByName(const QString& name) const {
  for (TMap* map : maps_)
    if (TMapLayerGroup* g = map->FindLayerGroupByName(name)) return g;
  return nullptr;
}

TMapLayerGroup* TMapManager::WorkLayerGroup() {
  // Built on first use, on a map marked Work, and cached afterwards; later calls return the same
  // group.
  if (!workGroup_) {
    TMap* map = TMap::Create(*this);
    map->Description = QStringLiteral("Work_Map");
    map->Work = true;
    TMapLayerGroup* group = TMapLayerGroup::Create(map);
    group->SetFlag(TMapLayerGroup::gfWork, true);
    group->SetName(QStringLiteral("/$Work_Layer_Group"));
    workGroup_ = group;
  }
  return workGroup_;
}

// ---- walks ----------------------------------------------------------------------------------

bool TMapManager::ForEachObject(const TMapObjectCallback& callback) {
  for (TMap* map : maps_)
    if (map->ForEachObject(callback)) return true;
  return false;
}

void TMapManager::FlushObjects(const TMapRect& rect, double distance) {
  if (!CanRead()) return;  // vertices dropped now could never be read back
  std::vector<TMapObject*> collected;
  for (TMap* map : maps_) {
    double limit = distance;
    // Distance is in metres; for a geographic map it is turned into map units per map, and a map
    // whose conversion fails loses no vertices.
    if (distance > 0 && IsGeogCoordSystem(map->CoordSystem())) {
      try {
        limit = MetresToUnits(map->CoordSystem(), distance);
      } catch (const Exception&) {
        continue;  // no conversion: keep everything of this map
      }
    }
    map->ForEachObject([&](TMapObject& o, bool&) {
      // Only discardable objects are freed; unmodified ones with bounds set qualify.
      if (!o.HasFlag(TMapObject::ofDiscardable) || o.Modified() || !MapRectIsSet(o.Bounds())) return;
      // With a positive distance, objects farther than the limit from rect go; with 0 or less,
      // those whose bounds do not touch rect go.
      const bool far = distance > 0 ? MapRectGap(rect, o.Bounds()) > limit : !MapRectsTouch(rect, o.Bounds());
      if (far) collected.push_back(&o);
    });
  }
  // Objects are collected first and unloaded only after the walk.
  for (TMapObject* o : collected) o->UnloadPoints();
}

void TMapManager::PurgeInvalidObjects() {
  ForEachObject([](TMapObject& o, bool&) {
    // Destroying objects here relies on owned-list walks leaving an empty slot for each removal.
    if (o.InMemory() && !o.IsValid()) o.Destroy();
  });
}

void TMapManager::RecalcAllBounds() {
  for (TMap* map : maps_) map->RecalcAllBounds();
}

void TMapManager::DeleteImage(int32_t imageID, bool deleteFile) {
  // The database rows are removed first; then every Image object using that image is destroyed,
  // even when nothing can be read.
  if (CanRead()) loader_->DeleteImageRows(imageID, deleteFile);
  ForEachObject([&](TMapObject& o, bool&) {
    if (o.ObjectType() == otImage && o.ExtraID() == imageID) {
      o.SetExtraID(-1);
      o.Destroy();
    }
  });
}

// ---- fonts, point tables, styles ------------------------------------------------------------

int32_t TMapManager::FontIDOf(const QString& name) {
  // The search is by exact name; an unknown name gets a new FontID, which is added to the database
  // before it is kept in memory.
  for (const auto& f : fonts_)
    if (f.first == name) return f.second;
  int32_t id = 0;
  try {
    id = NewID(QStringLiteral("FontID"));
  } catch (const Exception&) {
    // When no identifier can be allocated the result is 0 and nothing is recorded, so the next
    // call tries again.
    return 0;
  }
  if (UseDatabase && loader_) {
    try {
      loader_->AddFont(id, name);
    } catch (const Exception&) {
      throw EMapError(QStringLiteral("Unable to make new font id for ") + name);
    }
  }
  fonts_.emplace_back(name, id);
  return id;
}

QString TMapManager::FontNameOf(int32_t id) const {
  for (const auto& f : fonts_)
    if (f.second == id) return f.first;
  // Unknown identifiers fall back to the name "Arial".
  return QStringLiteral("Arial");
}

void TMapManager::RegisterFont(int32_t id, const QString& name) { fonts_.emplace_back(name, id); }

const TMapPointTable& TMapManager::PointTable(int32_t id) const {
  for (const TMapPointTable& t : pointTables_)
    if (t.PointTableID == id) return t;
  throw Exception(QStringLiteral("Unknown point table #") + QString::number(id));
}

void TMapManager::AddPointTable(const TMapPointTable& table) { pointTables_.push_back(table); }

TMapStyle TMapManager::DefaultStyle() {
  TMapStyle s = BaseDefaultStyle();
  // The first call may allocate and store a font identifier for "Arial".
  s.FontID = FontIDOf(QStringLiteral("Arial"));
  return s;
}

// ---- legends --------------------------------------------------------------------------------

int32_t TMapManager::RegisterLegend(std::unique_ptr<TMapLegend> legend) {
  // Legend identifiers count up from 1 within this manager and do not come from NewID, so they are
  // never reused while it lives.
  legend->legendID_ = ++lastLegendID_;
  const int32_t id = legend->legendID_;
  legends_.push_back(std::move(legend));
  if (!NotifyOff) Broadcast(siManagerChanged);
  return id;
}

TMapLegend* TMapManager::FindLegend(int32_t id) const {
  for (const auto& l : legends_)
    if (l->LegendID() == id) return l.get();
  return nullptr;
}

void TMapManager::DeleteLegendID(int32_t id) {
  if (id < 0) return;  // new legends carry -1: there is nothing registered under it
  try {
    auto it = std::find_if(legends_.begin(), legends_.end(), [&](const auto& l) { return l->LegendID() == id; });
    if (it != legends_.end()) {
      legends_.erase(it);
      if (!NotifyOff) Broadcast(siManagerChanged);
    }
    // Legend objects using the identifier are destroyed even when no legend was registered under
    // it.
    ForEachObject([&](TMapObject& o, bool&) {
      if (o.ObjectType() == otLegend && o.ExtraID() == id) {
        o.SetExtraID(-1);
        o.Destroy();
      }
    });
  } catch (const Exception& e) {
    // Failures are shown to the user, not raised.
    Prompts().information(QStringLiteral("Exception Trapped in MapManager.DeleteLegendID()") + CR + e.message());
  }
}

// ---- object classes -------------------------------------------------------------------------

void TMapManager::RegisterObjectClass(int32_t objectType, TMapObjectFactory factory) {
  // Registering a type twice raises, so the first factory stays in place.
  if (classes_.count(objectType)) throw Exception(QStringLiteral("MapObject already registered!"));
  classes_[objectType] = std::move(factory);
}

TMapPicture* TMapManager::PictureOf(TMapObject& object) {
  if (TMapPicture* p = object.Picture()) return p;
  // Pictures are only made for Image objects, and only when a picture source is set; a made
  // picture is stored on the object, and a null result leaves it unset, so the next call tries
  // again.
  if (object.ObjectType() != otImage || !pictureSource_) return nullptr;
  std::unique_ptr<TMapPicture> made = pictureSource_(object);
  if (!made) return nullptr;
  object.SetPicture(std::move(made));
  return object.Picture();
}

std::unique_ptr<TMapObject> TMapManager::NewObjectShell(int32_t objectType) const {
  auto it = classes_.find(objectType);
  if (it != classes_.end() && it->second) {
    // An empty factory, or one that returns nullptr, falls back to a plain shell, so the result is
    // never null.
    if (std::unique_ptr<TMapObject> o = it->second()) return o;
  }
  return TMapObject::CreateShell();
}

}  // namespace trevanix
