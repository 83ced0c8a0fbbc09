/*
 * Builds a sample mapping database at the given path. It opens the database, writes view options,
 * creates one MGA94 zone 55 map with a "Farm" layer group, fills four layers with objects, then
 * saves and closes. The Builder helpers make styles from the manager's default style. Builder's
 * Add creates each object in whichever layer was assigned last, shifting every local point by the
 * farm's corner. Each layer is assigned before its objects, so every object lands in the layer set
 * just above it.
 */
#include "SampleFarm.h"

#include "base/UserPrompts.h"
#include "store/db/ConfigStore.h"
#include "store/db/MapDatabase.h"
#include "store/model/MapManager.h"

namespace trevanix::test {

namespace {

// Local points are added to these values, so {40, 60} becomes (500040, 6100060); the points below
// run from 20 to 1000 east and from 20 to 760 north of the corner.
constexpr double kE = 500000, kN = 6100000;  // south-west corner of the farm

// Holds the manager by reference, so it must not outlive it; layer starts null and must be set
// before the first Add.
struct Builder {
  TMapManager& manager;
  TMapLayer* layer = nullptr;

  // Starts from the manager's default style, so fields not set here, such as the font, keep their
  // defaults; the width is narrowed to 16 bits and the two style numbers to 8 bits.
  TMapStyle Style(uint32_t line, int width, int lineStyle, uint32_t fill, int fillStyle) {
    TMapStyle s = manager.DefaultStyle();
    s.LineColor = line;
    s.LineWidth = uint16_t(width);
    s.LineStyle = uint8_t(lineStyle);
    s.FillColor = fill;
    s.FillStyle = uint8_t(fillStyle);
    return s;
  }
  // A character fill: the hatch font draws c at the given point size in the foreground colour,
  // over the background held in the fill colour, with an outline of width 1 and line style 0.
  TMapStyle Hatch(uint32_t line, uint32_t foreground, uint32_t background, int fillStyle, char c, int points) {
    TMapStyle s = Style(line, 1, 0, background, fillStyle);
    s.FontID = manager.FontIDOf(TMapManager::HatchFontName());
    s.FontHeight = points;
    s.FontUnits = fuPoints;
    s.FontColor = foreground;
    s.FillChar = c;
    return s;
  }
  // When text is given, it rides on the first point only, as a point text, and later points are
  // plain. Bounds are recalculated after the style and every point are in place, so the extent
  // covers all of them.
  TMapObject* Add(int type, std::initializer_list<TMapXY> pts, const TMapStyle& style, const QString& text = {}) {
    TMapObject* o = TMapObject::Create(layer, type);
    bool first = true;
    for (const TMapXY& p : pts) {
      if (first && !text.isEmpty()) {
        TMapPointText t;
        t.X = kE + p.X;
        t.Y = kN + p.Y;
        t.Text = text;
        o->AddPoint(t);
      } else {
        o->AddPoint(kE + p.X, kN + p.Y, 0);
      }
      first = false;
    }
    o->SetStyle(style);
    o->RecalcBounds();
    return o;
  }
  TMapObject* Text(int type, std::initializer_list<TMapXY> pts, const QString& text, const QString& font, int height,
                   int units, uint32_t colour, int escapement = 0, int fontStyle = 0) {
    // Fill style 1 is the clear style that the selector reads as not filled, so labels and notes
    // get no fill behind their text.
    TMapStyle s = Style(0, 1, 0, 0xFFFFFF, 1);
    s.FontID = manager.FontIDOf(font);
    s.FontHeight = height;
    s.FontUnits = uint8_t(units);
    s.FontColor = colour;
    // Escapement is in tenths of a degree, as the font picker shows: a rotation of 135 is stored
    // as 1350.
    s.FontEscapement = escapement;
    s.FontStyle = uint8_t(fontStyle);
    return Add(type, pts, s, text);
  }
  // Symbols are one-point objects whose character, in the symbol font, is kept in FillChar at the
  // given point size.
  TMapObject* Symbol(double x, double y, char c, uint32_t colour, int points) {
    TMapStyle s = Style(0, 1, 0, 0, 1);
    s.FontID = manager.FontIDOf(TMapManager::SymbolFontName());
    s.FontHeight = points;
    s.FontUnits = fuPoints;
    s.FontColor = colour;
    s.FillChar = c;
    return Add(otSymbol, {{x, y}}, s);
  }
};

}  // namespace

// The scripted prompts stay in scope for the whole build, from the open through the save and
// close. The loader and manager are locals handed to OpenMappingDatabase, and they stay alive
// until CloseMappingDatabase at the end.
void BuildSampleFarm(const QString& path) {
  ScriptedPrompts prompts;
  ScopedPrompts scoped(prompts);
  TMapDatabase loader;
  TMapManager manager;
  OpenMappingDatabase(path, manager, loader);
  // The view options of the main window: full grid lines labelled in MGA94, circle centres.
  WriteInt(QStringLiteral("MA_GridVisible"), 1);
  WriteInt(QStringLiteral("MA_GridType"), 1);
  WriteInt(QStringLiteral("MA_GridSystem"), mcMGA94);
  WriteInt(QStringLiteral("MA_DrawCircleCentres"), 1);

  TMap* map = TMap::Create(manager);
  map->Description = kSampleMapName;
  map->SetCoordSystem(mcMGA94);
  map->SetZone(55);
  Builder b{manager};
  TMapLayerGroup* farm = map->AddLayerGroup(QStringLiteral("Farm"));

  b.layer = farm->AddLayer(QStringLiteral("Paddocks"));
  // Polygons: a solid fill, brush hatches, character fills on opaque and clear backgrounds.
  b.Add(otPolygon, {{40, 60}, {520, 40}, {560, 420}, {60, 440}}, b.Style(0x004000, 2, 0, 0x7CE086, 0));
  b.Add(otPolygon, {{560, 40}, {980, 60}, {960, 400}, {600, 420}},
        b.Hatch(0x004080, 0x2A6AA0, 0xB4E6F5, 11, '7', 16));  // bricks on sand
  b.Add(otPolygon, {{60, 460}, {420, 450}, {440, 740}, {40, 720}}, b.Hatch(0x006000, 0x00A000, 0, 12, 'N', 20));
  b.Add(otPolygon, {{460, 460}, {720, 450}, {700, 730}, {470, 740}}, b.Style(0x800000, 1, 0, 0xC08040, 7));
  b.Add(otPolygon, {{740, 440}, {980, 430}, {990, 660}, {760, 650}}, b.Hatch(0x000080, 0x808080, 0xFFFFFF, 11, '&', 14));
  // A rectangle with a character fill, a plain rectangle, and a dam (circle) of water.
  b.Add(otRectangle, {{620, 300}, {760, 200}}, b.Hatch(0x000000, 0x404040, 0xD0D0D0, 11, '$', 12));
  b.Add(otRectangle, {{300, 360}, {380, 300}}, b.Style(0x000080, 2, 0, 0x80C0FF, 0));
  b.Add(otCircle, {{140, 260}, {240, 160}}, b.Hatch(0x800000, 0xC06000, 0xF0D8B0, 11, 'W', 14));
  b.Add(otCircle, {{850, 620}, {910, 560}}, b.Style(0x0000C0, 1, 2, 0x00FFFF, 1));

  b.layer = farm->AddLayer(QStringLiteral("Fences and tracks"));
  b.Add(otLine, {{20, 450}, {1000, 440}}, b.Style(0x000000, 1, 1, 0, 1));           // dashed fence
  b.Add(otLine, {{540, 20}, {560, 300}, {600, 480}, {580, 760}}, b.Style(0x1060A0, 4, 0, 0, 1));  // track
  b.Add(otLine, {{20, 600}, {200, 560}, {330, 610}, {450, 560}, {640, 600}}, b.Style(0xFF6000, 2, 0, 0, 1));  // creek
  b.Add(otLine, {{700, 20}, {700, 180}}, b.Style(0x800080, 1, 3, 0, 1));           // dash-dot pipe

  b.layer = farm->AddLayer(QStringLiteral("Points and symbols"));
  b.Add(otPoint, {{300, 120}}, b.Style(0x000000, 1, 0, 0x0000FF, 0));              // cross and circle
  TMapStyle disc = b.Style(0x000000, 1, 0, 0x00C0FF, 0);
  disc.FontEscapement = 1;
  disc.FontOrientation = 25;                                                      // 2.5 mm radius
  b.Add(otPoint, {{360, 120}}, disc);
  b.Symbol(380, 240, '5', 0x000080, 24);  // house
  b.Symbol(420, 240, '9', 0x804000, 20);  // tank
  b.Symbol(460, 240, ':', 0x000000, 24);  // windmill
  b.Symbol(100, 380, 'A', 0x006000, 20);  // trees
  b.Symbol(130, 400, 'A', 0x006000, 20);
  b.Symbol(260, 220, ';', 0x804000, 16);  // trough
  b.Symbol(420, 450, 'M', 0x000000, 18);  // gate
  b.Symbol(860, 300, '-', 0xC00000, 18);  // trig point
  b.Add(otNorthArrow, {{920, 180}, {960, 80}}, b.Style(0, 1, 0, 0, 1));

  b.layer = farm->AddLayer(QStringLiteral("Labels"));
  b.Text(otLabel, {{120, 120}}, QStringLiteral("House Paddock"), QStringLiteral("Arial"), 12, fuPoints, 0x000000, 0, fsBold);
  b.Text(otLabel, {{640, 380}}, QStringLiteral("Sandy Flat"), QStringLiteral("Arial"), 20, fuMetres, 0x004080);
  b.Text(otLabel, {{120, 520}}, QStringLiteral("River Flats"), QStringLiteral("Times New Roman"), 14, fuPoints, 0x006000, 0,
         fsItalic);
  // At tenths of a degree, 150 turns the creek label by 15 degrees and 2700 turns the track label
  // by 270 degrees.
  b.Text(otLabel, {{250, 575}}, QStringLiteral("Stony Creek"), QStringLiteral("Arial"), 10, fuPoints, 0xFF0000, 150);
  b.Text(otLabel, {{575, 700}}, QStringLiteral("Main track"), QStringLiteral("Arial"), 10, fuPoints, 0x1060A0, 2700);
  b.Text(otNote, {{760, 760}, {990, 680}},
         QStringLiteral("Note: spray the north-east corner for thistles before the autumn break, and check the trough "
                        "float valve and the fence on the creek crossing after rain."),
         QStringLiteral("Arial"), 8, fuPoints, 0x000000);

  // The map is saved before the database is closed, so every layer and object added above goes
  // through the save.
  map->Save();
  CloseMappingDatabase(manager);
}

}  // namespace trevanix::test
