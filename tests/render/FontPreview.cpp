// Draws a preview of both map fonts into a PNG: the symbols in the picker's 13 x 5 grid at
// the picker's size (30 pixel cells, 20 pixel font, no antialiasing), the same grid large
// with each cell's character, and every hatch pattern of the fill list as a tiled swatch.
//   trevanix_font_preview OUTPUT.png [FONT_DIR]
#include <QFontMetrics>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <algorithm>
#include <cstdio>

#include "base/Errors.h"
#include "render/MapFonts.h"

using namespace trevanix;

namespace {

// kMargin pads the outer edges and separates the sections. kLabel is the height of the caption
// strip under each large or hatch cell. kHeading is the band kept above each section for its
// title.
constexpr int kMargin = 12, kLabel = 14, kHeading = 26;
constexpr int kPickerCell = 30, kPickerPx = 20;
constexpr int kLargeCell = 56, kLargePx = 36;
// A hatch swatch is kHatchTiles x kHatchTiles glyphs of kHatchPx, so 48 pixels square. With an 8
// pixel gap each hatch cell takes 56 pixels, so twelve columns need 672 pixels.
constexpr int kHatchPx = 24, kHatchTiles = 2, kHatchColumns = 12;

// Headings and labels use the family DrawingFontFamily returns for Arial, sized in pixels by
// MapGlyphFont like the symbol fonts.
QFont TextFont(int px) { return MapGlyphFont(DrawingFontFamily(QStringLiteral("Arial")), px); }

void Label(QPainter& p, const QRect& r, const QString& text) {
  p.setFont(TextFont(11));
  p.setPen(QColor(90, 90, 90));
  // The text hangs from the top of its rect, so callers pass the kLabel strip just below a cell.
  p.drawText(r, Qt::AlignHCenter | Qt::AlignTop, text);
}

void Heading(QPainter& p, int top, const QString& text) {
  p.setFont(TextFont(14));
  p.setPen(Qt::black);
  // A point passed to drawText is the baseline, so the title sits 8 pixels above the bottom of its
  // kHeading band, leaving room for descenders before the grid.
  p.drawText(QPoint(kMargin, top + kHeading - 8), text);
}

// A symbol centred on the centre of its cell, as the map centres symbols on their point.
void Symbol(QPainter& p, const QRect& cell, const QFont& font, QChar ch) {
  const QFontMetrics fm(font);
  p.setFont(font);
  p.setPen(Qt::black);
  const QPoint c = cell.center();
  // The glyph is shifted left by half its advance. The baseline goes ascent below the top of a
  // line box of fm.height() centred on the cell. For instance, a 30 pixel cell at top 0 with
  // height 23 and ascent 18 gives a baseline at 15 - 11 + 18 = 22.
  p.drawText(QPoint(c.x() - fm.horizontalAdvance(ch) / 2, c.y() - fm.height() / 2 + fm.ascent()), QString(ch));
}

}  // namespace

int main(int argc, char** argv) {
  // The offscreen platform is only a default, so an explicit QT_QPA_PLATFORM still wins. It must
  // be set before QGuiApplication is built, because construction reads it.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  // A usage error exits with 2; a font load or write failure exits with 1.
  if (argc < 2) {
    std::fprintf(stderr, "usage: trevanix_font_preview OUTPUT.png [FONT_DIR]\n");
    return 2;
  }
  try {
    // Without a second argument the fonts come from MapFontDir(). A load failure ends the run
    // before anything is drawn.
    LoadMapFonts(argc > 2 ? QString::fromLocal8Bit(argv[2]) : MapFontDir());
  } catch (const Exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  }

  // Symbol rows are the count divided by kSymbolColumns, rounded down. Hatch rows round up, so 30
  // hatches in 12 columns give (30 + 11) / 12 = 3 rows.
  const int symbolRows = int(kSymbolChars.size() / kSymbolColumns);
  const int swatch = kHatchPx * kHatchTiles, hatchCell = swatch + 8;
  const int hatchRows = int((kHatchChars.size() + kHatchColumns - 1) / kHatchColumns);
  const int pickerTop = kMargin;
  // Each section starts below the previous one: heading band, rows, then a margin. A large row is
  // kLargeCell + kLabel tall because every large cell has a caption beneath it.
  const int largeTop = pickerTop + kHeading + symbolRows * kPickerCell + kMargin;
  const int hatchTop = largeTop + kHeading + symbolRows * (kLargeCell + kLabel) + kMargin;
  // The width fits the wider of the large grid and the hatch grid. The picker grid uses the same
  // columns with smaller cells, so it never sets the width.
  const int width = kMargin * 2 + std::max(kSymbolColumns * kLargeCell, kHatchColumns * hatchCell);
  const int height = hatchTop + kHeading + hatchRows * (hatchCell + kLabel) + kMargin;

  // The image is opaque RGB while painting and is turned to grey only when saved.
  QImage img(width, height, QImage::Format_RGB32);
  img.fill(Qt::white);
  QPainter p(&img);

  Heading(p, pickerTop, QString(kSymbolFontFamily) + QStringLiteral(" as the symbol picker shows it"));
  // Text antialiasing is turned off here and the font also gets NoAntialias, so the picker section
  // shows hard-edged glyphs.
  p.setRenderHint(QPainter::TextAntialiasing, false);
  QFont pickerFont = MapGlyphFont(kSymbolFontFamily, kPickerPx);
  // The NoAntialias bit is ORed into the existing strategy, keeping whatever flags MapGlyphFont
  // set.
  pickerFont.setStyleStrategy(QFont::StyleStrategy(pickerFont.styleStrategy() | QFont::NoAntialias));
  for (int i = 0; i < kSymbolChars.size(); ++i) {
    // Cells run row by row: index i goes to column i % kSymbolColumns and row i / kSymbolColumns.
    // With 13 columns, index 14 lands in column 1 of row 1.
    const QRect cell(kMargin + (i % kSymbolColumns) * kPickerCell, pickerTop + kHeading + (i / kSymbolColumns) * kPickerCell,
                     kPickerCell, kPickerCell);
    p.setPen(QColor(200, 200, 200));
    // With a one pixel pen drawRect reaches one pixel past the rect, so neighbouring picker cells
    // share their border lines.
    p.drawRect(cell);
    Symbol(p, cell, pickerFont, QLatin1Char(kSymbolChars[i]));
  }

  // Antialiasing comes back on for the large grid and the hatches, after the picker section is
  // finished.
  p.setRenderHint(QPainter::Antialiasing, true);
  p.setRenderHint(QPainter::TextAntialiasing, true);
  Heading(p, largeTop, QString(kSymbolFontFamily));
  const QFont largeFont = MapGlyphFont(kSymbolFontFamily, kLargePx);
  for (int i = 0; i < kSymbolChars.size(); ++i) {
    const QRect cell(kMargin + (i % kSymbolColumns) * kLargeCell,
                     largeTop + kHeading + (i / kSymbolColumns) * (kLargeCell + kLabel), kLargeCell, kLargeCell);
    p.setPen(QColor(220, 220, 220));
    // The frame is shrunk by one pixel so each frame stays inside its own kLargeCell square.
    p.drawRect(cell.adjusted(0, 0, -1, -1));
    Symbol(p, cell, largeFont, QLatin1Char(kSymbolChars[i]));
    // The caption is the cell's character in the text font, so each glyph can be matched to its
    // code.
    Label(p, QRect(cell.left(), cell.bottom() + 1, cell.width(), kLabel), QString(QLatin1Char(kSymbolChars[i])));
  }

  // Hatch patterns, each a swatch of 2 x 2 cells drawn row by row as the fill does.
  Heading(p, hatchTop, QString(kHatchFontFamily));
  const QFont hatchFont = MapGlyphFont(kHatchFontFamily, kHatchPx);
  // hfm.height() is the step between stacked tile rows.
  const QFontMetrics hfm(hatchFont);
  for (int i = 0; i < kHatchChars.size(); ++i) {
    const QChar ch = QLatin1Char(kHatchChars[i]);
    const QRect cell(kMargin + (i % kHatchColumns) * hatchCell,
                     hatchTop + kHeading + (i / kHatchColumns) * (hatchCell + kLabel), swatch, swatch);
    p.setFont(hatchFont);
    p.setPen(Qt::black);
    for (int r = 0; r < kHatchTiles; ++r)
      p.drawText(QPoint(cell.left(), cell.top() + r * hfm.height() + hfm.ascent()), QString(kHatchTiles, ch));
    p.setPen(QColor(200, 200, 200));
    // The frame is pushed out one pixel up and left so it sits just outside the glyphs' top and
    // left edges.
    p.drawRect(cell.adjusted(-1, -1, 0, 0));
    Label(p, QRect(cell.left(), cell.bottom() + 1, cell.width(), kLabel), QString(ch));
  }
  // The painter must end before img is converted and saved.
  p.end();

  // grey levels only, which keeps the file small
  if (!img.convertToFormat(QImage::Format_Grayscale8).save(QString::fromLocal8Bit(argv[1]), "PNG", 9)) {
    // save fails on an unwritable path; 9 is the compression level passed to the PNG writer.
    std::fprintf(stderr, "cannot write %s\n", argv[1]);
    return 1;
  }
  return 0;
}
