// Value types of the model: style record bytes, rectangles, object types, edit
// capabilities, point tables and the pointer list.
#include "base/Errors.h"
#include "base/UserPrompts.h"
#include "store/model/MapList.h"
#include "store/model/MapStyle.h"
#include "store/model/MapTypes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace trevanix;

namespace {

// ---- style record ---------------------------------------------------------------------------

TMapStyle SampleStyle() {
  // Each multi-byte field has distinct bytes, so a wrong offset or byte order shows up in the
  // comparison. FontID and FontEscapement are negative to check that the sign survives.
  TMapStyle s;
  s.LineColor = 0x11223344;
  s.LineWidth = 0x5566;
  s.LineStyle = 3;
  s.FillColor = 0x86E07C;
  s.FillStyle = 12;
  s.FillChar = '!';
  s.FontID = -2;
  s.FontStyle = fsBold | fsItalic | fsStrikeOut;
  s.FontHeight = 300;
  s.FontUnits = fuMetres;
  s.FontColor = 0x00FF00;
  s.FontEscapement = -900;
  s.FontOrientation = 25;
  return s;
}

// The same record built by hand, byte by byte, little-endian, padding zero.
const TMapStyleBytes kSampleBytes = {
    0x44, 0x33, 0x22, 0x11,  //  0 LineColor
    0x66, 0x55,              //  4 LineWidth
    0x03,                    //  6 LineStyle
    0x00,                    //  7 padding
    0x7C, 0xE0, 0x86, 0x00,  //  8 FillColor
    0x0C,                    // 12 FillStyle
    0x21,                    // 13 FillChar '!'
    0x00, 0x00,              // 14 padding
    0xFE, 0xFF, 0xFF, 0xFF,  // 16 FontID -2
    0x0B,                    // 20 FontStyle
    0x00, 0x00, 0x00,        // 21 padding
    0x2C, 0x01, 0x00, 0x00,  // 24 FontHeight 300
    0x03,                    // 28 FontUnits
    0x00, 0x00, 0x00,        // 29 padding
    0x00, 0xFF, 0x00, 0x00,  // 32 FontColor
    0x7C, 0xFC, 0xFF, 0xFF,  // 36 FontEscapement -900
    0x19, 0x00, 0x00, 0x00,  // 40 FontOrientation 25
};

// The whole 44-byte array is compared, so the padding bytes must be written as zero as well.
TEST(MapStyleRecord, WritesEveryFieldAtItsOffset) { EXPECT_EQ(MapStyleToBytes(SampleStyle()), kSampleBytes); }

TEST(MapStyleRecord, ReadsTheHandBuiltRecordAndIgnoresPadding) {
  TMapStyleBytes dirty = kSampleBytes;
  // These nine offsets are exactly the padding positions marked in kSampleBytes. Filling them with
  // 0xAA checks that reading never looks at them.
  for (int pad : {7, 14, 15, 21, 22, 23, 29, 30, 31}) dirty[pad] = 0xAA;
  EXPECT_EQ(MapStyleFromBytes(kSampleBytes), SampleStyle());
  EXPECT_EQ(MapStyleFromBytes(dirty), SampleStyle());
  EXPECT_EQ(MapStyleToBytes(MapStyleFromBytes(dirty)), kSampleBytes);  // padding comes back as zero
}

// All-ones unsigned values, the int32 extremes, -1 and a FillChar with its high bit set must all
// pass through the bytes without sign or width changes.
TEST(MapStyleRecord, ExtremeValuesRoundTrip) {
  TMapStyle s;
  s.LineColor = 0xFFFFFFFF;
  s.LineWidth = 0xFFFF;
  s.FontID = std::numeric_limits<int32_t>::min();
  s.FontHeight = std::numeric_limits<int32_t>::max();
  s.FontEscapement = -1;
  s.FillChar = char(0xE9);
  EXPECT_EQ(MapStyleFromBytes(MapStyleToBytes(s)), s);
}

TEST(MapStyleRecord, StoredValueOfWrongLengthIsRefused) {
  TMapStyle s = SampleStyle();
  const TMapStyle before = s;
  // Only a length of exactly 44 is read; 43 and 45 both fail and leave the target style unchanged.
  EXPECT_FALSE(MapStyleFromByteArray(QByteArray(43, '\0'), s));
  EXPECT_FALSE(MapStyleFromByteArray(QByteArray(45, '\0'), s));
  EXPECT_EQ(s, before);
  const TMapStyleBytes b = kSampleBytes;
  TMapStyle read;
  // The QByteArray is built over the raw bytes of the array, so the read goes through the same
  // path as a stored value.
  ASSERT_TRUE(MapStyleFromByteArray(QByteArray(reinterpret_cast<const char*>(b.data()), 44), read));
  EXPECT_EQ(read, SampleStyle());
}

TEST(MapStyleRecord, DefaultStyleAndUnitNames) {
  const TMapStyle d = BaseDefaultStyle();
  EXPECT_EQ(d.LineColor, 0u);
  EXPECT_EQ(d.LineWidth, 1);
  EXPECT_EQ(d.FillColor, 0x86E07Cu);
  EXPECT_EQ(d.FillStyle, 1);
  EXPECT_EQ(d.FillChar, ' ');
  EXPECT_EQ(d.FontHeight, 12);
  EXPECT_EQ(d.FontUnits, fuPoints);
  EXPECT_EQ(d.FontEscapement, 0);
  // Unit names exist for 0..4; 5 and -1 fall back to the same placeholder text.
  EXPECT_EQ(FontUnitsName(0), "Points");
  EXPECT_EQ(FontUnitsName(4), "Kilometres");
  EXPECT_EQ(FontUnitsName(5), "(unknown units)");
  EXPECT_EQ(FontUnitsName(-1), "(unknown units)");
  // The description joins the font name, FontHeight and the name of FontUnits.
  EXPECT_EQ(FontDescription("Arial", d), "Font: Arial, 12 Points high");
}

// ---- rectangles -----------------------------------------------------------------------------

TEST(MapRectOps, EmptyUnionNormaliseInflate) {
  // Fields are West, North, East, South, so this rectangle spans 10..20 across and 40..50 up.
  const TMapRect r{10, 50, 20, 40};
  TMapRect u = EmptyMapRect();
  EXPECT_FALSE(MapRectIsSet(u));
  // A union with the unset rectangle returns exactly the other rectangle.
  UnionMapRect(u, r);
  EXPECT_TRUE(SameMapRect(u, r));
  // Worked example: West is min(10, 15) = 10, North is max(50, 60) = 60, East is max(20, 18) = 20
  // and South is min(40, 45) = 40.
  UnionMapRect(u, TMapRect{15, 60, 18, 45});  // only North grows
  EXPECT_TRUE(SameMapRect(u, (TMapRect{10, 60, 20, 40})));

  // A coordinate of magnitude 1e11 is refused while 9999999999 is kept, so the accepted bound lies
  // between the two. NaN is refused as well.
  const double big = 1e11, nan = std::nan("");
  struct Row {
    TMapRect in;
    bool kept;
  } rows[] = {
      {{10, 50, 20, 40}, true},    {{10, 40, 20, 50}, false},  // North below South
      {{20, 50, 10, 40}, false},                               // East below West
      {{5, 5, 5, 5}, true},                                    // a point
      {{-big, 50, 20, 40}, false}, {{10, big, 20, 40}, false},
      {{10, 50, big, 40}, false},  {{10, 50, 20, -big}, false},
      {{nan, 50, 20, 40}, false},  {{-9999999999.0, 9999999999.0, 9999999999.0, -9999999999.0}, true},
  };
  for (const Row& row : rows) {
    const TMapRect n = NormalizeMapRect(row.in);
    EXPECT_EQ(SameMapRect(n, row.in), row.kept) << row.in.West << " " << row.in.North;
    if (!row.kept) {
      // A refused rectangle comes back unset rather than swapped into order.
      EXPECT_FALSE(MapRectIsSet(n));
    }
  }

  TMapRect i = r;
  // Worked example: the first amount moves West and East out (10 - 1 = 9, 20 + 1 = 21) and the
  // second moves North and South out (50 + 2 = 52, 40 - 2 = 38).
  InflateMapRect(i, 1, 2);
  EXPECT_TRUE(SameMapRect(i, (TMapRect{9, 52, 21, 38})));
}

TEST(MapRectOps, TouchAndGap) {
  const TMapRect a{0, 10, 10, 0};
  // Touching includes a shared edge or corner; the rectangle that starts 0.5 beyond the east edge
  // does not touch.
  EXPECT_TRUE(MapRectsTouch(a, TMapRect{10, 20, 20, 10}));  // corner on corner
  EXPECT_TRUE(MapRectsTouch(a, TMapRect{2, 8, 8, 2}));      // inside
  EXPECT_FALSE(MapRectsTouch(a, TMapRect{10.5, 5, 20, 0}));
  // The gap is the straight-line distance between the nearest edges: 13 - 10 = 3 east and 14 - 10
  // = 4 north, so sqrt(9 + 16) = 5.
  EXPECT_DOUBLE_EQ(MapRectGap(a, TMapRect{13, 30, 20, 14}), 5.0);  // 3 east, 4 north
  EXPECT_DOUBLE_EQ(MapRectGap(a, TMapRect{5, 5, 6, 4}), 0.0);
}

// ---- object types and capabilities ----------------------------------------------------------

TEST(ObjectTypes, NamesBothWays) {
  // Codes 10 and 14 are the rows whose short name differs from the full name.
  const struct {
    int code;
    const char* name;
    const char* shortName;
  } rows[] = {{1, "Polygon", "Polygon"},
              {2, "Line", "Line"},
              {3, "Point", "Point"},
              {4, "Circle", "Circle"},
              {5, "Symbol", "Symbol"},
              {6, "Label", "Label"},
              {7, "Note", "Note"},
              {8, "Image", "Image"},
              {9, "Scale", "Scale"},
              {10, "Map Section", "MapView"},
              {11, "Rectangle", "Rectangle"},
              {12, "North Arrow", "North Arrow"},
              {13, "Legend", "Legend"},
              {14, "Metafile", "MetaFile"},
              {15, "Logo", "Logo"}};
  for (const auto& r : rows) {
    EXPECT_EQ(ObjectTypeName(r.code), r.name);
    EXPECT_EQ(ObjectTypeShortName(r.code), r.shortName);
    // Lookup by name ignores case, since the upper-cased full name still finds its code.
    EXPECT_EQ(ObjectTypeFromName(QString(r.name).toUpper()), r.code);
  }
  EXPECT_EQ(ObjectTypeShortName(0), "Any");
  EXPECT_EQ(ObjectTypeName(99), "User #99");
  // "WayPoint" is a second name for code 15, the same code as "Logo", in any case.
  EXPECT_EQ(ObjectTypeFromName("WayPoint"), 15);
  EXPECT_EQ(ObjectTypeFromName("waypoint"), 15);
  // The table is indexed by code, so entry 15 holds code 15.
  EXPECT_EQ(ObjectTypeTable()[15].Code, 15);
  try {
    ObjectTypeFromName("Paddock");
    FAIL();
  } catch (const EMapError& e) {
    EXPECT_EQ(e.message(), "Unknown object called \"Paddock\"");
  }
}

TEST(EditCaps, MaskPerTypeAndWhatTheBitsMean) {
  const struct {
    int code;
    TEditCaps mask;
  } rows[] = {{1, 0x3F4630F6},  {2, 0x07A220FF},  {3, 0x1A8881F2},    {4, 0x1F3331F2},  {5, 0x078841F2},
              {6, 0x1F8845F2},  {7, 0x1F3204F2},  {8, 0x0730F172},    {9, 0x00304130},  {10, 0x07318172},
              {11, 0x1F3231F2}, {12, 0x00304130}, {13, 0x00304170},   {14, 0x00304130}, {15, 0x00304170},
              {0, 0},           {16, 0},          {otNoObjectType, 0}};
  // Code 0, code 16 and otNoObjectType all have an empty mask.
  for (const auto& r : rows) EXPECT_EQ(EditCapsOf(r.code), r.mask) << "type " << r.code;
  // The rules the rest of the system leans on.
  EXPECT_TRUE(HasCap(EditCapsOf(otPolygon), ecMinThreePoints));
  EXPECT_TRUE(HasCap(EditCapsOf(otPolygon), ecClosed));
  EXPECT_TRUE(HasCap(EditCapsOf(otLine), ecMinTwoPoints));
  EXPECT_TRUE(HasCap(EditCapsOf(otLine), ecPadBounds));
  // Lines pad their bounds and polygons do not.
  EXPECT_FALSE(HasCap(EditCapsOf(otPolygon), ecPadBounds));
  EXPECT_TRUE(HasCap(EditCapsOf(otLabel), ecText));
  EXPECT_TRUE(HasCap(EditCapsOf(otCircle), ecIsotropic));
  EXPECT_FALSE(HasCap(EditCapsOf(otScale), ecMapFeature));
  EXPECT_EQ(EditCapsOf(otLegend) & ecStyleSettings, 0u);
}

TEST(EditCaps, InconsistentMasksAreRefused) {
  try {
    // ecIsotropic alone is refused for its minimum and maximum setting; adding ecMinTwoPoints
    // makes the same type pass.
    ValidateEditCaps(otCircle, ecIsotropic);
    FAIL();
  } catch (const Exception& e) {
    EXPECT_EQ(e.message(), "Object type Circle has invalid ecMin/ecMax setting for ecIsotropic");
  }
  try {
    // The message uses the full type name, "Map Section".
    ValidateEditCaps(otMapSection, ecIsotropic | ecTwoPoints | ecInstantDrag);
    FAIL();
  } catch (const Exception& e) {
    EXPECT_EQ(e.message(), "Object type Map Section - ecInstantDrag incompatible with ecIsotropic");
  }
  EXPECT_NO_THROW(ValidateEditCaps(otCircle, ecIsotropic | ecMinTwoPoints));
}

TEST(PointTables, NamesAndValueCounts) {
  const char* names[] = {"Points3d",         "Points3dText",     "Points3dNotes",   "Points3dVar10x10",
                         "Points3dVar20x10", "Points3dVar10x50", "Points3dVar20x50"};
  for (int id = 1; id <= 7; ++id) EXPECT_EQ(GetTableIDName(id), names[id - 1]);
  // Value counts exist only for tables 4 to 7, and each equals the first number in the table's
  // name. Table 2 throws.
  EXPECT_EQ(PointTableValueCount(4), 10);
  EXPECT_EQ(PointTableValueCount(5), 20);
  EXPECT_EQ(PointTableValueCount(6), 10);
  EXPECT_EQ(PointTableValueCount(7), 20);
  try {
    GetTableIDName(8);
    FAIL();
  } catch (const Exception& e) {
    EXPECT_EQ(e.message(), "TableID type 8 not supported in GetTableIDName");
  }
  try {
    PointTableValueCount(2);
    FAIL();
  } catch (const Exception& e) {
    EXPECT_EQ(e.message(), "Unable to get field count for Point Table #2");
  }
}

// ---- the pointer list -----------------------------------------------------------------------

TEST(MapListGrowth, GrowsBy32Then64Then128) {
  TMapList<int> list;
  // Each element of values has its own address, so the list holds 300 distinct pointers.
  int values[300] = {};
  std::vector<int> capacities;
  for (int& v : values) {
    list.Add(&v);
    // A capacity is recorded only when it changes. The sequence doubles up to 256 and then grows
    // by 128, reaching 384 for 300 items.
    if (capacities.empty() || capacities.back() != list.Capacity()) capacities.push_back(list.Capacity());
  }
  EXPECT_EQ(capacities, (std::vector<int>{32, 64, 128, 256, 384}));
  // A capacity below the current count of 300 is refused, and so is a very large one.
  EXPECT_THROW(list.SetCapacity(10), Exception);
  EXPECT_THROW(list.SetCapacity(0x8000000), Exception);
}

TEST(MapListGrowth, IndexErrorsHookAndReportedDeleteFailure) {
  ScriptedPrompts prompts;
  ScopedPrompts scoped(prompts);
  // The name given here appears as Class= in the index error reported by Delete.
  TMapList<int> list("TMapLayers");
  int changes = 0;
  // The hook fires once for each Add, Insert, Move and Remove that changes the list, which makes
  // 5. The second Remove, of an item no longer present, does not fire it.
  list.SetOnChange([&] { ++changes; });
  int a = 1, b = 2, c = 3;
  list.Add(&a);
  list.Add(&c);
  list.Insert(1, &b);
  // Before the move the order is a b c; Move takes the item at 0 and puts it at 2.
  list.Move(0, 2);  // b c a
  EXPECT_EQ(list[0], &b);
  EXPECT_EQ(list[2], &a);
  list.Remove(&c);
  list.Remove(&c);  // absent: nothing
  EXPECT_EQ(changes, 5);
  try {
    // After the removal Count is 2, so index 2 is out of range.
    list.Items(2);
    FAIL();
  } catch (const Exception& e) {
    EXPECT_EQ(e.message(), "IndexError in TMapList");
  }
  EXPECT_THROW(list.Insert(3, &a), Exception);
  // Delete reports the bad index through the prompts instead of throwing, and the message carries
  // the index, the count and the class name.
  list.Delete(5);  // shown, not raised
  ASSERT_EQ(prompts.messages.size(), 1);
  EXPECT_EQ(prompts.messages[0],
            "Error in MapList.Delete - IndexError in TMapList .. Index=5, Count=2, Class=TMapLayers");
  list.Clear();
  EXPECT_EQ(list.Count(), 0);
  // Clear also releases the storage, so the capacity returns to 0.
  EXPECT_EQ(list.Capacity(), 0);
}

}  // namespace
