#pragma once
// The in-memory map model.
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

#include "geo/CoordSystems.h"
#include "store/MapList.h"
#include "store/MapStyle.h"
#include "store/MapTypes.h"

#include <QDateTime>
#include <QString>
#include <QVariant>
#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <unordered_map>
#include <utility>
#include <vector>

namespace trevanix {

class TMapManager;
class TMap;
class TMapLayerGroup;
class TMapLayer;
class TMapObject;
class TMapDataset;

using TMaps = TMapOwnedList<TMap>;
using TMapLayerGroups = TMapOwnedList<TMapLayerGroup>;
using TMapLayers = TMapOwnedList<TMapLayer>;
using TMapObjects = TMapOwnedList<TMapObject>;

// Identifier of a map, group or layer not yet given one.
constexpr int32_t UnassignedID = -9999;

// Where a lazily read part of the model stands.
enum class TLoadState : uint8_t { NotLoaded, Loading, Loaded };

// ---- Vertices -----------------------------------------------------------------------------
// A vertex is three doubles. Objects keep their vertices in one contiguous array; the text
// of text vertices and the values of data-set vertices live in a side table of the object,
// so plain geometry costs 24 bytes a vertex.

struct TMapPoint {
  double X = 0, Y = 0, Z = 0;

  // Appends a vertex to the object and returns its index.
  // EMapError "No MapObject assigned when creating point" without an object.
  static int Create(TMapObject* object, double x, double y, double z);
  // Converts (x, y) from one coordinate system into another first (Z is 0).
  static int CreateConverted(TMapObject* object, double x, double y, int zone, int fromSystem, int toSystem);
};

// A vertex carrying a text (labels, notes).
struct TMapPointText : TMapPoint {
  QString Text;
  static int Create(TMapObject* object, double x, double y, double z, const QString& text);
};

// A vertex carrying the values of a data set (one per value column of its point table).
struct TMapPointVar : TMapPoint {
  int32_t DatasetID = 0;
  std::vector<QVariant> Values;
};

// ---- Things owned by objects but defined elsewhere ----------------------------------------

// The picture of an Image, Metafile or Logo object, or the embedded view of a map section.
class TMapPicture {
public:
  virtual ~TMapPicture() = default;
  // A map section's embedded view: the scale bar measuring it was destroyed.
  virtual void ScaleUnlinked() {}
};

// A legend registered with the manager under its identifier.
class TMapLegend {
public:
  virtual ~TMapLegend() = default;
  int32_t LegendID() const { return legendID_; }

private:
  friend class TMapManager;
  int32_t legendID_ = -1;
};

// ---- Views and the store --------------------------------------------------------------------

// Notifications a map view receives. Values without a name are raised by the GPS parts.
enum TStatisticID : int32_t {
  siMousePosition = 0,
  siExtentChanged = 1,
  siObjectSelected = 2,
  siObjectDragged = 3,
  siPointDragged = 4,
  siObjectInfo = 5,
  siActiveLayer = 6,
  siProgressStart = 7,
  siProgressStep = 8,
  siProgressEnd = 9,
  siLayerText = 10,
  siWindowText = 11,
  siMapsChanged = 12,
  siEditMode = 13,
  siSnapChanged = 14,
  siObjectDeselected = 15,
  siManagerChanged = 17,
  siViewSaved = 18,
  siImagesChanged = 23,
};

// Every live map view registers one with the manager. The manager calls it before an
// object, layer, group or map is destroyed (the view drops its edit state, layer entries and
// references) and for broadcasts.
class TMapViewListener {
public:
  virtual ~TMapViewListener() = default;
  virtual void MapObjectDestroying(TMapObject&) {}
  virtual void MapLayerDestroying(TMapLayer&) {}
  virtual void MapLayerGroupDestroying(TMapLayerGroup&) {}
  virtual void MapDestroying(TMap&) {}
  virtual void MapStatistic(TStatisticID, const void*) {}
};

// The persistence behind the model: reads and writes rows of the mapping database.
// Each call reports its own partial-data messages and raises what it cannot handle.
class TMapLoader {
public:
  virtual ~TMapLoader() = default;
  // A database name was chosen: read the point-table descriptors and the fonts into the
  // manager (AddPointTable, RegisterFont). Close is called for the name being left.
  virtual void Open(TMapManager& manager, const QString& databaseName) = 0;
  virtual void Close(const QString& databaseName) = 0;
  // The next identifier of a key (one counter per key).
  virtual int32_t NextID(const QString& key) = 0;
  // Reads the map row with its groups and layers (no objects).
  virtual void LoadMap(TMap& map, int32_t mapID) = 0;
  virtual void SaveMap(TMap& map) = 0;
  // Reads the objects of a layer with their styles and bounds (no vertices).
  virtual void LoadLayerObjects(TMapLayer& layer) = 0;
  // Reads the vertices of an object (appending them with TMapPoint::Create and friends).
  virtual void LoadObjectPoints(TMapObject& object) = 0;
  // Reads the vertices of several objects, none of them in memory, as LoadObjectPoints does
  // for each; a loader can read them together. On an error the caller drops what was read.
  virtual void LoadPointsOfObjects(std::span<TMapObject* const> objects) {
    for (TMapObject* o : objects) LoadObjectPoints(*o);
  }
  // Owner lookups by identifier, for elements not loaded yet.
  virtual std::optional<int32_t> MapOfLayerGroup(int32_t layerGroupID) = 0;
  virtual std::optional<int32_t> LayerGroupOfLayer(int32_t layerID) = 0;
  virtual std::optional<int32_t> LayerOfObject(int32_t objectID) = 0;
  virtual bool LayerGroupExists(int32_t layerGroupID) = 0;
  virtual bool LayerExists(int32_t layerID) = 0;
  // Appends (FontID, FontName) to the font table.
  virtual void AddFont(int32_t fontID, const QString& name) = 0;
  // Removes the rows of an image (and its file when asked).
  virtual void DeleteImageRows(int32_t imageID, bool deleteFile) = 0;
};

// ---- Objects --------------------------------------------------------------------------------

class TMapObject {
public:
  enum Flag : uint16_t {
    ofVisible = 0x01,
    ofModified = 0x02,
    ofInMemory = 0x04,  // the vertices are loaded
    ofDiscardable = 0x08,
    ofNoPrint = 0x10,
    ofNoSave = 0x20,
    ofNoSelect = 0x40,
  };
  static constexpr uint16_t NewObjectFlags = ofVisible | ofModified | ofInMemory | ofDiscardable;

  // A new object of the type on the layer (an instance of the class registered for the type,
  // else a plain object). EMapError "No destination layer set when trying to add a new
  // object" without a layer.
  static TMapObject* Create(TMapLayer* layer, int32_t objectType);
  // An empty shell of no type, in no layer (otNoObjectType); the caller owns it.
  static std::unique_ptr<TMapObject> CreateShell();
  // A Point with one vertex and, when text is given, its paired Label.
  static TMapObject* CreatePoint(TMapLayer* layer, double x, double y, double z, uint32_t lineColour,
                                 const QString& text, uint32_t labelFontColour, int32_t labelFontHeight,
                                 uint8_t labelFontUnits);
  // A Symbol with one vertex and, when text is given, its paired Label.
  static TMapObject* CreateSymbol(TMapLayer* layer, double x, double y, double z, uint8_t symbolUnits,
                                  int32_t symbolHeight, char symbolChar, uint32_t symbolColour, const QString& text,
                                  uint32_t labelFontColour, int32_t labelFontHeight, uint8_t labelFontUnits);

  virtual ~TMapObject();
  TMapObject(const TMapObject&) = delete;
  TMapObject& operator=(const TMapObject&) = delete;

  // Destroys the object: views forget it, it leaves its layer, and what hangs on it goes
  // too (a Point's or Symbol's label, a map section's scale bar, a legend, the picture).
  // Errors of these steps are shown and destruction goes on. Frees the object when it is
  // in a layer; a shell's owner frees it.
  void Destroy();

  TMapLayer* Layer() const { return layer_; }
  TMap* Map() const;
  TMapManager* Manager() const;
  // Moves the object to another layer (Modified unless the manager is loading).
  void SetLayer(TMapLayer* layer);

  // The identifier; the first read allocates one ("ObjectID").
  int32_t ObjectID();
  // The identifier as it is (0 when none was allocated yet).
  int32_t RawObjectID() const { return objectID_; }
  void SetObjectID(int32_t id);

  int32_t ObjectType() const { return objectType_; }
  int32_t PointTableID() const { return pointTableID_; }
  void SetPointTableID(int32_t id) { pointTableID_ = id; }
  int32_t Tag() const { return tag_; }
  void SetTag(int32_t tag) { tag_ = tag; }
  int32_t ExtraID() const { return extraID_; }
  void SetExtraID(int32_t id) { extraID_ = id; }
  bool GeometryExternal() const { return geometryExternal_ != 0; }
  void SetGeometryExternal(bool on) { geometryExternal_ = on ? 1 : 0; }

  uint16_t Flags() const { return flags_; }
  void SetFlags(uint16_t flags) { flags_ = flags; }
  bool HasFlag(uint16_t f) const { return (flags_ & f) != 0; }
  void SetFlag(uint16_t f, bool on) { flags_ = on ? uint16_t(flags_ | f) : uint16_t(flags_ & ~f); }
  bool Visible() const { return HasFlag(ofVisible); }
  bool Modified() const { return HasFlag(ofModified); }
  bool InMemory() const { return HasFlag(ofInMemory); }
  void SetModified(bool on) { SetFlag(ofModified, on); }
  // "[Visible,Modified,InMemory,...]" ("NotVisible" when not visible).
  QString FlagText() const;

  const TMapStyle& Style() const { return style_; }
  // Copies the style and marks the object Modified.
  void SetStyle(const TMapStyle& style);

  const TMapRect& Bounds() const { return bounds_; }
  // Sets the stored bounds as read (normalised; nothing else changes).
  void SetBounds(const TMapRect& bounds);

  TMapPicture* Picture() const { return picture_.get(); }
  void SetPicture(std::unique_ptr<TMapPicture> picture) { picture_ = std::move(picture); }

  TEditCaps GetEditCaps() const { return EditCapsOf(objectType_); }

  // ---- lazy vertices
  TLoadState LoadState() const;
  // Reads the vertices through the loader unless they are in memory.
  void EnsureLoaded();
  // The same for several objects of one manager, read together where the loader can. When
  // reading fails none of them counts as read (each reads on its own at its next use) and
  // the error is raised.
  static void EnsureLoaded(std::span<TMapObject* const> objects);
  // Drops the vertices of an unmodified object that can read them back; the bounds stay.
  void UnloadPoints();

  // ---- vertices (each access path loads them first)
  int PointCount();
  const TMapPoint& Point(int index);
  std::span<const TMapPoint> Points();
  // The vertices as they are, without loading (empty when not in memory).
  std::span<const TMapPoint> LoadedPoints() const { return {points_.data(), points_.size()}; }
  void ReservePoints(int count);

  int AddPoint(double x, double y, double z);
  int AddPoint(const TMapPointText& point);
  int AddPoint(const TMapPointVar& point);
  // Appends plain vertices as AddPoint does one by one, bringing the bounds up to date once.
  void AddPoints(std::span<const TMapPoint> points);
  // Inserts before index (0 .. count); IndexError outside.
  void InsertPoint(int index, const TMapPointText& point);
  // Deletes a vertex. Refused (false) below the minimum of the type (two for lines, three for
  // polygons) and for a bad index.
  bool DeletePoint(int index);
  void ClearPoints();

  void SetPointX(int index, double x);
  void SetPointY(int index, double y);
  void SetPointZ(int index, double z);
  void SetPointXY(int index, double x, double y);

  // Text vertices: empty text where the vertex has none.
  bool HasPointTexts() const;
  QString PointText(int index);
  void SetPointText(int index, const QString& text);
  // Data-set vertices.
  bool HasPointValues() const;
  int32_t PointDatasetID(int index);
  std::vector<QVariant> PointValues(int index);

  // Copies a vertex to the end of another object: text is kept, data-set values are not.
  int ClonePoint(int index, TMapObject* into);

  // ---- rings
  // A polygon may hold several rings, one after another in the vertex array: the first is its
  // outline, every further one a hole in it. Other objects, and most polygons, have one ring
  // (none without vertices). Inserting a vertex at the index where a ring starts appends it
  // to the ring before; deleting keeps every ring at the least its type needs.
  int RingCount();
  // Vertices [first, end) of a ring; IndexError outside 0 .. RingCount()-1.
  std::pair<int, int> RingRange(int ring);
  // The ring a vertex belongs to; IndexError for a bad index.
  int RingOfPoint(int index);
  // Where each ring after the first starts, as they are (empty when not in memory).
  std::span<const int32_t> LoadedRingStarts() const;
  // Appends the vertices as a ring of their own (the outline when there are none yet).
  void AddRing(std::span<const TMapPoint> points);
  // Sets where the rings after the first start. EMapError unless the starts increase and
  // leave every ring a vertex at least.
  void SetRingStarts(std::vector<int32_t> starts);
  // Deletes a hole with its vertices; false for the outline or a bad index.
  bool DeleteRing(int ring);

  // The vertex in a grid system: EMapError "GetXY: not a grid output" if systemOut is not
  // one; a grid map gives its own coordinates and zone; zone >= 0 projects into that zone,
  // else the conversion chooses it.
  void GridXY(int index, int zone, int systemOut, double& x, double& y, int& zoneUsed);

  // ---- bounds and measures
  // Recomputes the bounds from the vertices (when they are loaded), pads thin types, unites
  // the result into the layer, group and map, and marks the object Modified when the
  // bounds changed.
  void RecalcBounds();
  // Square metres (Circle, Rectangle, Polygon, Line of more than two vertices); 0 otherwise.
  double Area();
  // Radius (Circle), perimeter (Polygon, Rectangle) or length, in metres.
  double Measure();
  // The centre of a Circle; false with fewer than two vertices. Other types raise.
  bool Centre(TMapXY& centre);
  bool Contains(double x, double y);
  bool IsValid();
  QString AreaText();
  QString MeasureText();
  QString Description();

  // ---- descendants for data sets
  virtual int32_t GetPointTableID() const;
  virtual TMapDataset* GetDataset() const;
  virtual void SetDataset(TMapDataset* dataset);

protected:
  TMapObject() = default;

private:
  friend class TMapLayer;
  friend class TMapManager;
  // Texts and data-set values of the vertices, each parallel to the vertex array once any
  // vertex has one.
  struct Extras {
    struct Var {
      int32_t DatasetID = 0;
      std::vector<QVariant> Values;
    };
    std::vector<QString> texts;
    std::vector<Var> vars;
    std::vector<int32_t> ringStarts;  // of the rings after the first
  };

  void Init(TMapLayer* layer, int32_t objectType);
  bool ManagerLoading() const;
  void PointsChanged();                  // after adding, inserting or deleting vertices
  void VertexMoved(double x, double y);  // after a setter
  void UniteUpwards();
  TMapRect ComputeBounds() const;
  void CheckIndex(int index) const;
  Extras& EnsureExtras();
  void Cascade(TMapLayer* layer, TMap* map);
  void Detach();

  TMapLayer* layer_ = nullptr;
  std::vector<TMapPoint> points_;
  std::unique_ptr<Extras> extras_;
  std::unique_ptr<TMapPicture> picture_;
  TMapRect bounds_ = EmptyMapRect();
  TMapStyle style_;
  int32_t objectID_ = 0;
  int32_t objectType_ = otNoObjectType;
  int32_t pointTableID_ = ptPoints3d;
  int32_t tag_ = 0;
  int32_t extraID_ = 0;
  uint16_t flags_ = 0;
  uint8_t geometryExternal_ = 0;
  bool loadingPoints_ = false;
};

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
  // Work clears Edit; a Visible layer whose objects are not read is read at once.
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

// ---- The manager ----------------------------------------------------------------------------

using TMapObjectFactory = std::function<std::unique_ptr<TMapObject>()>;

class TMapManager {
public:
  // Reads the options BoundRectMode, IgnoreFPUErrors, DrawBoundingRects and PreferredZone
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
  bool DrawBoundingRects = false;
  int32_t PreferredZone = 0;
  bool DrawCircleCentres = false;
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
  std::unique_ptr<TMapObject> NewObjectShell(int32_t objectType) const;

  // ---- views
  void RegisterView(TMapViewListener* view);
  void UnregisterView(TMapViewListener* view);
  int ViewCount() const { return int(views_.size()); }
  void Broadcast(TStatisticID id, const void* data = nullptr);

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
