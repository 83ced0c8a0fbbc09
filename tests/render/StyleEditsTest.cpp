// What the style dialogs write into styles and objects, without any window; and the style
// sample.
#include "TempMappingDatabase.h"
#include "base/Errors.h"
#include "base/UserPrompts.h"
#include "render/MapEdit.h"
#include "render/MapViewState.h"
#include "render/StyleEdits.h"
#include "render/StyleSample.h"

#include <QImage>
#include <QPainter>
#include <gtest/gtest.h>

using namespace trevanix;
using trevanix::test::TempMappingDatabase;

namespace {

// A map with one "Farm" group and one "Paddocks" layer. The coordinate system passed in decides
// how a height in font units turns into a map distance in the symbol label cases.
struct Layered {
  TMapManager manager;
  TMap* map;
  TMapLayer* layer;
  explicit Layered(TMapCoordSystem system = mcMGA94) {
    manager.UseDatabase = false;
    map = TMap::Create(manager);
    map->SetCoordSystem(system);
    layer = map->AddLayerGroup("Farm")->AddLayer("Paddocks");
  }
  // Without points, an object gets (10, 10) and (20, 20). Modified is cleared after the points are
  // added, so a later check can tell whether a call touched the object, as the scale check does.
  TMapObject* add(int32_t type, std::initializer_list<std::pair<double, double>> points = {{10, 10}, {20, 20}}) {
    TMapObject* o = TMapObject::Create(layer, type);
    for (auto [x, y] : points) o->AddPoint(x, y, 0);
    o->SetModified(false);
    return o;
  }
};

// A view that counts how often it was asked to draw again.
struct CountingView {
  TMapViewState view;
  int redraws = 0;
  // The lambda captures this, so a CountingView must stay where it was made; each call of
  // OnInvalidate counts one redraw.
  explicit CountingView(TMapManager& m) : view(&m) {
    view.OnInvalidate = [this] { ++redraws; };
  }
};

// ---- the style selector ---------------------------------------------------------------------------------

TEST(StyleSelector, OpeningTurnsEveryFillIntoACharacterFillThatShowsTheSame) {
  // Styles 1 and 10 to 12 pass through unchanged. Styles 0 and 5 become 11 with '!' when the
  // character is blank or zero. Styles 9 and 200 only take style 11 and keep their character, even
  // a blank one.
  struct Case {
    uint8_t fillStyle;
    char fillChar;
    uint8_t expectStyle;
    char expectChar;
  };
  // clang-format off
  const Case cases[] = {
      {0, ' ', 11, '!'},   // a solid brush keeps its fill: "!" rather than "not filled"
      {0, 0, 11, '!'},     // likewise without any character
      {5, ' ', 11, '!'},   // a hatched brush
      {0, '#', 11, '#'},   // a listed pattern stays
      {1, ' ', 1, ' '},    // clear: not filled, left alone
      {10, '$', 10, '$'},  // character fills are kept
      {11, ' ', 11, ' '},
      {12, '!', 12, '!'},
      {9, 'Q', 11, 'Q'},   // no brush: only the style changes
      {200, ' ', 11, ' '},
  };
  // clang-format on
  for (const Case& c : cases) {
    TMapStyle s;
    s.FillStyle = c.fillStyle;
    s.FillChar = c.fillChar;
    // This colour must survive every case, because the preparation changes only style and
    // character.
    s.FillColor = 0x123456;
    const TMapStyle p = PrepareSelectorStyle(s);
    EXPECT_EQ(p.FillStyle, c.expectStyle) << int(c.fillStyle) << " '" << c.fillChar << "'";
    EXPECT_EQ(p.FillChar, c.expectChar) << int(c.fillStyle) << " '" << c.fillChar << "'";
    EXPECT_EQ(p.FillColor, 0x123456u);
  }
}

TEST(StyleSelector, ControlsShowTheStyle) {
  TMapStyle s;
  s.LineStyle = 3;
  s.LineWidth = 4;
  s.LineColor = 0x0000FF;
  s.FillStyle = 12;
  s.FillChar = '%';
  s.FontColor = 0x00FF00;
  s.FillColor = 0xFF0000;
  s.FontHeight = 48;
  // Style 12 reads as transparent and still filled. The pattern is an index into the hatch list,
  // so it is checked through HatchCharAt.
  TStyleSelectorControls c = SelectorControlsOf(s);
  EXPECT_EQ(c.LinePattern, 3);
  EXPECT_EQ(c.LineWidth, 4);
  EXPECT_EQ(c.LineColour, 0x0000FFu);
  EXPECT_EQ(HatchCharAt(c.FillPattern), '%');
  EXPECT_EQ(c.Foreground, 0x00FF00u);
  EXPECT_EQ(c.Background, 0xFF0000u);
  EXPECT_TRUE(c.Transparent);
  EXPECT_FALSE(c.NotFilled);
  EXPECT_EQ(c.StyleSize, 48);

  s.FillChar = 'I';  // not a listed pattern: the first entry
  s.FillStyle = 1;   // clear: not filled
  s.FontHeight = 5;  // below the least size
  c = SelectorControlsOf(s);
  EXPECT_EQ(c.FillPattern, 0);
  EXPECT_TRUE(c.NotFilled);
  EXPECT_FALSE(c.Transparent);
  // The size is clamped upward: a height of 5 shows as 20, while 48 shows unchanged.
  EXPECT_EQ(c.StyleSize, 20);
  // Style 11 with a blank character also reads as not filled, so NotFilled follows the character
  // as well as style 1.
  s.FillStyle = 11;
  s.FillChar = ' ';
  EXPECT_TRUE(SelectorControlsOf(s).NotFilled);

  // The hatch list: "!" then '"' .. 'Z' without 'I'.
  EXPECT_EQ(HatchCharCount(), 57);
  // The count follows from the characters: '"' to 'Z' is 57 codes, removing 'I' leaves 56, and '!'
  // in front makes 57; for the same reason 'H' and 'J' are neighbours.
  EXPECT_EQ(HatchCharAt(0), '!');
  EXPECT_EQ(HatchCharAt(1), '"');
  EXPECT_EQ(HatchCharAt(56), 'Z');
  EXPECT_EQ(HatchIndexOf('H') + 1, HatchIndexOf('J'));
  EXPECT_EQ(HatchIndexOf('I'), -1);
}

TEST(StyleSelector, WhatEachControlWritesForALineAPolygonAndAPoint) {
  TMapManager manager;
  manager.UseDatabase = false;
  // The id comes from the same manager that TakeFillPart is given, because the fill part writes
  // that id into the style.
  const int32_t hatch = manager.FontIDOf(TMapManager::HatchFontName());
  TStyleSelectorControls c;
  c.LinePattern = 2;
  c.LineWidth = 5;
  c.LineColour = 0x010203;
  c.FillPattern = HatchIndexOf('#');
  c.Foreground = 0x0A0B0C;
  c.Background = 0x0D0E0F;
  c.Transparent = false;
  c.NotFilled = false;
  c.StyleSize = 44;
  for (int32_t type : {otLine, otPolygon, otPoint}) {
    // Each type starts from the prepared default style, with a bold font style and an escapement
    // of 450 set, so the check shows that neither part overwrites them.
    TMapStyle s = PrepareSelectorStyle(manager.DefaultStyle());
    s.FontStyle = fsBold;
    s.FontEscapement = 450;
    const TMapStyle start = s;
    // The line part writes only pattern, width and colour; every other field must still equal
    // start.
    TakeLinePart(s, c);
    TMapStyle expected = start;
    expected.LineStyle = 2;
    expected.LineWidth = 5;
    expected.LineColor = 0x010203;
    EXPECT_EQ(s, expected) << type;
    // Every type gets the whole fill part too; it means nothing to a line.
    TakeFillPart(s, c, manager);
    expected.FontID = hatch;
    expected.FontHeight = 44;
    expected.FontUnits = fuPoints;
    expected.FontColor = 0x0A0B0C;
    expected.FillStyle = 11;
    expected.FillChar = '#';
    expected.FillColor = 0x0D0E0F;
    EXPECT_EQ(s, expected) << type;  // font style and escapement untouched
    // Both flags on together give style 12 and a blank character in place of '#'.
    TStyleSelectorControls t = c;
    t.Transparent = true;
    t.NotFilled = true;
    TakeFillPart(s, t, manager);
    EXPECT_EQ(s.FillStyle, 12) << type;
    EXPECT_EQ(s.FillChar, ' ') << type;
  }
  TStyleSelectorControls solid = c;
  solid.NotFilled = true;
  solid.Transparent = true;
  solid.FillPattern = 9;
  // Clears both flags and moves the pattern from index 9 to the first entry, '!'.
  SelectSolidFill(solid);
  EXPECT_FALSE(solid.NotFilled);
  EXPECT_FALSE(solid.Transparent);
  EXPECT_EQ(HatchCharAt(solid.FillPattern), '!');
}

TEST(StyleSelector, ApplyToLayerChangesEachSuitableObjectOnceAndRedraws) {
  Layered l;
  CountingView v(l.manager);
  TMapObject* polygon = l.add(otPolygon, {{0, 0}, {10, 0}, {10, 10}});
  TMapObject* line = l.add(otLine);
  TMapObject* circle = l.add(otCircle);
  TMapObject* rectangle = l.add(otRectangle);
  TMapObject* scale = l.add(otScale);
  TMapStyle style;
  style.LineColor = 0x0000FF;
  style.LineWidth = 3;
  style.LineStyle = 1;
  style.FillChar = '#';
  style.FillStyle = 12;
  style.FillColor = 0x00FF00;
  style.FontHeight = 40;
  style.FontColor = 0xFF0000;
  // The scale's style is copied before the call, so it can be shown unchanged afterwards.
  const TMapStyle scaleBefore = scale->Style();
  // Polygon, line, circle and rectangle: four objects, the polygon counted once although it
  // takes both parts.
  EXPECT_EQ(ApplySelectorStyleToLayer(*l.layer, style), 4);
  // The layer is redrawn once per call, not once per changed object.
  EXPECT_EQ(v.redraws, 1);
  // Only the polygon and the circle take the fill part here (character, style 12 and font height);
  // all four objects take the line part.
  for (TMapObject* o : {polygon, circle}) {
    EXPECT_EQ(o->Style().FillChar, '#') << o->ObjectType();
    EXPECT_EQ(o->Style().FillStyle, 12) << o->ObjectType();
    EXPECT_EQ(o->Style().FontHeight, 40) << o->ObjectType();
  }
  for (TMapObject* o : {polygon, line, circle, rectangle}) {
    EXPECT_TRUE(o->Modified()) << o->ObjectType();
    EXPECT_EQ(o->Style().LineColor, 0x0000FFu) << o->ObjectType();
    EXPECT_EQ(o->Style().LineWidth, 3) << o->ObjectType();
  }
  // The line and the rectangle (no character fill) keep their fill.
  EXPECT_NE(line->Style().FillChar, '#');
  EXPECT_NE(rectangle->Style().FillChar, '#');
  EXPECT_EQ(scale->Style(), scaleBefore);
  EXPECT_FALSE(scale->Modified());
}

// ---- the font picker ------------------------------------------------------------------------------------

TEST(FontPicker, CompassAngles) {
  // Angles are whole degrees counter-clockwise from east, with y growing downward, so (0, -10) is
  // 90. Fractions are cut toward zero: (2, -1) is about 26.6 and gives 26, and (-2, 1) is about
  // -153.4 and gives -153. A dy of -0.0 still gives 180, and (0, 0) gives 0.
  struct Case {
    double dx, dy;
    int degrees;
  };
  // clang-format off
  const Case cases[] = {
      {10, 0, 0},     {0, -10, 90},   {-10, 0, 180},  {0, 10, -90},   {10, -10, 45},   {-10, -10, 135},
      {-10, 10, -135}, {10, 10, -45}, {2, -1, 26},    {-2, 1, -153},  {-2, -1, 153},   {1, 2, -63},
      {-10, -0.0, 180}, {0, 0, 0},
  };
  // clang-format on
  for (const Case& c : cases) EXPECT_EQ(CompassAngle(c.dx, c.dy), c.degrees) << c.dx << "," << c.dy;
}

TEST(FontPicker, ControlsReadAndWriteTheTextPart) {
  TMapManager manager;
  manager.UseDatabase = false;
  TMapStyle s = manager.DefaultStyle();
  s.FontHeight = 24;
  s.FontUnits = fuMetres;
  s.FontEscapement = -457;
  s.FontStyle = fsItalic | fsStrikeOut;
  s.FontColor = 0x112233;
  // Units is a list index, so metres shows as 3 in the five-entry list of a grid system. An
  // escapement of -457 tenths shows as a rotation of -45, cut toward zero.
  TFontPickerControls c = FontControlsOf(s, mcMGA94, manager);
  EXPECT_EQ(c.FontName, "Arial");
  EXPECT_EQ(c.Height, 24);
  EXPECT_EQ(c.Units, 3);
  EXPECT_EQ(c.Rotation, -45);
  EXPECT_FALSE(c.Bold);
  EXPECT_TRUE(c.Italic);
  EXPECT_EQ(c.Colour, 0x112233u);
  // On a page the list holds three units: metres show as points.
  EXPECT_EQ(FontUnitsList(mcLoMetric), QStringList({"points", "millimetres", "centimetres"}));
  EXPECT_EQ(FontUnitsList(mcMGA94).size(), 5);
  // Units with no place in the list, metres on a page or the value 7, fall back to index 0.
  EXPECT_EQ(FontControlsOf(s, mcLoMetric, manager).Units, 0);
  s.FontUnits = 7;
  EXPECT_EQ(FontControlsOf(s, mcMGA94, manager).Units, 0);

  c.FontName = "Some New Font";
  c.Units = 2;
  c.Height = 30;
  c.Rotation = 135;
  c.Bold = true;
  c.Underline = true;
  c.Colour = 0x445566;
  // Rotation 135 is written back as 1350 tenths. The new font style is made only from what the
  // controls hold: italic as read earlier, bold and underline as set here.
  ReadFontControls(s, c, manager);
  // The name is turned into a font id through the manager, and that id maps back to the same name.
  EXPECT_EQ(manager.FontNameOf(s.FontID), "Some New Font");
  EXPECT_EQ(s.FontUnits, 2);
  EXPECT_EQ(s.FontHeight, 30);
  EXPECT_EQ(s.FontEscapement, 1350);
  EXPECT_EQ(s.FontStyle, fsBold | fsItalic | fsUnderline);  // strike-out cleared
  EXPECT_EQ(s.FontColor, 0x445566u);
}

TEST(FontPicker, ApplyToLayerGivesLabelsAndNotesTheFont) {
  Layered l;
  CountingView v(l.manager);
  TMapObject* label = l.add(otLabel, {{1, 1}});
  TMapObject* note = l.add(otNote);
  TMapObject* polygon = l.add(otPolygon, {{0, 0}, {10, 0}, {10, 10}});
  const TMapStyle polygonBefore = polygon->Style();
  TMapStyle font = label->Style();
  font.FontHeight = 77;
  font.FontEscapement = 900;
  font.FontStyle = fsBold;
  font.LineColor = 0x0000FF;  // not part of the font
  // Only font fields are copied, and only to labels and notes: the count is 2, the polygon keeps
  // its whole style, and no line colour moves.
  EXPECT_EQ(ApplyFontToLayer(*l.layer, font), 2);
  EXPECT_EQ(v.redraws, 1);
  for (TMapObject* o : {label, note}) {
    EXPECT_EQ(o->Style().FontHeight, 77);
    EXPECT_EQ(o->Style().FontEscapement, 900);
    EXPECT_EQ(o->Style().FontStyle, fsBold);
    EXPECT_NE(o->Style().LineColor, 0x0000FFu);
    EXPECT_TRUE(o->Modified());
  }
  EXPECT_EQ(polygon->Style(), polygonBefore);
}

// ---- the symbol picker ----------------------------------------------------------------------------------

TEST(SymbolPicker, GridCharacters) {
  // Each string is one row of the 13-column grid, so the cell index is column + 13 × row; row 1,
  // column 0 is cell 13, '#'. SymbolCellOf must invert SymbolCharAt over every cell, and a
  // character outside the grid, such as 'Z', gives -1.
  const char* rows[] = {"!\")*159:AIJEQ", "#$+,26;<BPKFR", "%&-.37=>CGLNS", "'(/048?@DHMOT", "opqrstuabcdek"};
  for (int row = 0; row < kSymbolRows; ++row)
    for (int column = 0; column < 13; ++column) {
      EXPECT_EQ(SymbolCharAt(column + 13 * row), rows[row][column]) << row << "," << column;
      EXPECT_EQ(SymbolCellOf(rows[row][column]), column + 13 * row);
    }
  EXPECT_EQ(SymbolCellOf('Z'), -1);
}

TEST(SymbolPicker, ALinkToAnObjectThatIsNotALabelIsAnError) {
  Layered l;
  TMapObject* symbol = l.add(otSymbol, {{5, 5}});
  TMapObject* line = l.add(otLine);
  // ExtraID links a symbol to its label; pointing it at a line makes both reading and applying the
  // choice throw EMapError.
  symbol->SetExtraID(line->ObjectID());
  try {
    SymbolChoiceOf(*symbol, l.manager);
    FAIL() << "no error";
  } catch (const EMapError& e) {
    EXPECT_EQ(e.message(), "Label Text is not a Label!");
  }
  TSymbolChoice c;
  EXPECT_THROW(ApplySymbolChoice(*symbol, c, l.manager), EMapError);
}

TEST(SymbolPicker, SymbolAndLayerOptions) {
  Layered l;
  TMapObject* symbol = l.add(otSymbol, {{5, 5}});
  TMapObject* other = l.add(otSymbol, {{9, 9}});
  TMapObject* line = l.add(otLine);
  const TMapStyle otherBefore = other->Style(), lineBefore = line->Style();
  // With no linked label, the text is empty and the label style starts from the symbol's own font
  // height.
  TSymbolChoice c = SymbolChoiceOf(*symbol, l.manager);
  EXPECT_TRUE(c.Text.isEmpty());
  EXPECT_EQ(c.LabelStyle.FontHeight, symbol->Style().FontHeight);
  c.Char = 'k';
  c.Units = fuMillimetres;
  c.Height = 8;
  c.Colour = 0x00FF00;
  // Without the layer options, only the chosen symbol changes, counted as 1, and it is set to the
  // symbol font.
  EXPECT_EQ(ApplySymbolChoice(*symbol, c, l.manager), 1);
  EXPECT_EQ(symbol->Style().FillChar, 'k');
  EXPECT_EQ(symbol->Style().FontUnits, fuMillimetres);
  EXPECT_EQ(symbol->Style().FontHeight, 8);
  EXPECT_EQ(symbol->Style().FontColor, 0x00FF00u);
  EXPECT_EQ(l.manager.FontNameOf(symbol->Style().FontID), "Tallorin Symbols");
  EXPECT_EQ(other->Style(), otherBefore);

  // ApplySizeToLayer spreads only height and units to every symbol on the layer, the chosen one
  // included, so the count is 2. ApplyAllToLayer spreads character and colour as well. The line is
  // never touched.
  c.ApplySizeToLayer = true;
  c.Height = 9;
  EXPECT_EQ(ApplySymbolChoice(*symbol, c, l.manager), 2);  // each symbol once
  EXPECT_EQ(other->Style().FontHeight, 9);
  EXPECT_EQ(other->Style().FontUnits, fuMillimetres);
  EXPECT_EQ(other->Style().FillChar, otherBefore.FillChar);
  EXPECT_EQ(other->Style().FontColor, otherBefore.FontColor);
  c.ApplyAllToLayer = true;
  EXPECT_EQ(ApplySymbolChoice(*symbol, c, l.manager), 2);
  EXPECT_EQ(other->Style().FillChar, 'k');
  EXPECT_EQ(other->Style().FontColor, 0x00FF00u);
  EXPECT_EQ(line->Style(), lineBefore);
}

TEST(SymbolPicker, LabelIsMadeBelowTheSymbolByItsHeight) {
  struct Case {
    TMapCoordSystem system;
    uint8_t units;
    int height;
    double drop;
  };
  // The label sits below the symbol by its height in map units. Under MGA94, 10 m is 10, 2 km is
  // 2000, and a point size has no map length, so it gives 0. Under mcLoMetric, 5 mm is 50 units.
  // Under WGS84, 1000 m is about 0.009 degrees.
  const Case cases[] = {
      {mcMGA94, fuMetres, 10, 10},
      {mcMGA94, fuKilometres, 2, 2000},
      {mcMGA94, fuPoints, 30, 0},
      {mcLoMetric, fuMillimetres, 5, 50},
      // Geographic: metres in degrees of latitude, about 1 / 111 km.
      {mcWGS84, fuMetres, 1000, 1000 / 111000.0},
  };
  for (const Case& k : cases) {
    Layered l(k.system);
    TMapObject* symbol = l.add(otSymbol, {{100, 50}});
    TSymbolChoice c = SymbolChoiceOf(*symbol, l.manager);
    c.Units = k.units;
    c.Height = k.height;
    c.Text = "Trough";
    c.LabelStyle.FontColor = 0x0000FF;
    EXPECT_EQ(ApplySymbolChoice(*symbol, c, l.manager), 1);
    TMapObject* label = l.manager.FindObject(symbol->ExtraID());
    ASSERT_TRUE(label);
    EXPECT_EQ(label->ObjectType(), otLabel);
    EXPECT_EQ(label->Layer(), l.layer);
    EXPECT_EQ(label->ExtraID(), symbol->ObjectID());
    EXPECT_EQ(label->PointText(0), "Trough");
    EXPECT_TRUE(MapRectIsSet(label->Bounds()));  // drawn and found like any other object
    EXPECT_EQ(label->Style().FontColor, 0x0000FFu);
    EXPECT_EQ(label->Point(0).X, 100);
    // The tolerance is 1% of the drop, plus a tiny floor so that the zero drop for points compares
    // exactly.
    EXPECT_NEAR(label->Point(0).Y, 50 - k.drop, std::abs(k.drop) * 0.01 + 1e-12) << k.system << " " << int(k.units);
  }
}

TEST(SymbolPicker, LabelLifeCycleIsSavedAndReadBack) {
  // Each block ends in a save, and each reopen reads back from the database. The label is first
  // made, then relinked with new text and height, then removed.
  TempMappingDatabase db;
  ScriptedPrompts prompts;
  ScopedPrompts scoped(prompts);
  TMapManager& m = *db.manager;
  int32_t mapID = 0, symbolID = 0, labelID = 0;
  {
    TMap* map = TMap::Create(m);
    map->Description = "Farm";
    map->SetCoordSystem(mcMGA94);
    map->SetZone(55);
    TMapLayer* layer = map->AddLayerGroup("Farm")->AddLayer("Water");
    TMapObject* symbol = TMapObject::Create(layer, otSymbol);
    symbol->AddPoint(500000, 6100000, 0);
    // Made.
    TSymbolChoice c = SymbolChoiceOf(*symbol, m);
    c.Units = fuMetres;
    c.Height = 20;
    c.Text = "Dam";
    ApplySymbolChoice(*symbol, c, m);
    map->Save();
    mapID = map->MapID();
    symbolID = symbol->ObjectID();
    labelID = symbol->ExtraID();
    ASSERT_GT(labelID, 0);
  }
  db.Reopen();
  {
    TMap* map = db.manager->GetMap(mapID);
    ASSERT_TRUE(map);
    // The layer is loaded before its objects are looked up by id.
    map->FindLayerByName("Water")->EnsureLoaded();
    TMapObject* symbol = db.manager->FindObject(symbolID);
    ASSERT_TRUE(symbol);
    TSymbolChoice c = SymbolChoiceOf(*symbol, *db.manager);
    EXPECT_EQ(c.Text, "Dam");
    TMapObject* label = db.manager->FindObject(labelID);
    ASSERT_TRUE(label);
    EXPECT_EQ(label->ExtraID(), symbolID);
    // Twenty metres under MGA94 puts the label 20 map units below northing 6100000.
    EXPECT_EQ(label->Point(0).Y, 6100000 - 20);
    // Relinked: the same label takes the new text and style.
    c.Text = "Big Dam";
    c.LabelStyle.FontHeight = 31;
    ApplySymbolChoice(*symbol, c, *db.manager);
    // Applying again to a linked symbol keeps the same label id rather than making a new label.
    EXPECT_EQ(symbol->ExtraID(), labelID);
    map->Save();
  }
  db.Reopen();
  {
    TMap* map = db.manager->GetMap(mapID);
    map->FindLayerByName("Water")->EnsureLoaded();
    TMapObject* symbol = db.manager->FindObject(symbolID);
    TMapObject* label = db.manager->FindObject(labelID);
    ASSERT_TRUE(symbol && label);
    EXPECT_EQ(label->PointText(0), "Big Dam");
    EXPECT_EQ(label->Style().FontHeight, 31);
    // Cleared text: the label goes, from the map and from the database.
    TSymbolChoice c = SymbolChoiceOf(*symbol, *db.manager);
    c.Text.clear();
    ApplySymbolChoice(*symbol, c, *db.manager);
    EXPECT_EQ(symbol->ExtraID(), 0);
    EXPECT_FALSE(db.manager->FindObject(labelID));
    map->Save();
  }
  db.Reopen();
  TMap* map = db.manager->GetMap(mapID);
  map->FindLayerByName("Water")->EnsureLoaded();
  ASSERT_TRUE(db.manager->FindObject(symbolID));
  EXPECT_EQ(db.manager->FindObject(symbolID)->ExtraID(), 0);
  EXPECT_FALSE(db.manager->FindObject(labelID));
  // After the last reopen the layer holds just the symbol, so the deleted label did not come back
  // from the database.
  EXPECT_EQ(map->FindLayerByName("Water")->ObjectCount(), 1);
}

TEST(SymbolPicker, ADoubleClickOnASymbolOpensItsPickerAndCanBeUndone) {
  Layered l;
  ScriptedPrompts prompts;
  ScopedPrompts scoped(prompts);
  TMapObject* symbol = l.add(otSymbol, {{5, 5}});
  const TMapStyle before = symbol->Style();
  TMapViewState view(&l.manager);
  view.AddMap(l.map);
  view.Edit().Select(symbol);
  TMapObject* asked = nullptr;
  // The handler records which object it was asked to edit and applies a new character, returning
  // the count from ApplySymbolChoice.
  view.Edit().OnEditStyle = [&](TMapObject* o) {
    asked = o;
    TSymbolChoice c = SymbolChoiceOf(*o, l.manager);
    c.Char = 'e';
    return ApplySymbolChoice(*o, c, l.manager);
  };
  view.Edit().EditSelected();
  EXPECT_EQ(asked, symbol);
  EXPECT_EQ(symbol->Style().FillChar, 'e');
  // The change goes into the edit history as "Change Style", and one Undo brings back the whole
  // earlier style.
  EXPECT_EQ(view.Edit().History().undoText(), "Change Style");
  view.Edit().Undo();
  EXPECT_EQ(symbol->Style(), before);
}

// ---- point style ----------------------------------------------------------------------------------------

TEST(PointStyle, TransparentAndApplyToLayer) {
  TMapStyle s;
  // Fill styles 1 and 12 read as transparent, while 0 and 11 do not; setting transparency writes
  // 12, and clearing it writes 0.
  for (auto [fill, transparent] : {std::pair{1, true}, {12, true}, {0, false}, {11, false}}) {
    s.FillStyle = uint8_t(fill);
    EXPECT_EQ(PointStyleTransparent(s), transparent) << fill;
  }
  SetPointStyleTransparent(s, true);
  EXPECT_EQ(s.FillStyle, 12);
  SetPointStyleTransparent(s, false);
  EXPECT_EQ(s.FillStyle, 0);

  Layered l;
  TMapObject* a = l.add(otPoint, {{1, 1}});
  TMapObject* b = l.add(otPoint, {{2, 2}});
  TMapObject* line = l.add(otLine);
  const TMapStyle lineBefore = line->Style();
  s.LineColor = 0x0000FF;
  // The whole point style, line colour included, is copied to both points, and the line on the
  // same layer is left alone.
  EXPECT_EQ(ApplyPointStyleToLayer(*l.layer, s), 2);
  EXPECT_EQ(a->Style(), s);
  EXPECT_EQ(b->Style(), s);
  EXPECT_EQ(line->Style(), lineBefore);
}

// ---- the sample -----------------------------------------------------------------------------------------

TEST(StyleSample, DrawsOnlyInsideItsRectangle) {
  TMapManager manager;
  manager.UseDatabase = false;
  TMapStyle s = manager.DefaultStyle();
  s.LineWidth = 5;
  s.LineColor = 0x0000FF;
  s.FillColor = 0x00FF00;
  s.FontColor = 0xFF0000;
  s.FillChar = '#';
  s.FillStyle = 11;
  s.FontHeight = 30;
  // The image starts in colour (1, 2, 3), which the sample is not expected to draw, so every pixel
  // outside rect must still hold it. Inside, any pixel that is not white counts as drawn.
  const QRect rect(40, 60, 50, 30);  // well away from the top-left corner
  for (int32_t type : {otPolygon, otLine, otPoint, otCircle, otSymbol, otLabel, otRectangle, otScale}) {
    for (uint8_t fill : {uint8_t(0), uint8_t(11), uint8_t(12)}) {
      s.FillStyle = fill;
      QImage image(200, 200, QImage::Format_RGB32);
      image.fill(QColor(1, 2, 3));
      {
        QPainter p(&image);
        TCanvas canvas(p);
        DrawStyleSample(canvas, rect, s, type, &manager);
      }
      int inside = 0;
      for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
          const QRgb px = image.pixel(x, y);
          if (rect.contains(x, y)) {
            if (px != qRgb(255, 255, 255)) ++inside;
          } else {
            ASSERT_EQ(px, qRgb(1, 2, 3)) << "type " << type << " fill " << int(fill) << " at " << x << "," << y;
          }
        }
      // Symbols and labels need not leave a mark inside, so only the other types must draw at
      // least one pixel.
      if (type != otSymbol && type != otLabel) {
        EXPECT_GT(inside, 0) << "type " << type << " fill " << int(fill);
      }
    }
  }
  EXPECT_EQ(SampleUnitText(fuMillimetres), "mm");
  EXPECT_EQ(SampleUnitText(fuKilometres), "km");
  EXPECT_EQ(SampleUnitText(fuPoints), " points");
  // An unknown unit such as 9 falls back to the points text.
  EXPECT_EQ(SampleUnitText(9), " points");
}

TEST(StyleSample, LineRunsFromFiveEighthsToFiveTwelfthsOfTheWayDown) {
  TMapStyle s;
  s.LineColor = 0x000000;
  s.LineWidth = 1;
  s.LineStyle = 0;
  // QRect::right() is 20 + 96 - 1 = 115, so the end inset by 5 falls on column 110, not 111. The
  // rows 130 and 120 are 5/8 and 5/12 of the height of 48, added to the top at 100.
  const QRect rect(20, 100, 96, 48);
  QImage image(200, 200, QImage::Format_RGB32);
  image.fill(Qt::white);
  {
    QPainter p(&image);
    TCanvas canvas(p);
    DrawStyleSample(canvas, rect, s, otLine);
  }
  // From (25, 100 + 30) towards (110, 100 + 20): inset by 5 at both ends.
  auto blackIn = [&](int x) {
    int n = 0;
    for (int y = 0; y < image.height(); ++y) n += image.pixel(x, y) == qRgb(0, 0, 0) ? 1 : 0;
    return n;
  };
  EXPECT_EQ(image.pixel(25, 130), qRgb(0, 0, 0));
  EXPECT_EQ(blackIn(24), 0);
  EXPECT_EQ(blackIn(111), 0);
  // At a width of 1, the end column holds exactly one black pixel, within one row of 120.
  EXPECT_EQ(blackIn(110), 1);
  for (int y = 0; y < image.height(); ++y) {
    if (image.pixel(110, y) == qRgb(0, 0, 0)) {
      EXPECT_NEAR(y, 120, 1);
    }
  }
}

}  // namespace
