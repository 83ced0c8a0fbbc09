#pragma once
// A private PostgreSQL server for the tests that need one: initdb and pg_ctl in a temporary
// folder, a Unix socket in that folder and no network port, stopped when the test program
// ends. initdb refuses to run as root, so under root (as the tests run in CI) the server runs
// as the `postgres` system user through runuser.
//
// Tests call PgTestServer::Get() through REQUIRE_PG_SERVER: they are skipped, saying why, only
// when the server's programs are not installed; a server that is installed but fails to start
// fails the test with its log.

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <memory>
#include <pwd.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace trevanix::test {

class PgTestServer {
public:
  // The folder of initdb, pg_ctl and postgres: $PATH first, then the newest of Debian's
  // /usr/lib/postgresql/VERSION/bin. Empty when they are not installed.
  static QString BinDir() {
    const QString onPath = QStandardPaths::findExecutable(QStringLiteral("pg_ctl"));
    if (!onPath.isEmpty() && !QStandardPaths::findExecutable(QStringLiteral("initdb")).isEmpty())
      return QFileInfo(QFileInfo(onPath).canonicalFilePath()).absolutePath();
    QDir lib(QStringLiteral("/usr/lib/postgresql"));
    QStringList versions = lib.entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    std::sort(versions.begin(), versions.end(),
              [](const QString& a, const QString& b) { return a.toInt() > b.toInt(); });
    for (const QString& v : versions) {
      const QString bin = lib.filePath(v + QStringLiteral("/bin"));
      if (QFile::exists(bin + QStringLiteral("/initdb")) && QFile::exists(bin + QStringLiteral("/pg_ctl"))) return bin;
    }
    return {};
  }

  // The server of this test program, started at the first call; nullptr with *why set when
  // the programs are missing. A start that fails raises a test failure with the log.
  static PgTestServer* Get(QString* why) {
    static std::unique_ptr<PgTestServer> server;
    static QString missing;
    if (!server && missing.isEmpty()) {
      const QString bin = BinDir();
      if (bin.isEmpty()) {
        missing =
            QStringLiteral("the PostgreSQL server programs (initdb, pg_ctl) are not installed: run scripts/setup");
      } else if (geteuid() == 0 && (!getpwnam("postgres") || QStandardPaths::findExecutable("runuser").isEmpty())) {
        missing = QStringLiteral("running as root needs the postgres system user and runuser to start a server");
      } else {
        server.reset(new PgTestServer(bin));
        ::testing::AddGlobalTestEnvironment(new Stopper(server.get()));
      }
    }
    if (why) *why = missing;
    return server && server->running_ ? server.get() : nullptr;
  }

  // A new, empty database on the server, as a libpq connection string.
  QString NewDatabase() {
    const QString name = QStringLiteral("t%1").arg(++databases_);
    Run(bin_ + QStringLiteral("/psql"),
        {QStringLiteral("-X"), QStringLiteral("-q"), QStringLiteral("-h"), socketDir(), QStringLiteral("-U"),
         QStringLiteral("postgres"), QStringLiteral("-d"), QStringLiteral("postgres"), QStringLiteral("-c"),
         QStringLiteral("CREATE DATABASE ") + name});
    return Target(name);
  }
  QString Target(const QString& database) const {
    return QStringLiteral("host=%1 dbname=%2 user=postgres").arg(socketDir(), database);
  }
  QString socketDir() const { return dir_.path(); }
  // Runs a server program (as the postgres user under root); its output, or a test failure.
  QString Run(const QString& program, const QStringList& args) const {
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    if (geteuid() == 0)
      p.start(QStringLiteral("runuser"),
              QStringList{QStringLiteral("-u"), QStringLiteral("postgres"), QStringLiteral("--"), program} + args);
    else
      p.start(program, args);
    const bool finished = p.waitForFinished(120000);
    const QString out = QString::fromLocal8Bit(p.readAll());
    EXPECT_TRUE(finished && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0)
        << program.toStdString() << " " << args.join(' ').toStdString() << ":\n"
        << out.toStdString();
    return out;
  }

private:
  struct Stopper : ::testing::Environment {
    explicit Stopper(PgTestServer* s) : server(s) {}
    void TearDown() override { server->Stop(); }
    PgTestServer* server;
  };

  explicit PgTestServer(const QString& bin) : bin_(bin), dir_(QDir::tempPath() + QStringLiteral("/tvxpg-XXXXXX")) {
    if (!dir_.isValid()) {
      ADD_FAILURE() << "no temporary folder for the server";
      return;
    }
    if (geteuid() == 0) {
      const passwd* pw = getpwnam("postgres");
      if (!pw || chown(QFile::encodeName(dir_.path()).constData(), pw->pw_uid, pw->pw_gid) != 0) {
        ADD_FAILURE() << "cannot give the server folder to the postgres user";
        return;
      }
    }
    const QString data = dir_.filePath(QStringLiteral("data"));
    Run(bin_ + QStringLiteral("/initdb"),
        {QStringLiteral("-D"), data, QStringLiteral("-A"), QStringLiteral("trust"), QStringLiteral("-U"),
         QStringLiteral("postgres"), QStringLiteral("-E"), QStringLiteral("UTF8"), QStringLiteral("--locale=C.UTF-8"),
         QStringLiteral("--no-sync")});
    // No TCP port at all: the socket in the folder is the only way in.
    Run(bin_ + QStringLiteral("/pg_ctl"),
        {QStringLiteral("-D"), data, QStringLiteral("-l"), dir_.filePath(QStringLiteral("server.log")),
         QStringLiteral("-w"), QStringLiteral("-o"), QStringLiteral("-c listen_addresses='' -k %1 -F").arg(dir_.path()),
         QStringLiteral("start")});
    running_ = QFile::exists(dir_.filePath(QStringLiteral(".s.PGSQL.5432")));
    if (!running_) {
      QFile log(dir_.filePath(QStringLiteral("server.log")));
      log.open(QIODevice::ReadOnly);
      ADD_FAILURE() << "the PostgreSQL test server did not start:\n" << log.readAll().toStdString();
    }
  }

  void Stop() {
    if (!running_) return;
    running_ = false;
    Run(bin_ + QStringLiteral("/pg_ctl"),
        {QStringLiteral("-D"), dir_.filePath(QStringLiteral("data")), QStringLiteral("-m"), QStringLiteral("fast"),
         QStringLiteral("-w"), QStringLiteral("stop")});
  }

  QString bin_;
  QTemporaryDir dir_;
  bool running_ = false;
  int databases_ = 0;
};

// Skips the test, saying why, when no server can be started; else `server` is the server.
#define REQUIRE_PG_SERVER(server)                                                            \
  QString pgMissing_;                                                                        \
  ::trevanix::test::PgTestServer* server = ::trevanix::test::PgTestServer::Get(&pgMissing_); \
  if (!server) {                                                                             \
    if (!pgMissing_.isEmpty()) GTEST_SKIP() << pgMissing_.toStdString();                     \
    FAIL() << "the PostgreSQL test server is not running";                                   \
  }

}  // namespace trevanix::test
