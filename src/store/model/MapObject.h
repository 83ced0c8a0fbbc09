#pragma once
// Map objects and their vertices, and the names every part of the model shares.

#include "geo/CoordSystems.h"
#include "store/model/MapList.h"
#include "store/model/MapStyle.h"
#include "store/model/MapTypes.h"

#include <QDateTime>
#include <QRect>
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

class QPainter;

namespace trevanix {

class TMapProjection;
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
// A raster picture (an Image object's) draws itself through the two drawing calls, so that
// whoever draws a view reaches it without knowing how it is decoded.
class TMapPicture {
public:
  virtual ~TMapPicture() = default;
  // A map section's embedded view: the scale bar measuring it was destroyed.
  virtual void ScaleUnlinked() {}
  // Draws the part of the picture that falls into the view: destRect is the device rectangle
  // (edges inclusive) that shows the rectangle viewExtent, imageRect the rectangle the picture
  // covers, both in the coordinates the projection places (coordSystem, zone). Never raises.
  virtual void Draw(QPainter& /*canvas*/, const QRect& /*destRect*/, const TMapRect& /*viewExtent*/,
                    const TMapRect& /*imageRect*/, double /*zone*/, int /*coordSystem*/,
                    TMapProjection& /*projection*/) {}
  // The placeholder drawn where the picture cannot be shown.
  virtual void DrawUnavailable(QPainter& /*canvas*/, const QRect& /*r*/) {}
  // The picture can be drawn only by an outside renderer (wavelet files).
  virtual bool IsWavelet() const { return false; }
};

// Makes the picture of an Image object from its ExtraID (the image's identifier); nullptr
// when it cannot be had now. Called while drawing: it must not ask anything.
using TMapPictureSource = std::function<std::unique_ptr<TMapPicture>(TMapObject& object)>;

// A legend registered with the manager under its identifier.
class TMapLegend {
public:
  virtual ~TMapLegend() = default;
  int32_t LegendID() const { return legendID_; }

private:
  friend class TMapManager;
  int32_t legendID_ = -1;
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
  // Changes the type in place (a line becomes a polygon); the caller marks the object modified.
  void SetObjectType(int32_t type) { objectType_ = type; }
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

}  // namespace trevanix
