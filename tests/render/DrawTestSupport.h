/*
 * Test helpers that draw one in-memory map into a QImage so tests can check its pixels. DrawScene
 * builds a manager with no database, one map holding one layer, and a view fitted to the image
 * size. Tests add objects with add() and styles from style() or fontStyle(), then call render(),
 * which paints through DrawMap with antialiasing off. InkBox and Rgb turn the result into values
 * that assertions can compare.
 */
#pragma once
// A grid map drawn at one metre per pixel: map (X, Y) lands on pixel (X, height - 1 - Y).

#include "base/UserPrompts.h"
#include "render/MapDraw.h"
#include "render/MapFonts.h"
#include "store/model/MapManager.h"

#include <QImage>
#include <QPainter>
#include <gtest/gtest.h>
#include <memory>

namespace trevanix::test {

constexpr QRgb kWhitePx = 0xFFFFFFFF, kBlackPx = 0xFF000000;

inline void EnsureMapFonts() {
  // The static flag means only the first scene in the process loads the fonts; every later scene
  // skips the load.
  static bool loaded = false;
  if (!loaded) {
    LoadMapFonts(MapFontDir());
    loaded = true;
  }
}

struct DrawScene {
  int width, height;
  TMapManager manager;
  TMap* map = nullptr;
  TMapLayer* layer = nullptr;
  std::unique_ptr<TMapViewState> view;

  explicit DrawScene(int w = 200, int h = 100, TMapCoordSystem system = mcMGA94) : width(w), height(h) {
    EnsureMapFonts();
    manager.UseDatabase = false;
    map = TMap::Create(manager);
    map->SetCoordSystem(system);
    map->SetZone(55);
    layer = map->AddLayerGroup("Farm")->AddLayer("Paddocks");
    view = std::make_unique<TMapViewState>(&manager);
    view->AddMap(map);
    fitView();
  }
  // Even sizes put pixel centres on whole map units.
  void fitView() {
    view->Resize(width, height);
    // With the default 200 by 100 scene, the extent runs from -0.5 to 198.5 in X and from 0.5 to
    // 99.5 in Y.
    view->SetExtent(-0.5, height - 0.5, width - 1.5, 0.5);
  }
  // int() truncates toward zero, so px(10.7, 20) in a 100-high scene gives pixel (10, 79).
  QPoint px(double x, double y) const { return QPoint(int(x), int(height - 1 - y)); }

  // Colours are stored with red in the low byte, which is the order Rgb below reads them in.
  TMapStyle style(uint32_t line = 0, uint32_t fill = 0xFFFFFF, int fillStyle = 1) {
    TMapStyle s = manager.DefaultStyle();
    s.LineColor = line;
    s.LineWidth = 1;
    s.LineStyle = 0;
    s.FillColor = fill;
    s.FillStyle = uint8_t(fillStyle);
    return s;
  }
  TMapStyle fontStyle(const QString& font, int height, int units, uint32_t colour = 0, int escapement = 0) {
    TMapStyle s = style();
    s.FontID = manager.FontIDOf(font);
    s.FontHeight = height;
    s.FontUnits = uint8_t(units);
    s.FontColor = colour;
    s.FontEscapement = escapement;
    return s;
  }
  TMapObject* add(int type, std::initializer_list<TMapXY> pts, const TMapStyle& style, const QString& text = {},
                  TMapLayer* into = nullptr) {
    TMapObject* o = TMapObject::Create(into ? into : layer, type);
    bool first = true;
    for (const TMapXY& p : pts) {
      // Only the first point carries the text, as a TMapPointText at that point's coordinates.
      // When text is empty, every point is added as a plain point.
      if (first && !text.isEmpty()) {
        TMapPointText t;
        t.X = p.X;
        t.Y = p.Y;
        t.Text = text;
        o->AddPoint(t);
      } else {
        o->AddPoint(p.X, p.Y, 0);
      }
      first = false;
    }
    o->SetStyle(style);
    o->RecalcBounds();
    return o;
  }

  QImage blank(int dpi = 96) const {
    QImage image(width, height, QImage::Format_RGB32);
    // The image stores dots per metre rather than per inch: 96 / 0.0254 is about 3779.5, which
    // rounds to 3780.
    const int dpm = int(std::lround(dpi / 0.0254));
    image.setDotsPerMeterX(dpm);
    image.setDotsPerMeterY(dpm);
    image.fill(Qt::white);
    return image;
  }
  // With antialiasing off, edges are drawn in solid colours, so exact comparisons against kWhitePx
  // and kBlackPx hold.
  static void aliased(QPainter& p) {
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setRenderHint(QPainter::TextAntialiasing, false);
  }
  QImage render(int dpi = 96) {
    QImage image = blank(dpi);
    QPainter p(&image);
    aliased(p);
    DrawMap(*view, p);
    return image;
  }
};

// The bounding box of the pixels that differ from white (empty when none).
inline QRect InkBox(const QImage& image) {
  // The starting values let the first inked pixel set all four edges. If no pixel is inked, r
  // stays -1.
  int l = image.width(), t = image.height(), r = -1, b = -1;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x)
      if (image.pixel(x, y) != kWhitePx) {
        l = std::min(l, x);
        r = std::max(r, x);
        t = std::min(t, y);
        b = std::max(b, y);
      }
  // The two-corner QRect is inclusive, so a single ink pixel at (3, 4) gives a 1 by 1 box.
  return r < 0 ? QRect() : QRect(QPoint(l, t), QPoint(r, b));
}

// For example, 0x0000FF becomes qRgb(255, 0, 0), which is pure red.
inline QRgb Rgb(uint32_t bgr) { return qRgb(int(bgr & 0xFF), int((bgr >> 8) & 0xFF), int((bgr >> 16) & 0xFF)); }

}  // namespace trevanix::test
