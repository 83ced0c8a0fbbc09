#pragma once
// The manager of the loaded maps.
//
// One manager (TMapManager) owns the loaded maps; a map owns its layer groups, a group its
// layers, a layer its objects, an object its vertices. Children are held by std::unique_ptr
// in their owner's list and keep a plain back reference to it. Destroy() on a map, group,
// layer or object runs the whole cascade (views are told first, children go before their
// owner) and frees the element; the pointer is invalid afterwards. Widgets and other
// long-lived holders keep identifiers and look them up through the manager's index
// (FindMap/FindLayerGroup/FindLayer/FindObject), never raw pointers.
//
// Everything runs on the user-interface thread; nothing here locks.
//
// Reading and writing rows is the business of a TMapLoader plugged into the manager: the
// model calls it to read a map's groups and layers, a layer's objects (on first display)
// and an object's vertices (on first use), and to allocate identifiers. Without a loader
// (UseDatabase off) identifiers come from in-memory counters and nothing is read back.

#include "store/model/MapLayers.h"
#include "store/model/MapViewListener.h"

#include <QString>
#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <unordered_map>
#include <utility>
#include <vector>

namespace trevanix {

class TMapLoader;

// ---- The manager ----------------------------------------------------------------------------

using TMapObjectFactory = std::function<std::unique_ptr<TMapObject>()>;

class TMapManager {
public:
  // Reads the options BoundRectMode and IgnoreFPUErrors
  // from the user's settings. The first manager alive becomes the global one.
  TMapManager();
  ~TMapManager();
  TMapManager(const TMapManager&) = delete;
  TMapManager& operator=(const TMapManager&) = delete;

  // The global manager (nullptr when none exists).
  static TMapManager* Instance();

  // ---- the store behind the model
  void SetLoader(TMapLoader* loader) { loader_ = loader; }
  TMapLoader* Loader() const { return loader_; }
  // How many objects have left the manager's index (destroyed, detached or freed with their
  // layer) since it was made: a loader that read the same number before knows that no object
  // went meanwhile.
  uint64_t ObjectsDropped() const { return objectsDropped_; }
  const QString& DatabaseName() const { return databaseName_; }
  void SetDatabaseName(const QString& name);
  bool UseDatabase = true;
  // Whether a database can be read right now.
  bool CanRead() const { return UseDatabase && loader_ && !databaseName_.isEmpty(); }
  // Drawing reads only the objects of a layer that can reach the area drawn, and more as the
  // view moves (TMapLayer::EnsureLoadedWithin); everything else still reads whole layers. On
  // for the desktop's views, so that memory follows what is shown rather than the database.
  bool WindowedReading = false;

  // The next identifier of a key: the ID table through the loader, or an in-memory counter
  // per key when UseDatabase is off.
  int32_t NewID(const QString& keyName);

  // ---- flags and options
  bool Loading() const { return loading_; }
  // Switching off recomputes the bounds of every loaded map.
  void SetLoading(bool on);
  // Sets the flag without any recomputation (readers, map destruction).
  void SetLoadingFlag(bool on) { loading_ = on; }
  bool NotifyOff = false;
  void BeginUpdate() { NotifyOff = true; }
  void EndUpdate() { NotifyOff = false; }
  bool BoundRectMode = false;
  bool IgnoreFPUErrors = false;
  int32_t HatchFontSize = 35;
  static QString HatchFontName() { return QStringLiteral("Tallorin Hatch Patterns"); }
  static QString SymbolFontName() { return QStringLiteral("Tallorin Symbols"); }
  bool Terminating() const { return terminating_; }

  // ---- maps and lookups
  const TMaps& Maps() const { return maps_; }
  TMap* FindMap(int32_t id) const;
  TMapLayerGroup* FindLayerGroup(int32_t id) const;
  TMapLayer* FindLayer(int32_t id) const;
  TMapObject* FindObject(int32_t id) const;
  TMap* GetMap(int32_t id);
  TMapLayerGroup* GetLayerGroup(int32_t id);
  TMapLayer* GetLayer(int32_t id);
  TMapObject* GetObject(int32_t id);
  TMapLayer* FindLayerByName(const QString& name) const;
  TMapLayerGroup* FindLayerGroupByName(const QString& name) const;
  TMapLayerGroup* WorkLayerGroup();

  bool ForEachObject(const TMapObjectCallback& callback);
  // Drops the vertices of discardable, unmodified objects away from rect.
  void FlushObjects(const TMapRect& rect, double distance);
  void PurgeInvalidObjects();
  void RecalcAllBounds();
  void DeleteImage(int32_t imageID, bool deleteFile);

  // ---- fonts, point tables, styles
  int32_t FontIDOf(const QString& name);
  QString FontNameOf(int32_t id) const;
  void RegisterFont(int32_t id, const QString& name);
  const TMapPointTable& PointTable(int32_t id) const;
  void AddPointTable(const TMapPointTable& table);
  // The default style with the font identifier of "Arial".
  TMapStyle DefaultStyle();

  // ---- legends
  // Registers a legend under a new identifier and returns it.
  int32_t RegisterLegend(std::unique_ptr<TMapLegend> legend);
  TMapLegend* FindLegend(int32_t id) const;
  int LegendCount() const { return int(legends_.size()); }
  // Frees the registered legend and every loaded Legend object showing it.
  void DeleteLegendID(int32_t id);

  // ---- object classes
  // EMapError-free Exception "MapObject already registered!" for a type registered twice.
  void RegisterObjectClass(int32_t objectType, TMapObjectFactory factory);
  // Where the pictures of Image objects come from (the images library plugs itself in); none
  // leaves Image objects without a picture.
  void SetPictureSource(TMapPictureSource source) { pictureSource_ = std::move(source); }
  // The object's picture, made from the source on first use; nullptr when there is none.
  TMapPicture* PictureOf(TMapObject& object);
  std::unique_ptr<TMapObject> NewObjectShell(int32_t objectType) const;

  // ---- views
  void RegisterView(TMapViewListener* view);
  void UnregisterView(TMapViewListener* view);
  int ViewCount() const { return int(views_.size()); }
  void Broadcast(TStatisticID id, const TStatisticData& data = {});

private:
  friend class TMap;
  friend class TMapLayerGroup;
  friend class TMapLayer;
  friend class TMapObject;

  // Tells every registered view. A view may unregister (or register another) while being
  // told: the walk goes over a copy and skips the views that left meanwhile.
  template <class F>
  void ForEachView(F&& call) {
    const std::vector<TMapViewListener*> snapshot = views_;
    for (TMapViewListener* v : snapshot)
      if (std::find(views_.begin(), views_.end(), v) != views_.end()) call(*v);
  }
  template <class T>
  static void Reindex(std::unordered_map<int32_t, T*>& index, T* item, int32_t oldID, int32_t newID) {
    Unindex(index, item, oldID);
    if (newID != 0 && newID != UnassignedID) index[newID] = item;
  }
  template <class T>
  static void Unindex(std::unordered_map<int32_t, T*>& index, T* item, int32_t id) {
    auto it = index.find(id);
    if (it != index.end() && it->second == item) index.erase(it);
  }

  TMaps maps_;
  TMapLoader* loader_ = nullptr;
  QString databaseName_;
  bool loading_ = false;
  bool terminating_ = false;
  std::unordered_map<QString, int32_t> memoryIDs_;
  std::unordered_map<int32_t, TMap*> mapIndex_;
  std::unordered_map<int32_t, TMapLayerGroup*> groupIndex_;
  std::unordered_map<int32_t, TMapLayer*> layerIndex_;
  std::unordered_map<int32_t, TMapObject*> objectIndex_;
  uint64_t objectsDropped_ = 0;
  TMapPictureSource pictureSource_;
  std::vector<std::pair<QString, int32_t>> fonts_;
  std::vector<TMapPointTable> pointTables_;
  std::vector<std::unique_ptr<TMapLegend>> legends_;
  int32_t lastLegendID_ = 0;
  std::unordered_map<int32_t, TMapObjectFactory> classes_;
  std::vector<TMapViewListener*> views_;
  TMapLayerGroup* workGroup_ = nullptr;
};

// The global manager; EMapError "No map manager" when none exists.
TMapManager& MapManager();

}  // namespace trevanix
