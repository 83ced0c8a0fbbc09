// Map drawing on a QImage without antialiasing: pixels at computed places, fills, hatch cells,
// text placement, the grid, skipped objects, and the drawing in time slices.
#include "DrawTestSupport.h"

#include "render/Canvas.h"
#include "store/model/MapLoader.h"

#include <QRegularExpression>
#include <chrono>

using namespace trevanix;
using namespace trevanix::test;

namespace {

bool IsInk(QRgb c) { return c != kWhitePx; }

TEST(Draw, PointMarkersAndVertexHandlesSitOnTheirPixels) {
  DrawScene s;
  const uint32_t red = 0x0000FF, yellow = 0x00FFFF;
  TMapStyle cross = s.style(0, red, 0);
  TMapStyle disc = s.style(0, yellow, 0);
  disc.FontEscapement = 1;
  disc.FontOrientation = 53;  // tenths of a millimetre: 53 * 96 / 254 -> 20 pixels
  s.add(otPoint, {{40, 50}}, cross);
  TMapObject* d = s.add(otPoint, {{120, 50}}, disc);
  const QImage img = s.render();

  const QPoint c = s.px(40, 50);
  // The cross runs from x-6 to x+6 (the end pixel of a line is not drawn), the circle from x-4 to x+4.
  const struct {
    int dx, dy;
    bool ink;
  } crossCases[] = {{-6, 0, true}, {6, 0, true}, {-7, 0, false}, {7, 0, false}, {0, -6, true}, {0, 6, true},
                    {0, -7, false}, {0, 7, false}, {-4, -1, true}, {4, 1, true}, {-5, -1, false}, {4, 4, false}};
  for (const auto& k : crossCases)
    EXPECT_EQ(IsInk(img.pixel(c.x() + k.dx, c.y() + k.dy)), k.ink) << k.dx << "," << k.dy;
  EXPECT_EQ(img.pixel(c.x() + 2, c.y() + 2), Rgb(red));  // filled with the fill colour

  const QPoint p = s.px(120, 50);
  EXPECT_EQ(img.pixel(p.x() + 10, p.y() - 5), Rgb(yellow));
  EXPECT_TRUE(IsInk(img.pixel(p.x() + 20, p.y())));
  EXPECT_TRUE(IsInk(img.pixel(p.x() - 20, p.y())));
  EXPECT_FALSE(IsInk(img.pixel(p.x() + 21, p.y())));
  EXPECT_FALSE(IsInk(img.pixel(p.x() - 21, p.y())));

  // The selected object's vertices get black handles from (x-3, y-3) to (x+2, y+2); snap
  // points are silver.
  s.view->SelectedObject = d;
  QImage sel = s.render();
  EXPECT_EQ(sel.pixel(p.x() - 3, p.y() - 3), kBlackPx);
  EXPECT_EQ(sel.pixel(p.x() + 2, p.y() + 2), kBlackPx);
  EXPECT_EQ(sel.pixel(p.x() + 3, p.y()), Rgb(yellow));
  s.view->SelectedObject = nullptr;
  s.view->SnapMode = 1;
  s.view->ShowSnapPoints = true;
  sel = s.render();
  EXPECT_EQ(sel.pixel(c.x() - 3, c.y() - 3), Rgb(0xC0C0C0));
  EXPECT_EQ(sel.pixel(p.x() + 2, p.y() + 2), Rgb(0xC0C0C0));
}

TEST(Draw, FillsStayInsideTheirOutlines) {
  const uint32_t green = 0x00C000, blue = 0xFF0000;
  const struct {
    const char* name;
    int type;
    std::vector<TMapXY> pts;
    int fillStyle;
    std::vector<QPoint> inside, edge, outside;  // map positions
  } cases[] = {
      {"polygon", otPolygon, {{20, 20}, {80, 20}, {80, 80}, {20, 80}}, 0,
       {{21, 21}, {50, 50}, {79, 79}}, {{20, 50}, {80, 50}, {50, 20}, {50, 80}}, {{19, 50}, {81, 50}, {50, 81}, {50, 19}}},
      {"triangle", otPolygon, {{100, 10}, {190, 10}, {100, 90}}, 0,
       {{110, 20}, {140, 30}}, {{100, 50}, {150, 10}}, {{170, 70}, {99, 50}, {150, 9}}},
      // A rectangle leaves out its right and bottom edges: the outline sits on x1..x2-1, y1..y2-1.
      {"rectangle", otRectangle, {{20, 80}, {80, 20}}, 0,
       {{21, 78}, {50, 50}, {78, 22}}, {{20, 50}, {79, 50}, {50, 80}, {50, 21}}, {{80, 50}, {50, 20}, {19, 50}, {50, 81}}},
      {"circle", otCircle, {{100, 90}, {180, 10}}, 0,
       {{140, 50}, {104, 50}, {176, 50}}, {{100, 50}, {179, 50}}, {{102, 88}, {178, 12}, {99, 50}, {180, 50}}},
  };
  for (const auto& k : cases) {
    DrawScene s;
    TMapObject* o = TMapObject::Create(s.layer, k.type);
    for (const TMapXY& p : k.pts) o->AddPoint(p.X, p.Y, 0);
    o->SetStyle(s.style(blue, green, k.fillStyle));
    o->RecalcBounds();
    const QImage img = s.render();
    for (const QPoint& m : k.inside) EXPECT_EQ(img.pixel(s.px(m.x(), m.y())), Rgb(green)) << k.name << " in " << m.x() << "," << m.y();
    for (const QPoint& m : k.edge) EXPECT_EQ(img.pixel(s.px(m.x(), m.y())), Rgb(blue)) << k.name << " edge " << m.x() << "," << m.y();
    for (const QPoint& m : k.outside) EXPECT_EQ(img.pixel(s.px(m.x(), m.y())), kWhitePx) << k.name << " out " << m.x() << "," << m.y();
  }

  // A brush hatch (cross) colours some pixels inside and leaves the gaps as they were.
  DrawScene s;
  s.add(otRectangle, {{20, 80}, {80, 20}}, s.style(blue, green, 6));
  const QImage img = s.render();
  int green_ = 0, white = 0;
  for (int y = 25; y < 75; ++y)
    for (int x = 25; x < 75; ++x) (img.pixel(s.px(x, y)) == Rgb(green) ? green_ : white) += 1;
  EXPECT_GT(green_, 100);
  EXPECT_GT(white, 1000);
}

TEST(Draw, HolesShowWhatLiesBeneathAndEveryRingIsOutlined) {
  const uint32_t green = 0x00C000, blue = 0xFF0000, red = 0x0000FF;
  for (const auto& [fillStyle, fillChar] : {std::pair{0, ' '}, std::pair{10, '!'}}) {
    SCOPED_TRACE(fillStyle);
    DrawScene s;
    s.add(otRectangle, {{0, 99}, {200, 0}}, s.style(red, red, 0));  // the ground beneath
    TMapObject* o = TMapObject::Create(s.layer, otPolygon);
    o->AddRing(std::vector<TMapPoint>{{20, 10, 0}, {180, 10, 0}, {180, 90, 0}, {20, 90, 0}});
    o->AddRing(std::vector<TMapPoint>{{40, 30, 0}, {40, 70, 0}, {80, 70, 0}, {80, 30, 0}});      // clockwise
    o->AddRing(std::vector<TMapPoint>{{120, 30, 0}, {160, 30, 0}, {160, 70, 0}, {120, 70, 0}});  // counter-clockwise
    TMapStyle st = s.style(blue, green, fillStyle);
    st.FillChar = fillChar;
    o->SetStyle(st);
    o->RecalcBounds();
    const QImage img = s.render();
    for (const QPoint& m : {QPoint(30, 50), QPoint(100, 50), QPoint(170, 20)})
      EXPECT_EQ(img.pixel(s.px(m.x(), m.y())), Rgb(green)) << "land " << m.x() << "," << m.y();
    for (const QPoint& m : {QPoint(60, 50), QPoint(41, 31), QPoint(140, 50), QPoint(159, 69)})
      EXPECT_EQ(img.pixel(s.px(m.x(), m.y())), Rgb(red)) << "hole " << m.x() << "," << m.y();
    for (const QPoint& m : {QPoint(20, 50), QPoint(40, 50), QPoint(60, 70), QPoint(160, 50), QPoint(140, 30)})
      EXPECT_EQ(img.pixel(s.px(m.x(), m.y())), Rgb(blue)) << "edge " << m.x() << "," << m.y();
  }
}

// A hatch-filled circle whose fill characters would be under two pixels high keeps its
// outline instead of vanishing.
TEST(Draw, ACircleTooSmallForItsHatchKeepsItsOutline) {
  const uint32_t outline = 0xFF0000;
  DrawScene s;
  TMapStyle st = s.fontStyle(TMapManager::HatchFontName(), 1, fuMetres, 0x000000);  // 1 m: one pixel
  st.LineColor = outline;
  st.FillColor = 0x00FFFF;
  st.FillStyle = 11;
  st.FillChar = '&';
  s.add(otCircle, {{100, 90}, {180, 10}}, st);
  const QImage img = s.render();
  for (const QPoint& m : {QPoint(100, 50), QPoint(179, 50)})
    EXPECT_EQ(img.pixel(s.px(m.x(), m.y())), Rgb(outline)) << m.x() << "," << m.y();
  EXPECT_EQ(img.pixel(s.px(140, 50)), kWhitePx);  // not filled
}

TEST(Draw, HatchCellsRepeatAtTheirCellSize) {
  const uint32_t fg = 0x000000, bg = 0x00FFFF, outline = 0xFF0000;
  for (const int cell : {16, 23}) {
    for (const int fillStyle : {11, 12}) {
      DrawScene s(240, 200);
      TMapStyle st = s.fontStyle(TMapManager::HatchFontName(), cell, fuMetres, fg);
      st.LineColor = outline;
      st.FillColor = bg;
      st.FillStyle = uint8_t(fillStyle);
      st.FillChar = '&';  // grid
      s.add(otPolygon, {{10, 10}, {230, 10}, {230, 190}, {10, 190}}, st);
      const QImage img = s.render();
      const QPoint tl = s.px(10, 190);
      // Inside, every pixel equals the one a cell to the right and a cell below.
      int mismatches = 0, ink = 0, background = 0;
      for (int y = tl.y() + 2; y < tl.y() + 2 + 3 * cell; ++y)
        for (int x = tl.x() + 2; x < tl.x() + 2 + 4 * cell; ++x) {
          const QRgb c = img.pixel(x, y);
          if (c != img.pixel(x + cell, y) || c != img.pixel(x, y + cell)) ++mismatches;
          if (c == Rgb(fg)) ++ink;
          if (c == Rgb(bg)) ++background;
        }
      EXPECT_EQ(mismatches, 0) << cell << " " << fillStyle;
      EXPECT_GT(ink, 4 * cell) << cell;
      // Opaque (11) fills the gaps with the fill colour; transparent (12) leaves them white.
      if (fillStyle == 11)
        EXPECT_GT(background, 4 * cell * cell);
      else
        EXPECT_EQ(background, 0);
      // Nothing outside, and the outline on the edge.
      EXPECT_EQ(img.pixel(s.px(5, 100)), kWhitePx);
      EXPECT_EQ(img.pixel(s.px(235, 100)), kWhitePx);
      EXPECT_EQ(img.pixel(s.px(10, 100)), Rgb(outline));
    }
  }

  // " " is no fill and "!" a solid fill, which the transparent style leaves out.
  const struct {
    char c;
    int fillStyle;
    bool solid;
  } special[] = {{' ', 11, false}, {'!', 11, true}, {'!', 12, false}};
  for (const auto& k : special) {
    DrawScene s;
    TMapStyle st = s.fontStyle(TMapManager::HatchFontName(), 16, fuMetres, 0);
    st.LineColor = outline;
    st.FillColor = bg;
    st.FillStyle = uint8_t(k.fillStyle);
    st.FillChar = k.c;
    s.add(otRectangle, {{20, 80}, {80, 20}}, st);
    const QImage img = s.render();
    EXPECT_EQ(img.pixel(s.px(50, 50)), k.solid ? Rgb(bg) : kWhitePx) << k.c << k.fillStyle;
    EXPECT_EQ(img.pixel(s.px(20, 50)), Rgb(outline)) << k.c << k.fillStyle;
  }
}

TEST(Draw, SymbolsAreCentredOnTheirPoint) {
  // Filled circle, filled square, filled diamond and a cross at two sizes.
  for (const char c : {'#', '$', ',', '1'}) {
    for (const int size : {15, 30}) {
      DrawScene s;
      TMapStyle st = s.fontStyle(TMapManager::SymbolFontName(), size, fuMetres, 0x000080);
      st.FillChar = c;
      s.add(otSymbol, {{100, 50}}, st);
      const QRect ink = InkBox(s.render());
      ASSERT_FALSE(ink.isEmpty()) << c;
      const QPoint p = s.px(100, 50);
      EXPECT_NEAR((ink.left() + ink.right()) / 2.0, p.x(), 1.0) << c << " " << size;
      EXPECT_NEAR((ink.top() + ink.bottom()) / 2.0, p.y(), 1.0) << c << " " << size;
      EXPECT_LE(ink.width(), size + 1);
    }
  }
  // Too small for a font: one pixel of the font colour.
  DrawScene s;
  TMapStyle st = s.fontStyle(TMapManager::SymbolFontName(), 1, fuMetres, 0x000080);
  st.FillChar = '#';
  s.add(otSymbol, {{100, 50}}, st);
  const QImage img = s.render();
  EXPECT_EQ(InkBox(img), QRect(s.px(100, 50), QSize(1, 1)));
  EXPECT_EQ(img.pixel(s.px(100, 50)), Rgb(0x000080));
}

TEST(Draw, LabelsArePlacedAndTurnedFromTheirPoint) {
  const QString text = QStringLiteral("Home Paddock");
  auto render = [&](int escapement, uint16_t flags, QSize* cell = nullptr) {
    DrawScene s(400, 300);
    TMapObject* o = s.add(otLabel, {{150, 150}}, s.fontStyle("Arial", 20, fuMetres, 0, escapement), text);
    o->SetFlags(uint16_t(o->Flags() | flags));
    if (cell) {
      QImage probe = s.blank();
      QPainter p(&probe);
      TCanvas c(p);
      c.SetFontByCellHeight(DrawingFontFamily("Arial"), 20, {});
      *cell = QSize(c.TextWidth(text), c.TextHeight());
    }
    return InkBox(s.render());
  };
  QSize cell;
  const QRect plain = render(0, 0, &cell);
  const QPoint p(150, 300 - 1 - 150);
  ASSERT_FALSE(plain.isEmpty());
  EXPECT_EQ(cell.height(), 20);  // a height in ground units is the cell height
  // Unturned: the text lies right of and below its point, within its cell box.
  EXPECT_GE(plain.left(), p.x());
  EXPECT_LE(plain.left(), p.x() + 3);
  EXPECT_GE(plain.top(), p.y());
  EXPECT_LE(plain.right(), p.x() + cell.width());
  EXPECT_LE(plain.bottom(), p.y() + cell.height());
  // Flag 512 lifts it by half a cell, flag 1024 moves it right by the width of "WW".
  EXPECT_EQ(render(0, 512).translated(0, 10), plain);
  {
    DrawScene s;
    QImage probe = s.blank();
    QPainter pp(&probe);
    TCanvas c(pp);
    c.SetFontByCellHeight(DrawingFontFamily("Arial"), 20, {});
    EXPECT_EQ(render(0, 1024).translated(-c.TextWidth("WW"), 0), plain);
  }
  // Turned a quarter counter-clockwise: the text runs upwards from the point, to its right.
  const QRect up = render(900, 0);
  EXPECT_LE(up.bottom(), p.y());
  EXPECT_GE(up.left(), p.x());
  EXPECT_LE(up.right(), p.x() + cell.height());
  EXPECT_NEAR(up.height(), plain.width(), 3);
  // 150 degrees is drawn at -30 degrees from the far corner of the text box: the same ink as
  // -30 degrees from the point, moved by the turned corner offset, covering the place a text
  // at 150 degrees would.
  const QRect minus30 = render(-300, 0), flipped = render(1500, 0);
  const double a = 150 * M_PI / 180, w = cell.width(), h = cell.height();
  const QPoint offset(int(std::lround(w * std::cos(a) + h * std::sin(a))), int(std::lround(-w * std::sin(a) + h * std::cos(a))));
  EXPECT_NEAR(flipped.left(), minus30.left() + offset.x(), 1);
  EXPECT_NEAR(flipped.top(), minus30.top() + offset.y(), 1);
  EXPECT_LE(flipped.right(), p.x() + cell.height() / 2 + 2);
  EXPECT_LE(flipped.bottom(), p.y() + 2);
}

TEST(Draw, NotesWrapInsideTheirFrame) {
  DrawScene s(300, 200);
  const QString text = QStringLiteral("Check the trough float valve and the fence on the creek crossing after every "
                                      "heavy rain, and spray the thistles in the north-east corner before autumn.");
  s.add(otNote, {{50, 150}, {200, 110}}, s.fontStyle("Arial", 12, fuMetres, 0x000000), text);
  const QImage img = s.render();
  const QPoint a = s.px(50, 150), b = s.px(200, 110);  // frame from a to b, b excluded
  EXPECT_EQ(img.pixel(a), Rgb(0xC0C0C0));
  EXPECT_EQ(img.pixel(b.x() - 1, b.y() - 1), Rgb(0xC0C0C0));
  EXPECT_EQ(img.pixel(b.x(), b.y()), kWhitePx);
  int black = 0;
  for (int y = 0; y < img.height(); ++y)
    for (int x = 0; x < img.width(); ++x) {
      if (img.pixel(x, y) != kBlackPx) continue;
      ++black;
      EXPECT_TRUE(x >= a.x() && x < b.x() && y >= a.y() && y < b.y()) << x << "," << y;
    }
  EXPECT_GT(black, 100);  // wrapped lines of text, cut at the frame
}

TEST(Draw, GridSpacingRule) {
  const struct {
    double span, major, minor;
  } cases[] = {{3000, 500, 100}, {800, 100, 25}, {1000, 250, 50},   {5000, 1000, 250}, {12000, 2500, 500},
               {20, 5, 1},       {0.5, 0.125, 0.05}, {0.3, 0.0625, 0.05}, {199, 50, 10}};
  for (const auto& k : cases) {
    const TGridSpacing g = GridSpacing(k.span);
    EXPECT_DOUBLE_EQ(g.Major, k.major) << k.span;
    EXPECT_DOUBLE_EQ(g.Minor, k.minor) << k.span;
  }
  EXPECT_EQ(GridSpacing(0).Major, 0);
}

TEST(Draw, GridLinesTicksAndCrossesWhereTheSpacingPutsThem) {
  // 200 x 100 pixels of one metre showing eastings 5..204 and northings 5..104: the span is
  // 199 m, so major lines every 50 m and minor ticks every 10 m.
  DrawScene s;
  s.view->SetExtent(4.5, 104.5, 203.5, 5.5);
  auto P = [](double x, double y) { return QPoint(int(x) - 5, 104 - int(y)); };
  s.view->ShowGrid = true;
  s.view->GridSystem = mcMGA94;
  s.view->GridType = 1;
  QImage img = s.render();
  auto column = [&](int x, int y0, int y1) {
    for (int y = y0; y <= y1; ++y)
      if (img.pixel(x, y) != kBlackPx) return false;
    return true;
  };
  for (double e : {50, 100, 150, 200}) EXPECT_TRUE(column(P(e, 0).x(), 0, 40)) << e;  // labels sit lower down
  for (double e : {25, 60, 149, 151}) EXPECT_FALSE(column(P(e, 0).x(), 0, 40)) << e;
  // Horizontal lines at northings 50 and 100; the labels stand on them near the left edge.
  for (double n : {50, 100})
    for (int x = 30; x < 200; ++x)
      if (img.pixel(x, P(0, n).y()) != kBlackPx) ADD_FAILURE() << "northing " << n << " at " << x;
  // Minor ticks of e/2 = 1 pixel up from the bottom edge at 10, 20, 30 m but not between them.
  EXPECT_EQ(img.pixel(P(10, 0).x(), 99), kBlackPx);
  EXPECT_EQ(img.pixel(P(30, 0).x(), 99), kBlackPx);
  EXPECT_EQ(img.pixel(P(15, 0).x(), 99), kWhitePx);
  EXPECT_EQ(img.pixel(P(10, 0).x(), 98), kWhitePx);

  // Crosses: half-size 1 % of the view (2 x 1 pixels) at every major intersection.
  s.view->GridType = 2;
  img = s.render();
  const QPoint c = P(100, 50);
  for (int dx = -2; dx <= 2; ++dx) EXPECT_EQ(img.pixel(c.x() + dx, c.y()), kBlackPx) << dx;
  EXPECT_EQ(img.pixel(c.x(), c.y() - 1), kBlackPx);
  EXPECT_EQ(img.pixel(c.x(), c.y() + 1), kBlackPx);
  EXPECT_EQ(img.pixel(c.x() + 3, c.y()), kWhitePx);
  EXPECT_EQ(img.pixel(c.x() + 1, c.y() + 1), kWhitePx);
  EXPECT_EQ(img.pixel(P(100, 80)), kWhitePx);  // no full lines
}

// Grid labels on views of several sizes and zooms: never two overlapping, whole metres
// without decimals, each drawn on the background so that no line runs through it.
TEST(Draw, GridLabelsNeverOverlap) {
  struct Case {
    int width, height;
    TMapCoordSystem system;
    TMapRect extent;
    int gridSystem, gridType;
  };
  const Case cases[] = {
      {200, 100, mcMGA94, {4.5, 104.5, 203.5, 5.5}, mcMGA94, 1},
      {120, 90, mcMGA94, {690000, 6100000, 694000, 6097000}, mcMGA94, 2},
      {800, 600, mcMGA94, {690000, 6100000, 694000, 6097000}, mcMGA94, 1},
      {300, 200, mcMGA94, {600000, 6200000, 800000, 6000000}, mcMGA94, 2},
      {400, 300, mcWGS84, {147.0, -35.0, 147.2, -35.15}, mcWGS84, 1},
      {160, 120, mcWGS84, {140.0, -30.0, 150.0, -38.0}, mcWGS84, 2},
      {640, 480, mcWGS84, {147.0, -35.0, 147.2, -35.15}, mcMGA94, 1},
      // Grid lines a pixel inside the left and right edges: their labels would be cut.
      {400, 300, mcMGA94, {689990, 6100000, 694010, 6097000}, mcMGA94, 1},
      {400, 300, mcMGA94, {689990, 6100000, 694010, 6097000}, mcMGA94, 2},
  };
  for (const Case& c : cases) {
    DrawScene s(c.width, c.height, c.system);
    s.view->SetExtent(c.extent.West, c.extent.North, c.extent.East, c.extent.South);
    s.view->ShowGrid = true;
    s.view->GridSystem = c.gridSystem;
    s.view->GridType = c.gridType;
    s.render();
    const auto& labels = s.view->GridLabels;
    EXPECT_FALSE(labels.empty()) << c.width;
    for (size_t i = 0; i < labels.size(); ++i) {
      EXPECT_FALSE(labels[i].second.contains(QRegularExpression("\\.0[EN]$"))) << labels[i].second.toStdString();
      EXPECT_TRUE(QRectF(0, 0, c.width, c.height).contains(labels[i].first))  // whole, not cut at an edge
          << c.width << "x" << c.height << ": " << labels[i].second.toStdString();
      for (size_t j = i + 1; j < labels.size(); ++j)
        EXPECT_FALSE(labels[i].first.intersects(labels[j].first))
            << c.width << "x" << c.height << ": " << labels[i].second.toStdString() << " / "
            << labels[j].second.toStdString();
    }
  }
}

TEST(Draw, ObjectsThatMustBeSkippedLeaveTheImageUnchanged) {
  const struct {
    const char* name;
    std::function<void(DrawScene&)> add;
  } cases[] = {
      {"invisible", [](DrawScene& s) { s.add(otPolygon, {{10, 10}, {90, 10}, {50, 90}}, s.style(0, 0xFF, 0))->SetFlag(TMapObject::ofVisible, false); }},
      {"polygon of two points", [](DrawScene& s) { s.add(otPolygon, {{10, 10}, {90, 90}}, s.style(0, 0xFF, 0)); }},
      {"circle of one point", [](DrawScene& s) { s.add(otCircle, {{50, 50}}, s.style(0, 0xFF, 0)); }},
      {"circle of three points", [](DrawScene& s) { s.add(otCircle, {{10, 10}, {50, 50}, {90, 90}}, s.style(0, 0xFF, 0)); }},
      {"rectangle of three points", [](DrawScene& s) { s.add(otRectangle, {{10, 10}, {50, 50}, {90, 90}}, s.style(0, 0xFF, 0)); }},
      {"outside the view", [](DrawScene& s) { s.add(otPolygon, {{300, 10}, {400, 10}, {350, 90}}, s.style(0, 0xFF, 0)); }},
      {"label below 2 pixels", [](DrawScene& s) { s.add(otLabel, {{20, 50}}, s.fontStyle("Arial", 1, fuMetres), "tiny"); }},
      {"label too high", [](DrawScene& s) { s.add(otLabel, {{20, 50}}, s.fontStyle("Arial", 2001, fuMetres), "huge"); }},
      {"no print when printing",
       [](DrawScene& s) {
         s.view->Printing = true;
         s.add(otPolygon, {{10, 10}, {90, 10}, {50, 90}}, s.style(0, 0xFF, 0))->SetFlag(TMapObject::ofNoPrint, true);
       }},
      {"work layer when printing",
       [](DrawScene& s) {
         s.view->Printing = true;
         TMapLayer* work = s.map->AddLayerGroup("Scratch")->AddLayer("Work");
         work->SetFlags(uint16_t(work->Flags() | TMapLayer::lfWork));
         s.view->FillViewLayersFromMap(s.map);
         s.add(otPolygon, {{10, 10}, {90, 10}, {50, 90}}, s.style(0, 0xFF, 0), {}, work);
       }},
      {"hidden layer entry",
       [](DrawScene& s) {
         s.add(otPolygon, {{10, 10}, {90, 10}, {50, 90}}, s.style(0, 0xFF, 0));
         s.view->SetLayerVisible(s.layer, false);
       }},
  };
  for (const auto& k : cases) {
    DrawScene s;
    const QImage blank = s.render();
    k.add(s);
    EXPECT_EQ(s.render(), blank) << k.name;
  }
}

// A loader that hands out vertices on demand and counts the objects it was asked for, one by
// one (loads) and together (batches, batchObjects); failBatches makes every batch fail.
class CountingLoader : public TMapLoader {
public:
  std::map<TMapObject*, std::vector<TMapXY>> points;
  int loads = 0, batches = 0, batchObjects = 0;
  bool failBatches = false;
  void LoadPointsOfObjects(std::span<TMapObject* const> objects) override {
    ++batches;
    batchObjects += int(objects.size());
    for (TMapObject* o : objects) {
      if (failBatches && o == objects.back()) throw EMapError(QStringLiteral("read failed"));
      for (const TMapXY& p : points[o]) o->AddPoint(p.X, p.Y, 0);
    }
  }
  void Open(TMapManager&, const QString&) override {}
  void Close(const QString&) override {}
  int32_t NextID(const QString&) override { return ++id_; }
  void LoadMap(TMap&, int32_t) override {}
  void SaveMap(TMap&) override {}
  void LoadLayerObjects(TMapLayer&) override {}
  void LoadObjectPoints(TMapObject& o) override {
    ++loads;
    for (const TMapXY& p : points[&o]) o.AddPoint(p.X, p.Y, 0);
  }
  std::optional<int32_t> MapOfLayerGroup(int32_t) override { return std::nullopt; }
  std::optional<int32_t> LayerGroupOfLayer(int32_t) override { return std::nullopt; }
  std::optional<int32_t> LayerOfObject(int32_t) override { return std::nullopt; }
  bool LayerGroupExists(int32_t) override { return true; }
  bool LayerExists(int32_t) override { return true; }
  void AddFont(int32_t, const QString&) override {}
  void DeleteImageRows(int32_t, bool) override {}

private:
  int32_t id_ = 100;
};

// An object whose vertices stay with the loader until it is drawn (bounds set from them).
TMapObject* Stored(DrawScene& s, CountingLoader& loader, int type, std::vector<TMapXY> pts, const TMapStyle& style) {
  TMapObject* o = TMapObject::Create(s.layer, type);
  o->SetStyle(style);
  TMapRect b = EmptyMapRect();
  for (const TMapXY& p : pts) ExtendMapRect(b, p.X, p.Y);
  o->SetBounds(b);
  o->SetFlags(uint16_t(TMapObject::ofVisible));  // vertices not in memory
  loader.points[o] = std::move(pts);
  return o;
}

void UseLoader(DrawScene& s, CountingLoader* loader) {
  s.manager.SetLoader(loader);
  s.manager.UseDatabase = loader != nullptr;
  s.manager.SetDatabaseName(loader ? "Counting" : "");
}

TEST(Draw, ObjectsOutsideTheViewAreNotRead) {
  DrawScene s;
  CountingLoader loader;
  TMapObject* inside = Stored(s, loader, otPolygon, {{10, 10}, {90, 10}, {50, 90}}, s.style(0, 0xFF, 0));
  TMapObject* outside = Stored(s, loader, otPolygon, {{1000, 10}, {1090, 10}, {1050, 90}}, s.style(0, 0xFF, 0));
  UseLoader(s, &loader);
  const QImage img = s.render();
  EXPECT_EQ(loader.loads, 1);
  EXPECT_TRUE(inside->InMemory());
  EXPECT_FALSE(outside->InMemory());
  EXPECT_EQ(img.pixel(s.px(50, 40)), Rgb(0xFF));
  UseLoader(s, nullptr);
}

TEST(Draw, SubPixelObjectsPassedOverByTheirBoundsLeaveTheSamePicture) {
  // Polygons and lines from a fiftieth of a pixel to a little under one pixel across, at
  // every fraction of a pixel, in styles that may and may not be passed over. The picture
  // with objects passed over by their bounds must equal the one drawn through every vertex.
  const struct {
    const char* name;
    int lineWidth, lineStyle, fillStyle;
    char fillChar;
    bool polygonMayPass, lineMayPass;  // lines have no fill
  } styles[] = {
      {"solid pen, solid fill", 1, 0, 0, ' ', true, true},
      {"solid pen, no fill", 1, 0, 1, ' ', true, true},
      {"clear pen, solid fill", 1, 5, 0, ' ', true, true},
      {"inside-frame pen, cross hatch", 1, 6, 6, ' ', true, true},
      {"pen of width 0, diagonal hatch", 0, 0, 4, ' ', true, true},
      {"dotted pen", 1, 2, 0, ' ', false, false},
      {"pen of width 3", 3, 0, 0, ' ', false, false},
      {"character fill", 1, 0, 11, '!', false, true},
  };
  DrawScene s(300, 200);
  CountingLoader loader;
  std::vector<std::pair<TMapObject*, int>> made;  // object, style row
  uint32_t seed = 12345;
  auto random = [&] {
    seed = seed * 1664525u + 1013904223u;
    return double(seed >> 8) / double(1u << 24);
  };
  for (int i = 0; i < 1200; ++i) {
    const int row = i % int(std::size(styles));
    const double cx = 10 + random() * 280, cy = 10 + random() * 180;
    const double r = 0.01 + random() * 0.3;
    const bool line = i % 3 == 2;
    std::vector<TMapXY> pts;
    const int n = line ? 3 : 7;
    for (int k = 0; k < n; ++k) {
      const double a = 2 * M_PI * k / n;
      pts.push_back({cx + r * std::cos(a), cy + r * std::sin(a)});
    }
    TMapStyle st = s.style(uint32_t(i * 2654435761u) & 0xFFFFFF, uint32_t(i * 40503u) & 0xFFFFFF, styles[row].fillStyle);
    st.LineWidth = uint16_t(styles[row].lineWidth);
    st.LineStyle = uint8_t(styles[row].lineStyle);
    st.FillChar = styles[row].fillChar;
    made.emplace_back(Stored(s, loader, line ? otLine : otPolygon, std::move(pts), st), row);
  }
  UseLoader(s, &loader);
  ASSERT_TRUE(s.view->SkipSubPixelObjects);
  const QImage passed = s.render();
  int unread = 0;
  for (const auto& [o, row] : made) {
    if (o->InMemory()) continue;
    ++unread;
    const bool line = o->ObjectType() == otLine;
    EXPECT_TRUE(line ? styles[row].lineMayPass : styles[row].polygonMayPass)
        << styles[row].name << (line ? " line" : " polygon") << " was passed over";
  }
  EXPECT_GT(unread, 150);
  EXPECT_LT(unread, int(made.size()));
  s.view->SkipSubPixelObjects = false;
  const QImage full = s.render();
  for (const auto& [o, row] : made) EXPECT_TRUE(o->InMemory());
  int ink = 0;
  for (int y = 0; y < full.height(); ++y)
    for (int x = 0; x < full.width(); ++x) ink += IsInk(full.pixel(x, y)) ? 1 : 0;
  EXPECT_GT(ink, 300);  // tiny objects that straddle pixel edges or have wide pens show
  EXPECT_EQ(passed, full);
  UseLoader(s, nullptr);
}

TEST(Draw, VerticesReadAheadInBatchesGiveTheSamePicture) {
  // The same polygons in memory and with a loader; the loader's picture, drawn at once and
  // in time slices, and with batches that fail (objects then read one by one), equals the
  // picture of the objects in memory. Objects outside the view are never read.
  auto build = [](DrawScene& s, CountingLoader* loader) {
    std::vector<TMapObject*> outside;
    for (int i = 0; i < 2600; ++i) {
      const double x = (i * 37) % 290, y = (i * 53) % 190;
      const bool away = i % 10 == 3;
      const double dx = away ? 1000 : 0;
      std::vector<TMapXY> pts{{x + dx, y}, {x + dx + 9, y + 1}, {x + dx + 5, y + 8}};
      const TMapStyle st = s.style(0x000000, uint32_t(i * 2654435761u) & 0xFFFFFF, 0);
      if (!loader) {
        s.add(otPolygon, {pts[0], pts[1], pts[2]}, st);
        continue;
      }
      TMapObject* o = Stored(s, *loader, otPolygon, pts, st);
      if (away) outside.push_back(o);
    }
    return outside;
  };
  DrawScene memory(300, 200);
  build(memory, nullptr);
  const QImage expected = memory.render();

  const struct {
    const char* name;
    bool sliced, failBatches;
  } cases[] = {{"at once", false, false}, {"in time slices", true, false}, {"failing batches", false, true}};
  for (const auto& k : cases) {
    DrawScene s(300, 200);
    CountingLoader loader;
    loader.failBatches = k.failBatches;
    const std::vector<TMapObject*> outside = build(s, &loader);
    UseLoader(s, &loader);
    QImage img = s.blank();
    {
      QPainter p(&img);
      DrawScene::aliased(p);
      TMapDrawJob job(*s.view, p);
      const auto deadline = k.sliced ? std::chrono::steady_clock::now() : std::chrono::steady_clock::time_point::max();
      for (int guard = 0; guard < 100000 && !job.Step(deadline); ++guard) {
      }
    }
    EXPECT_EQ(img, expected) << k.name;
    EXPECT_GE(loader.batches, 3) << k.name;
    if (k.failBatches)
      EXPECT_EQ(loader.loads, 2340) << k.name;  // every object in view, one by one
    else
      EXPECT_EQ(loader.batchObjects + loader.loads, 2340) << k.name;
    for (TMapObject* o : outside) EXPECT_FALSE(o->InMemory()) << k.name;
    UseLoader(s, nullptr);
  }
}

TEST(Draw, UnplaceableVerticesLiftThePen) {
  // A geographic map drawn on the MGA grid of zone 55: a vertex in zone 57 cannot be placed.
  DrawScene s(200, 200, mcWGS84);
  s.view->SetExtent(147.0, -35.0, 147.01, -35.01);
  auto px = [&](double lon, double lat) {
    QPoint p;
    EXPECT_TRUE(s.view->MapLPtoDP(lon, lat, p));
    return p;
  };
  const double lonA = 147.002, lonC = 147.008, lat = -35.005;
  QPoint dummy;
  ASSERT_FALSE(s.view->MapLPtoDP(160.0, -35.0, dummy));
  // A line A - far - C, and a closed construction outline through the same points.
  s.add(otLine, {{lonA, lat}, {160.0, -35.0}, {lonC, lat}}, s.style(0x000000));
  QImage img = s.render();
  EXPECT_TRUE(InkBox(img).isEmpty()) << "nothing may be drawn towards an unplaceable vertex";

  DrawScene t(200, 200, mcWGS84);
  t.view->SetExtent(147.0, -35.0, 147.01, -35.01);
  TMapObject* poly = t.add(otPolygon, {{lonA, lat}, {160.0, -35.0}, {lonC, lat}, {147.005, -35.002}}, t.style(0x000000));
  t.view->ActiveLayer = poly->Layer();  // creating needs a layer to draw onto
  t.view->SetEditMode(emCreateObject);
  t.view->SelectedObject = poly;
  img = t.render();
  const QRect ink = InkBox(img);
  ASSERT_FALSE(ink.isEmpty());
  // Only the edges C - D - A and the vertex handles (3 pixels about each vertex) remain;
  // nothing reaches the corners of the view.
  const QPoint a = px(lonA, lat), c = px(lonC, lat);
  EXPECT_GE(ink.left(), a.x() - 3);
  EXPECT_LE(ink.right(), c.x() + 3);
  EXPECT_LE(ink.bottom(), a.y() + 3);
  EXPECT_EQ(img.pixel((a.x() + c.x()) / 2, a.y()), kWhitePx);  // no edge straight from A to C
}

TEST(Draw, FarVerticesAreCutNotDropped) {
  // A construction outline whose second vertex lies 100000 pixels away: its two edges run
  // towards it and are cut at the view; the edge after it starts from that far vertex.
  DrawScene s;
  TMapObject* poly = s.add(otPolygon, {{20, 20}, {100020, 20}, {180, 80}, {20, 80}}, s.style(0x000000));
  s.view->ActiveLayer = poly->Layer();  // creating needs a layer to draw onto
  s.view->SetEditMode(emCreateObject);
  s.view->SelectedObject = poly;
  const QImage img = s.render();
  // Edge 1: along y = 20 to the right edge.
  EXPECT_EQ(img.pixel(s.px(150, 20)), kBlackPx);
  EXPECT_EQ(img.pixel(s.px(199, 20)), kBlackPx);
  // Edge 2 runs from far right back to (180, 80): near its end it is almost level at y = 80.
  EXPECT_EQ(img.pixel(s.px(195, 80)), kBlackPx);
  // The wrong edge (20,20) -> (180,80) is not drawn: its midpoint stays white.
  EXPECT_EQ(img.pixel(s.px(100, 50)), kWhitePx);
}

TEST(Draw, TextInPointsFollowsTheDeviceResolution) {
  auto inkHeight = [](int dpi) {
    DrawScene s(400, 200);
    s.add(otLabel, {{20, 150}}, s.fontStyle("Arial", 24, fuPoints), "HHHH");
    TMapStyle disc = s.style(0, 0xFF, 0);
    disc.FontEscapement = 1;
    disc.FontOrientation = 50;  // 5 mm
    s.add(otPoint, {{300, 100}}, disc);
    const QImage img = s.render(dpi);
    int top = -1, bottom = -1, left = -1, right = -1;
    for (int y = 0; y < img.height(); ++y)
      for (int x = 0; x < 200; ++x)
        if (img.pixel(x, y) != kWhitePx) {
          if (top < 0) top = y;
          bottom = y;
        }
    for (int x = 200; x < 400; ++x)
      if (img.pixel(x, s.px(300, 100).y()) != kWhitePx) {
        if (left < 0) left = x;
        right = x;
      }
    return std::pair<int, int>(bottom - top + 1, right - left + 1);
  };
  const auto [text96, disc96] = inkHeight(96);
  const auto [text192, disc192] = inkHeight(192);
  // 24 points at 96 dpi: a capital about 23 pixels high; twice that at 192 dpi.
  EXPECT_NEAR(text96, 23, 3);
  EXPECT_NEAR(double(text192) / text96, 2.0, 0.15);
  EXPECT_NEAR(disc96, 2 * 19 + 1, 1);  // radius 50 * 96 / 254 = 19
  EXPECT_NEAR(disc192, 2 * 38 + 1, 1);
}

TEST(Draw, NorthArrowAndScaleBarOnAPage) {
  // A page map in tenths of a millimetre with a north arrow, a map section of the farm and a
  // scale bar measuring it; a scale bar on a farm map says why it cannot be drawn.
  DrawScene farm(200, 100);
  farm.add(otPolygon, {{10, 10}, {190, 10}, {100, 90}}, farm.style(0, 0x00FF00, 0));

  DrawScene page(400, 300, mcLoMetric);
  TMapObject* arrow = page.add(otNorthArrow, {{20, 280}, {60, 180}}, page.style());
  (void)arrow;
  TMapObject* section = page.add(otMapSection, {{100, 280}, {300, 180}}, page.style());
  auto embedded = std::make_unique<TMapSectionView>(&farm.manager);
  embedded->View.AddMap(farm.map);
  embedded->View.HomeExtent = TMapRect{-0.5, 99.5, 198.5, 0.5};
  embedded->Frame = true;
  TMapSectionView* ev = embedded.get();
  section->SetPicture(std::move(embedded));
  TMapObject* bar = page.add(otScale, {{100, 150}, {300, 90}}, page.style());
  bar->SetExtraID(section->ObjectID());
  const QImage img = page.render();

  // North arrow: a vertical line through the middle of its box.
  const QPoint top = page.px(40, 279);
  EXPECT_EQ(img.pixel(top.x(), top.y() + 5), kBlackPx);
  // The map section shows the farm's green triangle inside its rectangle, framed in blue.
  const QPoint sc = page.px(200, 215);
  EXPECT_EQ(img.pixel(sc), Rgb(0x00FF00));
  const QPoint frame = page.px(101, 230);
  EXPECT_EQ(img.pixel(frame), Rgb(0xFF0000));
  // The scale bar starts 3 mm (30 units) right of its box: its first cell is black on top.
  EXPECT_GT(ev->GroundWidth(), 150);
  const QPoint barTop = page.px(133, 128);
  EXPECT_EQ(img.pixel(barTop), kBlackPx);
  const QPoint barLow = page.px(133, 112);
  EXPECT_EQ(img.pixel(barLow), kWhitePx);

  DrawScene plain;
  plain.add(otScale, {{20, 80}, {180, 20}}, plain.style());
  const QImage none = plain.render();
  EXPECT_EQ(none.pixel(plain.px(20, 50)), Rgb(0x0000FF));  // red border of "No Scale"
}

TEST(DrawJob, TimeSlicesEndWithTheSamePictureAndAbortStops) {
  DrawScene s(300, 200);
  for (int i = 0; i < 600; ++i) {
    const double x = (i * 37) % 280, y = (i * 53) % 180;
    s.add(otPolygon, {{x, y}, {x + 15, y}, {x + 8, y + 14}}, s.style(0x000000, uint32_t(i * 2654435761u) & 0xFFFFFF, 0));
  }
  s.view->ShowGrid = true;
  const QImage whole = s.render();

  QImage sliced = s.blank();
  int steps = 0;
  {
    QPainter p(&sliced);
    DrawScene::aliased(p);
    TMapDrawJob job(*s.view, p);
    // A deadline already passed: each step draws one object and returns.
    while (!job.Step(std::chrono::steady_clock::now()) && steps < 100000) ++steps;
    EXPECT_FALSE(job.Aborted());
  }
  EXPECT_GT(steps, 10);
  EXPECT_EQ(sliced, whole);

  QImage aborted = s.blank();
  {
    QPainter p(&aborted);
    DrawScene::aliased(p);
    TMapDrawJob job(*s.view, p);
    EXPECT_FALSE(job.Step(std::chrono::steady_clock::now()));
    EXPECT_FALSE(job.Step(std::chrono::steady_clock::now()));
    s.view->AbortDrawing();
    EXPECT_TRUE(job.Step(std::chrono::steady_clock::now() + std::chrono::hours(1)));
    EXPECT_TRUE(job.Aborted());
    EXPECT_TRUE(job.Step(std::chrono::steady_clock::now()));
  }
  EXPECT_NE(aborted, whole);
  // A new drawing starts afresh.
  EXPECT_EQ(s.render(), whole);
}

}  // namespace
