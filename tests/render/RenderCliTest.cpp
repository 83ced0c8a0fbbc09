// trevanix-cli render, run as a user would: pictures and PDF pages of the sample farm.
#include "ToolRun.h"
#include "SampleFarm.h"
#include "store/db/ConfigStore.h"
#include "store/db/MapDatabase.h"

#include <QFile>
#include <QImage>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace trevanix::test {
namespace {

using CliRun = ToolRun;

struct RenderCli : ::testing::Test {
  QTemporaryDir dir;
  QString db;

  void SetUp() override {
    // Both variables are set before the database is built and before any run, so this process and
    // every child that Run launches, which copies the environment at call time, look for
    // configuration and data under this test's own temporary directory.
    qputenv("XDG_CONFIG_HOME", dir.filePath("config").toUtf8());
    qputenv("XDG_DATA_HOME", dir.filePath("data").toUtf8());
    db = dir.filePath("farm.db");
    BuildSampleFarm(db);
  }
  // Cli puts the render subcommand first; Run is also used directly for other subcommands such as
  // views, and every call passes --db so each command works on this test's database.
  CliRun Cli(const QStringList& args) { return Run(QStringList{"render"} + args); }
  CliRun Run(const QStringList& args) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove("QT_QPA_PLATFORM");  // the command picks the offscreen platform itself
    return RunCli(QStringList{"--db", db} + args, ToolOptions().Env(env));
  }
};

TEST_F(RenderCli, WritesPicturesAndPdfPagesOfTheRequestedSize) {
  for (const char* name : {"farm.png", "farm.jpg"}) {
    const QString out = dir.filePath(name);
    // The output format follows the --out name: .png and .jpg both succeed here, while a .gif name
    // is refused with exit code 2 in the usage cases below.
    const CliRun r = Cli({"--map", kSampleMapName, "--size", "320x240", "--out", out});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    // On success the only standard output is the path that was written.
    EXPECT_EQ(r.out.trimmed(), out);
    QImage img(out);
    ASSERT_FALSE(img.isNull()) << name;
    EXPECT_EQ(img.size(), QSize(320, 240));
    // The paddocks' green solid fill is there.
    int green = 0;
    for (int y = 0; y < img.height(); ++y)
      for (int x = 0; x < img.width(); ++x) {
        const QColor c = img.pixelColor(x, y);
        // A tolerance of 12 per channel still counts pixels shifted by JPEG compression; 2000 of
        // the 76800 pixels is about 2.6 percent of the picture.
        if (std::abs(c.red() - 0x86) < 12 && std::abs(c.green() - 0xE0) < 12 && std::abs(c.blue() - 0x7C) < 12) ++green;
      }
    EXPECT_GT(green, 2000) << name;
  }
  // An extent in the map's coordinates.
  const QString part = dir.filePath("part.png");
  // The extent spans 200 by 100 map units, the same 2:1 shape as the 200x100 picture asked for.
  ASSERT_EQ(Cli({"--map", kSampleMapName, "--extent", "500000,6100200,500200,6100100", "--size", "200x100", "--out", part}).code, 0);
  EXPECT_EQ(QImage(part).size(), QSize(200, 100));

  const QString pdf = dir.filePath("farm.pdf");
  const CliRun r = Cli({"--map", kSampleMapName, "--size", "960x480", "--out", pdf});
  ASSERT_EQ(r.code, 0) << r.err.toStdString();
  QFile f(pdf);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  const QByteArray bytes = f.readAll();
  // A .pdf name gives a PDF document rather than a picture.
  EXPECT_TRUE(bytes.startsWith("%PDF-"));
  // One page of 960 x 480 pixels at 96 per inch: 720 x 360 points.
  const QRegularExpression box(QStringLiteral("/MediaBox \\[0 0 ([0-9.]+) ([0-9.]+)\\]"));
  // fromLatin1 maps each byte to one character, so the binary streams in the file cannot stop the
  // search for the page box.
  const auto m = box.match(QString::fromLatin1(bytes));
  ASSERT_TRUE(m.hasMatch());
  // Half a point of tolerance accepts the size whether the writer prints it whole or with
  // decimals.
  EXPECT_NEAR(m.captured(1).toDouble(), 720, 0.5);
  EXPECT_NEAR(m.captured(2).toDouble(), 360, 0.5);
}

// Smooth drawing, the default, shades the edges of lines, fills and text; --crisp and the view
// option that turns it off draw only the map's own colours on whole pixels.
TEST_F(RenderCli, SmoothByDefaultAndCrispOnRequest) {
  // Each call renders the map at 400x300 into the same file, overwriting it, and counts distinct
  // pixel values; converting to RGB32 first makes values from any stored format comparable.
  const auto colours = [&](const QStringList& extra) {
    const QString out = dir.filePath("shades.png");
    const CliRun r = Cli(QStringList{"--map", kSampleMapName, "--size", "400x300", "--out", out} + extra);
    EXPECT_EQ(r.code, 0) << r.err.toStdString();
    const QImage img = QImage(out).convertToFormat(QImage::Format_RGB32);
    QSet<QRgb> seen;
    for (int y = 0; y < img.height(); ++y)
      for (int x = 0; x < img.width(); ++x) seen.insert(img.pixel(x, y));
    return seen.size();
  };
  const qsizetype smooth = colours({}), crisp = colours({"--crisp"});
  // Antialiased edges add in-between shades everywhere lines, fills and text meet, so smooth
  // drawing must use more than three times the distinct colours of crisp drawing.
  EXPECT_GT(smooth, 3 * crisp) << smooth << " colours smooth, " << crisp << " crisp";
  {
    // The database is opened in this process only to store MA_Smooth as false, and closed before
    // the next run, which then passes no --crisp flag yet must give the crisp colour count.
    TMapDatabase loader;
    TMapManager manager;
    OpenMappingDatabase(db, manager, loader);
    WriteBool(QStringLiteral("MA_Smooth"), false);
    CloseMappingDatabase(manager);
  }
  EXPECT_EQ(colours({}), crisp);
}

TEST_F(RenderCli, BadUsageUnknownMapAndSavedViews) {
  const QString out = dir.filePath("x.png");
  const struct {
    QStringList args;
    int code;
    const char* says;
  } cases[] = {
      {{"--map", kSampleMapName, "--out", out}, 2, "--size"},
      {{"--map", kSampleMapName, "--size", "0x100", "--out", out}, 2, "--size"},
      {{"--map", kSampleMapName, "--size", "wide", "--out", out}, 2, "--size"},
      {{"--map", kSampleMapName, "--size", "100x100", "--out", dir.filePath("x.gif")}, 2, "--out"},
      {{"--map", kSampleMapName, "--size", "100x100", "--out", out, "--extent", "1,2,3"}, 2, "--extent"},
      {{"--size", "100x100", "--out", out}, 2, "--view NAME or --map NAME"},
      {{"--view", "Home", "--map", kSampleMapName, "--size", "100x100", "--out", out}, 2, "--view NAME or --map NAME"},
      {{"--map", kSampleMapName, "--size", "100x100", "--out", out, "stray"}, 2, "usage"},
      {{"--map", "Nowhere", "--size", "100x100", "--out", out}, 1, "no map called \"Nowhere\""},
      {{"--view", "Home", "--size", "100x100", "--out", out}, 1, "no view called \"Home\""},
      {{"--view", "Home", "--extent", "1,2,3,4", "--size", "100x100", "--out", out}, 2, "--extent goes with --map"},
  };
  // Exit code 2 marks wrong usage and 1 a well-formed request naming something that does not
  // exist; either way the error text must name the problem, standard output stays empty and no
  // picture is written.
  for (const auto& k : cases) {
    const CliRun r = Cli(k.args);
    EXPECT_EQ(r.code, k.code) << k.args.join(' ').toStdString() << "\n" << r.err.toStdString();
    EXPECT_TRUE(r.err.contains(k.says)) << r.err.toStdString();
    EXPECT_TRUE(r.out.isEmpty());
    EXPECT_FALSE(QFile::exists(out)) << k.args.join(' ').toStdString();
  }
}

TEST_F(RenderCli, SavedViewsAreListedSavedDeletedAndDrawnAsTheirMapAtTheirExtent) {
  // The listing is tab-separated with a header line, so with no saved views it is the header
  // alone.
  const QString header = "id\tname\ttype\tmaps\n";
  EXPECT_EQ(Run({"views"}).out, header);
  const QString first = "500000,6100200,500200,6100100", second = "499950,6100250,500300,6100050";
  const CliRun saved = Run({"views", "--save", "Home", "--map", kSampleMapName, "--extent", first});
  ASSERT_EQ(saved.code, 0) << saved.err.toStdString();
  // The save prints the header and then the new row; its first field, the identifier, is left
  // unchecked because the database assigns it.
  const QStringList row = saved.out.split('\n')[1].split('\t');
  ASSERT_EQ(row.size(), 4) << saved.out.toStdString();
  EXPECT_EQ(row.mid(1), (QStringList{"Home", "view", "1"}));
  // The same name in other letters replaces the view, keeping one.
  ASSERT_EQ(Run({"views", "--save", "HOME", "--map", kSampleMapName, "--extent", second}).code, 0);
  const CliRun listed = Run({"views"});
  // Two line endings mean the header and exactly one view, and that view now carries the later
  // spelling HOME.
  ASSERT_EQ(listed.out.count('\n'), 2) << listed.out.toStdString();
  EXPECT_TRUE(listed.out.contains("\tHOME\tview\t1\n"));

  // The saved view draws exactly what the map draws at the view's extent.
  const QString byView = dir.filePath("view.png"), byMap = dir.filePath("map.png"), other = dir.filePath("other.png");
  // Asking for "home" finds the view saved as HOME; the picture must equal the map at the second
  // extent and differ from the first, which shows the replacing save kept its own extent.
  ASSERT_EQ(Cli({"--view", "home", "--size", "320x240", "--out", byView}).code, 0);
  ASSERT_EQ(Cli({"--map", kSampleMapName, "--extent", second, "--size", "320x240", "--out", byMap}).code, 0);
  ASSERT_EQ(Cli({"--map", kSampleMapName, "--extent", first, "--size", "320x240", "--out", other}).code, 0);
  const QImage viewImage(byView), mapImage(byMap), otherImage(other);
  ASSERT_FALSE(viewImage.isNull());
  EXPECT_EQ(viewImage.convertToFormat(QImage::Format_RGB32), mapImage.convertToFormat(QImage::Format_RGB32));
  EXPECT_NE(viewImage.convertToFormat(QImage::Format_RGB32), otherImage.convertToFormat(QImage::Format_RGB32));

  // Deleting prints the header and the removed row, after which the listing holds only the header.
  const CliRun deleted = Run({"views", "--delete", "home"});
  ASSERT_EQ(deleted.code, 0) << deleted.err.toStdString();
  EXPECT_TRUE(deleted.out.startsWith(header));
  EXPECT_TRUE(deleted.out.contains("\tHOME\tview\t1\n"));
  EXPECT_EQ(Run({"views"}).out, header);

  const struct {
    QStringList args;
    int code;
    const char* says;
  } refusals[] = {
      {{"views", "--delete", "Home"}, 1, "no view called \"Home\""},
      {{"views", "--save", "Home"}, 2, "--map"},
      {{"views", "--save", "Home", "--map", "Nowhere"}, 1, "no map called \"Nowhere\""},
      {{"views", "--save", "A", "--delete", "B"}, 2, "either"},
      {{"views", "--map", kSampleMapName}, 2, "go with --save"},
      {{"views", "--save", " ", "--map", kSampleMapName}, 2, "name"},
  };
  for (const auto& k : refusals) {
    const CliRun r = Run(k.args);
    EXPECT_EQ(r.code, k.code) << k.args.join(' ').toStdString() << "\n" << r.err.toStdString();
    EXPECT_TRUE(r.err.contains(k.says)) << r.err.toStdString();
    EXPECT_TRUE(r.out.isEmpty());
  }
  // Still only the header, so none of the refused commands saved anything.
  EXPECT_EQ(Run({"views"}).out, header);
}

}  // namespace
}  // namespace trevanix::test
