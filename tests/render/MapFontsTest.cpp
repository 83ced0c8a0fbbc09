// The map fonts: loading and its errors, coverage of every character the program uses,
// cell metrics, symbols centred on their point and hatch cells that tile without seams.
#include <QFile>
#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QRawFont>
#include <QSet>
#include <QTemporaryDir>
#include <cmath>

#include <gtest/gtest.h>

#include "base/Errors.h"
#include "render/MapFonts.h"

namespace trevanix {
namespace {

// Fonts are registered once per program; every test starts from loaded fonts.
class MapFontsTest : public ::testing::Test {
protected:
  static void SetUpTestSuite() { LoadMapFonts(MapFontDir()); }
};

QFont MonoFont(const QString& family, int px) {
  QFont f = MapGlyphFont(family, px);
  f.setStyleStrategy(QFont::StyleStrategy(QFont::NoFontMerging | QFont::NoAntialias));
  return f;
}

QImage WhiteImage(int w, int h) {
  QImage img(w, h, QImage::Format_RGB32);
  img.fill(Qt::white);
  return img;
}

void BlackTextNoAntialiasing(QPainter& p, const QFont& font) {
  p.setRenderHint(QPainter::Antialiasing, false);
  p.setRenderHint(QPainter::TextAntialiasing, false);
  p.setPen(Qt::black);
  p.setFont(font);
}

bool Ink(const QImage& img, int x, int y) { return img.pixel(x, y) != qRgb(255, 255, 255); }

QRect InkBox(const QImage& img) {
  QRect box;
  for (int y = 0; y < img.height(); ++y)
    for (int x = 0; x < img.width(); ++x)
      if (Ink(img, x, y)) box |= QRect(x, y, 1, 1);
  return box;
}

// The hatch character tiled as the fill does it: each row one text line of the character
// repeated, rows one line height apart, starting at the top-left corner.
QImage TiledHatch(QChar ch, int px, int cols, int rows) {
  const QFont font = MonoFont(kHatchFontFamily, px);
  const QFontMetrics fm(font);
  QImage img = WhiteImage(cols * px, rows * px);
  QPainter p(&img);
  BlackTextNoAntialiasing(p, font);
  for (int r = 0; r < rows; ++r) p.drawText(QPoint(0, r * fm.height() + fm.ascent()), QString(cols, ch));
  return img;
}

TEST_F(MapFontsTest, FamiliesResolveAfterLoadingAndLoadingTwiceIsHarmless) {
  for (const QString& family : {QString(kSymbolFontFamily), QString(kHatchFontFamily), QStringLiteral("Liberation Sans"),
                               QStringLiteral("Liberation Serif")}) {
    EXPECT_EQ(QFontInfo(MapGlyphFont(family, 20)).family(), family);
  }
  const int before = QFontDatabase::families().size();
  EXPECT_NO_THROW(LoadMapFonts(MapFontDir()));
  EXPECT_EQ(QFontDatabase::families().size(), before);
}

TEST_F(MapFontsTest, StandInFamilies) {
  const struct {
    const char* name;
    const char* family;
  } cases[] = {{"Arial", "Liberation Sans"},       {"ARIAL", "Liberation Sans"},
               {"Times New Roman", "Liberation Serif"}, {"times new roman", "Liberation Serif"},
               {"Tallorin Symbols", "Tallorin Symbols"}, {"Courier New", "Courier New"},
               {"Arial Black", "Arial Black"},           {"", ""}};
  for (const auto& c : cases) EXPECT_EQ(DrawingFontFamily(QString::fromUtf8(c.name)), QString::fromUtf8(c.family)) << c.name;
}

// Every character the pickers offer has its own glyph; the blank is an empty glyph; every
// other printable character has a glyph too, so no text drawn in these fonts falls back.
TEST_F(MapFontsTest, EveryCharacterHasAGlyphAndEachTableEntryItsOwn) {
  const struct {
    QString family;
    QString table;
    qsizetype size;
  } fonts[] = {{kSymbolFontFamily, kSymbolChars, 65}, {kHatchFontFamily, kHatchChars, 57}};
  for (const auto& f : fonts) {
    SCOPED_TRACE(f.family.toStdString());
    ASSERT_EQ(f.table.size(), f.size);
    const QRawFont raw = QRawFont::fromFont(MapGlyphFont(f.family, 40));
    ASSERT_TRUE(raw.isValid());
    ASSERT_EQ(raw.familyName(), f.family);
    for (char32_t c = 32; c < 127; ++c) EXPECT_TRUE(raw.supportsCharacter(c)) << "code " << uint32_t(c);

    QSet<quint32> glyphs;
    for (const QChar ch : f.table) {
      const QList<quint32> index = raw.glyphIndexesForString(QString(ch));
      ASSERT_EQ(index.size(), 1);
      EXPECT_NE(index[0], 0u) << "no glyph for " << ch.toLatin1();
      EXPECT_FALSE(raw.pathForGlyph(index[0]).isEmpty()) << "empty glyph for " << ch.toLatin1();
      glyphs.insert(index[0]);
    }
    EXPECT_EQ(glyphs.size(), f.size) << "two table entries share one glyph";
    const QList<quint32> blank = raw.glyphIndexesForString(QStringLiteral(" "));
    ASSERT_EQ(blank.size(), 1);
    EXPECT_TRUE(raw.pathForGlyph(blank[0]).isEmpty());
  }
}

// The cell of every glyph is square at any pixel size: advance = line height = pixel size.
TEST_F(MapFontsTest, CellIsSquareAtEveryPixelSize) {
  for (const QString& family : {QString(kSymbolFontFamily), QString(kHatchFontFamily)}) {
    for (int px : {7, 8, 13, 20, 25, 33, 35, 47, 64, 101, 128, 300}) {
      const QFontMetrics fm(MapGlyphFont(family, px));
      EXPECT_EQ(fm.height(), px) << family.toStdString() << " at " << px;
      EXPECT_EQ(fm.ascent() + fm.descent(), px) << family.toStdString() << " at " << px;
      for (const QChar ch : QString(family == kSymbolFontFamily ? kSymbolChars : kHatchChars))
        ASSERT_EQ(fm.horizontalAdvance(ch), px) << family.toStdString() << " '" << ch.toLatin1() << "' at " << px;
    }
  }
}

// Drawn as the map draws a symbol (half its text width left of the point, half its text
// height above it), the ink of every symbol is centred on the point.
TEST_F(MapFontsTest, SymbolInkIsCentredOnItsPoint) {
  for (int px : {20, 41}) {
    const QFont font = MonoFont(kSymbolFontFamily, px);
    const QFontMetrics fm(font);
    const QPoint at(60, 50);
    for (const QChar ch : QString(kSymbolChars)) {
      QImage img = WhiteImage(120, 100);
      {
        QPainter p(&img);
        BlackTextNoAntialiasing(p, font);
        const QPoint topLeft(at.x() - fm.horizontalAdvance(ch) / 2, at.y() - fm.height() / 2);
        p.drawText(QPoint(topLeft.x(), topLeft.y() + fm.ascent()), QString(ch));
      }
      const QRect ink = InkBox(img);
      ASSERT_FALSE(ink.isEmpty()) << "symbol '" << ch.toLatin1() << "' draws nothing at " << px;
      // pixel (x, y) covers x..x+1, so the ink box spans left..right+1
      const double cx = (ink.left() + ink.right() + 1) / 2.0, cy = (ink.top() + ink.bottom() + 1) / 2.0;
      EXPECT_LE(std::abs(cx - at.x()), 1.5) << "symbol '" << ch.toLatin1() << "' at " << px << " px";
      EXPECT_LE(std::abs(cy - at.y()), 1.5) << "symbol '" << ch.toLatin1() << "' at " << px << " px";
      // and it stays inside its cell
      EXPECT_LE(ink.width(), px) << ch.toLatin1();
      EXPECT_LE(ink.height(), px) << ch.toLatin1();
    }
  }
}

TEST_F(MapFontsTest, SolidHatchTilesWithoutGaps) {
  for (int px : {16, 32, 33, 35}) {
    const QImage img = TiledHatch(QLatin1Char('!'), px, 4, 4);
    int blank = 0;
    for (int y = 0; y < img.height(); ++y)
      for (int x = 0; x < img.width(); ++x) blank += Ink(img, x, y) ? 0 : 1;
    EXPECT_EQ(blank, 0) << "at " << px << " px";
  }
}

TEST_F(MapFontsTest, HorizontalLinesRunUnbrokenAcrossCellSeams) {
  const QImage img = TiledHatch(QLatin1Char('"'), 32, 4, 4);
  int lines = 0;
  bool previousInk = false;
  for (int y = 0; y < img.height(); ++y) {
    int ink = 0;
    for (int x = 0; x < img.width(); ++x) ink += Ink(img, x, y) ? 1 : 0;
    EXPECT_TRUE(ink == 0 || ink == img.width()) << "row " << y << " has " << ink << " of " << img.width();
    if (ink == img.width() && !previousInk) ++lines;
    previousInk = ink == img.width();
  }
  EXPECT_EQ(lines, 16);  // four lines per cell, four rows of cells
}

// A pattern that repeats every `step` font units inside its cell looks the same when moved
// by that step, across the seams between cells as well as inside a cell.
TEST_F(MapFontsTest, HatchPatternsContinueAcrossCellSeams) {
  const int px = 40;  // 1000 font units: 125 units = 5 pixels exactly
  const struct {
    char ch;
    int stepX, stepY;  // font units
  } cases[] = {{'"', 0, 250},   {'#', 250, 0},   {'$', 250, 250}, {'%', 250, 250}, {'&', 250, 250}, {'\'', 250, 250},
               {'(', 0, 500},   {')', 500, 0},   {'*', 500, 500}, {'+', 500, 500}, {',', 500, 500}, {'-', 500, 500},
               {'.', 0, 125},   {'/', 125, 0},   {'0', 125, 125}, {'1', 125, 125}, {'2', 125, 125}, {'3', 500, 500},
               {'4', 250, 250}, {'5', 125, 125}, {'6', 250, 500}, {'7', 500, 500}, {'@', 250, 250}, {'A', 500, 500},
               {'B', 0, 250},   {'C', 250, 0},   {'D', 250, 250}, {'E', 250, 250}, {'T', 500, 500}, {'Y', 500, 250}};
  for (const auto& c : cases) {
    const QImage img = TiledHatch(QLatin1Char(c.ch), px, 3, 3);
    const int dx = c.stepX * px / 1000, dy = c.stepY * px / 1000;
    int differ = 0, ink = 0;
    for (int y = 0; y + dy < img.height(); ++y) {
      for (int x = 0; x + dx < img.width(); ++x) {
        differ += Ink(img, x, y) != Ink(img, x + dx, y + dy) ? 1 : 0;
        ink += Ink(img, x, y) ? 1 : 0;
      }
    }
    EXPECT_GT(ink, 0) << c.ch;
    EXPECT_EQ(differ, 0) << "pattern '" << c.ch << "' breaks at a seam";
  }
}

// Every pattern, also those that repeat only once per cell: along each cell edge its ink
// matches the ink along the opposite edge, so whatever leaves a cell goes on in the next.
// Read from the outlines at one pixel per font unit (the cell is 0..1024, baseline y = 0).
TEST_F(MapFontsTest, EveryHatchPatternMeetsItsNeighbourAtEachCellEdge) {
  const int cell = 1024;
  const QRawFont raw = QRawFont::fromFont(MapGlyphFont(kHatchFontFamily, cell));
  ASSERT_TRUE(raw.isValid());
  const double e = 0.01;
  for (const QChar ch : QString(kHatchChars)) {
    QPainterPath path = raw.pathForGlyph(raw.glyphIndexesForString(QString(ch)).value(0));
    path.setFillRule(Qt::WindingFill);
    ASSERT_FALSE(path.isEmpty()) << ch.toLatin1();
    const QRectF box = path.boundingRect();
    EXPECT_TRUE(box.left() >= -e && box.right() <= cell + e && box.top() >= -cell - e && box.bottom() <= e)
        << "pattern '" << ch.toLatin1() << "' leaves its cell";
    // edge samples: t runs along the edge; a mismatch counts unless the other edge changes
    // within one unit of it (outline points are whole units)
    auto edges = [&](auto&& at) {
      int bad = 0;
      for (int t = 1; t < cell - 1; ++t) {
        const bool a = at(true, t + 0.5);
        if (a != at(false, t + 0.5) && a != at(false, t - 0.5) && a != at(false, t + 1.5)) ++bad;
      }
      return bad;
    };
    const int leftRight = edges([&](bool left, double y) { return path.contains(QPointF(left ? e : cell - e, y - cell)); });
    const int topBottom = edges([&](bool top, double x) { return path.contains(QPointF(x, top ? -cell + e : -e)); });
    EXPECT_EQ(leftRight, 0) << "pattern '" << ch.toLatin1() << "': left and right edges differ";
    EXPECT_EQ(topBottom, 0) << "pattern '" << ch.toLatin1() << "': top and bottom edges differ";
  }
}

TEST_F(MapFontsTest, LoadingErrorsNameTheFamily) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString fontDir = MapFontDir();
  auto copy = [&](QLatin1StringView from, QLatin1StringView to) {
    QFile::remove(dir.filePath(to));
    ASSERT_TRUE(QFile::copy(fontDir + QLatin1Char('/') + from, dir.filePath(to)));
  };
  auto messageOf = [&]() -> QString {
    try {
      LoadMapFonts(dir.path());
    } catch (const EMapError& e) {
      return e.message();
    }
    return QStringLiteral("no error");
  };

  // nothing there
  QString m = messageOf();
  EXPECT_TRUE(m.contains("\"Tallorin Symbols\"") && m.contains("does not exist") && m.contains(kSymbolFontFile)) << m.toStdString();

  // the symbol font there, the hatch font missing
  copy(kSymbolFontFile, kSymbolFontFile);
  m = messageOf();
  EXPECT_TRUE(m.contains("\"Tallorin Hatch Patterns\"") && m.contains("does not exist") && m.contains(kHatchFontFile))
      << m.toStdString();

  // a hatch file that is no font
  {
    QFile junk(dir.filePath(kHatchFontFile));
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    junk.write("not a font at all");
  }
  m = messageOf();
  EXPECT_TRUE(m.contains("\"Tallorin Hatch Patterns\"") && m.contains("not a usable font file")) << m.toStdString();

  // a hatch file that holds the symbol font
  copy(kSymbolFontFile, kHatchFontFile);
  m = messageOf();
  EXPECT_TRUE(m.contains("\"Tallorin Hatch Patterns\"") && m.contains("holds the family \"Tallorin Symbols\""))
      << m.toStdString();

  // both right: loads
  copy(kHatchFontFile, kHatchFontFile);
  EXPECT_EQ(messageOf(), QStringLiteral("no error"));
}

}  // namespace
}  // namespace trevanix
