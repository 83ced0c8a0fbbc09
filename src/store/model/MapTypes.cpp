/*
 * Looks up object-type codes in a sixteen-entry name table, where code 15 appears twice, and in a
 * short-name array indexed directly by code. It also maps each code to a fixed edit-capability
 * mask, checking the mask on every lookup, and names point tables and font units. The rest is
 * bounding-rectangle arithmetic on TMapRect, with West/East as the x range and South/North as the
 * y range. The empty rectangle is inverted, so unions and extensions can start from it with no
 * special case.
 */
#include "store/model/MapTypes.h"

#include "base/Errors.h"
#include "base/Format.h"

#include <algorithm>
#include <cmath>

namespace trevanix {

namespace {

// Codes 1 .. 15 by name, then the alias under which waypoint files name the last code.
const TObjectTypeEntry kObjectTypes[ObjectTypeTableSize] = {
    {1, "Polygon"}, {2, "Line"},      {3, "Point"}, {4, "Circle"},       {5, "Symbol"},     {6, "Label"},
    {7, "Note"},    {8, "Image"},     {9, "Scale"}, {10, "Map Section"}, {11, "Rectangle"}, {12, "North Arrow"},
    {13, "Legend"}, {14, "Metafile"}, {15, "Logo"}, {15, "WayPoint"},
};

// Indexed directly by code 0..otLogo, so the sixteen names must stay in enum order; entry 0 serves
// otAny, which has no entry in kObjectTypes.
const char* const kShortNames[] = {"Any",         "Polygon", "Line",     "Point", "Circle",  "Symbol",
                                   "Label",       "Note",    "Image",    "Scale", "MapView", "Rectangle",
                                   "North Arrow", "Legend",  "MetaFile", "Logo"};

// Pairs a code with its fixed mask; EditCapsOf scans the rows in order and takes the first one
// whose code matches.
struct CapsRow {
  int32_t Code;
  TEditCaps Caps;
};
// Only codes 1..15 have rows, so otAny, otNoObjectType and any user code fall through to an empty
// mask.
const CapsRow kCaps[] = {
    {otPolygon, 0x3F4630F6},   {otLine, 0x07A220FF},       {otPoint, 0x1A8881F2},    {otCircle, 0x1F3331F2},
    {otSymbol, 0x078841F2},    {otLabel, 0x1F8845F2},      {otNote, 0x1F3204F2},     {otImage, 0x0730F172},
    {otScale, 0x00304130},     {otNorthArrow, 0x00304130}, {otMetafile, 0x00304130}, {otMapSection, 0x07318172},
    {otRectangle, 0x1F3231F2}, {otLegend, 0x00304170},     {otLogo, 0x00304170},
};

}  // namespace

const TObjectTypeEntry* ObjectTypeTable() { return kObjectTypes; }

// A linear scan in table order, so code 15 finds "Logo" before its alias "WayPoint"; a code with
// no entry, e.g. 20, gives "User #20".
QString ObjectTypeName(int32_t code) {
  const TObjectTypeEntry* t = ObjectTypeTable();
  for (int i = 0; i < ObjectTypeTableSize; ++i)
    if (t[i].Code == code) return QString::fromLatin1(t[i].Name);
  return QStringLiteral("User #") + QString::number(code);
}

QString ObjectTypeShortName(int32_t code) {
  // Codes 0..15 index kShortNames; anything else, negative codes included, falls back to the long
  // name or "User #N".
  if (code >= 0 && code <= otLogo) return QString::fromLatin1(kShortNames[code]);
  return ObjectTypeName(code);
}

// Both names of code 15 are accepted, so "waypoint" and "LOGO" each return 15; a name matching no
// entry throws rather than returning a default.
int32_t ObjectTypeFromName(const QString& name) {
  const TObjectTypeEntry* t = ObjectTypeTable();
  for (int i = 0; i < ObjectTypeTableSize; ++i)
    if (name.compare(QLatin1String(t[i].Name), Qt::CaseInsensitive) == 0) return t[i].Code;
  throw EMapError(QStringLiteral("Unknown object called \"") + name + QStringLiteral("\""));
}

void ValidateEditCaps(int32_t objectType, TEditCaps caps) {
  // A mask without ecIsotropic passes unchecked.
  if (!(caps & ecIsotropic)) return;
  // An isotropic shape must be set by two points, so one of the two-point counts is required.
  if (!(caps & (ecTwoPoints | ecMinTwoPoints)))
    throw Exception(QStringLiteral("Object type ") + ObjectTypeName(objectType) +
                    QStringLiteral(" has invalid ecMin/ecMax setting for ecIsotropic"));
  if (caps & ecInstantDrag)
    throw Exception(QStringLiteral("Object type ") + ObjectTypeName(objectType) +
                    QStringLiteral(" - ecInstantDrag incompatible with ecIsotropic"));
}

// The found mask is validated on every call, so a bad row raises Exception when its type is looked
// up, not when the table is defined.
TEditCaps EditCapsOf(int32_t objectType) {
  for (const CapsRow& row : kCaps) {
    if (row.Code == objectType) {
      ValidateEditCaps(objectType, row.Caps);
      return row.Caps;
    }
  }
  // Unknown codes get 0, so every HasCap test on them is false.
  return 0;
}

// Only the seven TPointTableID values have names; any other ID, 0 included, throws.
QString GetTableIDName(int32_t pointTableID) {
  switch (pointTableID) {
    case ptPoints3d: return QStringLiteral("Points3d");
    case ptPoints3dText: return QStringLiteral("Points3dText");
    case ptPoints3dNotes: return QStringLiteral("Points3dNotes");
    case ptPoints3dVar10x10: return QStringLiteral("Points3dVar10x10");
    case ptPoints3dVar20x10: return QStringLiteral("Points3dVar20x10");
    case ptPoints3dVar10x50: return QStringLiteral("Points3dVar10x50");
    case ptPoints3dVar20x50: return QStringLiteral("Points3dVar20x50");
    default:
      throw Exception(QStringLiteral("TableID type ") + QString::number(pointTableID) +
                      QStringLiteral(" not supported in GetTableIDName"));
  }
}

// The count follows the first number in the table's name: Var10x50 gives 10 and Var20x10 gives 20,
// while tables 1..3 and unknown IDs throw.
int PointTableValueCount(int32_t pointTableID) {
  switch (pointTableID) {
    case ptPoints3dVar10x10:
    case ptPoints3dVar10x50: return 10;
    case ptPoints3dVar20x10:
    case ptPoints3dVar20x50: return 20;
    default: throw Exception(Format("Unable to get field count for Point Table #%d", {pointTableID}));
  }
}

QString FontUnitsName(int units) {
  switch (units) {
    case fuPoints: return QStringLiteral("Points");
    case fuMillimetres: return QStringLiteral("Millimetres");
    case fuCentimetres: return QStringLiteral("Centimetres");
    case fuMetres: return QStringLiteral("Metres");
    case fuKilometres: return QStringLiteral("Kilometres");
    default: return QStringLiteral("(unknown units)");
  }
}

// fuPoints gives 0 just as unknown values do, so a length multiplied by the result comes out 0 for
// them.
double FontUnitsInMetres(int units) {
  switch (units) {
    case fuMillimetres: return 0.001;
    case fuCentimetres: return 0.01;
    case fuMetres: return 1.0;
    case fuKilometres: return 1000.0;
    default: return 0.0;
  }
}

// An inverted input, e.g. North 5 with South 10, gives EmptyMapRect rather than a swapped box; a
// flat box with North == South is kept.
TMapRect NormalizeMapRect(const TMapRect& r) {
  auto inside = [](double v) { return v >= -MapRectLimit && v <= MapRectLimit; };  // NaN fails too
  if (r.North >= r.South && r.East >= r.West && inside(r.West) && inside(r.North) && inside(r.East) && inside(r.South))
    return r;
  return EmptyMapRect();
}

// Since EmptyMapRect has South at +limit and North at -limit, the first union copies b side for
// side; an empty b leaves a unchanged because none of its sides extends a.
void UnionMapRect(TMapRect& a, const TMapRect& b) {
  if (b.South < a.South) a.South = b.South;
  if (b.North > a.North) a.North = b.North;
  if (b.West < a.West) a.West = b.West;
  if (b.East > a.East) a.East = b.East;
}

// Negative amounts shrink the box; once dx exceeds half the width, West passes East and
// NormalizeMapRect treats the result as inverted.
void InflateMapRect(TMapRect& r, double dx, double dy) {
  r.West -= dx;
  r.East += dx;
  r.South -= dy;
  r.North += dy;
}

// The tests are strict, so boxes sharing only an edge or a corner (a.East == b.West) count as
// touching.
bool MapRectsTouch(const TMapRect& a, const TMapRect& b) {
  return !(a.East < b.West || a.West > b.East || a.South > b.North || a.North < b.South);
}

// Each axis gap is 0 when the ranges overlap. For example, a at x 0..10 and b at x 13..20 with
// overlapping y gives gx 3, gy 0 and a gap of 3, and offsets of 3 and 4 on both axes give 5.
double MapRectGap(const TMapRect& a, const TMapRect& b) {
  const double gx = std::max({0.0, b.West - a.East, a.West - b.East});
  const double gy = std::max({0.0, b.South - a.North, a.South - b.North});
  return std::sqrt(gx * gx + gy * gy);
}

}  // namespace trevanix
