// Stored palettes and palette files: the data fix that imports the shipped files, and
// trevanix-cli palettes run as a user would.
#include "ToolRun.h"
#include "DbTestSupport.h"
#include "store/db/PaletteStore.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>

namespace trevanix::test {
namespace {

// Creates or truncates the file and writes the bytes. A failed open returns only from this helper,
// so the calling test goes on and then fails on the missing file.
void WriteFile(const QString& path, const QByteArray& bytes) {
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(bytes);
}

// Gives an empty array when the file cannot be opened, so a comparison against it fails without
// stopping the test.
QByteArray ReadFile(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Reuses DbFixture as it is under a suite name for these tests, which work in its folder dir.
struct PaletteStore : DbFixture {};

TEST_F(PaletteStore, DataFixImportsPaletteFilesThroughTheParser) {
  QDir(dir.path()).mkdir("palettes");
  // The lowercase rgb key still counts, but the RGB line for index 9 has only three numbers and is
  // dropped: the expected palette below changes only indexes 0 and 255.
  WriteFile(dir.filePath("palettes/White To Red.tvp"),
            "$TrevanixPalette\r\nVersion=768\r\nSize=256\r\nRGB=0,255,255,255\r\nrgb=255,255,0,0\r\nRGB=9,1,2\r\n");
  // ReadPaletteFile is the reader the fix calls for each file in the folder, and the stored name
  // is the file name without its extension.
  RunDataFixes(dbnames::MappingLocal, ReadPaletteFile, dir.filePath("palettes"));

  TMapPalette expected = BuiltInPalette(0);
  SetPaletteColour(expected, 0, 0xFFFFFF);
  // Index 255 is red 255, green 0, blue 0, which in the 0x00BBGGRR form is 0x0000FF.
  SetPaletteColour(expected, 255, 0x0000FF);
  const std::vector<TPaletteRow> rows = ListPalettes();
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].Description, "White To Red");
  EXPECT_FALSE(rows[0].Hidden);
  // Stored in the standard text form, and read back by any letter case of the name.
  EXPECT_EQ(FetchValue("SELECT Construct FROM MapPalettes").toString(), PaletteToText(expected));
  EXPECT_EQ(LoadPalette("white to red"), expected);
  // A name that was never stored gives an empty optional.
  EXPECT_FALSE(LoadPalette("White To Blue"));
  // DeletePalette matches the name without case and returns how many rows it removed.
  EXPECT_EQ(DeletePalette("WHITE TO RED"), 1);
  EXPECT_TRUE(ListPalettes().empty());
}

TEST_F(PaletteStore, TheShippedPalettesAreStoredOnce) {
  // A second run of the fixes must not add a second copy of any palette.
  RunDataFixesWithPalettes(dbnames::MappingLocal);
  RunDataFixesWithPalettes(dbnames::MappingLocal);
  QStringList names;
  for (const TPaletteRow& r : ListPalettes()) names << r.Description;
  names.sort();
  EXPECT_EQ(names, QStringList({"White To Blue", "White To Green", "White To Red", "White To Yellow"}));
  const std::optional<TMapPalette> blue = LoadPalette("White To Blue");
  ASSERT_TRUE(blue);
  EXPECT_EQ(PaletteColour(*blue, 0), 0xFFFFFFu);
  EXPECT_EQ(PaletteColour(*blue, 255), 0xFF0000u);  // 0x00BBGGRR
  // Yellow is full red plus full green, so it is 0x00FFFF in 0x00BBGGRR.
  EXPECT_EQ(PaletteColour(*LoadPalette("White To Yellow"), 255), 0x00FFFFu);
}

TEST_F(PaletteStore, FilesRoundTrip) {
  TMapPalette p = ColourModePalette(10);
  const QString file = dir.filePath("scattered.tvp");
  WritePaletteFile(file, p);
  // A written file opens with the marker line and CR LF, which is 16 characters plus 2.
  EXPECT_EQ(ReadFile(file).left(18), QByteArray("$TrevanixPalette\r\n"));
  EXPECT_EQ(ReadPaletteFile(file), PaletteToText(p));
  // A missing file reads as an empty optional instead of throwing, while writing into a folder
  // that does not exist throws EMapError.
  EXPECT_FALSE(ReadPaletteFile(dir.filePath("missing.tvp")));
  EXPECT_THROW(WritePaletteFile(dir.filePath("no/such/folder/x.tvp"), p), EMapError);
}

// Not a database fixture: each test has only a fresh temporary folder, and its CLI runs keep
// farm.db there.
struct CliPalettes : ::testing::Test {
  QTemporaryDir dir;

  ToolRun Cli(const QStringList& args) {
    // Every run in a test uses the same farm.db and an environment that HomeEnvironment builds on
    // this folder.
    return RunCli(QStringList{"--db", dir.filePath("farm.db")} + args, ToolOptions().Env(HomeEnvironment(dir.path())));
  }
};

TEST_F(CliPalettes, ImportListShowExportDelete) {
  const QString source = dir.filePath("Sunset.tvp");
  // No Version or Size lines are needed. Index 300 lies outside the palette and is not taken,
  // while index 3 gets red 10, green 20 and blue 30.
  WriteFile(source, "$TrevanixPalette\r\nRGB=3,10,20,30\r\nRGB=300,1,1,1\r\n");
  ToolRun r = Cli({"palettes", "--import", source});
  ASSERT_EQ(r.code, 0) << r.err.toStdString();
  EXPECT_TRUE(r.out.startsWith("id\tname\thidden\n")) << r.out.toStdString();
  EXPECT_TRUE(r.out.endsWith("\tSunset\t0\n")) << r.out.toStdString();

  // A second import of the same name is refused unless asked to replace.
  r = Cli({"palettes", "--import", source, "--name", "SUNSET"});
  // Names match without case, so SUNSET clashes with Sunset, and exit code 1 reports the refusal.
  EXPECT_EQ(r.code, 1);
  EXPECT_TRUE(r.err.contains("--replace")) << r.err.toStdString();
  r = Cli({"palettes", "--import", source, "--name", "sunset", "--replace"});
  EXPECT_EQ(r.code, 0) << r.err.toStdString();
  r = Cli({"palettes"});
  // The header plus one row, so the replacing import added no second palette, and the stored name
  // now has the new letter case.
  EXPECT_EQ(r.out.count('\n'), 2) << r.out.toStdString();
  EXPECT_TRUE(r.out.contains("\tsunset\t0\n")) << r.out.toStdString();

  TMapPalette expected = BuiltInPalette(0);
  // Red 10, green 20 and blue 30 from the file pack as 0x1E140A in 0x00BBGGRR.
  SetPaletteColour(expected, 3, 0x1E140A);
  r = Cli({"palettes", "--show", "Sunset"});
  EXPECT_EQ(r.code, 0) << r.err.toStdString();
  // The CLI prints the text form with LF line ends, where the stored form uses CR LF.
  EXPECT_EQ(r.out, PaletteToText(expected).replace("\r\n", "\n"));

  const QString out = dir.filePath("copy.tvp");
  r = Cli({"palettes", "--export", "sunset", "--out", out});
  EXPECT_EQ(r.code, 0) << r.err.toStdString();
  EXPECT_EQ(ReadPaletteFile(out), PaletteToText(expected));

  r = Cli({"palettes", "--delete", "Sunset"});
  EXPECT_EQ(r.code, 0);
  // Once the palette is deleted, showing or deleting that name exits with 1.
  EXPECT_EQ(Cli({"palettes", "--show", "Sunset"}).code, 1);
  EXPECT_EQ(Cli({"palettes", "--delete", "Sunset"}).code, 1);
}

TEST_F(CliPalettes, BuiltInPalettesAndUsage) {
  ToolRun r = Cli({"palettes", "--builtin", "4"});
  EXPECT_EQ(r.code, 0) << r.err.toStdString();
  EXPECT_EQ(r.out, PaletteToText(BuiltInPalette(4)).replace("\r\n", "\n"));
  r = Cli({"palettes", "--mode", "10", "--out", dir.filePath("m10.tvp")});
  EXPECT_EQ(r.code, 0) << r.err.toStdString();
  EXPECT_EQ(ReadPaletteFile(dir.filePath("m10.tvp")), PaletteToText(ColourModePalette(10)));
  r = Cli({"palettes", "--builtin", "5"});
  // An unknown built-in index and an unknown colour mode are request failures with code 1, not
  // usage errors.
  EXPECT_EQ(r.code, 1);
  EXPECT_TRUE(r.err.contains("Unknown palette")) << r.err.toStdString();
  EXPECT_TRUE(Cli({"palettes", "--mode", "11"}).err.contains("Unknown ColorMode"));
  // Exit code 2 marks a command line that cannot be used: a non-number for --builtin, --export
  // without --out, two actions at once, --name without --import, or a stray argument.
  for (const QStringList& bad : {QStringList{"palettes", "--builtin", "x"}, QStringList{"palettes", "--export", "a"},
                                 QStringList{"palettes", "--show", "a", "--delete", "a"},
                                 QStringList{"palettes", "--name", "a"}, QStringList{"palettes", "extra"}})
    EXPECT_EQ(Cli(bad).code, 2) << bad.join(' ').toStdString();
}

}  // namespace
}  // namespace trevanix::test
