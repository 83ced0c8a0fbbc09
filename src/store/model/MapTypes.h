#pragma once
// Value types of the map model: object type codes and their names, edit capabilities,
// point-table identifiers, font units and the bounding-rectangle helpers.

#include "geo/CoordSystems.h"

#include <QString>
#include <cstdint>

namespace trevanix {

// ---- Object types -------------------------------------------------------------------------

enum TMapObjectType : int32_t {
  otAny = 0,
  otPolygon = 1,
  otLine = 2,
  otPoint = 3,
  otCircle = 4,
  otSymbol = 5,
  otLabel = 6,
  otNote = 7,
  otImage = 8,
  otScale = 9,
  otMapSection = 10,
  otRectangle = 11,
  otNorthArrow = 12,
  otLegend = 13,
  otMetafile = 14,
  otLogo = 15,
};

// "No object type chosen": an object created with it is an empty shell outside every layer.
constexpr int32_t otNoObjectType = 0x8000;

struct TObjectTypeEntry {
  int32_t Code;
  const char* Name;
};

// The sixteen entries of the object-type table, in order (the last is ("WayPoint", 15)).
const TObjectTypeEntry* ObjectTypeTable();
constexpr int ObjectTypeTableSize = 16;

// The name of a code (first matching entry, so 15 reads "Logo"); "User #N" for an unknown code.
QString ObjectTypeName(int32_t code);
// The short name used in error texts ("Any", "Polygon", ..., "MapView", "MetaFile", "Logo").
QString ObjectTypeShortName(int32_t code);
// Case-insensitive lookup over all sixteen entries; EMapError "Unknown object called "NAME"".
int32_t ObjectTypeFromName(const QString& name);

// Waypoints are Point objects with this Tag.
constexpr int32_t WaypointTag = 1;

// ---- Edit capabilities --------------------------------------------------------------------

using TEditCaps = uint32_t;

enum TEditCap : uint32_t {
  ecInsertPoints = 1u << 2,
  ecMovePoints = 1u << 6,
  ecMapFeature = 1u << 7,
  ecDragObject = 1u << 8,
  ecText = 1u << 10,
  ecArea = 1u << 12,
  ecLength = 1u << 13,
  ecInstantDrag = 1u << 14,
  ecRepeatCreate = 1u << 15,
  ecIsotropic = 1u << 16,
  ecRubberBand = 1u << 17,
  ecClosed = 1u << 18,
  ecOnePoint = 1u << 19,
  ecTwoPoints = 1u << 20,
  ecMinTwoPoints = 1u << 21,
  ecMinThreePoints = 1u << 22,
  ecPadBounds = 1u << 23,
  ecLineColor = 1u << 24,
  ecLineWidth = 1u << 25,
  ecLineStyle = 1u << 26,
  ecFillColor = 1u << 27,
  ecFillStyle = 1u << 28,
  ecHatch = 1u << 29,
};

// Any of these means the style dialog has something to offer.
constexpr TEditCaps ecStyleSettings = ecLineColor | ecLineWidth | ecLineStyle | ecFillColor | ecFillStyle;

// The capabilities fixed by an object type (empty for unknown codes). Each lookup checks
// the mask: ecIsotropic needs ecTwoPoints or ecMinTwoPoints and excludes ecInstantDrag
// (Exception otherwise).
TEditCaps EditCapsOf(int32_t objectType);
// The check of a mask, exposed for the table test.
void ValidateEditCaps(int32_t objectType, TEditCaps caps);

inline bool HasCap(TEditCaps caps, TEditCap cap) { return (caps & cap) != 0; }

// ---- Point tables -------------------------------------------------------------------------

enum TPointTableID : int32_t {
  ptPoints3d = 1,
  ptPoints3dText = 2,
  ptPoints3dNotes = 3,
  ptPoints3dVar10x10 = 4,
  ptPoints3dVar20x10 = 5,
  ptPoints3dVar10x50 = 6,
  ptPoints3dVar20x50 = 7,
};

// "Points3d" ... "Points3dVar20x50"; Exception "TableID type N not supported in GetTableIDName".
QString GetTableIDName(int32_t pointTableID);
// 10 or 20 value columns for tables 4-7; Exception "Unable to get field count for Point Table #N".
int PointTableValueCount(int32_t pointTableID);
inline bool IsTextPointTable(int32_t id) { return id == ptPoints3dText || id == ptPoints3dNotes; }
inline bool IsVarPointTable(int32_t id) { return id >= ptPoints3dVar10x10 && id <= ptPoints3dVar20x50; }

// One row of the PointTables table.
struct TMapPointTable {
  int32_t PointTableID = 0;
  QString TableName;
  QString Description;
  int32_t PointType = 0;
};

// ---- Font units ---------------------------------------------------------------------------

enum TFontUnits : uint8_t { fuPoints = 0, fuMillimetres = 1, fuCentimetres = 2, fuMetres = 3, fuKilometres = 4 };

// "Points" ... "Kilometres"; "(unknown units)" for any other value.
QString FontUnitsName(int units);
// Metres per unit for the ground units (0 for points and unknown values).
double FontUnitsInMetres(int units);

// ---- Bounding rectangles ------------------------------------------------------------------

constexpr double MapRectLimit = 9999999999.0;

// The inverted box: the first union with any box yields that box.
constexpr TMapRect EmptyMapRect() { return TMapRect{MapRectLimit, -MapRectLimit, -MapRectLimit, MapRectLimit}; }
// A rectangle is set once something extended it (North above the empty value).
inline bool MapRectIsSet(const TMapRect& r) { return r.North > -MapRectLimit; }
// Kept only when North >= South, East >= West and all sides lie within the limits; else empty.
TMapRect NormalizeMapRect(const TMapRect& r);
// Each side of B is taken where B extends A.
void UnionMapRect(TMapRect& a, const TMapRect& b);
// Extends a rectangle by one position.
inline void ExtendMapRect(TMapRect& r, double x, double y) {
  if (x < r.West) r.West = x;
  if (x > r.East) r.East = x;
  if (y < r.South) r.South = y;
  if (y > r.North) r.North = y;
}
// West -= dx, East += dx, South -= dy, North += dy.
void InflateMapRect(TMapRect& r, double dx, double dy);
// The rectangles overlap or touch (a shared edge counts).
bool MapRectsTouch(const TMapRect& a, const TMapRect& b);
// The planar gap between two rectangles in map units (0 when they touch).
double MapRectGap(const TMapRect& a, const TMapRect& b);
inline bool SameMapRect(const TMapRect& a, const TMapRect& b) {
  return a.West == b.West && a.North == b.North && a.East == b.East && a.South == b.South;
}

}  // namespace trevanix
