// The mapping database on a PostgreSQL server: server targets, the access layer on the server,
// the schema made there and the copy between a file and a server.
#include "DbTestSupport.h"
#include "PgTestServer.h"

#include <QProcess>
#include <algorithm>
#include <numeric>

#include "store/db/DatabaseCopy.h"
#include "store/db/MapDatabase.h"
#include "store/db/SqlDialect.h"

namespace trevanix::test {
namespace {

TEST(ServerTarget, TargetsAreToldFromFilesAndPasswordsAreRefused) {
  struct Case {
    const char* target;
    bool server;
    const char* host;
    const char* database;
    const char* user;
  };
  const Case cases[] = {
      {"postgresql://alice@db.farm.example:5433/mapping", true, "db.farm.example", "mapping", "alice"},
      {"postgres:///mapping?host=/run/postgresql", true, "/run/postgresql", "mapping", ""},
      {"host=/tmp/sock dbname=farm user=bob sslmode=disable", true, "/tmp/sock", "farm", "bob"},
      {"dbname='my farm'", true, "", "my farm", ""},
      {"/home/bob/Mapping.db", false, "", "", ""},
      {"Mapping.db", false, "", "", ""},
      {"data/host=x.db", false, "", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.target);
    ASSERT_EQ(IsServerTarget(c.target), c.server);
    if (!c.server) continue;
    const TServerTarget t = ParseServerTarget(c.target);
    EXPECT_EQ(t.Host, c.host);
    EXPECT_EQ(t.Database, c.database);
    EXPECT_EQ(t.User, c.user);
  }
  EXPECT_EQ(ParseServerTarget("host=/tmp dbname=farm sslmode=disable").Options, "sslmode='disable'");
  EXPECT_THROW(ParseServerTarget("host=/tmp dbname='unclosed"), EDatabaseError);
  // The driver splits its options at ";": a value holding one is refused rather than changed.
  EXPECT_THROW(ParseServerTarget("host=/tmp dbname=farm application_name='a;b'"), EDatabaseError);

  // A password in the target is never stored: not in an alias, not used for a connection.
  for (const char* secret : {"postgresql://alice:s3cret@db/mapping", "host=db dbname=mapping password=s3cret"}) {
    SCOPED_TRACE(secret);
    try {
      ParseServerTarget(secret);
      ADD_FAILURE() << "a target with a password was accepted";
    } catch (const EDatabaseError& e) {
      EXPECT_TRUE(e.message().contains(".pgpass")) << e.message().toStdString();
      EXPECT_FALSE(e.message().contains("s3cret"));
    }
    EXPECT_THROW(SetAliasPath("PasswordTest", secret), EDatabaseError);
    EXPECT_TRUE(AliasDataPath("PasswordTest").isEmpty());
    EXPECT_THROW(OpenConnection("PasswordTest", secret), EDatabaseError);
  }
  ASSERT_TRUE(SetAliasPath("ServerAlias", "postgresql://alice@db/mapping"));
  EXPECT_EQ(AliasDataPath("ServerAlias"), "postgresql://alice@db/mapping");
}

struct ServerDb : ::testing::Test {
  void TearDown() override { CloseAllConnections(); }
};

TEST_F(ServerDb, AccessLayerWorksOnTheServer) {
  REQUIRE_PG_SERVER(server);
  const QString c = QStringLiteral("ServerAccess");
  OpenConnection(c, server->NewDatabase());
  EXPECT_EQ(BackendOf(c), SqlBackend::PostgreSQL);
  ExecSQL("CREATE TABLE Things (ThingID bigint PRIMARY KEY, Description text, Shape bytea)", {}, c);
  const QByteArray blob("\x00\x01\xff\\x", 5);
  EXPECT_EQ(ExecSQL("INSERT INTO Things (ThingID, Description, Shape) VALUES (?, ?, ?)", {1, "Home paddock", blob}, c),
            1);
  EXPECT_EQ(FetchValue("SELECT Shape FROM Things WHERE ThingID = ?", {1}, c).toByteArray(), blob);

  // The catalogue questions, without regard to the case of the name.
  EXPECT_TRUE(TableExists("THINGS", c));
  EXPECT_FALSE(TableExists("Nothing", c));
  EXPECT_EQ(TableNames(c), QStringList{"things"});
  EXPECT_EQ(TableColumns("Things", c), (QStringList{"thingid", "description", "shape"}));

  // A unit of work rolls back when left without Commit, nested ones through savepoints.
  {
    TTransaction outer(c);
    ExecSQL("INSERT INTO Things (ThingID) VALUES (2)", {}, c);
    {
      TTransaction inner(c);
      ExecSQL("INSERT INTO Things (ThingID) VALUES (3)", {}, c);
    }  // inner rolled back
    EXPECT_EQ(FetchValue("SELECT COUNT(*) FROM Things", {}, c).toInt(), 2);
    {
      TTransaction inner(c);
      ExecSQL("INSERT INTO Things (ThingID) VALUES (4)", {}, c);
      inner.Commit();
    }
    outer.Commit();
  }
  EXPECT_EQ(FetchValue("SELECT string_agg(ThingID::text, ',' ORDER BY ThingID) FROM Things", {}, c).toString(),
            "1,2,4");
  {
    TTransaction failed(c);
    ExecSQL("DELETE FROM Things", {}, c);
  }
  EXPECT_EQ(FetchValue("SELECT COUNT(*) FROM Things", {}, c).toInt(), 3);

  // A failing statement names itself; the work that is not built yet says so.
  try {
    ExecSQL("INSERT INTO Things (ThingID) VALUES (?)", {1}, c);
    ADD_FAILURE() << "a duplicate key was stored";
  } catch (const EDatabaseError& e) {
    EXPECT_TRUE(e.message().contains("INSERT INTO Things")) << e.message().toStdString();
  }
  try {
    SqliteHandle(c);
    ADD_FAILURE() << "a server connection gave an SQLite handle";
  } catch (const EDatabaseError& e) {
    EXPECT_TRUE(e.message().startsWith("Not available yet:")) << e.message().toStdString();
  }
}

TEST_F(ServerDb, SchemaIsMadeOnceWithCaseInsensitiveTextAndTheBoundsIndex) {
  REQUIRE_PG_SERVER(server);
  const QString c = QStringLiteral("ServerSchema");
  OpenConnection(c, server->NewDatabase());
  const std::vector<TTableDef> tables = MappingTableDefinitions();
  const QStringList created = CreateServerSchema(c, tables);
  ASSERT_EQ(created.size(), qsizetype(tables.size()));
  for (const TTableDef& t : tables) {
    SCOPED_TRACE(t.Name.toStdString());
    ASSERT_TRUE(TableExists(t.Name, c));
    QStringList expected;
    for (const TFieldDef& f : t.Fields) expected << f.Name.toLower();
    EXPECT_EQ(TableColumns(t.Name, c), expected);
  }
  EXPECT_TRUE(CreateServerSchema(c, tables).isEmpty());  // a second run finds everything there

  // Text compares without regard to case, as the store expects of its names.
  ExecSQL("INSERT INTO Maps (MapID, Description) VALUES (1, 'Glenrock')", {}, c);
  EXPECT_EQ(FetchValue("SELECT MapID FROM Maps WHERE Description = ?", {"GLENROCK"}, c).toInt(), 1);
  // The packed vertices are bytes; the key refuses a second row of one object.
  EXPECT_EQ(FetchValue("SELECT data_type FROM information_schema.columns WHERE table_name = 'points3d' AND "
                       "column_name = 'vertices'",
                       {}, c)
                .toString(),
            "bytea");
  ExecSQL("INSERT INTO Points3d (ObjectID, PointCount, Vertices) VALUES (7, 0, ?)", {QByteArray("\x01", 1)}, c);
  EXPECT_THROW(
      ExecSQL("INSERT INTO Points3d (ObjectID, PointCount, Vertices) VALUES (7, 0, ?)", {QByteArray("\x01", 1)}, c),
      EDatabaseError);
  // Object bounds have their GiST index.
  EXPECT_EQ(FetchValue("SELECT am.amname FROM pg_class i JOIN pg_am am ON am.oid = i.relam WHERE i.relname = "
                       "'objects_bounds'",
                       {}, c)
                .toString(),
            "gist");
}

// Two sessions take numbers from one counter at the same time, on a file and on a server:
// every number is handed out once, and none is skipped.
TEST_F(ServerDb, IdentifiersAreHandedOutOnceToConcurrentSessions) {
  QTemporaryDir dir;
  const QString file = dir.filePath("ids.db");
  OpenConnection("ids", file);
  ExecSQL("CREATE TABLE ID (KeyName VARCHAR(50) COLLATE NOCASE NOT NULL PRIMARY KEY, ID INTEGER)", {}, "ids");
  CloseConnection("ids");
  QStringList targets{file};
  QString missing;
  if (PgTestServer* server = PgTestServer::Get(&missing)) {
    const QString db = server->NewDatabase();
    OpenConnection("ids", db);
    CreateServerSchema("ids", MappingTableDefinitions());
    CloseConnection("ids");
    targets << db;
  }
  constexpr int kEach = 150;
  for (const QString& target : targets) {
    SCOPED_TRACE(target.toStdString());
    QProcess a, b;
    for (QProcess* p : {&a, &b}) p->start(QStringLiteral(ID_TAKER), {target, "ObjectID", QString::number(kEach)});
    std::vector<int> ids;
    for (QProcess* p : {&a, &b}) {
      ASSERT_TRUE(p->waitForFinished(120000));
      ASSERT_EQ(p->exitCode(), 0) << p->readAllStandardError().toStdString();
      for (const QByteArray& line : p->readAllStandardOutput().split('\n'))
        if (!line.isEmpty()) ids.push_back(line.toInt());
    }
    std::sort(ids.begin(), ids.end());
    std::vector<int> expected(2 * kEach);
    std::iota(expected.begin(), expected.end(), 1);
    EXPECT_EQ(ids, expected);
    // The key compares without case; a counter at its end is an error, not a repeat.
    OpenConnection("ids", target);
    EXPECT_EQ(AllocateID("objectid", "ids"), 2 * kEach + 1);
    ExecSQL("UPDATE ID SET ID = 2147483647 WHERE KeyName = 'ObjectID'", {}, "ids");
    EXPECT_THROW(AllocateID("ObjectID", "ids"), EMapError);
    EXPECT_EQ(AllocateID("NewKey", "ids"), 1);
    CloseConnection("ids");
  }
  if (targets.size() < 2) GTEST_SKIP() << "the server part did not run: " << missing.toStdString();
}

}  // namespace
}  // namespace trevanix::test
