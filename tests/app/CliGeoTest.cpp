// trevanix-cli convert and distance, run as a user would.
#include "ToolRun.h"

#include <QProcess>
#include <QTemporaryFile>
#include <gtest/gtest.h>

namespace {

using trevanix::test::ToolRun;

// RunTool writes the bytes only when there are some, but always closes standard input, so a
// command reading it sees end of input at once.
ToolRun Cli(const QStringList& args, const QByteArray& input = {}) {
  return trevanix::test::RunCli(args, trevanix::test::ToolOptions().Input(input));
}

TEST(CliConvert, GoodAndBadLinesEachGetTheirLine) {
  // Five lines: a good position, text, a latitude beyond 90, a tab-separated line ending in CRLF,
  // and four numbers; each gets one output line in order, and a single error line makes the exit
  // code 1.
  const ToolRun r = Cli({"convert", "--from", "GDA94", "--to", "MGA94"},
                       "144.424867889 -37.951033417\n"
                       "not a position\n"
                       "147 -95\n"
                       "147.0\t-35.0\r\n"
                       "1 2 3 4\n");
  EXPECT_EQ(r.code, 1);
  ASSERT_EQ(r.Lines().size(), 5) << r.Lines().join('|').toStdString();
  // The zone follows from the longitude by the usual 6-degree rule: (144.42 + 180) / 6 = 54.07, so
  // zone 55.
  EXPECT_EQ(r.Lines()[0], "273741.297 5796489.777 55");
  EXPECT_TRUE(r.Lines()[1].startsWith("error: ")) << r.Lines()[1].toStdString();
  EXPECT_TRUE(r.Lines()[2].startsWith("error: Invalidate Latitude (north/south) of -95")) << r.Lines()[2].toStdString();
  // 147 degrees is zone 55's central meridian, so the easting is exactly 500000; the tab and the
  // CRLF are both accepted.
  EXPECT_EQ(r.Lines()[3], "500000.000 6126956.936 55");
  EXPECT_TRUE(r.Lines()[4].startsWith("error: "));
}

TEST(CliConvert, FromFileGridToGeographicAndUnsupportedPairs) {
  QTemporaryFile file;
  ASSERT_TRUE(file.open());
  // The first line takes its zone from "MGA94:55"; the second names zone 55 itself.
  file.write("273741.297 5796489.777\n228854.052 5828259.038 55\n");
  file.close();
  ToolRun r = Cli({"convert", "--from", "MGA94:55", "--to", "GDA94", file.fileName()});
  EXPECT_EQ(r.code, 0) << r.err.toStdString();
  ASSERT_EQ(r.Lines().size(), 2);
  const QStringList f = r.Lines()[0].split(' ');
  ASSERT_EQ(f.size(), 3);
  EXPECT_NEAR(f[0].toDouble(), 144.424867889, 2e-8);
  EXPECT_NEAR(f[1].toDouble(), -37.951033417, 2e-8);
  // Geographic output carries zone 0 as its third field.
  EXPECT_EQ(f[2], "0");
  EXPECT_EQ(f[0].section('.', 1).size(), 9);

  r = Cli({"convert", "--from", "MGA94:55", "--to", "NZMG"}, "273741.297 5796489.777\n");
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.Lines(), QStringList{"error: Grid transformations not available ... (MGA94 to NZMG)"});

  r = Cli({"convert", "--from", "AGD66", "--to", "WGS84"}, "147 -35\n");
  EXPECT_EQ(r.code, 1);
  ASSERT_EQ(r.Lines().size(), 1);
  EXPECT_TRUE(r.Lines()[0].startsWith("error: Note: Ellipsoid transformations from AGD66 to WGS84"));

  r = Cli({"convert", "--from", "GDA94", "--to", "MGA94:56"}, "150.5 -35\n");
  EXPECT_EQ(r.code, 0);
  ASSERT_EQ(r.Lines().size(), 1);
  EXPECT_TRUE(r.Lines()[0].endsWith(" 56"));
  // Degrees, minutes and seconds texts: a value that rounds up to 60 seconds carries.
  r = Cli({"convert", "--from", "GDA94", "--to", "WGS84", "--dms"}, "147.0 -35.29999999\n");
  EXPECT_EQ(r.code, 0);
  // -35.29999999 is 17.9999994 minutes, that is 17' 59.99996", which rounds to 60.000 at three
  // decimals and carries to 18' 0.000".
  EXPECT_EQ(r.Lines(), QStringList{QString::fromUtf8("147°  0' 0.000\"E\t35° 18' 0.000\"S\t0")});
}

// Lines that no conversion can serve are error lines, never positions: grid input or results
// outside the valid range of their zone, AMG input as much as MGA input.
TEST(CliConvert, PositionsOutsideTheValidRangeAreErrors) {
  struct Row {
    QStringList args;
    QByteArray input;
    QStringList expected;  // "error" for an error line, else the start of the line
  };
  const Row rows[] = {
      {{"--from", "MGA94:55", "--to", "MGA94:56"},
       // 8.6 degrees west of zone 56's meridian still; 10.6 degrees no more
       "273741.297 5796489.777\n100000 6000000\n1e9 6e6\n800000 6126956.936\n-5e6 6e6\n",
       {"-254059.449 5764768.247 56", "error", "error", "252105.040 6128521.501 56", "error"}},
      {{"--from", "GDA94", "--to", "MGA94:56"}, "152.9 -35\n120 -35\n", {"490", "error"}},
      {{"--from", "AMG84:55", "--to", "GDA94"}, "692000 6092000\n9e7 6e6\n500000 -5e7\n",
       {"149.", "error", "error"}},
      {{"--from", "AMG84:55", "--to", "MGA94"}, "9e7 6e6\n", {"error"}},
      {{"--from", "MGA94:55", "--to", "AMG84"}, "1e12 1e12\n", {"error"}},
      // the New Zealand grid folds far positions onto New Zealand
      {{"--from", "GDA94", "--to", "NZMG"}, "174.7762 -41.2865\n122.6362 -43.5321\n", {"2658758.", "error"}},
  };
  for (const Row& r : rows) {
    const ToolRun out = Cli(QStringList{"convert"} + r.args, r.input);
    const std::string what = r.args.join(' ').toStdString() + ": " + out.Lines().join('|').toStdString();
    // A row whose expected lines include any error must exit with 1; otherwise with 0.
    EXPECT_EQ(out.code, r.expected.contains("error") ? 1 : 0) << what;
    ASSERT_EQ(out.Lines().size(), r.expected.size()) << what;
    for (qsizetype i = 0; i < r.expected.size(); ++i) {
      if (r.expected[i] == "error")
        EXPECT_TRUE(out.Lines()[i].startsWith("error: ")) << what;
      else
        EXPECT_TRUE(out.Lines()[i].startsWith(r.expected[i])) << what;
    }
  }
  const ToolRun far = Cli({"convert", "--from", "MGA94:55", "--to", "MGA94:56"}, "1e9 6e6\n");
  // The message repeats the input position with three decimals along with its source grid and
  // zone.
  EXPECT_EQ(far.Lines(), QStringList{"error: 1000000000.000 6000000.000 lies outside the valid range for MGA94 zone 55"});
}

TEST(CliConvert, BadUsage) {
  // Missing --to, an unknown system, zone 99 and a zone on a geographic system are usage errors:
  // exit 2 with the usage text on standard error.
  for (const QStringList& args : {QStringList{"convert", "--from", "GDA94"}, QStringList{"convert", "--from", "XYZ", "--to", "MGA94"},
                                  QStringList{"convert", "--from", "GDA94", "--to", "MGA94:99"},
                                  QStringList{"convert", "--from", "GDA94:55", "--to", "MGA94"}}) {
    const ToolRun r = Cli(args);
    EXPECT_EQ(r.code, 2) << args.join(' ').toStdString();
    EXPECT_TRUE(r.err.contains("usage:"));
  }
  // An unreadable input file is a run-time failure, 1, not a usage error.
  EXPECT_EQ(Cli({"convert", "--from", "GDA94", "--to", "MGA94", "/no/such/file"}).code, 1);
}

TEST(CliDistance, GroundDistances) {
  ToolRun r = Cli({"distance", "--sys", "GDA94", "144.424867889", "-37.951033417", "143.926495528", "-37.652821139"});
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(r.Lines(), QStringList{"54972.271"});
  // Grid distances are plane distances: the 3-4-5 triangle gives 5.000.
  r = Cli({"distance", "--sys", "MGA94:55", "0", "0", "3", "-4"});
  EXPECT_EQ(r.Lines(), QStringList{"5.000"});
  r = Cli({"distance", "--sys", "WGS84", "0", "0", "180", "0"});
  EXPECT_EQ(r.code, 1);
  // A failed distance prints nothing on standard output.
  EXPECT_TRUE(r.Lines().isEmpty());
  // Too few numbers or one that does not parse is a usage error, while a latitude of 95 parses and
  // fails at run time.
  EXPECT_EQ(Cli({"distance", "--sys", "WGS84", "0", "0", "1"}).code, 2);
  EXPECT_EQ(Cli({"distance", "--sys", "WGS84", "0", "0", "1", "x"}).code, 2);
  EXPECT_EQ(Cli({"distance", "--sys", "WGS84", "0", "95", "1", "0"}).code, 1);
}

}  // namespace
