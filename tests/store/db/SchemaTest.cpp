// Applying the schema definition: creating, checking and rebuilding tables, the version date,
// the definition text's errors, compaction and the one-off data fixes.
#include "DbTestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace trevanix::test {
namespace {

// Reads the shipped Mapping.ddf as lines with CR removed. A failed open is recorded but does not
// stop the test, and it leaves a list of one empty line.
QStringList MappingDefinition() {
  QFile f(SchemaDirectory() + QStringLiteral("/Mapping.ddf"));
  EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << f.fileName().toStdString();
  return QString::fromUtf8(f.readAll()).remove(QLatin1Char('\r')).split(QLatin1Char('\n'));
}

struct SchemaFixture : ::testing::Test {
  QTemporaryDir dir;
  ScriptedPrompts prompts;
  ScopedPrompts scoped{prompts};
  const QString db = QStringLiteral("SchemaTest");
  SchemaFixture() { OpenConnection(db, dir.filePath(QStringLiteral("Mapping.db"))); }
  ~SchemaFixture() override { CloseAllConnections(); }
  // Both helpers run on this fixture's connection db with no bound values.
  void Exec(const QString& sql) { ExecSQL(sql, {}, db); }
  QString Value(const QString& sql) { return FetchValue(sql, {}, db).toString(); }
};

TEST_F(SchemaFixture, ARunShowsItsProgressAndACancelLeavesWholeTablesAndNoDate) {
  // Cancelled part way: the tables made so far are whole, the date is not written.
  ScriptedProgress cancelling;
  // The scripted progress asks to cancel after three checks. The run then throws SilentAbort and
  // ends the progress without marking it completed.
  cancelling.cancelAfterChecks = 3;
  EXPECT_THROW(ApplyDefinition(db, MappingDefinition(), false, &cancelling), SilentAbort);
  EXPECT_TRUE(cancelling.ended);
  EXPECT_FALSE(cancelling.completed);
  // The progress range is the number of definition lines, not the number of tables.
  EXPECT_EQ(cancelling.maximum, MappingDefinition().size());
  EXPECT_FALSE(cancelling.informations.isEmpty());  // the table it was working on
  const double noDate = ReadVersionDate(db);
  // A date before 2000 shows that the cancelled run stored no version date.
  EXPECT_LT(noDate, DateTimeToDays(QDateTime(QDate(2000, 1, 1), QTime(0, 0))));
  const QStringList madeBefore = TableNames(db);
  // VRTProjects was not reached before the cancel, so the next run has to create it.
  EXPECT_FALSE(madeBefore.contains("VRTProjects"));

  // The next run takes up what is left and completes.
  ScriptedProgress full;
  const TSchemaRunResult r = ApplyDefinition(db, MappingDefinition(), false, &full);
  EXPECT_TRUE(full.completed);
  EXPECT_TRUE(r.Failed.isEmpty());
  EXPECT_TRUE(TableNames(db).contains("VRTProjects"));
  // The date is written only when a run completes, so it now rises above the unwritten value.
  EXPECT_GT(ReadVersionDate(db), noDate);

  // A schema already up to date shows no window at all.
  ScriptedProgress idle;
  EXPECT_TRUE(ApplyDefinition(db, MappingDefinition(), false, &idle).UpToDate);
  // A run that is up to date never sets a caption or ends the progress, so no window appears.
  EXPECT_TRUE(idle.caption.isEmpty());
  EXPECT_FALSE(idle.ended);
}

TEST_F(SchemaFixture, FreshFileGetsEveryTableWithItsKeysAndFixedRows) {
  const TSchemaRunResult r = ApplyDefinition(db, MappingDefinition(), false);
  EXPECT_TRUE(r.Rebuilt.isEmpty());
  EXPECT_TRUE(r.Failed.isEmpty());
  for (const char* t : {"Maps",
                        "LayerGroups",
                        "Layers",
                        "Objects",
                        "Points3d",
                        "Points3dText",
                        "Points3dVar20x50",
                        "PointTables",
                        "Fonts",
                        "ID",
                        "Config",
                        "Views",
                        "ViewsMaps",
                        "ViewsLayerGroups",
                        "ViewsLayers",
                        "ViewsPrintInfo",
                        "Images",
                        "ImageDigitise",
                        "gps_route",
                        "gps_waypoint",
                        "MapPalettes",
                        "DataAreaGroups",
                        "MapDataSets",
                        "VRTProjects"})
    EXPECT_TRUE(r.Created.contains(QString::fromLatin1(t))) << t;
  // PointTables is filled from the definition's fixed rows, with each ID mapped to its vertex
  // table.
  EXPECT_EQ(Value("SELECT group_concat(PointTableID || '=' || TableName, ',') FROM PointTables"),
            "1=Points3d,2=Points3dText,3=Points3dNotes,4=Points3dVar10x10,5=Points3dVar20x10,6=Points3dVar10x50,"
            "7=Points3dVar20x50");
  // Plain vertices are one packed row per object keyed by the object; vertex rows with texts
  // are kept in key order; the text columns compare without case.
  EXPECT_FALSE(Value("SELECT sql FROM sqlite_master WHERE name='Points3d'").contains("WITHOUT ROWID"));
  EXPECT_TRUE(Value("SELECT sql FROM sqlite_master WHERE name='Points3dText'").contains("WITHOUT ROWID"));
  // Domain compares without case, so the lowercase lookup finds the row written as QB_Width.
  Exec("INSERT INTO Config (Domain, Value1) VALUES ('QB_Width', '5')");
  EXPECT_EQ(Value("SELECT Value1 FROM Config WHERE Domain='qb_width'"), "5");
  EXPECT_GT(ReadVersionDate(db), DateTimeToDays(QDateTime(QDate(2020, 1, 1), QTime(0, 0))));

  // A second run, even forced, finds nothing to change.
  const QString schema = SchemaText(db);
  const QStringList rows = DumpDatabase(db);
  // Forcing makes the run compare every table even though the stored date already matches the
  // definition.
  const TSchemaRunResult again = ApplyDefinition(db, MappingDefinition(), true);
  EXPECT_TRUE(again.Created.isEmpty());
  EXPECT_TRUE(again.Rebuilt.isEmpty()) << again.Rebuilt.join(',').toStdString();
  EXPECT_EQ(SchemaText(db), schema);
  EXPECT_EQ(DumpDatabase(db), rows);
}

// One older table layout to upgrade. setup builds it with rows, check reads the rebuilt table
// back, and expected is the string that read must return.
struct OldForm {
  const char* name;
  bool afterFullRun;  // the old form is made from the current one
  QStringList setup;
  const char* check;     // a query over the rebuilt table
  const char* expected;  // its result
};

TEST_F(SchemaFixture, OlderTablesAreRebuiltKeepingEveryRowAndThenLeftAlone) {
  // After the rebuild, Objects gains stFontUnits as NULL, Maps turns the text Zone '55' into an
  // integer, Layers gets back the index that was dropped, and Points3d packs its rows of single
  // vertices into one row per object.
  const std::vector<OldForm> cases = {
      {"Objects",
       false,
       {"CREATE TABLE Objects (ObjectID INTEGER PRIMARY KEY, LayerID INTEGER, ObjectType INTEGER, stLineColor INTEGER, "
        "North DOUBLE)",
        "CREATE INDEX Objects_LayerID ON Objects (LayerID)", "INSERT INTO Objects VALUES (5, 2, 1, 255, 1.5)",
        "INSERT INTO Objects VALUES (6, 2, 3, 0, -7.25)"},
       "SELECT group_concat(ObjectID||':'||LayerID||':'||ObjectType||':'||stLineColor||':'||North||':'||"
       "IFNULL(stFontUnits,'null'), ' ') FROM Objects",
       "5:2:1:255:1.5:null 6:2:3:0:-7.25:null"},
      {"Maps",
       false,
       {"CREATE TABLE Maps (MapID INTEGER PRIMARY KEY NOT NULL, Description VARCHAR(255) COLLATE NOCASE, "
        "Author VARCHAR(255) COLLATE NOCASE, CreatedOn DATETIME, LastEdit DATETIME, MapType INTEGER, "
        "CoordSystem VARCHAR(20) COLLATE NOCASE, Zone VARCHAR(10))",
        "INSERT INTO Maps (MapID, Description, Zone) VALUES (3, 'Home farm', '55')"},
       "SELECT MapID||':'||Description||':'||Zone||':'||typeof(Zone) FROM Maps",
       "3:Home farm:55:integer"},
      {"Layers",
       true,
       {"DROP INDEX Layers_LayerGroupID",
        "INSERT INTO Layers (LayerID, MapID, LayerGroupID, Description) VALUES (9, 1, 2, 'Fences')"},
       "SELECT (SELECT count(*) FROM sqlite_master WHERE name='Layers_LayerGroupID')||':'||LayerID||':'||Description "
       "FROM Layers",
       "1:9:Fences"},
      {"Points3d",
       false,
       {"CREATE TABLE Points3d (ObjectID INTEGER, PointID INTEGER, X DOUBLE, Y DOUBLE, Z DOUBLE)",
        "CREATE INDEX Points3d_ObjectIDPointID ON Points3d (ObjectID, PointID)",
        "INSERT INTO Points3d VALUES (7, 1, 10.5, 20.5, 0)", "INSERT INTO Points3d VALUES (7, 0, 1, 2, 3)"},
       // one packed row: two vertices, the first (PointID 0) X = 1.0 as a little-endian double
       "SELECT ObjectID||':'||PointCount||':'||length(Vertices)||':'||hex(substr(Vertices, 5, 8)) FROM Points3d",
       "7:2:52:000000000000F03F"},
  };
  // Each case deletes the file first, so earlier cases leave nothing behind. The afterFullRun
  // cases get the whole schema first, and setup then alters it.
  for (const OldForm& c : cases) {
    SCOPED_TRACE(c.name);
    CloseConnection(db);
    QFile::remove(dir.filePath(QStringLiteral("Mapping.db")));
    OpenConnection(db, dir.filePath(QStringLiteral("Mapping.db")));
    if (c.afterFullRun) ApplyDefinition(db, MappingDefinition(), false);
    for (const QString& s : c.setup) Exec(s);
    // The forced run must rebuild only the altered table and must leave no ZTemp work table
    // behind.
    const TSchemaRunResult r = ApplyDefinition(db, MappingDefinition(), true);
    EXPECT_EQ(r.Rebuilt, QStringList{QString::fromLatin1(c.name)});
    EXPECT_TRUE(r.Failed.isEmpty()) << r.Failed.join(',').toStdString();
    // For Points3d, the rows inserted as PointID 1 and then 0 come out as PointCount 2 with the
    // PointID 0 vertex first. The 52 bytes are 4 leading bytes plus 24 per vertex, the same layout
    // as the 28-byte single-vertex blobs in the compaction test.
    EXPECT_EQ(Value(QString::fromLatin1(c.check)), QString::fromLatin1(c.expected));
    EXPECT_FALSE(TableExists(QStringLiteral("ZTemp"), db));

    const QString schema = SchemaText(db);
    const QStringList rows = DumpDatabase(db);
    // A second forced run must rebuild nothing and change neither the schema text nor the rows,
    // which shows the rebuilt form matches the definition.
    const TSchemaRunResult again = ApplyDefinition(db, MappingDefinition(), true);
    EXPECT_TRUE(again.Rebuilt.isEmpty() && again.Created.isEmpty());
    EXPECT_EQ(SchemaText(db), schema);
    EXPECT_EQ(DumpDatabase(db), rows);
  }
}

TEST_F(SchemaFixture, ARebuildThatFailsLeavesTheTableAndItsRowsAsTheyWere) {
  // Two rows for the same vertex cannot go into a keyed vertex table.
  Exec("CREATE TABLE Points3dText (ObjectID INTEGER, PointID INTEGER, X DOUBLE, Y DOUBLE, Z DOUBLE, Text TEXT)");
  Exec("INSERT INTO Points3dText VALUES (1, 0, 5, 6, 0, 'a')");
  Exec("INSERT INTO Points3dText VALUES (1, 0, 7, 8, 0, 'b')");
  const QString before = Value("SELECT sql FROM sqlite_master WHERE name='Points3dText'");
  // The run is not forced, yet it still proceeds: the file has no stored date, so the definition
  // counts as newer.
  const TSchemaRunResult r = ApplyDefinition(db, MappingDefinition(), false);
  ASSERT_EQ(r.Failed.size(), 1);
  EXPECT_TRUE(r.Failed[0].startsWith("Points3dText")) << r.Failed[0].toStdString();
  EXPECT_TRUE(r.Created.contains("Objects"));  // the other tables still came
  EXPECT_EQ(Value("SELECT sql FROM sqlite_master WHERE name='Points3dText'"), before);
  // The DOUBLE columns hold reals, so 5 reads back as 5.0.
  EXPECT_EQ(Value("SELECT group_concat(X||','||Y, ' ') FROM Points3dText"), "5.0,6.0 7.0,8.0");
  EXPECT_FALSE(TableExists(QStringLiteral("ZTemp"), db));
  // Neither the work table nor the renamed old table is left after the failed rebuild.
  EXPECT_FALSE(TableExists(QStringLiteral("_OldPoints3dText"), db));
  // The date is not stored, so the next start tries again.
  EXPECT_DOUBLE_EQ(ReadVersionDate(db), DateTimeToDays(QDateTime(QDate(1970, 1, 1), QTime(0, 0))));
  // The failure is also reported through the prompts, naming the table.
  EXPECT_TRUE(prompts.messages.join('\n').contains("Unable to update table \"Points3dText\" with new structure."));
  EXPECT_TRUE(prompts.messages.join('\n').contains("Warning: Unable to verify structure of Points3dText"));
}

TEST_F(SchemaFixture, ADefinitionNoNewerThanTheDatabaseTouchesNothingUnlessForced) {
  ApplyDefinition(db, MappingDefinition(), false);
  // Once the run has stored the definition's own date, an unforced run checks nothing and reports
  // UpToDate, so the missing index goes unnoticed.
  Exec("DROP INDEX Layers_MapID");
  const TSchemaRunResult skipped = ApplyDefinition(db, MappingDefinition(), false);
  EXPECT_TRUE(skipped.UpToDate);
  EXPECT_TRUE(skipped.Rebuilt.isEmpty());
  const TSchemaRunResult forced = ApplyDefinition(db, MappingDefinition(), true);
  // Forcing finds the missing index and rebuilds Layers alone.
  EXPECT_EQ(forced.Rebuilt, QStringList{"Layers"});
}

TEST_F(SchemaFixture, DefinitionTextRules) {
  double date = 0;
  // A field line holds name, type letter, size and required flag, and lines starting with ; are
  // comments. Index lines hold name, fields and options, and in Rows quotes keep a comma inside
  // one value.
  const std::vector<TTableDef> t =
      ParseDefinition({"; comment", "Date: 45000.5", "Table: Things", "Name, S, 40, 1", "Only, three, fields",
                       "AutoRecID, L, 0, 0", "Indexes:", "ByName, Name, ", "Rows:", "\"a, b\", 1"},
                      &date);
  EXPECT_DOUBLE_EQ(date, 45000.5);
  ASSERT_EQ(t.size(), 1u);
  ASSERT_EQ(t[0].Fields.size(), 2u);  // a three-field line defines nothing
  // The 1 in Name's fourth field makes it required.
  EXPECT_TRUE(t[0].Fields[0].Required);
  ASSERT_EQ(t[0].Indexes.size(), 1u);
  EXPECT_EQ(t[0].Indexes[0].Options, "C");  // empty options mean case-insensitive
  ASSERT_EQ(t[0].Rows.size(), 1u);
  EXPECT_EQ(t[0].Rows[0][0], "a, b");

  // AutoRecID counts up by itself whatever its letter.
  ApplyDefinition(
      db,
      {"Date: 45000", "Table: Things", "AutoRecID, L, 0, 0", "Name, S, 40, 0", "Indexes:", "PrimaryKey, AutoRecID, P"},
      false);
  // Rows inserted without AutoRecID get 1 and then 2, and the table is made with AUTOINCREMENT
  // even though the field's type letter is L.
  Exec("INSERT INTO Things (Name) VALUES ('x')");
  Exec("INSERT INTO Things (Name) VALUES ('y')");
  EXPECT_EQ(Value("SELECT group_concat(AutoRecID) FROM Things"), "1,2");
  EXPECT_TRUE(Value("SELECT sql FROM sqlite_master WHERE name='Things'").contains("AUTOINCREMENT"));
  // Also when it is not the key, and after the table is rebuilt; a value given stays.
  for (const char* extra : {"Name, S, 40, 0", "Name, S, 80, 0"}) {
    // The first pass creates Tallies. The second widens Name from 40 to 80 and, being forced,
    // rebuilds the table, so Seq must keep counting after a rebuild.
    ApplyDefinition(
        db, {"Date: 45000", "Table: Tallies", "ID, L, 0, 1", "Seq, A, 0, 0", extra, "Indexes:", "PrimaryKey, ID, P"},
        true);
  }
  Exec("INSERT INTO Tallies (ID, Name) VALUES (10, 'x')");
  Exec("INSERT INTO Tallies (ID, Seq, Name) VALUES (11, 7, 'y')");
  Exec("INSERT INTO Tallies (ID, Name) VALUES (12, 'z')");
  // Row 10 gets 1, row 11 keeps the 7 it was given, and row 12 gets 8, one past the largest value
  // so far.
  EXPECT_EQ(Value("SELECT group_concat(Seq) FROM (SELECT Seq FROM Tallies ORDER BY ID)"), "1,7,8");

  struct Bad {
    QStringList lines;
    const char* message;
  };
  // Each bad definition is paired with a fragment of the error text it must produce.
  const std::vector<Bad> bad = {
      {{"Table: T", "A, S, 1, 0"}, "DataDefinition has no date!"},
      {{"Date: 45000", "Table: T", "A, SS, 1, 0"}, "Illegal field type - must be one character"},
      {{"Date: 45000", "Table: T", "A, Q, 1, 0"}, "Unknown field type \"Q\""},
      {{"Date: 45000", "Table: T", "A, S, wide, 0"}, "'wide' is not a valid integer value"},
      {{"Date: 45000", "Table: T", "A, S, 1, 0", "Indexes:", "X, A, Z"}, "Unknown index option"},
      {{"Date: soon", "Table: T"}, "is not a valid date"},
  };
  // The text may come from the exception or from a prompt shown before it, so both are joined. A
  // definition that throws nothing leaves the message empty, and the check fails.
  for (const Bad& b : bad) {
    // Cleared so that messages from an earlier case cannot satisfy this one.
    prompts.messages.clear();
    QString message;
    try {
      ParseDefinition(b.lines);
    } catch (const Exception& e) {
      message = e.message() + QLatin1Char('\n') + prompts.messages.join('\n');
    }
    EXPECT_TRUE(message.contains(QString::fromUtf8(b.message)))
        << b.lines.join('/').toStdString() << " -> " << message.toStdString();
  }
}

TEST_F(SchemaFixture, ProcessDDFReadsTheDefinitionDatabaseAndNamesItsErrors) {
  QDir(dir.path()).mkdir("schema");
  QFile f(dir.filePath("schema/Small.ddf"));
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  // A one-table definition file whose base name, Small, is the name ProcessDDF looks up.
  f.write("Date: 45000\r\nTable: Small\r\nName, S, 10, 0\r\n");
  f.close();
  // The definition database lives only in memory, under the connection name DefsTest.
  OpenConnection("DefsTest", ":memory:");
  BuildDefinitionDatabase("DefsTest", dir.filePath("schema"));
  // The definition is read from DefsTest but applied to this fixture's db.
  const TSchemaRunResult r = ProcessDDF("DefsTest", "Small", db, false);
  EXPECT_EQ(r.Created, QStringList{"Small"});
  // An unknown database name only warns.
  EXPECT_TRUE(ProcessDDF("DefsTest", "Nothing", db, false).Created.isEmpty());
  EXPECT_TRUE(prompts.messages.last().startsWith("Warning: Unable to find database definition for \"Nothing\" in"));
  // Any error comes back named.
  ExecSQL("UPDATE Tables SET Definition='Table: X'", {}, "DefsTest");
  try {
    ProcessDDF("DefsTest", "Small", db, true);
    FAIL() << "no error";
  } catch (const Exception& e) {
    EXPECT_EQ(e.message(), "ProcessDDF error DataDefinition has no date!");
  }
}

TEST_F(SchemaFixture, CompactionRewritesTheFileInPlaceKeepingItsData) {
  // The suffix goes before the last extension, and anything after the first dot is dropped, so
  // farm.2024.db becomes farm_Compacted.db.
  EXPECT_EQ(TMDBUtil::CompactTempName("/data/Mapping.mdb"), "/data/Mapping_Compacted.mdb");
  EXPECT_EQ(TMDBUtil::CompactTempName("/data/farm.2024.db"), "/data/farm_Compacted.db");
  ApplyDefinition(db, MappingDefinition(), false);
  Exec("BEGIN");
  // Each row is one packed vertex: PointCount 1 and a zeroed 28-byte Vertices blob, with all 3000
  // inserts in one transaction.
  for (int i = 0; i < 3000; ++i) ExecSQL("INSERT INTO Points3d VALUES (?, 1, zeroblob(28))", {i}, db);
  Exec("COMMIT");
  // Deleting every ObjectID from 10 upward leaves free pages that compaction gives back, so the
  // file must shrink.
  Exec("DELETE FROM Points3d WHERE ObjectID >= 10");
  const QStringList rows = DumpDatabase(db);
  const QString file = dir.filePath("Mapping.db");
  // The connection is closed first because Compact rewrites the file on disk.
  CloseConnection(db);
  const qint64 before = QFileInfo(file).size();
  TMDBUtil::Compact(file);
  EXPECT_LT(QFileInfo(file).size(), before);
  // The work file named by CompactTempName does not remain after compaction.
  EXPECT_FALSE(QFileInfo::exists(dir.filePath("Mapping_Compacted.db")));
  OpenConnection(db, file);
  EXPECT_EQ(DumpDatabase(db), rows);
  // A file that does not exist throws Exception rather than being created.
  EXPECT_THROW(TMDBUtil::Compact(dir.filePath("missing.db")), Exception);
}

TEST_F(SchemaFixture, CreateDatabaseMakesAnEmptyFileOnlyWhenNoneExists) {
  const QString file = dir.filePath("new.db");
  // Returns true only when it makes the file; a second call on the existing file returns false.
  EXPECT_TRUE(TMDBUtil::CreateDatabase(file));
  EXPECT_FALSE(TMDBUtil::CreateDatabase(file));
  OpenConnection("NewTest", file);
  EXPECT_TRUE(TableNames("NewTest").isEmpty());
}

// Reuses DbFixture, whose folder dir and default connection the data fix tests work in.
struct FixesFixture : DbFixture {};

TEST_F(FixesFixture, DataFixesRunOnceEach) {
  // Only the MTB row should have its totals reset; the XYZ row must stay as it is.
  ExecSQL(
      "INSERT INTO MapDataSets (DatasetID, ImportCode, TotalDataArea, TotalDataUnits) VALUES (1, 'MTB', 5, 6), "
      "(2, 'XYZ', 7, 8)");
  // The fix should copy this Comment into BigComment.
  ExecSQL("INSERT INTO VRTProjects (ProjectID, Comment) VALUES (1, 'note')");
  QDir(dir.path()).mkdir("palettes");
  // A lowercase name with an uppercase extension: the fix still finds the file and stores it under
  // the name White To Blue.
  QFile f(dir.filePath("palettes/white to blue.TVP"));
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write("palette");
  f.close();
  QStringList read;
  // Records each file name it is given and returns a construct built from that name, so the stored
  // Construct shows which file it came from.
  const TPaletteFileReader reader = [&](const QString& file) -> std::optional<QString> {
    read << QFileInfo(file).fileName();
    return QStringLiteral("construct of ") + QFileInfo(file).fileName();
  };
  RunDataFixes(dbnames::MappingLocal, reader, dir.filePath("palettes"));
  // Row 1 (MTB) now reads 0/0, while row 2 keeps 7/8.
  EXPECT_EQ(FetchValue("SELECT group_concat(TotalDataArea||'/'||TotalDataUnits, ' ') FROM MapDataSets").toString(),
            "0.0/0.0 7.0/8.0");
  EXPECT_EQ(FetchValue("SELECT BigComment FROM VRTProjects").toString(), "note");
  EXPECT_EQ(read, QStringList{"white to blue.TVP"});
  EXPECT_EQ(FetchValue("SELECT Description||'='||Construct||'/'||Hidden FROM MapPalettes").toString(),
            "White To Blue=construct of white to blue.TVP/0");
  // Each fix writes its own global marker once it has run.
  for (const char* marker : {"$FixMTArea", "$FixVRTCmt", "$NewPalettes"})
    EXPECT_TRUE(ReadBoolGlobal(QString::fromLatin1(marker), false)) << marker;

  // With every marker set nothing runs again.
  const QStringList rows = DumpDatabase(dbnames::MappingLocal);
  // Changed after the markers are set: the second run must not reset it and must not call the
  // reader again.
  ExecSQL("UPDATE MapDataSets SET TotalDataArea=9");
  RunDataFixes(dbnames::MappingLocal, reader, dir.filePath("palettes"));
  EXPECT_EQ(FetchValue("SELECT min(TotalDataArea) FROM MapDataSets").toDouble(), 9.0);
  EXPECT_EQ(read.size(), 1);

  // Without the palette codec the palette fix stays pending.
  WriteBoolGlobal("$NewPalettes", false);
  RunDataFixes(dbnames::MappingLocal, {}, dir.filePath("palettes"));
  EXPECT_FALSE(ReadBoolGlobal("$NewPalettes", false));
}

}  // namespace
}  // namespace trevanix::test
