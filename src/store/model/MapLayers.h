#pragma once
// Layers, layer groups and maps: the owners of objects.

#include "store/model/MapObject.h"

#include <QDateTime>
#include <QString>
#include <cstdint>
#include <functional>
#include <vector>

namespace trevanix {

// ---- Layers ---------------------------------------------------------------------------------

class TMapLayer {
public:
  enum Flag : uint16_t {
    lfVisible = 0x001,
    lfEdit = 0x002,  // clear: Locked
    lfFixed = 0x004,
    lfHasData = 0x008,
    lfManualLoad = 0x020,
    lfInMemory = 0x040,  // the objects are read
    lfModified = 0x080,  // the layer's own row must be written
    lfWork = 0x100,      // scratch layer, never saved
  };
  static constexpr uint16_t NewLayerFlags = lfVisible | lfEdit | lfInMemory | lfModified;

  // EMapError "No Layer Group specified when creating a new layer" without a group.
  static TMapLayer* Create(TMapLayerGroup* group);
  ~TMapLayer();
  TMapLayer(const TMapLayer&) = delete;
  TMapLayer& operator=(const TMapLayer&) = delete;

  // Views forget the layer, its objects are destroyed, it leaves its group and is freed.
  void Destroy();

  TMapLayerGroup* Group() const { return group_; }
  TMap* Map() const { return map_; }
  TMapManager* Manager() const;
  // Moves the layer to another group of the same manager; marks it Modified.
  void SetGroup(TMapLayerGroup* group);

  int32_t LayerID();
  int32_t RawLayerID() const { return layerID_; }
  void SetLayerID(int32_t id);

  const QString& Name() const { return name_; }
  // Unique within the map ignoring case: a taken name becomes "NAME (n)" and the user is warned.
  void SetName(const QString& name);

  uint16_t Flags() const { return flags_; }
  // Work clears Edit; a Visible layer whose objects are not read is read at once (unless the
  // manager reads windows: then the drawing reads them).
  void SetFlags(uint16_t flags);
  // Stores the flags as they are (the database reader).
  void AssignFlags(uint16_t flags) { flags_ = flags; }
  bool HasFlag(uint16_t f) const { return (flags_ & f) != 0; }
  void SetFlag(uint16_t f, bool on) { SetFlags(on ? uint16_t(flags_ | f) : uint16_t(flags_ & ~f)); }
  bool Visible() const { return HasFlag(lfVisible); }
  void SetVisible(bool on) { SetFlag(lfVisible, on); }
  bool InMemory() const { return HasFlag(lfInMemory); }
  bool Modified() const { return HasFlag(lfModified); }
  void SetModified(bool on) { flags_ = on ? uint16_t(flags_ | lfModified) : uint16_t(flags_ & ~lfModified); }
  bool Work() const { return HasFlag(lfWork); }
  // "[Visible,Edit,...]" in the order Visible, Edit/Locked, Fixed, HasData, InMemory, Work, ManualLoad.
  QString FlagText() const;

  const TMapRect& Bounds() const { return bounds_; }
  void SetBounds(const TMapRect& bounds) { bounds_ = NormalizeMapRect(bounds); }
  void UniteBounds(const TMapRect& r) { UnionMapRect(bounds_, r); }
  const TMapStyle& Style() const { return style_; }
  void SetStyle(const TMapStyle& style) { style_ = style; }
  int32_t LastObjectType() const { return lastObjectType_; }
  void SetLastObjectType(int32_t type) { lastObjectType_ = type; }

  // The objects (walking them with range-for is safe against destroying them).
  const TMapObjects& Objects() const { return objects_; }
  int ObjectCount() const { return objects_.Count(); }
  // Room for `count` objects in all (in the layer and in the manager's index), so that
  // reading a large layer does not grow them step by step; a count at or below the present
  // capacity changes nothing.
  void ReserveObjects(int count);
  // Moves an object of the layer to another place in the drawing order (0 draws first).
  void MoveObject(const TMapObject* object, int to);
  // Puts the objects from position `from` on in the order of `less` (stable; the reader).
  void SortObjectsFrom(int from, const std::function<bool(const TMapObject&, const TMapObject&)>& less);

  TLoadState LoadState() const;
  void EnsureLoaded();
  // For drawing: makes sure every object that can reach `area` at `unitsPerPixel` map units a
  // pixel is read. With the manager's WindowedReading on and a loader that can, only those
  // are read (with room around the area for panning), and the layer stays partly read until
  // EnsureLoaded reads the rest; otherwise the whole layer is read.
  void EnsureLoadedWithin(const TMapRect& area, double unitsPerPixel);
  // Some objects are read, not all of them (InMemory is false).
  bool PartlyRead() const { return !readAreas_.empty(); }
  // Reads the objects through the loader (nothing to read without one).
  void LoadFromFile();
  // Frees the objects so that they are read again on demand. Refused while an object or
  // the layer holds unsaved changes, or when nothing could read them back.
  void Unload();

  TMapObject* FindObject(int32_t objectID) const;
  // Union of the objects' recomputed bounds (only when the objects are in memory).
  void RecalcBounds();
  bool ExistsInDatabase();
  void SetObjectsVisible(bool visible);

private:
  friend class TMapObject;
  friend class TMapLayerGroup;
  TMapLayer() = default;

  TMapLayerGroup* group_ = nullptr;
  TMap* map_ = nullptr;
  TMapObjects objects_;
  QString name_;
  TMapRect bounds_ = EmptyMapRect();
  TMapStyle style_;
  int32_t layerID_ = UnassignedID;
  int32_t lastObjectType_ = otPolygon;
  uint16_t flags_ = NewLayerFlags;
  bool loading_ = false;
  // The areas read so far while the layer is partly read, each with the map units a pixel
  // it was read for.
  struct ReadArea {
    TMapRect area;
    double unitsPerPixel;
  };
  std::vector<ReadArea> readAreas_;
};

// ---- Layer groups ---------------------------------------------------------------------------

class TMapLayerGroup {
public:
  enum Flag : uint8_t { gfFixed = 0x01, gfHasData = 0x02, gfWork = 0x04, gfManualLoad = 0x08 };

  // EMapError "No map specified for new layer group" without a map.
  static TMapLayerGroup* Create(TMap* map);
  ~TMapLayerGroup();
  TMapLayerGroup(const TMapLayerGroup&) = delete;
  TMapLayerGroup& operator=(const TMapLayerGroup&) = delete;

  // Views forget the group, its layers are destroyed, it leaves its map and is freed.
  void Destroy();

  TMap* Map() const { return map_; }
  TMapManager* Manager() const;

  int32_t LayerGroupID();
  int32_t RawLayerGroupID() const { return layerGroupID_; }
  void SetLayerGroupID(int32_t id);

  const QString& Name() const { return name_; }
  // EMapError "A layer group by the name NAME already exists." when another group of the map
  // has the name (ignoring case and surrounding blanks).
  void SetName(const QString& name);

  uint8_t Flags() const { return flags_; }
  void SetFlags(uint8_t flags) { flags_ = flags; }
  bool HasFlag(uint8_t f) const { return (flags_ & f) != 0; }
  void SetFlag(uint8_t f, bool on) { flags_ = on ? uint8_t(flags_ | f) : uint8_t(flags_ & ~f); }
  bool Work() const { return HasFlag(gfWork); }
  // "[Fixed,HasData,Work,ManualLoad]" with the set flags.
  QString FlagText() const;

  bool Collapsed() const { return collapsed_; }
  void SetCollapsed(bool on) { collapsed_ = on; }

  const TMapRect& Bounds() const { return bounds_; }
  void SetBounds(const TMapRect& bounds) { bounds_ = NormalizeMapRect(bounds); }
  void UniteBounds(const TMapRect& r) { UnionMapRect(bounds_, r); }

  const TMapLayers& Layers() const { return layers_; }
  // A new layer named NAME; "$AUTO$" invents "Layer " + a new "UsrLayerID".
  TMapLayer* AddLayer(const QString& name);
  TMapLayer* FindLayer(int32_t layerID) const;
  // Lowered and trimmed comparison.
  TMapLayer* FindLayerByName(const QString& name) const;
  // Moves a layer of the group to another place in the drawing order (0 draws first).
  void MoveLayer(const TMapLayer* layer, int to);
  void RecalcBounds();
  bool ExistsInDatabase();

private:
  friend class TMapLayer;
  friend class TMap;
  TMapLayerGroup() = default;

  TMap* map_ = nullptr;
  TMapLayers layers_;
  QString name_;
  TMapRect bounds_ = EmptyMapRect();
  int32_t layerGroupID_ = UnassignedID;
  uint8_t flags_ = 0;
  bool collapsed_ = false;
};

// ---- Maps -----------------------------------------------------------------------------------

using TGetEditCapsEvent = std::function<TEditCaps(TMap& map, int32_t objectType)>;
// A visit of every object; setting stop ends the walk.
using TMapObjectCallback = std::function<void(TMapObject& object, bool& stop)>;

class TMap {
public:
  // A new empty map in the manager (MapID unassigned, CreatedOn now, the default system).
  static TMap* Create(TMapManager& manager);
  ~TMap();
  TMap(const TMap&) = delete;
  TMap& operator=(const TMap&) = delete;

  // Groups are destroyed (without bounds work), the map leaves the manager, views forget it.
  void Destroy();

  TMapManager* Manager() const { return manager_; }

  int32_t MapID();
  int32_t RawMapID() const { return mapID_; }
  // EMapError "An attempt to load the same map into memory twice occurred - Aborted" when
  // another loaded map has the identifier.
  void SetMapID(int32_t id);

  TMapCoordSystem CoordSystem() const { return coordSystem_; }
  void SetCoordSystem(TMapCoordSystem system) { coordSystem_ = system; }
  QString CoordSystemName() const;
  void SetCoordSystemName(const QString& text);
  int32_t Zone() const { return zone_; }
  void SetZone(int32_t zone) { zone_ = zone; }
  QString Author;
  QString Description;  // the map's name
  QDateTime CreatedOn;
  uint8_t MapType = 0;
  bool Work = false;
  uint8_t StructureChanged = 0;
  QString SaveStage;
  TGetEditCapsEvent OnGetEditCaps;  // declared; the capability lookup does not consult it

  const TMapRect& Bounds() const { return bounds_; }
  void SetBounds(const TMapRect& bounds) { bounds_ = NormalizeMapRect(bounds); }
  void UniteBounds(const TMapRect& r) { UnionMapRect(bounds_, r); }

  const TMapLayerGroups& LayerGroups() const { return groups_; }
  TMapLayerGroup* AddLayerGroup(const QString& name);
  // Moves a group of the map to another place in its group list (0 first).
  void MoveLayerGroup(const TMapLayerGroup* group, int to);
  TMapLayerGroup* FindLayerGroup(int32_t id) const;
  // Lowered names first, then lowered and trimmed names.
  TMapLayerGroup* FindLayerGroupByName(const QString& name) const;
  TMapLayer* FindLayer(int32_t id) const;
  TMapLayer* FindLayerByName(const QString& name) const;
  TMapObject* FindObject(int32_t id) const;
  bool ForEachObject(const TMapObjectCallback& callback);

  // Unsaved changes anywhere (sets StructureChanged when true).
  bool IsModified();
  void RecalcBounds();
  // Reads every layer's objects and every object's vertices and recomputes all bounds.
  void RecalcAllBounds();

  // Through the loader.
  void Load(int32_t mapID);
  void Save();

private:
  friend class TMapLayerGroup;
  friend class TMapLayer;
  friend class TMapManager;
  TMap() = default;

  TMapManager* manager_ = nullptr;
  TMapLayerGroups groups_;
  TMapRect bounds_ = EmptyMapRect();
  int32_t mapID_ = UnassignedID;
  TMapCoordSystem coordSystem_ = mcWGS84;
  int32_t zone_ = 0;
};

}  // namespace trevanix
