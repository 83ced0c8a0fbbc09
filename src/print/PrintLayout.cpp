/*
 * Builds and maintains a print layout: a map in tenths of a millimetre whose "Layout" group holds
 * Trimmings, Grid and User layers, shown alone in a page view. NewLayout and Open both end in
 * Build, which fixes the layer order and styles, points the page view at the map, and regenerates
 * trimmings and grid from the page size held in the page view's PrintInfo. Map sections on the
 * User layer own embedded views; a section's scale comes from its paper width and its view's
 * ground width, and scale bars are tied to a section through their ExtraID. Title-block labels are
 * found only by where they sit inside the title rectangle. Save writes every section view, the map
 * and the page view in one transaction and puts the ids back if anything throws; SaveAs rebuilds
 * the layout in a fresh map first.
 */
#include "print/PrintLayout.h"

#include "base/Errors.h"
#include "base/Format.h"
#include "base/Numbers.h"
#include "base/UserPrompts.h"
#include "store/db/Database.h"
#include "store/db/ViewStore.h"
#include "store/model/LogoPicture.h"
#include "store/model/MapManager.h"

#include <QDir>
#include <QFileInfo>
#include <QImageReader>
#include <QPageSize>
#include <QProcess>
#include <QSizeF>
#include <QStandardPaths>
#include <algorithm>
#include <cmath>
#include <map>

namespace trevanix {

QString LayoutGroupName() { return QStringLiteral("Layout"); }
QString TrimmingsLayerName() { return QStringLiteral("Trimmings"); }
QString GridLayerName() { return QStringLiteral("Grid"); }
QString UserLayerName() { return QStringLiteral("User"); }
QString PrintAreasLayerName() { return QStringLiteral("Print Areas"); }

// Matching is case-insensitive, so "a3" and "LETTER" are accepted; any other name except A4
// throws, and A4 is the starting choice.
TPrintInfo PdfPageInfo(const QString& paper, bool landscape) {
  QPageSize::PageSizeId id = QPageSize::A4;
  if (paper.compare(QLatin1String("A3"), Qt::CaseInsensitive) == 0)
    id = QPageSize::A3;
  else if (paper.compare(QLatin1String("Letter"), Qt::CaseInsensitive) == 0)
    id = QPageSize::Letter;
  else if (paper.compare(QLatin1String("A4"), Qt::CaseInsensitive) != 0)
    throw EMapError(QStringLiteral("Unknown paper \"%1\": A4, A3 or Letter").arg(paper));
  // For A4 this is 210 x 297 mm; landscape transposes it to 297 x 210 before it is passed on.
  QSizeF mm = QPageSize(id).size(QPageSize::Millimeter);
  if (landscape) mm.transpose();
  return PrintInfoFromPage(QStringLiteral("PDF"), landscape ? 1 : 0, mm.width(), mm.height());
}

// Only a program name: findExecutable in LogoFile searches the PATH for it on every call, so
// assigning another name changes the converter used.
QString WmfConverter = QStringLiteral("wmf2svg");

QString LogoFolder() { return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation); }

QString LogoFile(int n, const QString& folder) {
  // n = 1 (or anything below 2) gives "company"; n = 3 gives "company3".
  const QString stem = QStringLiteral("company") + (n > 1 ? QString::number(n) : QString());
  const QDir dir(folder);
  // An empty or missing folder yields an empty result before any listing or prompting.
  if (folder.isEmpty() || !dir.exists()) return {};
  // The whole listing is compared by hand so that a file such as "Company.PNG" still matches the
  // stem.
  const QStringList files = dir.entryList(QDir::Files);
  auto find = [&](const QString& ext) {
    for (const QString& f : files)
      if (f.compare(stem + ext, Qt::CaseInsensitive) == 0) return dir.filePath(f);
    return QString();
  };
  // The first extension that has a match wins, so an SVG is preferred to a PNG, and a PNG to a
  // BMP; a metafile is only considered when none of these exist.
  for (const char* ext : {".svg", ".png", ".bmp"})
    if (QString f = find(QLatin1String(ext)); !f.isEmpty()) return f;
  const QString wmf = find(QStringLiteral(".wmf"));
  if (wmf.isEmpty()) return {};
  const QString program = QStandardPaths::findExecutable(WmfConverter);
  // Without the converter the user is told how to get it, and the logo is treated as missing.
  if (program.isEmpty()) {
    Prompts().information(QStringLiteral("The logo ") + QFileInfo(wmf).fileName() +
                          QStringLiteral(" is a Windows metafile, which needs ") + WmfConverter +
                          QStringLiteral(" (Debian package libwmf-bin) to be shown. Install it, or save the logo as "
                                         "SVG, PNG or BMP."));
    return {};
  }
  const QString cache = QStandardPaths::writableLocation(QStandardPaths::CacheLocation) + QStringLiteral("/logos");
  QDir().mkpath(cache);
  // The converted file is named after the stem in the cache folder, so each call converts the
  // metafile again into the same file.
  const QString svg = cache + QLatin1Char('/') + stem + QStringLiteral(".svg");
  QProcess convert;
  convert.start(program, {QStringLiteral("-o"), svg, wmf});
  // The conversion counts only when the program ends normally within 30 seconds with exit code 0
  // and the SVG file exists; otherwise its standard error text goes into the message.
  if (!convert.waitForFinished(30000) || convert.exitStatus() != QProcess::NormalExit || convert.exitCode() != 0 ||
      !QFileInfo(svg).isFile()) {
    Prompts().information(QStringLiteral("The logo ") + QFileInfo(wmf).fileName() +
                          QStringLiteral(" could not be converted: ") +
                          QString::fromLocal8Bit(convert.readAllStandardError()).trimmed());
    return {};
  }
  return svg;
}

namespace {

// The backdrop, shadow and white page carry ofNoPrint, so they show on screen only; like all
// trimmings they are never saved or selectable.
constexpr uint16_t kTrimmingFlags = TMapObject::ofVisible | TMapObject::ofInMemory | TMapObject::ofNoPrint |
                                    TMapObject::ofNoSave | TMapObject::ofNoSelect;
// The border and the title block's lines are meant for the paper: they print.
constexpr uint16_t kPrintedTrimmingFlags =
    TMapObject::ofVisible | TMapObject::ofInMemory | TMapObject::ofNoSave | TMapObject::ofNoSelect;

// Every trimming shape starts from the manager's default style with a solid one-unit line, so only
// the colours and fill style differ between them.
TMapStyle Solid(TMapManager& m, uint32_t line, uint32_t fill, int fillStyle) {
  TMapStyle s = m.DefaultStyle();
  s.LineColor = line;
  s.LineWidth = 1;
  s.LineStyle = 0;
  s.FillColor = fill;
  s.FillStyle = uint8_t(fillStyle);
  return s;
}

// Edges count as inside; the rectangle must already have North above South.
bool Inside(const TMapRect& r, double x, double y) {
  return x >= r.West && x <= r.East && y >= r.South && y <= r.North;
}

bool IsPrintAreasLayer(const TMapLayer& l) { return l.Name().compare(PrintAreasLayerName(), Qt::CaseInsensitive) == 0; }

// The coordinate system of the first map that is not a work map; mcNone when the view has no such
// map.
int CoordSystemOf(TSavedViewHost& view) {
  for (TMap* m : view.ViewMaps())
    if (!m->Work) return m->CoordSystem();
  return mcNone;
}

// The section's rectangle in page units, whatever order its two points were given in.
TMapRect SectionRect(TMapObject& o) {
  // With fewer than two points the stored bounds are used instead.
  if (o.PointCount() < 2) return o.Bounds();
  const TMapPoint a = o.Point(0), b = o.Point(1);
  // Example: points (100, 50) and (40, 300) give West 40, North 300, East 100, South 50.
  return NormalizeMapRect({std::min(a.X, b.X), std::max(a.Y, b.Y), std::max(a.X, b.X), std::min(a.Y, b.Y)});
}

// An object with fewer than two points is rebuilt from scratch; otherwise only its first two
// points move and any further points stay. Bounds are recalculated and the object is marked
// modified.
void SetTwoPoints(TMapObject& o, double x0, double y0, double x1, double y1) {
  if (o.PointCount() < 2) {
    o.ClearPoints();
    o.AddPoint(x0, y0, 0);
    o.AddPoint(x1, y1, 0);
  } else {
    o.SetPointXY(0, x0, y0);
    o.SetPointXY(1, x1, y1);
  }
  o.RecalcBounds();
  o.SetModified(true);
}

// A label's text height in page units.
double TextHeightOnPage(const TMapStyle& s) {
  switch (s.FontUnits) {
    // Points to tenths of a millimetre: 12 pt gives 12 * 254 / 72, about 42.3 units, or 4.23 mm.
    case fuPoints: return s.FontHeight * 254.0 / 72.0;
    // 5 mm gives 50 units.
    case fuMillimetres: return s.FontHeight * 10.0;
    case fuCentimetres: return s.FontHeight * 100.0;
    default: return 50;  // ground units mean nothing on paper: a 5 mm line
  }
}

}  // namespace

// The page view is held by reference and must outlive the layout.
TPrintLayout::TPrintLayout(TSavedViewHost& page, TEmbeddedViewFactory makeView)
    : page_(page), makeView_(std::move(makeView)) {}

// These layer lookups return nullptr whenever no layout map is built, that is before Build and
// after Close.
TMapLayer* TPrintLayout::UserLayer() const { return map_ ? map_->FindLayerByName(UserLayerName()) : nullptr; }
TMapLayer* TPrintLayout::TrimmingsLayer() const { return map_ ? map_->FindLayerByName(TrimmingsLayerName()) : nullptr; }
TMapLayer* TPrintLayout::GridLayer() const { return map_ ? map_->FindLayerByName(GridLayerName()) : nullptr; }

// The page inset by 0.5 mm on every side: for W = 2000 and H = 2870 this is West 5, North 2865,
// East 1995, South 5.
TMapRect TPrintLayout::PageArea() const { return {5, double(H() - 5), double(W() - 5), 5}; }
// An 80 mm by 30 mm block in the bottom-right corner; for W = 2000 its west edge is at 1200.
TMapRect TPrintLayout::TitleBlockRect() const { return {double(W() - 800), 305, double(W()), 5}; }

// ---- building ---------------------------------------------------------------------------------

void TPrintLayout::Build(TMap* map) {
  TMapManager& m = *page_.ViewManager();
  // map_ is set first because the layer accessors, UpdateTrimmings and UpdateGrid all go through
  // it.
  map_ = map;
  map->MapType = kLayoutMapType;
  map->SetCoordSystem(mcLoMetric);
  // An existing group is reused so that an opened or copied map keeps its layers and objects.
  TMapLayerGroup* group = map->FindLayerGroupByName(LayoutGroupName());
  if (!group) group = map->AddLayerGroup(LayoutGroupName());
  // A layer is found or added, then moved to the given position, so Trimmings, Grid and User end
  // up at 0, 1 and 2 whatever order a saved map had.
  auto layer = [&](const QString& name, int at) {
    TMapLayer* l = group->FindLayerByName(name);
    if (!l) l = group->AddLayer(name);
    group->MoveLayer(l, at);
    return l;
  };
  // Trimmings and grid are made again from the page every time: never saved, never edited.
  TMapLayer* trimmings = layer(TrimmingsLayerName(), 0);
  // The rebuilt layers are work layers that are still printed; clearing lfModified keeps the
  // rebuild from marking the map changed.
  trimmings->SetFlags(uint16_t((trimmings->Flags() | TMapLayer::lfWork | kPrintedWorkLayer | TMapLayer::lfVisible) &
                               ~TMapLayer::lfModified));
  TMapStyle ts = m.DefaultStyle();
  ts.FontID = m.FontIDOf(QStringLiteral("Arial"));
  ts.FontHeight = 12;
  ts.FontUnits = fuPoints;
  trimmings->SetStyle(ts);
  TMapLayer* grid = layer(GridLayerName(), 1);
  grid->SetFlags(uint16_t((grid->Flags() | TMapLayer::lfWork | kPrintedWorkLayer | TMapLayer::lfVisible) &
                          ~TMapLayer::lfModified));
  TMapLayer* user = layer(UserLayerName(), 2);
  TMapStyle us = m.DefaultStyle();
  us.LineColor = 0;
  us.LineWidth = 1;
  us.LineStyle = 0;
  us.FontID = m.FontIDOf(QStringLiteral("Arial"));
  us.FontHeight = 5;
  us.FontUnits = fuMillimetres;
  us.FontColor = 0;
  // The User layer's style is only set while it is empty, so a saved layout with objects keeps its
  // own style.
  if (user->ObjectCount() == 0) user->SetStyle(us);
  user->SetLastObjectType(otLabel);

  // The page view shows the layout map alone, its layers in their order.
  const int32_t viewID = page_.ViewID;
  // The page view's id and name are read before ClearViewMaps and set again after it, so the view
  // keeps its identity whatever that call resets.
  const QString name = page_.ActiveView;
  page_.ClearViewMaps();
  page_.ViewID = viewID;
  page_.ActiveView = name;
  page_.ViewType = vtPrintLayout;
  page_.AddViewMap(map);
  // Every layer of every group is shown except a layer named "Print Areas".
  for (TMapLayerGroup* g : map->LayerGroups())
    for (TMapLayer* l : g->Layers()) page_.SetViewLayerVisible(l, !IsPrintAreasLayer(*l));
  page_.SyncViewLayerOrder();
  // Trimmings and grid are rebuilt only after the page view shows the map, from the page size in
  // its PrintInfo.
  UpdateTrimmings();
  UpdateGrid();
  // The home extent is the whole page (0, 0)-(W, H), not the inset page area.
  const TMapRect pageRect{0, double(H()), double(W()), 0};
  page_.HomeExtent = pageRect;
  page_.SetViewExtent(pageRect);
}

void TPrintLayout::NewLayout() {
  // The previous layout map, if any, is destroyed first.
  Close();
  TMapManager& m = *page_.ViewManager();
  TMap* map = TMap::Create(m);
  map->Description = QStringLiteral("Print Layout ") + QString::number(map->MapID());
  // UnassignedID marks the page view as never saved, which sends SaveAs straight to Save.
  page_.ViewID = UnassignedID;
  page_.ActiveView.clear();
  loaded_ = false;
  Build(map);
  // The north arrow and logos need the User layer, so they come after Build.
  AddNorthArrow();
  AddDefaultLogos();
}

void TPrintLayout::Close() {
  if (!map_) return;
  TMap* map = map_;
  // map_ is cleared before the map is destroyed, so the layer accessors already return nullptr
  // while it goes.
  map_ = nullptr;
  page_.ClearViewMaps();
  map->Destroy();  // the sections take their embedded views along
}

void TPrintLayout::ClearLayer(TMapLayer* layer) {
  if (!layer) return;
  std::vector<TMapObject*> all;
  // The pointers are collected first, so no object is destroyed while the layer's own list is
  // being walked.
  for (TMapObject* o : layer->Objects()) all.push_back(o);
  for (TMapObject* o : all) o->Destroy();
}

TMapObject* TPrintLayout::AddBox(TMapLayer* layer, int type, const TMapRect& r, const TMapStyle& style,
                                 uint16_t flags) {
  // A polygon gets four corners clockwise from the north-west; every other type gets two points,
  // the north-west and south-east corners. Style, bounds and flags follow the points.
  TMapObject* o = TMapObject::Create(layer, type);
  if (type == otPolygon) {
    o->AddPoint(r.West, r.North, 0);
    o->AddPoint(r.East, r.North, 0);
    o->AddPoint(r.East, r.South, 0);
    o->AddPoint(r.West, r.South, 0);
  } else if (type == otLine) {
    o->AddPoint(r.West, r.North, 0);
    o->AddPoint(r.East, r.South, 0);
  } else {
    o->AddPoint(r.West, r.North, 0);
    o->AddPoint(r.East, r.South, 0);
  }
  o->SetStyle(style);
  o->RecalcBounds();
  o->SetFlags(flags);
  return o;
}

void TPrintLayout::UpdateTrimmings() {
  TMapLayer* layer = TrimmingsLayer();
  if (!layer) return;
  TMapManager& m = *page_.ViewManager();
  // The layer is emptied and drawn again on every call.
  ClearLayer(layer);
  const double w = W(), h = H();
  // A backdrop far beyond any page (15 m each way from the origin) comes first, then the shadow
  // shifted 5 mm right and 5 mm down, then the white page of size W by H.
  AddBox(layer, otPolygon, {-150000, 150000, 150000, -150000}, Solid(m, 0xC0C0C0, 0xC0C0C0, 0), kTrimmingFlags);
  if (ShadowVisible)
    AddBox(layer, otPolygon, {50, h - 50, w + 50, -50}, Solid(m, 0x808080, 0x808080, 0), kTrimmingFlags);
  AddBox(layer, otPolygon, {0, h, w, 0}, Solid(m, 0xFFFFFF, 0xFFFFFF, 0), kTrimmingFlags);
  // The border and title-block lines are added only while BorderAndTitleVisible is set.
  if (!BorderAndTitleVisible) return;
  const TMapStyle line = Solid(m, 0x000000, 0xFFFFFF, 1);
  auto polyline = [&](std::initializer_list<TMapXY> pts) {
    TMapObject* o = TMapObject::Create(layer, otLine);
    for (const TMapXY& p : pts) o->AddPoint(p.X, p.Y, 0);
    o->SetStyle(line);
    o->RecalcBounds();
    o->SetFlags(kPrintedTrimmingFlags);
  };
  // The border runs from (5, 5) to (W, H): inset on the left and bottom only.
  polyline({{5, 5}, {w, 5}, {w, h}, {5, h}, {5, 5}});
  const TMapRect tb = TitleBlockRect();
  polyline({{tb.West, tb.South}, {tb.East, tb.South}, {tb.East, tb.North}, {tb.West, tb.North}, {tb.West, tb.South}});
  polyline({{tb.West, tb.North - 50}, {tb.East, tb.North - 50}});
  polyline({{tb.West, tb.South + 50}, {tb.East, tb.South + 50}});
  const double mid = (tb.West + tb.East) / 2;
  // The bottom band is split at the middle; Classify uses the same split to tell the date (left)
  // from the preparer (right).
  polyline({{mid, tb.South}, {mid, tb.South + 50}});
}

void TPrintLayout::UpdateGrid() {
  TMapLayer* layer = GridLayer();
  if (!layer) return;
  // The grid is cleared before the visibility test, so turning the option off removes the old
  // lines.
  ClearLayer(layer);
  if (!GridVisible) return;
  TMapManager& m = *page_.ViewManager();
  TMapStyle s = Solid(m, 0xC0C0C0, 0xFFFFFF, 1);
  s.LineStyle = 2;
  const uint16_t flags = TMapObject::ofVisible | TMapObject::ofInMemory | TMapObject::ofNoSave | TMapObject::ofNoSelect;
  // One counter covers both directions, so the horizontal lines get whatever the vertical ones
  // leave of the 2000. For W = 2000 the vertical lines stand at 50, 100 up to 1950: 39 lines, 5 mm
  // apart, none on the edges.
  constexpr int kMaxLines = 2000;
  int n = 0;
  for (double x = 50; x < W() && n < kMaxLines; x += 50, ++n) AddBox(layer, otLine, {x, double(H()), x, 0}, s, flags);
  for (double y = 50; y < H() && n < kMaxLines; y += 50, ++n) AddBox(layer, otLine, {0, y, double(W()), y}, s, flags);
}

void TPrintLayout::SetPage(const TPrintInfo& info) {
  // The old title block and its labels are taken before PrintInfo changes, because TitleBlockRect
  // depends on W.
  const TMapRect oldBlock = TitleBlockRect();
  std::vector<TMapObject*> labels = map_ ? TitleLabels() : std::vector<TMapObject*>();
  page_.PrintInfo = info;
  // Without a layout map only the new page settings are stored.
  if (!map_) return;
  const TMapRect block = TitleBlockRect();
  // The block's south edge is fixed at 5, so dy is 0; going from W = 2000 to W = 2870 gives dx =
  // 870.
  const double dx = block.West - oldBlock.West, dy = block.South - oldBlock.South;
  for (TMapObject* l : labels) {
    // Only each label's first point is moved.
    l->SetPointXY(0, l->Point(0).X + dx, l->Point(0).Y + dy);
    l->RecalcBounds();
    l->SetModified(true);
  }
  UpdateTrimmings();
  UpdateGrid();
  const TMapRect pageRect{0, double(H()), double(W()), 0};
  page_.HomeExtent = pageRect;
  page_.SetViewExtent(pageRect);
}

TMapObject* TPrintLayout::AddNorthArrow() {
  TMapLayer* user = UserLayer();
  if (!user) throw EMapError(QStringLiteral("No layout"));
  const double w = W();
  // A 15 mm square whose left edge is 50 mm from the right edge of the page, above the title block
  // (its bottom at 405, the block's top at 305).
  return AddBox(user, otNorthArrow, {w - 500, 555, w - 350, 405}, user->Style(), TMapObject::NewObjectFlags);
}

TMapObject* TPrintLayout::AddLogo(int n, const TMapRect& box) {
  TMapLayer* user = UserLayer();
  if (!user) throw EMapError(QStringLiteral("No layout"));
  const QString file = LogoFile(n);
  if (file.isEmpty()) return nullptr;
  // Only the image size is read here; a file the reader cannot handle gives an invalid size and is
  // refused with a message.
  const QSize size = QImageReader(file).size();
  if (size.width() <= 0 || size.height() <= 0) {
    Prompts().information(QStringLiteral("The logo ") + QFileInfo(file).fileName() +
                          QStringLiteral(" is not a picture that can be read."));
    return nullptr;
  }
  const TMapRect b = NormalizeMapRect(box);
  // The box width decides first. For a 140 x 85 box, a 400 x 100 image gives 140 x 35; a 100 x 200
  // image would need a height of 280, so the height becomes 85 and the width 42.5. The logo keeps
  // the box's top-left corner.
  double w = b.East - b.West, h = w * size.height() / size.width();
  if (h > b.North - b.South) {
    h = b.North - b.South;
    w = h * size.width() / size.height();
  }
  TMapObject* logo =
      AddBox(user, otLogo, {b.West, b.North, b.West + w, b.North - h}, user->Style(), TMapObject::NewObjectFlags);
  // The logo number is kept in ExtraID so that RestoreLogos can find the file again.
  logo->SetExtraID(n);
  logo->SetGeometryExternal(true);  // its box is its bounds, as the database keeps it
  logo->SetPicture(std::make_unique<TLogoPicture>(file));
  return logo;
}

void TPrintLayout::AddDefaultLogos() {
  // The boxes are measured from the corner (5, 5). A logo with no file is skipped without a
  // message; one that cannot be read gives a message.
  const double L = 5, B = 5;
  const std::pair<int, TMapRect> boxes[] = {{2, {L + 200, B + 95, L + 340, B + 10}},
                                            {3, {L + 320, B + 95, L + 520, B + 10}},
                                            {4, {L + 380, B + 290, L + 545, B + 10}},
                                            {1, {L + 20, B + 95, L + 160, B + 10}}};
  for (const auto& [n, box] : boxes) AddLogo(n, box);
}

// Objects loaded from the database come without pictures; each logo gets its file again from the
// number in ExtraID, and one whose file is gone stays without a picture.
void TPrintLayout::RestoreLogos() {
  TMapLayer* user = UserLayer();
  if (!user) return;
  for (TMapObject* o : user->Objects())
    if (o->ObjectType() == otLogo && !o->Picture()) {
      const QString file = LogoFile(o->ExtraID());
      if (!file.isEmpty()) o->SetPicture(std::make_unique<TLogoPicture>(file));
    }
}

// ---- map sections -------------------------------------------------------------------------------

std::vector<TMapObject*> TPrintLayout::Sections() const {
  std::vector<TMapObject*> out;
  // Sections come in the User layer's object order.
  if (TMapLayer* user = UserLayer())
    for (TMapObject* o : user->Objects())
      if (o->ObjectType() == otMapSection) out.push_back(o);
  return out;
}

std::vector<TMapObject*> TPrintLayout::ScaleBarsOf(const TMapObject& section) const {
  std::vector<TMapObject*> out;
  // A scale bar belongs to the section whose id is in its ExtraID; a section whose id is 0 or
  // below has no bars.
  const int32_t id = section.RawObjectID();
  if (TMapLayer* user = UserLayer(); user && id > 0)
    for (TMapObject* o : user->Objects())
      if (o->ObjectType() == otScale && o->ExtraID() == id) out.push_back(o);
  return out;
}

TEmbeddedView* TPrintLayout::EmbeddedView(const TMapObject& section) const {
  // nullptr when the section has no picture or its picture is not an embedded view.
  return dynamic_cast<TEmbeddedView*>(section.Picture());
}

double TPrintLayout::GroundWidth(const TMapObject& section) const {
  TEmbeddedView* ev = EmbeddedView(section);
  if (!ev) return 0;
  // Measured from the embedded view's home extent in that view's coordinate system.
  return GroundSizeOf(CoordSystemOf(ev->Host()), ev->Host().HomeExtent).Width;
}

double TPrintLayout::Scale(TMapObject& section) const {
  const TMapRect r = SectionRect(section);
  // The paper width is in tenths of a millimetre.
  return SectionScale(GroundWidth(section), r.East - r.West);
}

void TPrintLayout::SetScale(TMapObject& section, double scale) {
  // Zero, negative, NaN and infinite scales all become 1.
  if (!(scale > 0) || !std::isfinite(scale)) scale = 1;
  const TMapRect r = SectionRect(section);
  // A section of zero width counts as square.
  const double width = r.East - r.West, ratio = width == 0 ? 1 : (r.North - r.South) / width;
  // The new paper width for this scale; the west and north edges stay where they are.
  const double w = WidthAtScale(GroundWidth(section), scale);
  SetTwoPoints(section, r.West, r.North, r.West + w, r.North - w * ratio);
  // The rounded scale is kept in the tag, limited to 1 through 2000000000, and 1 when it cannot be
  // rounded: 2500.4 is stored as 2500.
  section.SetTag(int32_t(std::clamp<int64_t>(TryRound(scale).value_or(1), 1, 2000000000)));
  // Bars keep their size and are put back under the section: for a section from 100 to 1100 the
  // centre is 600, so a bar's west edge goes to 270 and its top to the section's bottom edge.
  if (ScalesStickToMaps)
    for (TMapObject* bar : ScaleBarsOf(section)) {
      const TMapRect s = SectionRect(section), b = SectionRect(*bar);
      const double x = (s.West + s.East) / 2 - kScaleBarHalfWidth;
      SetTwoPoints(*bar, x, s.South, x + (b.East - b.West), s.South - (b.North - b.South));
    }
}

void TPrintLayout::CentreSection(TMapObject& section) {
  const TMapRect r = SectionRect(section), a = PageArea();
  // The difference between the page area's centre and the section's centre.
  const double dx = (a.West + a.East) / 2 - (r.West + r.East) / 2, dy = (a.North + a.South) / 2 - (r.North + r.South) / 2;
  SetTwoPoints(section, r.West + dx, r.North + dy, r.East + dx, r.South + dy);
  // The scale bars move by the same offset whether or not ScalesStickToMaps is set.
  for (TMapObject* bar : ScaleBarsOf(section)) {
    const TMapRect b = SectionRect(*bar);
    SetTwoPoints(*bar, b.West + dx, b.North + dy, b.East + dx, b.South + dy);
  }
}

void TPrintLayout::SectionChanged(TMapObject& section) {
  // The scale is read back from the section's current size, so a resize changes the stored scale
  // while a plain move leaves it as it was.
  const double s = Scale(section);
  section.SetTag(int32_t(std::clamp<int64_t>(TryRound(s).value_or(1), 1, 2000000000)));
  if (!ScalesStickToMaps) return;
  for (TMapObject* bar : ScaleBarsOf(section)) {
    const TMapRect r = SectionRect(section), b = SectionRect(*bar);
    const double x = (r.West + r.East) / 2 - kScaleBarHalfWidth;
    SetTwoPoints(*bar, x, r.South, x + (b.East - b.West), r.South - (b.North - b.South));
  }
}

TMapObject* TPrintLayout::AddSection(TSavedViewHost& source, const TMapRect& extent, const TMapRect& paper) {
  TMapLayer* user = UserLayer();
  if (!user) throw EMapError(QStringLiteral("No layout"));
  // The embedded view comes from the factory given to the constructor; a factory that returns
  // nothing makes this throw.
  std::unique_ptr<TEmbeddedView> view = makeView_(*page_.ViewManager());
  if (!view) throw EMapError(QStringLiteral("MapView is Nil!"));
  view->ShowLike(source, NormalizeMapRect(extent));
  const TMapRect p = NormalizeMapRect(paper);
  TMapObject* section = TMapObject::Create(user, otMapSection);
  section->AddPoint(p.West, p.North, 0);
  section->AddPoint(p.East, p.South, 0);
  section->SetStyle(user->Style());
  section->RecalcBounds();
  // The section flag is set, and the view's ownership passes to the section.
  section->SetFlag(kSectionObjectFlag, true);
  section->SetPicture(std::move(view));
  // The measured scale is rounded and the section resized to match, keeping its top-left corner.
  SetScale(*section, RoundScale(Scale(*section)));
  return section;
}

TMapObject* TPrintLayout::AddScaleBar(TMapObject& section, bool atBottomLeft) {
  TMapLayer* user = UserLayer();
  if (!user) throw EMapError(QStringLiteral("No layout"));
  const TMapRect r = SectionRect(section);
  // By default the bar is centred on the section; with atBottomLeft it starts at the section's
  // west edge.
  const double x = atBottomLeft ? r.West : (r.West + r.East) / 2 - kScaleBarHalfWidth;
  // The bar hangs below the section: its top is on the section's bottom edge, 66 mm wide and 15 mm
  // tall.
  TMapObject* bar = AddBox(user, otScale, {x, r.South, x + 2 * kScaleBarHalfWidth, r.South - kScaleBarHeight},
                           user->Style(), TMapObject::NewObjectFlags);
  bar->SetExtraID(section.ObjectID());
  return bar;
}

// Returns how many bars were added.
int TPrintLayout::AddScaleBars() {
  int n = 0;
  for (TMapObject* s : Sections())
    if (ScaleBarsOf(*s).empty()) {
      AddScaleBar(*s, true);
      ++n;
    }
  return n;
}

TMapObject* TPrintLayout::AddFromCurrentView(TSavedViewHost& source) {
  const TMapRect extent = source.ViewExtent();
  const TGroundSize g = GroundSizeOf(CoordSystemOf(source), extent);
  // The paper rectangle comes from the view's ground size and the page size.
  TMapObject* section = AddSection(source, extent, SectionRectForView(g.Width, g.Height, W(), H()));
  AddScaleBar(*section);
  return section;
}

std::vector<TMapObject*> TPrintLayout::AddFromPrintAreas(TSavedViewHost& source) {
  TMapLayer* areas = nullptr;
  // Only the first layer named "Print Areas" is used, searching the source view's maps, then their
  // groups, then their layers.
  for (TMap* m : source.ViewMaps()) {
    for (TMapLayerGroup* g : m->LayerGroups()) {
      for (TMapLayer* l : g->Layers())
        if (IsPrintAreasLayer(*l)) {
          areas = l;
          break;
        }
      if (areas) break;
    }
    if (areas) break;
  }
  const TMapRect view = source.ViewExtent();
  std::vector<TMapRect> extents;
  if (areas) {
    // The layer's objects are loaded before they are read.
    areas->EnsureLoaded();
    for (TMapObject* o : areas->Objects()) {
      // Only rectangles count, and their bounds are recalculated before use.
      if (o->ObjectType() != otRectangle) continue;
      o->RecalcBounds();
      const TMapRect b = NormalizeMapRect(o->Bounds());
      // A rectangle wholly outside the current view is skipped; one that only overlaps it, or
      // touches its edge, is kept whole.
      if (b.East < view.West || b.West > view.East || b.North < view.South || b.South > view.North) continue;
      extents.push_back(b);
    }
  }
  // With no usable rectangle this falls back to a single section of the current view.
  if (extents.empty()) return {AddFromCurrentView(source)};
  std::vector<TGroundSize> sizes;
  const int system = CoordSystemOf(source);
  for (const TMapRect& e : extents) sizes.push_back(GroundSizeOf(system, e));
  // The stacking gives one paper rectangle for each ground size, in the same order, so extents[i]
  // goes into paper[i].
  const std::vector<TMapRect> paper = StackPrintAreas(sizes, W(), H());
  std::vector<TMapObject*> out;
  for (size_t i = 0; i < extents.size(); ++i) {
    TMapObject* s = AddSection(source, extents[i], paper[i]);
    AddScaleBar(*s);
    out.push_back(s);
  }
  return out;
}

// ---- the title block ------------------------------------------------------------------------------

std::vector<TMapObject*> TPrintLayout::TitleLabels() {
  std::vector<TMapObject*> out;
  TMapLayer* user = UserLayer();
  if (!user) return out;
  const TMapRect tb = TitleBlockRect();
  // A label belongs to the title block when its first point lies inside the block, edges included;
  // its text may reach beyond it.
  for (TMapObject* o : user->Objects())
    if (o->ObjectType() == otLabel && o->PointCount() >= 1 && Inside(tb, o->Point(0).X, o->Point(0).Y))
      out.push_back(o);
  return out;
}

namespace {

// Title-block labels sorted into the roles the dialog edits.
struct TitleRoles {
  TMapObject* title = nullptr;
  TMapObject* date = nullptr;
  TMapObject* preparer = nullptr;
  std::vector<TMapObject*> rows;  // from the top down
};

// Roles come from position. With the block's south at 5 and north at 305, the first label above
// 255 is the title; the first label at 55 or below left of the middle is the date, and the first
// one right of it is the preparer. Anything else, including further labels in those bands, is a
// row.
TitleRoles Classify(const std::vector<TMapObject*>& labels, const TMapRect& tb) {
  TitleRoles r;
  const double mid = (tb.West + tb.East) / 2;
  for (TMapObject* o : labels) {
    const double x = o->Point(0).X, y = o->Point(0).Y;
    if (y > tb.North - 50 && !r.title)
      r.title = o;
    else if (y <= tb.South + 50 && x < mid && !r.date)
      r.date = o;
    else if (y <= tb.South + 50 && x >= mid && !r.preparer)
      r.preparer = o;
    else
      r.rows.push_back(o);
  }
  // Rows run from the top down; a stable sort leaves labels at the same height in layer order.
  std::stable_sort(r.rows.begin(), r.rows.end(),
                   [](TMapObject* a, TMapObject* b) { return a->Point(0).Y > b->Point(0).Y; });
  return r;
}

}  // namespace

TTitleBlock TPrintLayout::ReadTitleBlock() {
  const TitleRoles r = Classify(TitleLabels(), TitleBlockRect());
  // More rows than the dialog can show make reading fail rather than drop any.
  if (int(r.rows.size()) > kMaxTitleRows)
    throw EMapError(Format("Sorry - maximum of %s labels", {QString::number(kMaxTitleRows)}));
  TTitleBlock b;
  if (r.title) b.Title = r.title->PointText(0);
  if (r.date) b.Date = r.date->PointText(0);
  if (r.preparer) b.PreparedBy = r.preparer->PointText(0);
  for (TMapObject* o : r.rows) b.Rows << o->PointText(0);
  return b;
}

TMapObject* TPrintLayout::AddLabelAt(double x, double y, const QString& text, int height, int units) {
  TMapLayer* user = UserLayer();
  // The User layer is not checked here; its one caller checks it first.
  TMapObject* o = TMapObject::Create(user, otLabel);
  TMapPointText t;
  t.X = x;
  t.Y = y;
  t.Text = text;
  o->AddPoint(t);
  // The label takes the User layer's style with its own height and units.
  TMapStyle s = user->Style();
  s.FontHeight = height;
  s.FontUnits = uint8_t(units);
  o->SetStyle(s);
  o->RecalcBounds();
  return o;
}

void TPrintLayout::ApplyTitleBlock(const TTitleBlock& block) {
  if (!UserLayer()) throw EMapError(QStringLiteral("No layout"));
  // Too many rows are refused before anything changes.
  if (block.Rows.size() > kMaxTitleRows)
    throw EMapError(Format("Sorry - maximum of %s labels", {QString::number(kMaxTitleRows)}));
  const TMapRect tb = TitleBlockRect();
  TitleRoles r = Classify(TitleLabels(), tb);
  // An empty text removes the label of that role, a non-empty one replaces the text of the
  // existing label, and only a missing label is created at the given place.
  auto update = [&](TMapObject*& label, const QString& text, double x, double y, int height) {
    if (text.isEmpty()) {
      if (label) label->Destroy();
      label = nullptr;
    } else if (label) {
      label->SetPointText(0, text);
      label->SetModified(true);
    } else {
      label = AddLabelAt(x, y, text, height, fuMillimetres);
    }
  };
  // The title goes 4 mm in from the block's west edge and 0.5 mm below its top, 5 mm high.
  update(r.title, block.Title, tb.West + 40, tb.North - 5, 5);
  // The date and the preparer sit 4 mm above the block's bottom, 4 mm high, on either side of the
  // middle.
  update(r.date, block.Date, tb.West + 40, tb.South + 40, 4);
  update(r.preparer, block.PreparedBy, (tb.West + tb.East) / 2 + 60, tb.South + 40, 4);
  // The rows: a row's label keeps its place; new labels go below the one before.
  double y = tb.North - 50;
  // The loop runs over whichever is longer, so existing rows beyond the new list are removed.
  for (int i = 0; i < std::max<int>(int(block.Rows.size()), int(r.rows.size())); ++i) {
    const QString text = i < block.Rows.size() ? block.Rows[i] : QString();
    TMapObject* label = i < int(r.rows.size()) ? r.rows[size_t(i)] : nullptr;
    // A removed row leaves y unchanged, so the next new label goes below the last row that is
    // kept.
    if (text.isEmpty()) {
      if (label) label->Destroy();
      continue;
    }
    if (label) {
      label->SetPointText(0, text);
      label->SetModified(true);
    } else {
      label = AddLabelAt(tb.West + 40, y, text, 3, fuMillimetres);
    }
    const double height = TextHeightOnPage(label->Style());
    // The next new row goes 2.5 text heights below this one: after a 3 mm label (30 units) it sits
    // 75 units, 7.5 mm, lower.
    y = label->Point(0).Y - 2.5 * height;
  }
}

// ---- saving and opening ---------------------------------------------------------------------------

bool TPrintLayout::Save() {
  // Without a layout map nothing is saved and the result is false.
  if (!map_) return false;
  if (page_.ActiveView.trimmed().isEmpty()) throw EMapError(QStringLiteral("Please enter a name..."));
  page_.ViewType = vtPrintLayout;
  // The page view's id and each section's ExtraID are recorded so a failed save can put them back.
  const int32_t pageID = page_.ViewID;
  std::map<TMapObject*, int32_t> links;
  try {
    // Everything below goes into one transaction, which is committed only when every step has
    // succeeded.
    TTransaction transaction;
    for (TMapObject* s : Sections()) {
      TEmbeddedView* ev = EmbeddedView(*s);
      if (!ev) throw EMapError(QStringLiteral("MapView is Nil!"));
      // Each section's view is saved as an embedded view before the map, so its id is known when
      // the map is written.
      ev->Host().ViewType = vtEmbeddedView;
      if (!SaveView(ev->Host())) throw SilentAbort();
      links[s] = s->ExtraID();
      // The section keeps its view's id in ExtraID, which RestoreSections uses to load it again;
      // the section is marked modified only when that id changed.
      if (s->ExtraID() != ev->Host().ViewID) {
        s->SetExtraID(ev->Host().ViewID);
        s->SetModified(true);
      }
    }
    map_->Description = QStringLiteral("Print Layout ") + QString::number(map_->MapID());
    map_->Save();
    // The page view is saved last, after the layout map.
    if (!SaveView(page_)) throw SilentAbort();
    transaction.Commit();
    loaded_ = true;
    return true;
  } catch (const std::exception& e) {
    page_.ViewID = pageID;
    for (auto& [s, id] : links) s->SetExtraID(id);
    // A SilentAbort ends the save without a message; every other error is shown.
    if (!dynamic_cast<const SilentAbort*>(&e))
      Prompts().information(QStringLiteral("Error Saving Layout .. ") + QString::fromUtf8(e.what()) +
                            QStringLiteral(" .. aborted"));
    return false;
  }
}

bool TPrintLayout::SaveAs(const QString& name) {
  if (!map_) return false;
  const QString trimmed = name.trimmed();
  if (trimmed.isEmpty()) throw EMapError(QStringLiteral("Please enter a name..."));
  // A layout that was never saved has nothing to copy: it is just named and saved.
  if (page_.ViewID == UnassignedID) {
    page_.ActiveView = trimmed;
    return Save();
  }
  // The saved layout keeps its own map and section views: the copy gets new ones.
  TMapManager& m = *page_.ViewManager();
  TMap* old = map_;
  TMap* copy = TMap::Create(m);
  copy->MapType = kLayoutMapType;
  copy->SetCoordSystem(mcLoMetric);
  copy->Description = QStringLiteral("Print Layout ") + QString::number(copy->MapID());
  TMapLayerGroup* group = copy->AddLayerGroup(LayoutGroupName());
  // Maps each old section's id to its copy so the scale bars can be relinked below.
  std::map<int32_t, TMapObject*> sections;  // old section id -> copy
  for (TMapLayerGroup* g : old->LayerGroups())
    for (TMapLayer* l : g->Layers()) {
      // Every layer of the old map, whatever its group, gets a namesake in the copy's single
      // "Layout" group with its style and last object type.
      TMapLayer* nl = group->AddLayer(l->Name());
      nl->SetStyle(l->Style());
      nl->SetLastObjectType(l->LastObjectType());
      // Work layers get only an empty copy; Build fills trimmings and grid again.
      if (l->Work()) continue;  // rebuilt below
      l->EnsureLoaded();
      for (TMapObject* o : l->Objects()) {
        TMapObject* c = TMapObject::Create(nl, o->ObjectType());
        for (int i = 0; i < o->PointCount(); ++i) o->ClonePoint(i, c);
        c->SetStyle(o->Style());
        c->SetTag(o->Tag());
        c->SetExtraID(o->ExtraID());
        c->SetGeometryExternal(o->GeometryExternal());
        // Copies are marked modified and in memory so that Save writes them.
        c->SetFlags(uint16_t(o->Flags() | TMapObject::ofModified | TMapObject::ofInMemory));
        c->RecalcBounds();
        // An object without points keeps the old object's bounds.
        if (o->PointCount() == 0) c->SetBounds(o->Bounds());
        if (o->ObjectType() == otMapSection) {
          if (TEmbeddedView* ev = EmbeddedView(*o)) {
            std::unique_ptr<TEmbeddedView> nv = makeView_(m);
            // The new view shows what the old one's host shows at its home extent, in the same
            // frame.
            nv->ShowLike(ev->Host(), ev->Host().HomeExtent);
            nv->Frame = ev->Frame;
            c->SetPicture(std::move(nv));
          }
          // The copy no longer points at the old section's saved view; Save fills in the new one.
          c->SetExtraID(0);
          sections[o->ObjectID()] = c;
        }
      }
    }
  // A scale bar that pointed at an old section now points at that section's copy.
  for (TMapLayer* l : group->Layers())
    for (TMapObject* o : l->Objects())
      if (o->ObjectType() == otScale)
        if (auto it = sections.find(o->ExtraID()); it != sections.end()) o->SetExtraID(it->second->ObjectID());
  // The page settings are kept across ClearViewMaps so the copy is built on the same page.
  const TPrintInfo info = page_.PrintInfo;
  page_.ClearViewMaps();
  // map_ is cleared before the old map is destroyed, as in Close.
  map_ = nullptr;
  old->Destroy();
  page_.PrintInfo = info;
  // UnassignedID makes Save create a new page view under the new name.
  page_.ViewID = UnassignedID;
  page_.ActiveView = trimmed;
  Build(copy);
  // Copied logos have no pictures, so they are attached again from their numbers.
  RestoreLogos();
  return Save();
}

void TPrintLayout::Open(int32_t viewID) {
  // The current layout is closed before anything is looked up, so it is gone even when opening
  // fails.
  Close();
  const std::optional<TViewListEntry> entry = FindViewByID(viewID);
  // Only a view of type vtPrintLayout is accepted.
  if (!entry || entry->ViewType != vtPrintLayout)
    throw EMapError(QStringLiteral("Print Design ID not found for that map!?"));
  if (!LoadView(page_, viewID)) throw SilentAbort();
  TMap* layout = nullptr;
  // The page view's last map of the layout map type is taken as the layout.
  for (TMap* m : page_.ViewMaps())
    if (m->MapType == kLayoutMapType) layout = m;
  if (!layout) throw EMapError(QStringLiteral("Print Design ID not found for that map!?"));
  layout->Description = QStringLiteral("Print Layout ") + QString::number(viewID);
  // The printable size is not stored: until a printer gives its own, the saved page's.
  TPrintInfo& p = page_.PrintInfo;
  // Example: a stored printable width of 0 becomes the page width, so W and H are never 0 after
  // opening.
  if (p.PrintableWidth <= 0 || p.PrintableHeight <= 0) {
    p.PrintableWidth = p.PageWidth;
    p.PrintableHeight = p.PageHeight;
  }
  loaded_ = true;
  Build(layout);
  // Sections get their views before logos get their pictures, after Build has made the layers
  // ready.
  RestoreSections();
  RestoreLogos();
}

void TPrintLayout::RestoreSections() {
  TMapManager& m = *page_.ViewManager();
  for (TMapObject* s : Sections()) {
    // A section that already has its view is left alone.
    if (EmbeddedView(*s)) continue;
    std::unique_ptr<TEmbeddedView> view = makeView_(m);
    if (!view) throw EMapError(QStringLiteral("MapView is Nil!"));
    view->Host().ViewType = vtEmbeddedView;
    // A section whose saved view is missing or fails to load still gets an empty embedded view.
    if (s->ExtraID() > 0 && LoadView(view->Host(), s->ExtraID())) {
      view->SetHomeExtent(view->Host().HomeExtent);
      view->HidePrintAreas();
    }
    s->SetPicture(std::move(view));
  }
}

}  // namespace trevanix
