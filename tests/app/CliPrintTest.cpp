// trevanix-cli print, run as a user would, with the printed page measured: the PDF is drawn
// by poppler's pdftoppm at 254 dots per inch (10 pixels per millimetre).
#include "ToolRun.h"

#include "PrintSamples.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace trevanix::test {
namespace {

using CliRun = ToolRun;

// A4 page settings: W = 2090, H = 2960; the page sits 0.5 mm in from the sheet's edges, so
// page unit (x, y) is pixel (5 + x, 5 + H - y) at 10 pixels per millimetre.
constexpr int kW = 2090, kH = 2960;
QPoint Px(double x, double y) { return QPoint(int(5 + x), int(5 + kH - y)); }

struct PrintCli : ::testing::Test {
  QTemporaryDir dir;
  QString db;

  void SetUp() override {
    qputenv("XDG_CONFIG_HOME", dir.filePath("config").toUtf8());
    qputenv("XDG_DATA_HOME", dir.filePath("data").toUtf8());
    // The program's names, so that this process and the command find the same data folder.
    QCoreApplication::setOrganizationName(QStringLiteral("Tallorin"));
    QCoreApplication::setApplicationName(QStringLiteral("Mapping"));
    db = dir.filePath("print.db");
    // Logo 2 of a new layout: a green picture twice as wide as high in the user's data folder.
    QDir().mkpath(dir.filePath("data/Tallorin/Mapping"));
    QImage logo(200, 100, QImage::Format_RGB32);
    logo.fill(QColor(0, 200, 0));
    logo.save(dir.filePath("data/Tallorin/Mapping/company2.png"));
  }
  CliRun Run(const QStringList& args) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove("QT_QPA_PLATFORM");
    return RunCli(QStringList{"--db", db} + args, ToolOptions().Env(env));
  }
  // The PDF's first page as pdftoppm draws it.
  QImage Raster(const QString& pdf, int dpi) {
    const QString stem = dir.filePath("page");
    QFile::remove(stem + ".png");
    const ToolRun r = RunTool(QStringLiteral("pdftoppm"), {"-r", QString::number(dpi), "-png", "-singlefile", pdf, stem});
    EXPECT_EQ(r.code, 0) << r.err.toStdString();
    return QImage(stem + ".png").convertToFormat(QImage::Format_RGB32);
  }
};

// The bounding box of the pixels the test accepts.
template <typename Pred>
QRect Box(const QImage& img, const QRect& within, Pred pred) {
  int l = INT_MAX, t = INT_MAX, r = INT_MIN, b = INT_MIN;
  for (int y = std::max(within.top(), 0); y <= std::min(within.bottom(), img.height() - 1); ++y)
    for (int x = std::max(within.left(), 0); x <= std::min(within.right(), img.width() - 1); ++x)
      if (pred(QColor(img.pixel(x, y)))) {
        l = std::min(l, x);
        r = std::max(r, x);
        t = std::min(t, y);
        b = std::max(b, y);
      }
  return l == INT_MAX ? QRect() : QRect(QPoint(l, t), QPoint(r, b));
}

bool Dark(const QColor& c) { return c.red() < 128 && c.green() < 128 && c.blue() < 128; }
bool Blue(const QColor& c) { return c.blue() > 128 && c.red() < 128 && c.green() < 128; }
bool Red(const QColor& c) { return c.red() > 128 && c.blue() < 128 && c.green() < 128; }
bool Green(const QColor& c) { return c.green() > 128 && c.red() < 128 && c.blue() < 128; }

TEST_F(PrintCli, ALayoutPrintsToScaleUnmirroredWithArrowAndTitleInPlace) {
  BuildMeasuredLayout(db);
  const QString pdf = dir.filePath("measured.pdf");
  const CliRun r = Run({"print", "--layout", kMeasuredLayout, "--out", pdf, "--border"});
  ASSERT_EQ(r.code, 0) << r.err.toStdString();
  EXPECT_EQ(r.out.trimmed(), pdf);
  const QImage img = Raster(pdf, 254);
  // An A4 sheet: 210 x 297 mm.
  EXPECT_NEAR(img.width(), 2100, 1);
  EXPECT_NEAR(img.height(), 2970, 1);

  // The ruler: 100 mm long (1000 pixels) within 0.2 mm, where the page puts it.
  const QRect ruler = Box(img, QRect(Px(50, 2850), Px(1200, 2700)), Dark);
  ASSERT_FALSE(ruler.isNull());
  EXPECT_NEAR(ruler.width(), 1000, 2);
  EXPECT_NEAR(ruler.height(), 50, 2);
  EXPECT_NEAR(ruler.left(), Px(100, 0).x(), 2);
  EXPECT_NEAR(ruler.top(), Px(0, 2800).y(), 2);

  // The 1 km square at 1:10,000: 100 mm each way within 0.2 mm.
  const QRect square = Box(img, img.rect(), Blue);
  ASSERT_FALSE(square.isNull());
  const QRect marker = Box(img, img.rect(), Red);
  ASSERT_FALSE(marker.isNull());
  const QRect whole = square.united(marker);
  EXPECT_NEAR(whole.width(), 1000, 2);
  EXPECT_NEAR(whole.height(), 1000, 2);
  // The red marker (100 m x 50 m in the north-west corner) is at the top left: not mirrored.
  EXPECT_NEAR(marker.width(), 100, 2);
  EXPECT_NEAR(marker.height(), 50, 2);
  EXPECT_NEAR(marker.left(), whole.left(), 2);
  EXPECT_NEAR(marker.top(), whole.top(), 2);

  // The north arrow in its 15 mm square above the title block, 50 mm from its right edge.
  const QRect arrow = Box(img, QRect(Px(kW - 520, 575), Px(kW - 330, 385)), Dark);
  ASSERT_FALSE(arrow.isNull());
  EXPECT_GE(arrow.left(), Px(kW - 500, 0).x() - 2);
  EXPECT_LE(arrow.right(), Px(kW - 350, 0).x() + 2);
  EXPECT_NEAR(arrow.top(), Px(0, 555).y(), 3);
  EXPECT_NEAR(arrow.bottom(), Px(0, 405).y(), 3);
  // The title block's frame (80 x 30 mm in the bottom-right corner) and its title inside the top strip.
  const QRect frame = Box(img, QRect(Px(kW - 810, 290), Px(kW - 780, 70)), Dark);
  ASSERT_FALSE(frame.isNull());
  EXPECT_NEAR(frame.left(), Px(kW - 800, 0).x(), 2);
  const QRect title = Box(img, QRect(Px(kW - 790, 299), Px(kW - 10, 256)), Dark);
  ASSERT_FALSE(title.isNull());
  EXPECT_NEAR(title.left(), Px(kW - 760, 0).x(), 5);
  // Logo 2 fitted into its box (page 205..345 across, 10..95 mm up from 5): 140 x 70 units.
  const QRect logo = Box(img, img.rect(), Green);
  ASSERT_FALSE(logo.isNull());
  EXPECT_NEAR(logo.left(), Px(205, 0).x(), 2);
  EXPECT_NEAR(logo.top(), Px(0, 100).y(), 2);
  EXPECT_NEAR(logo.width(), 140, 2);
  EXPECT_NEAR(logo.height(), 70, 2);
}

TEST_F(PrintCli, AViewLaidOutAtAScaleOnTheChosenPaper) {
  BuildMeasuredLayout(db);
  ASSERT_EQ(
      Run({"views", "--save", "Square view", "--map", "Square", "--extent", "499750,6101250,501250,6099750"}).code, 0);
  const QString pdf = dir.filePath("view.pdf");
  const CliRun r =
      Run({"print", "--view", "square VIEW", "--scale", "5000", "--out", pdf, "--paper", "A3", "--landscape"});
  ASSERT_EQ(r.code, 0) << r.err.toStdString();
  const QImage img = Raster(pdf, 254);
  EXPECT_NEAR(img.width(), 4200, 3);  // A3 across (the sheet is a whole number of points)
  EXPECT_NEAR(img.height(), 2970, 3);
  // 1 km at 1:5,000: 200 mm.
  const QRect square = Box(img, img.rect(), Blue).united(Box(img, img.rect(), Red));
  EXPECT_NEAR(square.width(), 2000, 3);
  EXPECT_NEAR(square.height(), 2000, 3);
  // Centred on the page area.
  EXPECT_NEAR(square.center().x(), 2100, 80);
}

TEST_F(PrintCli, UsageAndMissingNamesAreErrors) {
  BuildMeasuredLayout(db);
  const QString pdf = dir.filePath("x.pdf");
  for (const QStringList& args : {QStringList{"print", "--out", pdf}, QStringList{"print", "--view", "v", "--out", pdf},
                                  QStringList{"print", "--view", "v", "--scale", "0", "--out", pdf},
                                  QStringList{"print", "--layout", "Measured", "--scale", "100", "--out", pdf},
                                  QStringList{"print", "--layout", "Measured", "--out", dir.filePath("x.png")},
                                  QStringList{"print", "--layout", "Measured", "--out", pdf, "--paper", "B5"}}) {
    const CliRun r = Run(args);
    EXPECT_EQ(r.code, 2) << args.join(' ').toStdString() << r.err.toStdString();
  }
  const CliRun missing = Run({"print", "--layout", "Nothing", "--out", pdf});
  EXPECT_EQ(missing.code, 1);
  EXPECT_TRUE(missing.err.contains("no print layout called \"Nothing\"")) << missing.err.toStdString();
  EXPECT_FALSE(QFile::exists(pdf));
}

}  // namespace
}  // namespace trevanix::test
