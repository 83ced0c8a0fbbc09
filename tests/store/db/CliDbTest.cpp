// trevanix-cli init, info, maps and layers, run as a user would.
#include "DbTestSupport.h"
#include "PgTestServer.h"
#include "ToolRun.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>

namespace trevanix::test {
namespace {

using CliRun = ToolRun;

// Each test gets its own temporary directory, and every run of the tool gets a home environment
// built from it, so the default data and configuration folders the tool falls back to end up
// inside that directory too.
struct CliDb : ::testing::Test {
  QTemporaryDir dir;

  CliRun Cli(const QStringList& args) { return RunCli(args, ToolOptions().Env(HomeEnvironment(dir.path()))); }

  // A database with two maps made through the library.
  QString MakeDatabase() {
    // The database lives in the test's directory and is made through the library rather than the
    // tool, so the tool's readers are checked against data they did not write.
    const QString path = dir.filePath("farm.db");
    // The prompts are scripted for the whole build so that no question from the library waits on a
    // user.
    ScriptedPrompts prompts;
    ScopedPrompts scoped(prompts);
    {
      // The loader and manager live only inside this block, so the database is closed and both are
      // gone before the path goes back to the caller.
      TMapDatabase loader;
      TMapManager manager;
      OpenMappingDatabase(path, manager, loader);
      TMap* map = TMap::Create(manager);
      map->Description = "Glenrock";
      map->SetCoordSystem(mcMGA94);
      map->SetZone(55);
      TMapLayerGroup* g = map->AddLayerGroup("Farm");
      TMapLayer* l = g->AddLayer("Paddocks");
      g->AddLayer("Empty");
      // Three lines of two vertices each give the counts that info reports later: 3 objects and 6
      // vertices.
      for (int i = 0; i < 3; ++i) {
        TMapObject* o = TMapObject::Create(l, otLine);
        // X runs 500000 to 500002 and 500100 to 500102, Y from 6100000 to 6100050.5; with the
        // metre of padding this gives the listed bounds 499999, 6100051.5, 500103, 6099999.
        o->AddPoint(500000 + i, 6100000, 0);
        o->AddPoint(500100 + i, 6100050.5, 0);
      }
      map->Save();
      // The second map gets no coordinate system and one layer, which the maps listing shows as
      // WGS84 with 1 group, 1 layer and 0 objects.
      TMap* other = TMap::Create(manager);
      other->Description = "Second";
      other->AddLayerGroup("G")->AddLayer("L");
      other->Save();
      CloseMappingDatabase(manager);
    }
    return path;
  }
};

TEST_F(CliDb, InitCreatesTheDatabaseAndThenFindsItUpToDate) {
  const QString path = dir.filePath("new.db");
  const CliRun first = Cli({"--db", path, "init"});
  EXPECT_EQ(first.code, 0) << first.err.toStdString();
  EXPECT_TRUE(first.out.startsWith("created database " + QFileInfo(path).absoluteFilePath() + "\n"));
  EXPECT_TRUE(first.out.contains("created table Objects\n"));
  EXPECT_TRUE(first.out.contains("created table gps_waypoint\n"));
  // A second init on a current database creates nothing and says so in one line.
  const CliRun second = Cli({"--db", path, "init"});
  EXPECT_EQ(second.code, 0);
  EXPECT_EQ(second.out, "schema up to date\n");

  // An older table is rebuilt and named.
  {
    // Dropping this index makes the Objects table look like an older one, so the next init
    // rebuilds that table alone and names it.
    OpenConnection("CliOld", path);
    ExecSQL("DROP INDEX Objects_LayerTypeWidth", {}, "CliOld");
    CloseConnection("CliOld");
  }
  const CliRun third = Cli({"--db", path, "init"});
  EXPECT_EQ(third.code, 0);
  EXPECT_EQ(third.out, "rebuilt table Objects\n");
  // An extra positional argument is a usage error, exit code 2, not a database error.
  EXPECT_EQ(Cli({"--db", path, "init", "extra"}).code, 2);
}

TEST_F(CliDb, InfoMapsAndLayersDescribeTheDatabase) {
  const QString path = MakeDatabase();
  const CliRun info = Cli({"--db", path, "info"});
  EXPECT_EQ(info.code, 0) << info.err.toStdString();
  const QStringList lines = info.out.split('\n', Qt::SkipEmptyParts);
  // Eight lines: the header, the path, the schema, then the five counts.
  ASSERT_EQ(lines.size(), 8) << info.out.toStdString();
  EXPECT_EQ(lines[0], "field\tvalue");
  EXPECT_EQ(lines[1], "path\t" + QFileInfo(path).absoluteFilePath());
  EXPECT_TRUE(lines[2].startsWith("schema\t2024-12-16"));
  // Two groups, one for each map, and three layers: Paddocks, Empty and the second map's L.
  EXPECT_EQ(lines.mid(3), (QStringList{"maps\t2", "groups\t2", "layers\t3", "objects\t3", "vertices\t6"}));

  const CliRun maps = Cli({"--db", path, "maps"});
  EXPECT_EQ(maps.code, 0);
  EXPECT_EQ(maps.out,
            "id\tname\tcoordsys\tgroups\tlayers\tobjects\n"
            "1\tGlenrock\tMGA94\t1\t2\t3\n"
            "2\tSecond\tWGS84\t1\t1\t0\n");

  // The map is named in lower case here and still found, so map names compare without case.
  const CliRun layers = Cli({"--db", path, "layers", "--map", "glenrock"});
  EXPECT_EQ(layers.code, 0) << layers.err.toStdString();
  const QStringList rows = layers.out.split('\n', Qt::SkipEmptyParts);
  ASSERT_EQ(rows.size(), 3) << layers.out.toStdString();
  EXPECT_EQ(rows[0], "map\tgroup\tlayer\tobjects\twest\tnorth\teast\tsouth");
  // Lines are padded by a metre on a grid map.
  EXPECT_EQ(rows[1], "Glenrock\tFarm\tPaddocks\t3\t499999\t6100051.5\t500103\t6099999");
  // A layer with no objects leaves its four bound columns empty but keeps the tabs.
  EXPECT_EQ(rows[2], "Glenrock\tFarm\tEmpty\t0\t\t\t\t");
  // Without --map the layers of every map are listed.
  EXPECT_EQ(Cli({"--db", path, "layers"}).out.count('\n'), 4);  // the header and three layers

  // An unknown map fails with exit code 1 and writes nothing to standard output.
  const CliRun missing = Cli({"--db", path, "layers", "--map", "Nowhere"});
  EXPECT_EQ(missing.code, 1);
  EXPECT_TRUE(missing.err.contains("no map called \"Nowhere\""));
  EXPECT_TRUE(missing.out.isEmpty());
}

TEST_F(CliDb, LayerChangesAreCheckedAndSaved) {
  const QString path = MakeDatabase();
  // Each step runs against the database the steps before it left behind, so their order matters:
  // Empty becomes Dams before Dams is moved and merged.
  const struct {
    QStringList args;
    int code;
    QString out, err;  // the whole output; a part of the error
  } steps[] = {
      {{"--add-group", "farm"}, 1, "", "A layer group called \"farm\" already exists."},
      {{"--add-group", "Wa\"ter"}, 1, "", "double quote"},
      {{"--add-group", "Water"}, 0, "added group\tWater\n", ""},
      {{"--rename", "Empty", "--to", "PADDOCKS"}, 1, "", "A Layer called \"PADDOCKS\" already exists."},
      {{"--rename", "Empty", "--to", "Dams"}, 0, "renamed layer\tEmpty\tDams\n", ""},
      {{"--move", "Dams", "--group", "water"}, 0, "moved layer\tDams\tWater\n", ""},
      {{"--merge", "Paddocks", "--into", "Dams"}, 0, "merged\tPaddocks\tDams\t3 objects\n", ""},
      {{"--rename", "Dams"}, 2, "", "--rename needs --to"},
      {{"--delete", "Dams", "--delete-group", "Farm"}, 2, "", "cannot be given together"},
  };
  // Group names compare without case: "farm" clashes with Farm and "water" finds Water; refused
  // changes exit with 1, bad combinations of options with 2.
  for (const auto& step : steps) {
    SCOPED_TRACE(step.args.join(' ').toStdString());
    const CliRun r = Cli(QStringList{"--db", path, "layer", "--map", "Glenrock"} + step.args);
    EXPECT_EQ(r.code, step.code) << r.err.toStdString();
    EXPECT_EQ(r.out, step.out);
    EXPECT_TRUE(r.err.contains(step.err)) << r.err.toStdString();
  }
  // After the merge only Dams in Water holds a layer row, carrying Paddocks' three objects and
  // bounds.
  CliRun layers = Cli({"--db", path, "layers", "--map", "Glenrock"});
  EXPECT_EQ(layers.out.split('\n', Qt::SkipEmptyParts).mid(1),
            QStringList{"Glenrock\tWater\tDams\t3\t499999\t6100051.5\t500103\t6099999"});

  // deleting the group takes its layer and the layer's objects and vertices with it
  const CliRun gone = Cli({"--db", path, "layer", "--map", "Glenrock", "--delete-group", "Water"});
  EXPECT_EQ(gone.code, 0) << gone.err.toStdString();
  EXPECT_EQ(gone.out, "deleted group\tWater\t1 layers\n");
  const CliRun info = Cli({"--db", path, "info"});
  // The one layer left is L of the second map, which holds no objects.
  EXPECT_TRUE(info.out.contains("\nlayers\t1\n")) << info.out.toStdString();
  EXPECT_TRUE(info.out.contains("\nobjects\t0\n")) << info.out.toStdString();
  EXPECT_TRUE(info.out.contains("\nvertices\t0\n")) << info.out.toStdString();
}

TEST_F(CliDb, WithoutDbTheAliasOrTheUserDataFolderIsUsed) {
  // With no --db and no configuration file, info creates the default database under the data
  // folder of the home environment.
  const CliRun byDefault = Cli({"info"});
  EXPECT_EQ(byDefault.code, 0) << byDefault.err.toStdString();
  const QString defaultPath = dir.filePath("data/Tallorin/Mapping/Mapping.db");
  EXPECT_TRUE(QFileInfo::exists(defaultPath));
  EXPECT_TRUE(byDefault.out.contains("path\t" + defaultPath + "\n")) << byDefault.out.toStdString();

  const QString path = MakeDatabase();
  // An alias called Mapping in the Aliases section of the configuration file takes the place of
  // the default path.
  QDir().mkpath(dir.filePath("config/Tallorin"));
  QFile conf(dir.filePath("config/Tallorin/Mapping.conf"));
  ASSERT_TRUE(conf.open(QIODevice::WriteOnly));
  conf.write("[Aliases]\nMapping=" + path.toUtf8() + "\n");
  conf.close();
  const CliRun byAlias = Cli({"maps"});
  EXPECT_EQ(byAlias.code, 0);
  EXPECT_TRUE(byAlias.out.contains("\tGlenrock\t")) << byAlias.out.toStdString();
}

TEST_F(CliDb, AMissingTableIsAClearErrorWithNothingOnTheOutput) {
  const QString path = MakeDatabase();
  {
    // The connection gets a name of its own and is closed inside the block; Qt warns when
    // removeDatabase runs while a QSqlDatabase for that name is still alive.
    QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "drop-layers");
    db.setDatabaseName(path);
    ASSERT_TRUE(db.open());
    ASSERT_TRUE(QSqlQuery(db).exec("DROP TABLE Layers"));
    db.close();
  }
  QSqlDatabase::removeDatabase("drop-layers");
  for (const char* command : {"maps", "layers", "info"}) {
    const CliRun r = Cli({"--db", path, command});
    EXPECT_EQ(r.code, 1) << command;
    EXPECT_TRUE(r.err.contains("no such table: Layers")) << command << ": " << r.err.toStdString();
    EXPECT_TRUE(r.out.isEmpty()) << command << ": " << r.out.toStdString();
  }
  // Init rebuilds the dropped table, after which the same commands succeed.
  EXPECT_EQ(Cli({"--db", path, "init"}).code, 0);  // init puts the table back
  EXPECT_EQ(Cli({"--db", path, "maps"}).code, 0);
}

TEST_F(CliDb, AFileThatIsNoDatabaseIsAnError) {
  QFile f(dir.filePath("junk.db"));
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  // A file of the letter x has no SQLite header, so opening it as a database fails.
  f.write(QByteArray(4096, 'x'));
  f.close();
  const CliRun r = Cli({"--db", f.fileName(), "maps"});
  EXPECT_EQ(r.code, 1);
  // Errors start with the tool's name and the command that failed.
  EXPECT_TRUE(r.err.startsWith("trevanix-cli maps: ")) << r.err.toStdString();
  EXPECT_TRUE(r.out.isEmpty());
}

// Every row of every table of a file except the spatial index, which each copy packs anew.
QStringList DumpFile(const QString& path) {
  // Header rows start with "# "; each header sets whether the rows after it, up to the next
  // header, belong to ObjectBounds and are dropped.
  OpenConnection("dump", path);
  QStringList rows = DumpDatabase("dump");
  CloseConnection("dump");
  QStringList kept;
  bool index = false;
  for (const QString& r : rows) {
    if (r.startsWith("# ")) index = r.startsWith("# ObjectBounds");
    if (!index) kept << r;
  }
  return kept;
}

TEST_F(CliDb, CopyToAServerAndBackGivesTheSameDatabase) {
  // The test needs the PostgreSQL test server, held in server.
  REQUIRE_PG_SERVER(server);
  const QString path = MakeDatabase();
  // A saved view and a stored palette: dates, memo text and flags go through as well.
  ASSERT_EQ(
      Cli({"--db", path, "views", "--save", "Home", "--map", "Glenrock", "--extent", "499990,6100060,500110,6099990"})
          .code,
      0);
  const QString palette = dir.filePath("Pasture.tvp");
  QFile pf(palette);
  ASSERT_TRUE(pf.open(QIODevice::WriteOnly));
  pf.write("$TrevanixPalette\r\nVersion=768\r\nSize=256\r\nRGB=1,10,20,30\r\nRGB=2,11,21,31\r\n");
  pf.close();
  ASSERT_EQ(Cli({"--db", path, "palettes", "--import", palette}).code, 0);
  const QString target = server->NewDatabase();
  const CliRun to = Cli({"--db", path, "copy", "--to", target});
  ASSERT_EQ(to.code, 0) << to.err.toStdString();
  EXPECT_TRUE(to.out.startsWith("table\trows\n")) << to.out.toStdString();
  // Row counts for a few of the tables prove that the map data, the saved view and the imported
  // palette all went to the server.
  for (const char* line : {"\nMaps\t2\n", "\nObjects\t3\n", "\nPoints3d\t3\n", "\nViews\t1\n", "\nMapPalettes\t1\n"})
    EXPECT_TRUE(to.out.contains(line)) << line << " in " << to.out.toStdString();

  const QString home = dir.filePath("home/copy.db");
  QDir().mkpath(dir.filePath("home"));
  const CliRun from = Cli({"--db", home, "copy", "--from", target});
  ASSERT_EQ(from.code, 0) << from.err.toStdString();
  // Copying back reports the same table and row counts as the copy to the server did.
  EXPECT_EQ(from.out, to.out);
  EXPECT_EQ(DumpFile(home), DumpFile(path));

  // The export of the copy is the export of the original, but for the time it was made (both
  // go to one path, which the export names).
  const QString out = dir.filePath("farm.tvx");
  // Each export goes to the same path, so the old file is removed first, and lines with CreatedOn=
  // are dropped because the time of making differs between the two runs.
  const auto exportLines = [&](const QString& db) {
    QFile::remove(out);
    EXPECT_EQ(Cli({"--db", db, "export", "--format", "tvx", "--map", "Glenrock", "--out", out}).code, 0);
    QFile f(out);
    EXPECT_TRUE(f.open(QIODevice::ReadOnly));
    QStringList lines = QString::fromLatin1(f.readAll()).split("\r\n");
    lines.removeIf([](const QString& l) { return l.trimmed().startsWith("CreatedOn="); });
    return lines;
  };
  const QStringList original = exportLines(path);
  EXPECT_GT(original.size(), 20);
  // Vertex coordinates come through the round trip with full precision.
  EXPECT_TRUE(original.join('\n').contains("XYZ=500000.000000000,6100000.000000000"))
      << original.join('\n').toStdString();
  EXPECT_EQ(exportLines(home), original);

  // A database that holds maps never receives a copy: neither the server nor the file changes.
  const CliRun again = Cli({"--db", path, "copy", "--to", target});
  EXPECT_EQ(again.code, 1);
  EXPECT_TRUE(again.err.contains("already holds 2 map(s)")) << again.err.toStdString();
  const CliRun onto = Cli({"--db", home, "copy", "--from", target});
  EXPECT_EQ(onto.code, 1);
  EXPECT_EQ(DumpFile(home), DumpFile(path));
  OpenConnection("server", target);
  EXPECT_EQ(FetchValue("SELECT COUNT(*) FROM Objects", {}, "server").toInt(), 3);
  CloseConnection("server");
}

TEST_F(CliDb, ACopyThatFailsLeavesTheServerWithoutMaps) {
  REQUIRE_PG_SERVER(server);
  const QString path = MakeDatabase();
  {
    // SQLite keeps a text where a number belongs; the server refuses it in the middle of the copy.
    OpenConnection("spoil", path);
    // SQLite's type affinity lets a text stay in an integer column, so the copy breaks only once
    // the server gets that row.
    ExecSQL("UPDATE Objects SET LayerID = 'not a number' WHERE ObjectID = (SELECT MAX(ObjectID) FROM Objects)", {},
            "spoil");
    CloseConnection("spoil");
  }
  const QString target = server->NewDatabase();
  const CliRun r = Cli({"--db", path, "copy", "--to", target});
  EXPECT_EQ(r.code, 1);
  EXPECT_TRUE(r.err.contains("Copying Objects failed")) << r.err.toStdString();
  EXPECT_TRUE(r.out.isEmpty());
  OpenConnection("server", target);
  // Tables copied before Objects are empty as well, so a failed copy leaves nothing behind on the
  // server.
  for (const char* table : {"Maps", "Layers", "Objects", "Points3d"})
    EXPECT_EQ(FetchValue(QStringLiteral("SELECT COUNT(*) FROM %1").arg(table), {}, "server").toInt(), 0) << table;
  CloseConnection("server");
}

TEST_F(CliDb, ServerTargetsThatCannotBeUsedAreClearErrors) {
  const QString path = MakeDatabase();
  const struct {
    QStringList args;
    const char* message;
  } cases[] = {
      {{"--db", path, "copy", "--to", "postgresql://farm:s3cret@/mapping?host=/nonexistent"}, ".pgpass"},
      {{"--db", "host=/nonexistent dbname=mapping", "maps"},
       "Not available yet: this command on a PostgreSQL database"},
      {{"--db", path, "copy", "--to", "host=/nonexistent dbname=mapping"}, "Unable to open Database"},
      {{"--db", path, "copy", "--to", path}, "cannot be copied onto itself"},
  };
  for (const auto& c : cases) {
    const CliRun r = Cli(c.args);
    EXPECT_EQ(r.code, 1) << c.args.join(' ').toStdString();
    EXPECT_TRUE(r.err.contains(c.message)) << r.err.toStdString();
    EXPECT_FALSE(r.err.contains("s3cret"));
  }
  // Copy needs exactly one of --to and --from; none or both is a usage error.
  EXPECT_EQ(Cli({"--db", path, "copy"}).code, 2);
  EXPECT_EQ(Cli({"--db", path, "copy", "--to", "a.db", "--from", "b.db"}).code, 2);
}

}  // namespace
}  // namespace trevanix::test
