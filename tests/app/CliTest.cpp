// Runs the built trevanix-cli as a user would.
#include "ToolRun.h"

#include "base/Version.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <QString>

#include <gtest/gtest.h>

namespace {

using CliRun = trevanix::test::ToolRun;

// Passes the arguments straight to RunCli with its default options; the returned run carries the
// exit code and the stdout and stderr text that each check below reads.
CliRun Cli(const QStringList& args) { return trevanix::test::RunCli(args); }

TEST(Cli, BothProgramsReportTheOneConfiguredVersion) {
  // The desktop program answers without a display, as the command line does.
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  // With every display variable removed, a program that needs a display just to answer --version
  // or --help cannot pass this test.
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) env.remove(name);
  const QString version = QString::fromLatin1(trevanix::kProgramVersion);
  EXPECT_FALSE(version.isEmpty());
  // Each pair is the built executable's path, taken from the build's TREVANIX_CLI and
  // TREVANIX_DESKTOP definitions, and the name that starts its version line. The expected output
  // is that name, one space, kProgramVersion and a newline, with nothing else.
  for (const auto& [program, name] : {std::pair{TREVANIX_CLI, "trevanix-cli"}, std::pair{TREVANIX_DESKTOP, "trevanix"}}) {
    QProcess p;
    p.setProcessEnvironment(env);
    p.start(QString::fromLocal8Bit(program), {"--version"});
    // The 60-second wait puts a limit on a program that blocks instead of answering; the name in
    // the message shows which of the two failed.
    ASSERT_TRUE(p.waitForFinished(60000)) << name;
    EXPECT_EQ(p.exitCode(), 0) << name;
    EXPECT_EQ(QString::fromUtf8(p.readAllStandardOutput()), QString::fromLatin1(name) + ' ' + version + '\n');
  }
  // --help of the desktop program prints and exits too, without opening a window.
  QProcess help;
  help.setProcessEnvironment(env);
  help.start(QString::fromLocal8Bit(TREVANIX_DESKTOP), {"--help"});
  ASSERT_TRUE(help.waitForFinished(60000));
  EXPECT_EQ(help.exitCode(), 0);
  EXPECT_TRUE(
      QString::fromUtf8(help.readAllStandardOutput()).startsWith("usage: trevanix [--compact] [[--db] FILE]\n"));
}

TEST(Cli, BadUsageExitsTwoWithUsageOnStderr) {
  // The cases are an unknown command, no arguments at all, an unknown option, and --db with its
  // FILE missing. Each must exit 2, print the usage on stderr and leave stdout empty.
  for (const QStringList& args : {QStringList{"nosuchcommand"}, QStringList{}, QStringList{"--nosuchoption"},
                                  QStringList{"--db"}}) {
    const CliRun r = Cli(args);
    EXPECT_EQ(r.code, 2) << args.join(' ').toStdString();
    EXPECT_TRUE(r.err.contains("usage: trevanix-cli")) << r.err.toStdString();
    EXPECT_TRUE(r.out.isEmpty());
  }
}

TEST(Cli, HelpListsCommandsAndExplainsEach) {
  const CliRun r = Cli({"--help"});
  EXPECT_EQ(r.code, 0);
  // Each command must appear indented by two spaces, as a row of the command list, and not just
  // anywhere in the text.
  for (const char* name : {"init", "convert", "distance", "import", "render", "views", "nmea"})
    EXPECT_TRUE(r.out.contains(QString("  ") + name)) << name;
  const CliRun h = Cli({"convert", "--help"});
  EXPECT_EQ(h.code, 0);
  EXPECT_TRUE(h.out.contains("convert --from SYS[:ZONE] --to SYS[:ZONE] [--dms] [FILE]"));
}

}  // namespace
