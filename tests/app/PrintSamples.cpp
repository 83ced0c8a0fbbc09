/*
 * Builds print layouts in a mapping database, for the print command's tests and for a sample
 * sheet. Each builder installs scripted prompts so that no question reaches a user, then opens the
 * database. It makes or finds a map and frames it in a source view. A print layout on an A4 page
 * then takes a section from that view, sets its scale, centres it, fills the title block and is
 * saved under a name. The layout is closed before the database. Box makes the filled rectangles
 * used both as map content and as a ruler on the page.
 */
#include "PrintSamples.h"

#include "SampleFarm.h"
#include "base/UserPrompts.h"
#include "print/PrintLayout.h"
#include "render/MapDraw.h"
#include "store/db/ConfigStore.h"
#include "store/db/MapCatalogue.h"
#include "store/db/MapDatabase.h"
#include "store/db/ViewOptions.h"
#include "store/db/ViewStore.h"
#include "store/model/MapManager.h"

#include <stdexcept>

namespace trevanix::test {

namespace {

// This is a false origin in MGA94 metres, and every map coordinate below is an offset from it. For
// example, the 1 km square runs from (500000, 6100000) to (501000, 6101000).
constexpr double kE = 500000, kN = 6100000;

// The corners go in clockwise from the north-west. The line and the fill share one colour, so an
// outline, where one is drawn, does not stand out from the fill. RecalcBounds runs after the
// points are added so that the object's bounds cover them.
TMapObject* Box(TMapLayer* layer, const TMapRect& r, uint32_t fill, uint8_t lineStyle) {
  TMapObject* o = TMapObject::Create(layer, otPolygon);
  o->AddPoint(r.West, r.North, 0);
  o->AddPoint(r.East, r.North, 0);
  o->AddPoint(r.East, r.South, 0);
  o->AddPoint(r.West, r.South, 0);
  TMapStyle s = layer->Manager()->DefaultStyle();
  s.LineColor = fill;
  s.LineWidth = 1;
  s.LineStyle = lineStyle;
  s.FillColor = fill;
  s.FillStyle = 0;
  o->SetStyle(s);
  o->RecalcBounds();
  return o;
}

// The name goes into the page state before Save. A false return from Save becomes an exception,
// which PrintSampleMain reports with exit code 1.
void SaveLayout(TPrintLayout& layout, TMapViewState& page, const QString& name) {
  page.ActiveView = name;
  if (!layout.Save()) throw std::runtime_error("the layout was not saved");
}

}  // namespace

void BuildMeasuredLayout(const QString& path) {
  ScriptedPrompts prompts;
  ScopedPrompts scoped(prompts);
  TMapDatabase loader;
  TMapManager manager;
  OpenMappingDatabase(path, manager, loader);
  {
    TMap* map = TMap::Create(manager);
    map->Description = QStringLiteral("Square");
    map->SetCoordSystem(mcMGA94);
    map->SetZone(55);
    TMapLayer* layer = map->AddLayerGroup(QStringLiteral("Test"))->AddLayer(QStringLiteral("Square"));
    Box(layer, {kE, kN + 1000, kE + 1000, kN}, 0xFF0000, 5);       // blue, no outline
    Box(layer, {kE, kN + 1000, kE + 100, kN + 950}, 0x0000FF, 5);  // red, north-west corner
    map->Save();

    TMapViewState source(&manager);
    source.AddMap(map);
    source.Resize(400, 400);
    // The extent is 1.5 km square around the 1 km square, leaving 250 m on each side; the section
    // is taken from this view.
    source.SetExtent(kE - 250, kN + 1250, kE + 1250, kN - 250);
    TMapViewState page(&manager);
    page.PrintInfo = PdfPageInfo(QStringLiteral("A4"), false);
    TPrintLayout layout(page, TMapSectionView::Make);
    layout.NewLayout();
    TMapObject* section = layout.AddFromCurrentView(source);
    // At 1:10,000 the 1000 m square is 100 mm on paper, which is the size CliPrintTest measures.
    layout.SetScale(*section, 10000);
    layout.CentreSection(*section);
    // Page units are tenths of a millimetre, so this box is 1000 x 50 units, which is 100 mm x 5
    // mm, with its top-left corner at (100, 2800).
    Box(layout.UserLayer(), {100, 2800, 1100, 2750}, 0x000000, 0);
    layout.ApplyTitleBlock({QStringLiteral("Ruler test"), {}, {}, {}});
    SaveLayout(layout, page, kMeasuredLayout);
    layout.Close();
  }
  CloseMappingDatabase(manager);
}

void BuildSampleLayout(const QString& path) {
  BuildSampleFarm(path);
  ScriptedPrompts prompts;
  ScopedPrompts scoped(prompts);
  TMapDatabase loader;
  TMapManager manager;
  OpenMappingDatabase(path, manager, loader);
  {
    // The sample farm is looked up by name in the catalogue; if it is not found, the build stops
    // instead of printing an empty section.
    const std::optional<int32_t> id = MapCatalogue().mapNamed(kSampleMapName);
    if (!id) throw std::runtime_error("no sample farm");
    TMap* map = manager.GetMap(*id);
    TMapViewState source(&manager);
    // Saved view options are applied before the map is added, so the section draws with the
    // settings stored in the database.
    ViewOptions::Read().applyTo(source);
    source.AddMap(map);
    source.Resize(520, 390);
    source.SetExtent(kE - 20, kN + 780, kE + 1020, kN);
    TMapViewState page(&manager);
    page.PrintInfo = PdfPageInfo(QStringLiteral("A4"), false);
    TPrintLayout layout(page, TMapSectionView::Make);
    layout.NewLayout();
    TMapObject* section = layout.AddFromCurrentView(source);
    layout.SetScale(*section, 6000);
    layout.CentreSection(*section);
    layout.ApplyTitleBlock({QStringLiteral("Glenrock - paddocks and water"),
                            QStringLiteral("14 December 2026"),
                            QStringLiteral("J. Citizen"),
                            {QStringLiteral("Scale 1:6,000 on A4"), QStringLiteral("MGA94 zone 55")}});
    SaveLayout(layout, page, kSampleLayout);
    layout.Close();
  }
  CloseMappingDatabase(manager);
}

}  // namespace trevanix::test
