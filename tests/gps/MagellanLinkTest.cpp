// The Magellan exchange: the sentence codec, the engine with a clock of its own, and
// trevanix-cli magellan against a unit played on a pseudo-terminal by the test.
#include "ToolRun.h"
#include "GpsTestSupport.h"
#include "WaypointFarm.h"
#include "gps/GarminWaypoints.h"
#include "gps/MagellanLink.h"

#include "base/UserPrompts.h"
#include "store/db/MapDatabase.h"
#include "store/model/MapManager.h"

#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdio>

namespace trevanix {
namespace {

// "$" + body + "*" + the XOR of the body's bytes, worked out here byte by byte.
std::string Framed(const std::string& body) {
  // The XOR runs over unsigned char, so bytes above 0x7F are not sign-extended. The result stays
  // in 0..255, so "%02X" always writes exactly two upper-case hex digits, and hex[3] holds them
  // plus the terminator.
  unsigned x = 0;
  for (unsigned char c : body) x ^= c;
  char hex[3];
  std::snprintf(hex, sizeof hex, "%02X", x);
  return "$" + body + "*" + hex + "\r\n";
}

// Each case is formatted, its hemisphere letter is checked, and then it is parsed back. The
// tolerance is half of the last printed digit (0.0005 minute is 0.5/60000 degree), plus a margin
// for floating point. For example, -31.9726944 has 0.9726944 * 60 = 58.361664 minutes, so it is
// printed as "3158.362" with 'S'.
TEST(MagellanCodec, DegreesAndMinutesBothWays) {
  const struct {
    double degrees;
    bool latitude;
    const char* text;
    char hemisphere;
  } cases[] = {
      {-31.9726944, true, "3158.362", 'S'},
      {115.8486667, false, "11550.920", 'E'},
      {0.0, true, "0.000", 'N'},
      {-0.5, false, "30.000", 'W'},
      {12.9999999, true, "1300.000", 'N'},    // 59.999994' rounds into the next degree
      {-179.99999, false, "17959.999", 'W'},  // 59.9994' stays below it
      {1.0 / 60 / 1000 * 0.4, true, "0.000", 'N'},
      {90, true, "9000.000", 'N'},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    // '?' is no valid hemisphere, so a formatter that never sets the letter fails the check rather
    // than passing by chance.
    char h = '?';
    EXPECT_EQ(magellan::FormatCoordinate(c.degrees, c.latitude, h), QString(c.text));
    EXPECT_EQ(h, c.hemisphere);
    // The hemisphere goes in as a one-letter string, the form a sentence field has.
    const auto back = magellan::ParseCoordinate(QString(c.text), QString(QChar(c.hemisphere)), c.latitude);
    ASSERT_TRUE(back.has_value());
    EXPECT_NEAR(*back, c.degrees, 0.5 / 60000 + 1e-12);
  }
  // Reading, with letters in either case.
  EXPECT_NEAR(*magellan::ParseCoordinate(u"3158.362", u"s", true), -31.97270, 5e-6);
  EXPECT_NEAR(*magellan::ParseCoordinate(u"11550.920", u"e", false), 115.84867, 5e-6);
  // Leading zeros and a single decimal are accepted. 30.5 minutes is 0.508333 degrees, negated for
  // W.
  EXPECT_NEAR(*magellan::ParseCoordinate(u"00030.5", u"W", false), -0.508333333, 1e-9);
  // Every pair must fail: minutes of 60, an empty value or an empty hemisphere, a longitude letter
  // on a latitude, a sign, a latitude above 90, a stray letter, exponent notation, and a
  // two-letter hemisphere.
  for (const auto& bad : {std::pair<const char*, const char*>{"3160.000", "S"},
                          {"", "N"},
                          {"3158.362", ""},
                          {"3158.362", "E"},
                          {"-3158.3", "N"},
                          {"9100.000", "N"},
                          {"31x8.3", "N"},
                          {"1e3", "N"},
                          {"3158.362", "NS"}}) {
    SCOPED_TRACE(bad.first);
    EXPECT_FALSE(magellan::ParseCoordinate(QString(bad.first), QString(bad.second), true).has_value());
  }
  // With the latitude flag false, the value is judged against the longitude range, and 181 degrees
  // is outside it.
  EXPECT_FALSE(magellan::ParseCoordinate(u"18100.000", u"E", false).has_value());
}

TEST(MagellanCodec, SentencesCarryTheirChecksumAndCleanNames) {
  // Sentence() and Framed must agree byte for byte, including the upper-case checksum and the
  // trailing CR LF.
  EXPECT_EQ(magellan::Sentence("PMGNCMD,VERSION").toStdString(), Framed("PMGNCMD,VERSION"));
  EXPECT_EQ(magellan::Sentence("PMGNCMD,WAYPOINT").toStdString(), Framed("PMGNCMD,WAYPOINT"));
  // The field order is latitude, hemisphere, longitude, hemisphere, "0,M", the name, an empty
  // comment and "a".
  EXPECT_EQ(magellan::WaypointSentence({"Home", -31.9726944, 115.8486667}).toStdString(),
            Framed("PMGNWPL,3158.362,S,11550.920,E,0,M,Home,,a"));
  // The comma, asterisks and dollar sign would split the name field or end the sentence early, so
  // they are gone from the name. 1 and -1 degree become "100.000", which is 1 degree and 0.000
  // minutes.
  EXPECT_EQ(magellan::WaypointSentence({"Gate, *north* $1", 1, -1}).toStdString(),
            Framed("PMGNWPL,100.000,N,100.000,W,0,M,Gate north 1,,a"));
  const struct {
    const char* in;
    const char* out;
  } names[] = {{"Dam", "Dam"},           {"Ch\u00e2teau \u00e9t\u00e9", "Chateau ete"},
               {"a,b,c", "a b c"},       {"\u6c34 tank", "tank"},
               {"tab\there", "tabhere"}, {" *** ", ""}};
  // Accents are dropped, commas become spaces, tabs and characters with no plain form vanish, and
  // surrounding spaces are trimmed. A name of symbols only therefore becomes empty.
  for (const auto& n : names) EXPECT_EQ(magellan::CleanName(QString::fromUtf8(n.in)), QString(n.out)) << n.in;
}

// Feeds sentences to an engine at a given time.
void Feed(MagellanEngine& e, const std::string& bytes, int64_t now) { e.Receive(QByteArrayView(bytes), now); }

// Every time passed to Start, Receive and Tick is a plain number from the test, so the engine's
// state depends only on what it is fed. Each block uses a fresh engine.
TEST(MagellanEngine, DownloadEndsAtEndAtTheTimeLimitOrOnAbort) {
  {
    MagellanEngine e;
    e.Start(TMagellanOperation::Download, 0);
    // A download queues its three commands at once. TakeOutput hands over what the engine wants
    // written to the line.
    EXPECT_EQ(e.TakeOutput().toStdString(),
              Framed("PMGNCMD,VERSION") + Framed("PMGNCMD,HANDOFF") + Framed("PMGNCMD,WAYPOINT"));
    EXPECT_EQ(e.StatusText(), "Waiting for GPS...");
    // A version answer, a waypoint split across reads, one with too few fields, one whose
    // numbers do not parse, one with a wrong checksum, then END.
    const std::string w1 = Framed("PMGNWPL,3158.362,S,11550.920,E,0000000,M,Home,comment,a");
    // Only the first 20 bytes of w1 come with the version answer, so the engine must hold a
    // partial sentence until the next Receive.
    Feed(e, Framed("PMGNVER,1,2,3") + w1.substr(0, 20), 10);
    Feed(e, w1.substr(20), 20);
    // Three bad sentences follow, but Malformed ends at 2, so one of them is discarded without
    // being counted.
    Feed(e, Framed("PMGNWPL,3158.362,S,11550.920,E,0,M"), 30);
    Feed(e, Framed("PMGNWPL,31x8.362,S,11550.920,E,0,M,Bad,,a"), 30);
    Feed(e, "$PMGNWPL,3158.362,S,11550.920,E,0,M,Wrong,,a*00\r\n", 30);
    EXPECT_EQ(e.StatusText(), "Got 1 Waypoints");
    // The waypoint in the same read as END, after it, is not kept: the list still holds one entry
    // once the state is Done.
    Feed(e, Framed("PMGNCMD,END") + Framed("PMGNWPL,100.000,N,100.000,E,0,M,Late,,a"), 40);
    EXPECT_EQ(e.state(), MagellanEngine::State::Done);
    ASSERT_EQ(e.Waypoints().size(), 1u);
    EXPECT_EQ(e.Waypoints()[0].Name, "Home");
    EXPECT_NEAR(e.Waypoints()[0].Latitude, -31.97270, 5e-6);
    EXPECT_EQ(e.Malformed(), 2);
  }
  {  // END first.
    MagellanEngine e;
    e.Start(TMagellanOperation::Download, 0);
    Feed(e, Framed("PMGNCMD,END"), 5);
    EXPECT_EQ(e.state(), MagellanEngine::State::Done);
    EXPECT_EQ(e.StatusText(), "No waypoints downloaded....");
  }
  {  // The limit counts from the start whatever arrives.
    // The constructor argument is the time limit, counted from Start at 1000. Tick at 20999 is
    // still inside the limit and 21000 is not, even though a waypoint arrived at every step up to
    // 19000.
    MagellanEngine e(20000);
    e.Start(TMagellanOperation::Download, 1000);
    for (int i = 0; i < 19; ++i)
      Feed(e, Framed(QStringLiteral("PMGNWPL,100.000,N,100.000,E,0,M,W%1,,a").arg(i).toStdString()), 1000 + i * 1000);
    e.Tick(20999);
    EXPECT_TRUE(e.Running());
    e.Tick(21000);
    EXPECT_EQ(e.state(), MagellanEngine::State::TimedOut);
    EXPECT_EQ(e.Waypoints().size(), 19u);
    EXPECT_EQ(e.StatusText(), "The GPS stopped answering: 19 waypoints arrived; the list may be incomplete.");
  }
  {
    MagellanEngine e;
    e.Start(TMagellanOperation::Download, 0);
    // Once aborted, the engine ignores a well-formed waypoint arriving later.
    e.Abort();
    EXPECT_EQ(e.state(), MagellanEngine::State::Aborted);
    Feed(e, Framed("PMGNWPL,100.000,N,100.000,E,0,M,After,,a"), 1);
    EXPECT_TRUE(e.Waypoints().empty());
  }
}

// Start queues only VERSION and HANDOFF. Each Tick sends one waypoint, and Progress is the share
// sent so far, so four waypoints give 25, 50, 75 and 100. The loop ends when Running turns false,
// and the bound of 10 stops it if the engine never finishes.
TEST(MagellanEngine, UploadSendsOneWaypointPerTickWithProgress) {
  MagellanEngine e;
  e.Start(TMagellanOperation::Upload, 0, {{"A", 1, 2}, {"B", -1, -2}, {"C", 0, 0}, {"D", 3, 3}});
  EXPECT_EQ(e.TakeOutput().toStdString(), Framed("PMGNCMD,VERSION") + Framed("PMGNCMD,HANDOFF"));
  std::vector<int> progress;
  for (int i = 0; i < 10 && e.Running(); ++i) {
    e.Tick(i);
    progress.push_back(e.Progress());
  }
  EXPECT_EQ(progress, (std::vector<int>{25, 50, 75, 100}));
  EXPECT_EQ(e.state(), MagellanEngine::State::Done);
  const std::string out = e.TakeOutput().toStdString();
  // Whole degrees give zero minutes: latitude 1 becomes "100.000" N and longitude 2 becomes
  // "200.000" E. Negatives switch to S and W, and zero takes N and E.
  EXPECT_EQ(out, Framed("PMGNWPL,100.000,N,200.000,E,0,M,A,,a") + Framed("PMGNWPL,100.000,S,200.000,W,0,M,B,,a") +
                     Framed("PMGNWPL,0.000,N,0.000,E,0,M,C,,a") + Framed("PMGNWPL,300.000,N,300.000,E,0,M,D,,a"));
  EXPECT_EQ(e.StatusText(), "4 Waypoints sent to your Magellan!");
}

// trevanix-cli magellan with the test playing the unit on the other side of a pty.
struct MagellanUnit : ::testing::Test {
  // Each test gets its own temporary directory for the database and the home environment.
  QTemporaryDir dir;
  QString db;
  int32_t mapID = 0;
  testing_support::Pty pty;

  void SetUp() override {
    testing_support::App();
    db = dir.filePath("farm.db");
    // The map id returned here is the one AddWaypoints loads later.
    mapID = testing_support::MakeWaypointFarm(db);
  }

  struct Run {
    int code;
    QStringList lines;
    QString err;
  };

  // Runs the command; `unit` plays the unit while it runs.
  Run Cli(const QStringList& args, const std::function<void()>& unit = {}) {
    // untilEnd goes to RunCli as the start hook. The unit script talks over the pty, then the hook
    // waits up to 60 s for the command to exit. Without a script, the command meets a silent line.
    const auto untilEnd = [&](QProcess& p) {
      if (unit) unit();
      testing_support::WaitUntil([&] { return p.state() == QProcess::NotRunning; }, 60000);
    };
    // --db comes first, so every command in the fixture works on this test's database.
    const test::ToolRun r = test::RunCli(QStringList{"--db", db} + args,
                                         test::ToolOptions().Env(test::HomeEnvironment(dir.path())).OnStart(untilEnd));
    return {r.code, r.Lines(), r.err};
  }

  // Writes waypoints into a layer through the store, outside the command. The named layer must
  // exist, because FindLayerByName is dereferenced unchecked. Closing the database afterwards
  // makes the saved map visible to the next command.
  void AddWaypoints(const QString& layerName, const std::vector<TGarminWaypoint>& list) {
    ScriptedPrompts prompts;
    ScopedPrompts scoped(prompts);
    TMapDatabase loader;
    TMapManager manager;
    OpenMappingDatabase(db, manager, loader);
    TMap* map = manager.GetMap(mapID);
    MergeWaypoints(*map, *map->FindLayerByName(layerName), list);
    map->Save();
    CloseMappingDatabase(manager);
  }

  // The command opens the pty's slave side, and the test reads and writes through the master.
  QStringList Port() { return {"--port", QString::fromStdString(pty.path())}; }
};

TEST_F(MagellanUnit, ThreeHundredWaypointsComeDownAndGoBackUp) {
  ASSERT_TRUE(pty.ok());
  std::string held;
  // For i = 1, latitude is 1*100 + 1 with 37 thousandths, giving "101.037" S. Longitude is 7*100 +
  // 58 with 11 thousandths, giving "758.011" E. Latitude minutes run from 0 upwards and longitude
  // minutes from 59 downwards.
  for (int i = 0; i < 300; ++i) {
    char wpl[128];
    // Positions spread over both hemispheres, with minutes near 0 and near 60.
    std::snprintf(wpl, sizeof wpl, "PMGNWPL,%d.%03d,%c,%d.%03d,%c,0000000,M,WPT%03d,note %d,a", i % 90 * 100 + i % 60,
                  (i * 37) % 1000, i % 2 ? 'S' : 'N', (i * 7) % 180 * 100 + 59 - i % 60, (i * 11) % 1000,
                  i % 3 ? 'E' : 'W', i, i);
    // held collects all 300 framed sentences before the command runs.
    held += Framed(wpl);
  }
  std::string asked;
  const Run down =
      Cli(QStringList{"magellan"} + Port() + QStringList{"--download", "--map", "Farm", "--layer", "Waypoints"}, [&] {
        // The unit sends nothing until it has seen all three commands, and it keeps them for the
        // check below.
        asked = pty.readUntil(Framed("PMGNCMD,WAYPOINT"), 20000);
        // Sent in pieces that cut sentences, as a slow line delivers them.
        for (size_t at = 0; at < held.size(); at += 1000) ASSERT_TRUE(pty.write(held.substr(at, 1000)));
        ASSERT_TRUE(pty.write(Framed("PMGNCMD,END")));
      });
  EXPECT_EQ(asked, Framed("PMGNCMD,VERSION") + Framed("PMGNCMD,HANDOFF") + Framed("PMGNCMD,WAYPOINT"));
  ASSERT_EQ(down.code, 0) << down.err.toStdString();
  // One line per waypoint added, plus the summary line.
  ASSERT_EQ(down.lines.size(), 301);
  EXPECT_EQ(down.lines.last(), "300 waypoints downloaded.");
  // Every 37th waypoint is checked: tab-separated status, name, latitude and longitude.
  for (int i = 0; i < 300; i += 37) {
    const QStringList c = down.lines[i].split('\t');
    ASSERT_EQ(c.size(), 4);
    EXPECT_EQ(c[0], "added");
    EXPECT_EQ(c[1], QStringLiteral("WPT%1").arg(i, 3, 10, QLatin1Char('0')));
    // Degrees plus whole minutes / 60 plus thousandths / 60000. For i = 37 that gives 37 + 37/60 +
    // 369/60000 for latitude, negated because i is odd. Longitude is 79 + 22/60 + 407/60000,
    // positive because 37 % 3 is 1.
    const double lat = (i % 90 + (i % 60) / 60.0 + (i * 37 % 1000) / 60000.0) * (i % 2 ? -1 : 1);
    const double lon = ((i * 7) % 180 + (59 - i % 60) / 60.0 + (i * 11 % 1000) / 60000.0) * (i % 3 ? 1 : -1);
    EXPECT_NEAR(c[2].toDouble(), lat, 1e-9) << i;
    EXPECT_NEAR(c[3].toDouble(), lon, 1e-9) << i;
  }

  // Upload what was saved: the unit receives the same sentences it sent, bar the comments.
  std::string got;
  const Run up =
      Cli(QStringList{"magellan"} + Port() + QStringList{"--upload", "--map", "Farm", "--layer", "Waypoints"},
          [&] { got = pty.readUntil("WPT299,,a", 30000); });
  ASSERT_EQ(up.code, 0) << up.err.toStdString();
  EXPECT_EQ(up.lines, QStringList{"300 Waypoints sent to your Magellan!"});
  std::string want = Framed("PMGNCMD,VERSION") + Framed("PMGNCMD,HANDOFF");
  for (int i = 0; i < 300; ++i) {
    char wpl[128];
    // The expected upload is the downloaded sentences with the "0000000" field written as "0" and
    // the comment dropped.
    std::snprintf(wpl, sizeof wpl, "PMGNWPL,%d.%03d,%c,%d.%03d,%c,0,M,WPT%03d,,a", i % 90 * 100 + i % 60,
                  (i * 37) % 1000, i % 2 ? 'S' : 'N', (i * 7) % 180 * 100 + 59 - i % 60, (i * 11) % 1000,
                  i % 3 ? 'E' : 'W', i);
    want += Framed(wpl);
  }
  // "\xff" never appears in the output, so this simply gathers whatever arrives within 500 ms.
  got += pty.readUntil("\xff", 500);  // the rest of the last sentence
  EXPECT_EQ(got, want);
}

TEST_F(MagellanUnit, EndFirstSilenceAndNamesWithCommas) {
  ASSERT_TRUE(pty.ok());
  const QStringList download = QStringList{"--download", "--map", "Farm", "--layer", "Waypoints"};
  // END before any waypoint ends at once.
  const Run none = Cli(QStringList{"magellan"} + Port() + download, [&] {
    pty.readUntil(Framed("PMGNCMD,WAYPOINT"), 20000);
    ASSERT_TRUE(pty.write(Framed("PMGNCMD,END")));
  });
  EXPECT_EQ(none.code, 0) << none.err.toStdString();
  // END before any waypoint ends the download with exit code 0.
  EXPECT_EQ(none.lines, QStringList{"No waypoints downloaded...."});

  // A unit that sends some waypoints and a malformed one, then falls silent: the time limit
  // keeps what arrived and says the list may be incomplete.
  const Run cut = Cli(QStringList{"magellan"} + Port() + download + QStringList{"--timeout", "2"}, [&] {
    pty.readUntil(Framed("PMGNCMD,WAYPOINT"), 20000);
    // One write carries a good waypoint, a truncated one, one with hemisphere Q, and another good
    // one. Then the line falls silent until the 2-second limit.
    ASSERT_TRUE(pty.write(Framed("PMGNWPL,3158.362,S,11550.920,E,0,M,Tank,,a") + Framed("PMGNWPL,3158.362,S") +
                          Framed("PMGNWPL,3158.362,Q,11550.920,E,0,M,Odd,,a") +
                          Framed("PMGNWPL,3200.000,S,11600.000,E,0,M,Shed,,a")));
  });
  // A timeout after some waypoints exits with 1, yet the two good waypoints are still saved and
  // printed with nine decimals.
  EXPECT_EQ(cut.code, 1);
  EXPECT_EQ(cut.lines, (QStringList{"added\tTank\t-31.972700000\t115.848666667",
                                    "added\tShed\t-32.000000000\t116.000000000", "2 waypoints downloaded."}));
  EXPECT_TRUE(cut.err.contains("2 waypoint sentences could not be read")) << cut.err.toStdString();
  EXPECT_TRUE(cut.err.contains("2 waypoints arrived; the list may be incomplete")) << cut.err.toStdString();

  // Silence from the start.
  const Run silent = Cli(QStringList{"magellan"} + Port() + download + QStringList{"--timeout", "1"});
  // Silence from the start is not an error: exit code 0 and the no-waypoints message.
  EXPECT_EQ(silent.code, 0);
  EXPECT_EQ(silent.lines, QStringList{"No waypoints downloaded...."});
  // Drains what the silent run sent, so the upload below reads only its own sentences.
  pty.readUntil("\xff", 200);  // what the command sent meanwhile

  // Names with commas and asterisks go out as one field each.
  AddWaypoints("Empty", {{"Gate, north*", -1.5, 2.25}, {QString::fromUtf8("Dam \u00e9,1"), 0, 0}});
  std::string got;
  const Run up = Cli(QStringList{"magellan"} + Port() + QStringList{"--upload", "--map", "Farm", "--layer", "Empty"},
                     [&] { got = pty.readUntil("Dam e 1,,a", 20000); });
  ASSERT_EQ(up.code, 0) << up.err.toStdString();
  EXPECT_EQ(up.lines, QStringList{"2 Waypoints sent to your Magellan!"});
  got += pty.readUntil("\xff", 300);
  // -1.5 degrees is 1 degree 30 minutes, giving "130.000" S. 2.25 degrees gives "215.000" E.
  EXPECT_EQ(got, Framed("PMGNCMD,VERSION") + Framed("PMGNCMD,HANDOFF") +
                     Framed("PMGNWPL,130.000,S,215.000,E,0,M,Gate north,,a") +
                     Framed("PMGNWPL,0.000,N,0.000,E,0,M,Dam e 1,,a"));

  // Exit code 2 marks a bad command line: no --port here, and both directions at once in the next
  // call.
  EXPECT_EQ(Cli({"magellan", "--download"}).code, 2);
  EXPECT_EQ(
      Cli(QStringList{"magellan"} + Port() + QStringList{"--download", "--upload", "--map", "Farm", "--layer", "Empty"})
          .code,
      2);
  // A layer that does not exist gives exit code 1.
  const Run nothing =
      Cli(QStringList{"magellan"} + Port() + QStringList{"--upload", "--map", "Farm", "--layer", "Nope"});
  EXPECT_EQ(nothing.code, 1);
}

}  // namespace
}  // namespace trevanix
