// The restore end to end: a backup restored gives back every row; a document from another
// schema restores what fits and logs the rest; failures at every stage leave the live file
// byte for byte as it was; hostile archives are refused without writing outside the private
// temporary folder.
#include "ToolRun.h"
#include "TempMappingDatabase.h"
#include "backup/FakeVolumes.h"

#include "backup/Backup.h"
#include "backup/Restore.h"
#include "base/Progress.h"
#include "base/UserPrompts.h"
#include "store/db/ConfigStore.h"
#include "store/db/Database.h"
#include "store/db/ReplaceDatabase.h"
#include "store/model/MapLayers.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <csignal>
#include <sqlite3.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zip.h>

#include <gtest/gtest.h>

namespace trevanix::test {
namespace {

// An unreadable or missing file yields an empty array rather than an error, so callers see it only
// as empty content.
QByteArray ReadAll(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The MD5 hex of the whole file is used only to tell whether bytes changed between two moments. A
// missing file and an empty file give the same digest.
QByteArray Digest(const QString& path) {
  return QCryptographicHash::hash(ReadAll(path), QCryptographicHash::Md5).toHex();
}

// Every file below a folder with its digest.
QStringList Listing(const QString& folder) {
  // The walk is recursive and sorted by name at each level. A folder appears as "name/" followed
  // by its own entries prefixed with that name, and a file appears as "name digest". Two listings
  // are equal only when the trees hold the same names and the same bytes. Hidden entries count
  // too.
  QStringList out;
  for (const QFileInfo& f :
       QDir(folder).entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name)) {
    if (f.isDir()) {
      out << f.fileName() + "/";
      // Inner entries are prefixed with the folder name, so "a/b.txt" stays distinct from a
      // top-level "b.txt".
      for (const QString& inner : Listing(f.filePath())) out << f.fileName() + "/" + inner;
    } else {
      out << f.fileName() + " " + Digest(f.filePath());
    }
  }
  return out;
}

// The ASSERT returns only from this helper, not from the calling test. The message carries
// SQLite's error text and the statement that failed.
void Exec(sqlite3* db, const std::string& sql) {
  char* error = nullptr;
  ASSERT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error), SQLITE_OK) << (error ? error : "") << "\n" << sql;
}

// Every ordinary table of a file, every row as text, in a fixed order. Null and empty text
// read the same (the document carries both as an empty element); the schema run's own table
// is left out.
QStringList Dump(const QString& path) {
  // The file is opened read-only so that dumping can never change what a test later compares.
  sqlite3* db = nullptr;
  EXPECT_EQ(sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
  QStringList tables;
  sqlite3_stmt* s = nullptr;
  // The ESCAPE clause makes the underscore literal; without it "sqlite_%" would also skip any
  // table whose name starts with "sqlite" followed by any character. Tables come back in name
  // order, which fixes the order of the output.
  sqlite3_prepare_v2(db,
                     "SELECT name FROM pragma_table_list WHERE schema='main' AND type='table' AND name NOT LIKE "
                     "'sqlite\\_%' ESCAPE '\\' AND name <> 'ZDDFInfo' ORDER BY name",
                     -1, &s, nullptr);
  while (sqlite3_step(s) == SQLITE_ROW)
    tables << QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(s, 0)));
  sqlite3_finalize(s);
  QStringList out;
  for (const QString& t : tables) {
    QStringList rows;
    // The table name is double-quoted so names that clash with keywords or hold odd characters
    // still select.
    sqlite3_prepare_v2(db, ("SELECT * FROM \"" + t.toStdString() + "\"").c_str(), -1, &s, nullptr);
    while (sqlite3_step(s) == SQLITE_ROW) {
      QStringList row;
      for (int i = 0; i < sqlite3_column_count(s); ++i) {
        const QString name = QString::fromUtf8(sqlite3_column_name(s, i));
        QString v;
        switch (sqlite3_column_type(s, i)) {
          case SQLITE_NULL: v = "~"; break;
          case SQLITE_INTEGER: v = QString::number(sqlite3_column_int64(s, i)); break;
          // Seventeen significant digits keep a double exact. For example, -1234.0000000001 prints
          // in full rather than rounding to -1234.
          case SQLITE_FLOAT: v = QString::number(sqlite3_column_double(s, i), 'g', 17); break;
          case SQLITE_BLOB:
            // Blobs render as "x" plus lower-case hex, so X'00FF3C26' reads "x00ff3c26" and cannot
            // be mistaken for text.
            v = "x" +
                QByteArray(static_cast<const char*>(sqlite3_column_blob(s, i)), sqlite3_column_bytes(s, i)).toHex();
            break;
          default: v = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(s, i))); break;
        }
        if (v.isEmpty()) v = "~";
        // The document carries date-times to the second.
        static const QRegularExpression millis("^(\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d)\\.\\d{3}$");
        v.replace(millis, "\\1");
        // Each cell reads "column=value" and each row reads "Table: c1=v1 | c2=v2", which is the
        // prefix form that WithoutFixMarkers and the tests' filters match on.
        row << name + "=" + v;
      }
      rows << t + ": " + row.join(" | ");
    }
    sqlite3_finalize(s);
    // Rows are sorted within each table, so a restore that writes rows in another order still
    // dumps identically.
    rows.sort();
    out << rows;
  }
  sqlite3_close(db);
  return out;
}

// Writes an archive with the given entries (name, bytes), deflated.
void MakeZip(const QString& path, const std::vector<std::pair<std::string, QByteArray>>& entries) {
  // Any earlier archive at the path is removed so that every case starts from a fresh file.
  QFile::remove(path);
  int code = 0;
  zip_t* za = zip_open(path.toUtf8().constData(), ZIP_CREATE | ZIP_TRUNCATE, &code);
  ASSERT_NE(za, nullptr);
  for (const auto& [name, bytes] : entries) {
    // At least one byte is allocated so that an empty entry still gets a non-null buffer. Passing
    // 1 as the last argument of zip_source_buffer hands the buffer to libzip to free.
    auto* copy = static_cast<char*>(malloc(size_t(std::max<qsizetype>(1, bytes.size()))));
    memcpy(copy, bytes.constData(), size_t(bytes.size()));
    zip_source_t* src = zip_source_buffer(za, copy, zip_uint64_t(bytes.size()), 1);
    // Names are flagged as UTF-8. A failed add stops this helper before zip_close.
    ASSERT_GE(zip_file_add(za, name.c_str(), src, ZIP_FL_ENC_UTF_8), 0) << name;
  }
  // Nothing is written to disk until zip_close, so a failure here leaves no archive at the path.
  ASSERT_EQ(zip_close(za), 0);
}

// A document of the table format from table blocks.
QByteArray Document(const QString& tables) {
  // The document uses CRLF line endings throughout. Table blocks are pasted in as given, so their
  // text must already be well-formed XML.
  return ("<?xml version=\"1.0\"?>\r\n<root>\r\n  <SourceVersion>5.6.8</SourceVersion>\r\n  <tables>\r\n" + tables +
          "  </tables>\r\n</root>\r\n")
      .toUtf8();
}

// Each row becomes one record with one element per pair, in the given order. A column left out of
// a row is absent from that record rather than empty, and values are not escaped.
QString Table(const QString& name, const QList<QList<std::pair<QString, QString>>>& rows) {
  QString out = "    <" + name + ">\r\n";
  for (const auto& row : rows) {
    out += "      <record>\r\n";
    for (const auto& [column, value] : row) out += "        <" + column + ">" + value + "</" + column + ">\r\n";
    out += "      </record>\r\n";
  }
  return out + "    </" + name + ">\r\n";
}

// What the one-off data fixes leave in a restored database besides the restored rows: their
// markers, and the shipped palettes the palette fix stores (with the identifiers it takes).
QStringList WithoutFixMarkers(QStringList dump) {
  // The prefix checks rely on Dump's format. "Config: Domain=$" catches the fix markers, and "ID:
  // KeyName=PaletteID |" catches the identifier row the palette fix takes. Palette rows are
  // dropped only when their description begins "White To ".
  dump.removeIf([](const QString& row) {
    return row.startsWith("Config: Domain=$") || row.startsWith("ID: KeyName=PaletteID |") ||
           (row.startsWith("MapPalettes: ") && row.contains("| Description=White To "));
  });
  return dump;
}

// Members are built in declaration order. The database comes first, and prompts must exist before
// scoped is built from it.
struct Restore : ::testing::Test {
  std::unique_ptr<TempMappingDatabase> db = std::make_unique<TempMappingDatabase>();
  QTemporaryDir work;
  QString dbPath, archive, temp;
  NullProgress progress;
  ScriptedPrompts prompts;
  ScopedPrompts scoped{prompts};

  void SetUp() override {
    // The database lives in the TempMappingDatabase's folder, while the archive and the private
    // folder sit in a separate folder. Listing of the database folder therefore sees only database
    // files.
    dbPath = db->dir.filePath("Mapping.db");
    archive = work.filePath("backup.zip");
    temp = work.filePath("temp");
    // The private folder exists before each restore, and tests expect it to be empty again
    // afterwards.
    QDir().mkpath(temp);
  }

  // A map with an object of every type, settings, and one row in every other table holding a
  // value of every column kind; then the program is closed.
  void Populate() {
    TMap* map = TMap::Create(*db->manager);
    map->Description = "Home & <Farm>";
    map->SetCoordSystem(mcMGA94);
    TMapLayer* layer = map->AddLayerGroup("Paddocks")->AddLayer("Everything");
    // Every object type from otPolygon to otLogo is created, except the three that need files or
    // views.
    for (int type = otPolygon; type <= otLogo; ++type) {
      if (type == otImage || type == otMapSection || type == otMetafile) continue;  // need files or views
      TMapObject* o = TMapObject::Create(layer, type);
      if (type == otLabel || type == otNote) {
        // The text holds CRLF, quotes, an ampersand and angle brackets, so a round trip through
        // the document must escape and unescape each one.
        TMapPointText::Create(o, 500000.5, 6000000.25, 0, "line one\r\nline \"two\" & <three>");
      } else {
        // Five vertices per object, with x stepping by 10.1, y alternating between 6000000 and
        // 6000007.3, and heights 0, 0.5, 1, 1.5 and 2.
        for (int i = 0; i < 5; ++i) TMapPoint::Create(o, 500000 + i * 10.1, 6000000 + (i % 2) * 7.3, i * 0.5);
      }
    }
    TMapObject* track = TMapObject::Create(layer, otLine);  // vertices over several pages
    // 4000 vertices give one object far more rows than any other.
    for (int i = 0; i < 4000; ++i) TMapPoint::Create(track, 140 + i * 1e-4, -30 - i * 1e-5, 0);
    TMapObject* holed = TMapObject::Create(layer, otPolygon);
    // An outer square ring and then a triangular inner ring make a polygon with a hole.
    holed->AddRing(std::vector<TMapPoint>{{0, 0, 0}, {0, 100, 0}, {100, 100, 0}, {100, 0, 0}});
    holed->AddRing(std::vector<TMapPoint>{{10, 10, 0}, {20, 10, 0}, {20, 20, 0}});
    map->Save();
    WriteStrGlobal("BackupDir", "/media/stick/");
    WriteBool("BackupVerify", false);
    // The program's connections are released before the file is written directly with SQLite.
    Close();
    sqlite3* h = nullptr;
    ASSERT_EQ(sqlite3_open(dbPath.toUtf8().constData(), &h), SQLITE_OK);
    sqlite3_stmt* s = nullptr;
    std::vector<std::string> tables;
    // Tables the map code already filled are excluded, along with ZDDFInfo and SQLite's own
    // tables. Every other table gets one generated row below.
    sqlite3_prepare_v2(h,
                       "SELECT name FROM pragma_table_list WHERE schema='main' AND type='table' AND name NOT LIKE "
                       "'sqlite\\_%' ESCAPE '\\' AND name NOT IN ('ZDDFInfo', 'Points3d', 'Maps', 'LayerGroups', "
                       "'Layers', 'Objects', 'Points3dText', 'Points3dNotes', 'PointTables')",
                       -1, &s, nullptr);
    while (sqlite3_step(s) == SQLITE_ROW) tables.push_back(reinterpret_cast<const char*>(sqlite3_column_text(s, 0)));
    sqlite3_finalize(s);
    // Each integer column of every table takes the next serial (900001, 900002, …), so no two
    // generated integers are equal.
    int serial = 900000;
    for (const std::string& t : tables) {
      std::string columns, values;
      sqlite3_prepare_v2(h, ("SELECT name, upper(type) FROM pragma_table_info('" + t + "')").c_str(), -1, &s, nullptr);
      while (sqlite3_step(s) == SQLITE_ROW) {
        const std::string name = reinterpret_cast<const char*>(sqlite3_column_text(s, 0));
        const std::string type = reinterpret_cast<const char*>(sqlite3_column_text(s, 1));
        std::string v;
        // DATETIME is tested before TIME because "DATETIME" also contains "TIME"; in the other
        // order a date-time column would get a bare time.
        if (type.find("DATETIME") != std::string::npos)
          v = "'2007-02-01T14:05:09.000'";
        else if (type.find("TIME") != std::string::npos)
          v = "'06:30:00'";
        else if (type.find("BOOL") != std::string::npos)
          v = "1";
        else if (type.find("INT") != std::string::npos)
          v = std::to_string(++serial);
        else if (type.find("DOUB") != std::string::npos)
          v = "-1234.0000000001";
        else if (type.find("BLOB") != std::string::npos)
          v = "X'00FF3C26'";
        else
          v = "'" + t + " <&> \"q\" ''a'' &lt;' || char(13, 10) || 'second'";
        // Column names are double-quoted like the table name.
        columns += (columns.empty() ? "\"" : ", \"") + name + "\"";
        values += (values.empty() ? "" : ", ") + v;
      }
      sqlite3_finalize(s);
      // Exactly one row is inserted per table. A failure is reported but does not stop the other
      // tables.
      Exec(h, "INSERT INTO \"" + t + "\" (" + columns + ") VALUES (" + values + ")");
    }
    sqlite3_close(h);
  }

  // The program lets go of the database (as the main window does before a restore).
  void Close() {
    // The manager is released before the loader. Config locations and connections are cleared
    // last, so no handle on the file remains.
    db->manager.reset();
    db->loader.reset();
    ClearConfigLocations();
    CloseAllConnections();
  }

  void BackUp() {
    // FakeVolumes places everything on its system volume at "/". The backup runs with its own
    // prompts, none of them scripted, and must return code 0.
    FakeVolumes volumes;
    TBackupOptions o;
    o.ArchivePath = archive;
    o.DatabasePath = dbPath;
    o.VolumeRoot = "/";
    ScriptedPrompts none;
    const TBackupResult r = DoXMLZIPBackup(o, volumes, none, progress);
    ASSERT_EQ(r.Code, 0) << r.Error.toStdString();
  }

  // Each call builds fresh options, so a case that changes MaxDatabaseBytes or AtStage does not
  // affect the next run.
  TRestoreOptions Options() {
    TRestoreOptions o;
    o.ArchivePath = archive;
    o.DatabasePath = dbPath;
    o.TempFolder = temp;
    return o;
  }

  // The program opens the database again and reads its map.
  void ReopenAndRead(int expectMaps) {
    // Fresh loader and manager objects show that the restored file opens as the program would open
    // it. They are released in the same order as in Close, so a later restore can replace the
    // file.
    auto loader = std::make_unique<TMapDatabase>();
    auto manager = std::make_unique<TMapManager>();
    OpenMappingDatabase(dbPath, *manager, *loader);
    EXPECT_EQ(FetchValue("SELECT COUNT(*) FROM Maps").toInt(), expectMaps);
    if (expectMaps > 0) {
      // The map with the smallest MapID is loaded and must come back with its description.
      TMap* map = manager->GetMap(FetchValue("SELECT MIN(MapID) FROM Maps").toInt());
      ASSERT_NE(map, nullptr);
      EXPECT_FALSE(map->Description.isEmpty());
    }
    manager.reset();
    loader.reset();
    ClearConfigLocations();
    CloseAllConnections();
  }
};

TEST_F(Restore, BackupThenRestoreGivesBackEveryRow) {
  Populate();
  const QStringList before = Dump(dbPath);
  // More than 40 rows shows Populate reached many tables, so the comparison below covers more than
  // the map.
  ASSERT_GT(before.size(), 40);
  BackUp();
  // Something changes after the backup; the restore undoes it.
  sqlite3* h = nullptr;
  sqlite3_open(dbPath.toUtf8().constData(), &h);
  // Objects and vertices are deleted and the description changed, so the file being replaced
  // differs from the backup. Its digest is kept to recognise it later as the .bak file.
  Exec(h, "DELETE FROM Objects; DELETE FROM Points3d; UPDATE Maps SET Description = 'changed'");
  sqlite3_close(h);
  const QByteArray changed = Digest(dbPath);

  const TRestoreResult r = DoRestore(Options(), progress);
  ASSERT_EQ(r.Code, 0) << r.Error.toStdString();
  EXPECT_TRUE(r.Fill.ErrorLines.isEmpty()) << r.Fill.ErrorLines.join("\n").toStdString();
  EXPECT_TRUE(r.LogPath.isEmpty());
  const QStringList all = Dump(dbPath);
  // The area fix leaves exactly one marker row.
  EXPECT_EQ(all.filter("Config: Domain=$FixMTArea").size(), 1);
  // The palette fix stored the four shipped palettes in the restored database.
  const QRegularExpression shipped("^MapPalettes: .*\\| Description=White To (Blue|Red|Green|Yellow) ");
  EXPECT_EQ(all.filter(shipped).size(), 4);
  // Once the fix rows are gone, the restored dump must match the original in count and in each
  // position. Both lists are sorted the same way, so a mismatch names the differing rows.
  const QStringList after = WithoutFixMarkers(all);
  EXPECT_EQ(after.size(), before.size());
  for (qsizetype i = 0; i < std::min(before.size(), after.size()); ++i)
    if (before[i] != after[i]) ADD_FAILURE() << before[i].toStdString() << "\n" << after[i].toStdString();
  EXPECT_EQ(IntegrityCheckFile(dbPath), "ok");
  EXPECT_EQ(r.BackupPath, dbPath + ".bak");
  // The .bak file holds the changed file from just before the restore, not the original.
  EXPECT_EQ(Digest(r.BackupPath), changed);
  // Two entries only: the database and its .bak, with no journal, log or temporary file.
  EXPECT_EQ(Listing(db->dir.path()).size(), 2);  // the database and its .bak, nothing else
  EXPECT_EQ(Listing(temp), QStringList());       // the private folder went
  ReopenAndRead(1);
}

TEST_F(Restore, DocumentOfAnotherSchemaRestoresWhatFitsAndLogsTheRest) {
  // No map is populated here. The program only lets go of the file before the document is restored
  // into it.
  Close();
  // Record 1 mixes a day-first date, "3.0" for an integer, "2.5" for an integer and a column the
  // schema lacks. Record 2 has an impossible date, record 3 repeats MapID 7, and record 4 follows
  // the duplicate.
  const QString tables = Table("Maps", {{{"MapID", "7"},
                                         {"Description", "Day first"},
                                         {"CreatedOn", "05/04/2006"},
                                         {"LastEdit", "31/12/2006 23:59:58"},
                                         {"MapType", "3.0"},
                                         {"Zone", "2.5"},
                                         {"Retired", "old column"}},
                                        {{"MapID", "8"}, {"Description", "Bad date"}, {"CreatedOn", "31/02/2006"}},
                                        {{"MapID", "7"}, {"Description", "Same key"}},
                                        {{"MapID", "9"}, {"Description", "After the duplicate"}, {"Zone", "55"}}}) +
                         Table("Fonts", {{{"FontID", "3"}}}) +  // its FontName column is missing from the document
                         Table("OldStuff", {{{"A", "1"}}, {{"A", "2"}}}) +
                         Table("ZDDFInfo", {{{"VersionDate", "01/01/1990"}}}) + Table("ZLeftOver", {{{"B", "1"}}});
  // The entry name differs in case from "TTI Mapping.xml" and must still pass the check below.
  MakeZip(archive, {{"TTI MAPPING.XML", Document(tables)}});
  ASSERT_EQ(CheckBackupArchive(archive), QString());

  const TRestoreResult r = DoRestore(Options(), progress);
  ASSERT_EQ(r.Code, 0) << r.Error.toStdString();
  const QStringList dump = Dump(dbPath);
  const QStringList maps = dump.filter(QRegularExpression("^Maps: "));
  ASSERT_EQ(maps.size(), 3) << maps.join("\n").toStdString();
  // "05/04/2006" is read day first as 5 April. "3.0" stores 3. "2.5" leaves Zone null while the
  // rest of the row is kept.
  EXPECT_TRUE(
      maps[0].contains("MapID=7 | Description=Day first | Author=~ | CreatedOn=2006-04-05T00:00:00 | "
                       "LastEdit=2006-12-31T23:59:58 | MapType=3 | CoordSystem=~ | Zone=~"))
      << maps[0].toStdString();
  // An impossible date nulls only its own column; the row itself is stored.
  EXPECT_TRUE(maps[1].contains("MapID=8 | Description=Bad date | Author=~ | CreatedOn=~")) << maps[1].toStdString();
  // The refused duplicate does not stop the rows after it.
  EXPECT_TRUE(maps[2].contains("MapID=9 | Description=After the duplicate")) << maps[2].toStdString();
  // A column missing from the document is stored as null rather than failing the row.
  EXPECT_EQ(dump.filter(QRegularExpression("^Fonts: ")), QStringList{"Fonts: FontID=3 | FontName=~"});

  const QString log = QString::fromUtf8(ReadAll(r.LogPath));
  // The log is written beside the database under a fixed name.
  EXPECT_EQ(r.LogPath, db->dir.filePath("RestoreLog.txt"));
  const QStringList expected = {
      "Maps : MapID = 7, Description = Day first, CreatedOn = 05/04/2006, LastEdit = 31/12/2006 23:59:58, "
      "MapType = 3.0, Zone = 2.5, Retired = old column, Function : FillMDBFromXMLFile() row 1, column Zone: \"2.5\" "
      "is not a whole number (stored without the value)",
      "Maps : MapID = 8, Description = Bad date, CreatedOn = 31/02/2006, Function : FillMDBFromXMLFile() row 2, "
      "column CreatedOn: \"31/02/2006\" is not a date (day/month/year) (stored without the value)",
      "Maps : MapID = 7, Description = Same key, Function : FillMDBFromXMLFile() row 3: UNIQUE constraint failed: "
      "Maps.MapID (the row was not restored)",
      "Maps : column Retired is not in the current schema; its values were not restored.",
      "OldStuff : 2 rows not restored: the table is not in the current schema.",
  };
  // Each problem line repeats the record's fields in document order, then gives the 1-based record
  // number and the column or the SQLite error. Schema-wide problems follow, one line each. Lines
  // end in CRLF.
  EXPECT_EQ(log.split("\r\n", Qt::SkipEmptyParts), expected) << log.toStdString();
  // Three tables are skipped, but only OldStuff is logged; ZDDFInfo and ZLeftOver leave no line.
  EXPECT_EQ(r.Fill.SkippedTables.size(), 3);
  ReopenAndRead(3);
}

// Each way a run can fail after the live file exists: the file stays byte for byte, nothing
// is left beside it, and the program goes on with it (a later restore works).
TEST_F(Restore, FailureAtAnyStageLeavesTheLiveFileAsItWas) {
  Populate();
  BackUp();
  const QByteArray good = ReadAll(archive);
  // Cases that replace the archive are undone by writing the good bytes back before the next case.
  auto put = [&](const QByteArray& bytes) {
    QFile f(archive);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
  };
  struct Case {
    const char* name;
    std::function<void(Restore&, TRestoreOptions&, ScriptedProgress&)> arrange;
    // A non-empty text must appear in the error with Code -1. An empty text means a cancel, which
    // must give Code 1.
    const char* error;  // part of the message; empty: cancelled
  };
  const std::vector<Case> cases =
      {
          {"cancel during extraction", [](Restore&, TRestoreOptions&, ScriptedProgress& p) { p.cancelAfterChecks = 1; },
           ""},
          {"document cut short",
           [](Restore& t, TRestoreOptions&, ScriptedProgress&) {
    QByteArray doc = Document(Table("Maps", {{{"MapID", "1"}}}));
    // The document ends with 22 bytes of closing "tables" and "root" tags. Chopping 30 also cuts 8
    // of the 13 bytes closing the Maps table, so the last table is left incomplete.
    doc.chop(30);
    MakeZip(t.archive, {{"TTI mapping.xml", doc}});
           },
           "ends before its last table is complete"},
          {"database full while filling",
           [](Restore&, TRestoreOptions& o, ScriptedProgress&) {
    o.MaxDatabaseBytes = 1; /* no page beyond those of the schema */
           },
           "cannot be written: database or disk is full"},
                          {"fill fails after the rows",
                           [](Restore&, TRestoreOptions& o, ScriptedProgress&) {
    // AtStage is called with the name of each stage reached. Throwing at a named stage fails the
    // run exactly there.
    o.AtStage = [](const QString& s) {
      if (s == "filled") throw EMapError("injected");
    };
                           },
                           "injected"},
      {"check fails",
       [](Restore&, TRestoreOptions& o, ScriptedProgress&) {
    o.AtStage = [](const QString& s) {
      if (s == "checked") throw EMapError("injected");
    };
       },
       "injected"},
      {"final rename fails",
       [](Restore&, TRestoreOptions& o, ScriptedProgress&) {
    o.AtStage = [](const QString& s) {
      if (s == "replacing") throw EMapError("injected");
    };
       },
       "injected"},
      };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    put(good);
    // The digest and folder listing are taken before arrange, and a second listing after it, so
    // the run is judged against the state it started from.
    const QByteArray before = Digest(dbPath);
    const QStringList folder = Listing(db->dir.path());
    TRestoreOptions o = Options();
    ScriptedProgress p;
    c.arrange(*this, o, p);
    const QStringList arranged = Listing(db->dir.path());
    const TRestoreResult r = DoRestore(o, p);
    if (*c.error) {
      EXPECT_EQ(r.Code, -1);
      EXPECT_TRUE(r.Error.contains(c.error)) << r.Error.toStdString();
    } else {
      EXPECT_EQ(r.Code, 1) << r.Error.toStdString();
    }
    EXPECT_EQ(Digest(dbPath), before);
    EXPECT_EQ(Listing(db->dir.path()), arranged);
    // Each failure must remove its private temporary files as well.
    EXPECT_EQ(Listing(temp), QStringList());
    QDir(dbPath + ".bak").removeRecursively();
    // After any .bak is cleared, the folder must match its state before the case, so every case
    // starts alike.
    EXPECT_EQ(Listing(db->dir.path()), folder);
    // The program must still open the untouched file and read its one map.
    ReopenAndRead(1);
  }
  put(good);
  // After every failure, a plain restore of the good archive still succeeds.
  EXPECT_EQ(DoRestore(Options(), progress).Code, 0);
}

// Where ".bak" cannot be replaced (a folder of that name), the restore still replaces the live
// file and the previous one stays under its second name.
TEST_F(Restore, PreviousFileStaysUnderItsSecondNameWhenBakIsTaken) {
  Populate();
  BackUp();
  const QByteArray before = Digest(dbPath);
  // A non-empty folder named .bak cannot be replaced by a file, which forces the fallback name.
  QDir().mkpath(dbPath + ".bak/inside");
  const TRestoreResult r = DoRestore(Options(), progress);
  ASSERT_EQ(r.Code, 0) << r.Error.toStdString();
  // The previous file goes to ".bak-new" instead, and its digest shows it is the file from before
  // the restore.
  EXPECT_EQ(r.BackupPath, dbPath + ".bak-new");
  EXPECT_EQ(Digest(r.BackupPath), before);
  // The folder in the way is left as it was.
  EXPECT_TRUE(QFileInfo(dbPath + ".bak/inside").isDir());
  EXPECT_EQ(IntegrityCheckFile(dbPath), "ok");
}

// A disk that fills up while the document is taken out: the file size limit of the process
// plays the small file system.
TEST_F(Restore, DiskFullDuringExtractionLeavesTheLiveFile) {
  Populate();
  BackUp();
  const QByteArray before = Digest(dbPath);
  TRestoreResult r;
  {
    struct rlimit old;
    getrlimit(RLIMIT_FSIZE, &old);
    // With SIGXFSZ ignored, a write past the limit fails with an error instead of killing the test
    // process.
    auto* previous = std::signal(SIGXFSZ, SIG_IGN);
    // The soft limit of 4096 bytes is far smaller than the document. The hard limit is kept, so
    // the old limit can be set back.
    struct rlimit small = {4096, old.rlim_max};
    setrlimit(RLIMIT_FSIZE, &small);
    r = DoRestore(Options(), progress);
    // The limit and the signal handler are restored before any check, so the digests and the later
    // restore can write freely.
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, previous);
  }
  EXPECT_EQ(r.Code, -1);
  EXPECT_TRUE(r.Error.startsWith("Unable to write")) << r.Error.toStdString();
  EXPECT_EQ(Digest(dbPath), before);
  EXPECT_EQ(Listing(temp), QStringList());
  // A second run with room to write succeeds, so the failed one left nothing in the way.
  EXPECT_EQ(DoRestore(Options(), progress).Code, 0);
}

// A program that stopped in the middle of a write left a hot journal beside the live file.
// It is played back into the file kept as .bak, and never applied to the restored file.
TEST_F(Restore, HotJournalOfTheLiveFileIsSettledFirst) {
  Populate();
  BackUp();
  // The backup was just taken, so this dump is also what a restore of the archive must produce.
  const QStringList restored = Dump(dbPath);
  // A child process makes the write and dies, so the journal is left behind by a process this test
  // never has to close.
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    sqlite3* h = nullptr;
    sqlite3_open(dbPath.toUtf8().constData(), &h);
    // DELETE mode keeps a rollback journal file beside the database. A one-page cache forces
    // changed pages into the database file before any commit. Each Config value grows to 6000 hex
    // characters, so many pages change.
    sqlite3_exec(h,
                 "PRAGMA journal_mode=DELETE; PRAGMA cache_size=1; BEGIN; "
                 "UPDATE Config SET Value1 = hex(randomblob(3000)); UPDATE Objects SET Tag = 77;",
                 nullptr, nullptr, nullptr);
    // _exit skips every cleanup, so sqlite3_close never runs and the journal remains.
    _exit(0);  // no commit, no rollback: the journal stays hot
  }
  int status = 0;
  waitpid(child, &status, 0);
  // The test needs the hot journal to exist before the restore runs.
  ASSERT_TRUE(QFileInfo::exists(dbPath + "-journal"));
  const TRestoreResult r = DoRestore(Options(), progress);
  ASSERT_EQ(r.Code, 0) << r.Error.toStdString();
  // Once the restore settles the journal, no journal remains beside the restored file.
  EXPECT_FALSE(QFileInfo::exists(dbPath + "-journal"));
  EXPECT_EQ(IntegrityCheckFile(dbPath), "ok");
  EXPECT_EQ(WithoutFixMarkers(Dump(dbPath)), restored);
  EXPECT_EQ(IntegrityCheckFile(r.BackupPath), "ok");
  // The kept file must equal its state before the interrupted transaction, showing the journal was
  // played back into it.
  EXPECT_EQ(Dump(r.BackupPath), restored);  // the interrupted write was rolled back
}

// Archives made to harm or confuse: each refused with a clear message, nothing written outside
// the private temporary folder, the live file unchanged.
TEST_F(Restore, HostileArchivesAreRefused) {
  Close();
  const QByteArray doc = Document(Table("Maps", {{{"MapID", "1"}, {"Description", "x"}}}));
  // 8 << 20 is 8388608 zero bytes. They compress to little but inflate to eight times the 1 << 20
  // room set below.
  const QByteArray zeros(8 << 20, '\0');
  // Reads the whole archive, lets the case change bytes in memory, and writes the result back over
  // the file.
  auto patch = [](const QString& path, const std::function<void(QByteArray&)>& change) {
    QByteArray b = ReadAll(path);
    change(b);
    QFile f(path);
    f.open(QIODevice::WriteOnly | QIODevice::Truncate);
    f.write(b);
  };
  // The end-of-central-directory record: "PK\5\6".
  auto eocd = [](QByteArray& b) { return b.lastIndexOf(QByteArray("PK\x05\x06", 4)); };
  struct Case {
    const char* name;
    std::function<void(const QString&)> make;
    const char* error;
  };
  const std::vector<Case> cases =
      {
          {"parent folder entry",
           [&](const QString& p) {
    MakeZip(p, {{"../TTI Mapping.xml", doc}});
           },
           "named outside its folder: \"../TTI Mapping.xml\""},
          {"absolute entry beside the document",
           [&](const QString& p) {
    MakeZip(p, {{"TTI Mapping.xml", doc}, {"/tmp/evil.sh", "echo"}});
           },
           "named outside its folder: \"/tmp/evil.sh\""},
                          {"no document",
                           [&](const QString& p) {
    MakeZip(p, {{"notes.txt", "hello"}});
                           },
                           "It holds no document \"TTI Mapping.xml\"."},
      {"not an archive",
       [&](const QString& p) {
    QFile f(p);
    f.open(QIODevice::WriteOnly);
    f.write("plain text");
       },
       "is not a recognized backup?!"},
      {"truncated",
       [&](const QString& p) {
    MakeZip(p, {{"TTI Mapping.xml", doc}});
    // Cutting the last third removes the central directory and end record, so no index remains to
    // read.
    patch(p, [](QByteArray& b) { b.chop(b.size() / 3); });
       },
       "is not a recognized backup?!"},
      {"multi-disk",
       [&](const QString& p) {
    MakeZip(p, {{"TTI Mapping.xml", doc}});
    // Offset 4 of the end record holds the number of this disk; setting it to 1 claims a
    // multi-disk archive.
    patch(p, [&](QByteArray& b) { b[eocd(b) + 4] = 1; });  // number of this disk
       },
       "is not a recognized backup?!"},
      {"inflates beyond the room",
       [&](const QString& p) {
    MakeZip(p, {{"TTI Mapping.xml", zeros}});
       },
       "there is room for 1048576 bytes only"},
      {"inflates beyond its stated size",
       [&](const QString& p) {
    MakeZip(p, {{"TTI Mapping.xml", zeros}});
    // State 1000 bytes in the local header and the central directory.
    patch(p, [&](QByteArray& b) {
      // The first central directory header belongs to the only entry.
      const qsizetype central = b.indexOf(QByteArray("PK\x01\x02", 4));
      // Offset 22 of the local header at the start of the file and offset 24 of the central header
      // hold the uncompressed size.
      for (qsizetype at : {qsizetype(22), central + 24}) {
        // Little-endian E8 03 00 00 is 1000, so both headers claim 1000 bytes while the entry
        // inflates to 8388608.
        b[at] = char(0xE8), b[at + 1] = 3, b[at + 2] = 0, b[at + 3] = 0;
      }
    });
       },
       "damaged"},
      };
  // The whole work folder is watched, including the archive and the private folder, so any write
  // outside the private folder changes the listing.
  const QString outside = work.path();
  const QByteArray live = Digest(dbPath);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.make(archive);
    // The listing is taken after the archive is made, so only the restore's own writes can change
    // it.
    const QStringList before = Listing(outside);
    TRestoreOptions o = Options();
    // A 1048576-byte room is what the "inflates beyond the room" message quotes.
    o.MaxDocumentBytes = 1 << 20;
    const TRestoreResult r = DoRestore(o, progress);
    EXPECT_EQ(r.Code, -1);
    EXPECT_TRUE(r.Error.contains(c.error)) << r.Error.toStdString();
    EXPECT_EQ(Listing(outside), before);
    EXPECT_EQ(Digest(dbPath), live);
    EXPECT_FALSE(QFileInfo::exists("/tmp/evil.sh"));
  }
  // No file exists at this path, and the check must still report it as not a backup.
  EXPECT_TRUE(CheckBackupArchive(work.filePath("backup.txt")).endsWith(" is not a recognized backup?!"));
}

TEST(RestoreValues, ConversionByColumnKind) {
  struct Row {
    TColumnKind kind;
    QString text;
    TFillValue::Type type;
    QString stored;  // the value as text; empty with an error
    const char* error;
  };
  const std::vector<Row> rows = {
      {TColumnKind::Float, "12.5", TFillValue::Float, "12.5", ""},
      {TColumnKind::Float, "12,5", TFillValue::Float, "12.5", ""},  // a decimal comma
      {TColumnKind::Float, "1,234.5", TFillValue::Null, "", "is not a number"},
      {TColumnKind::Integer, "-42", TFillValue::Integer, "-42", ""},
      {TColumnKind::Integer, "7.0", TFillValue::Integer, "7", ""},
      {TColumnKind::Integer, "7.5", TFillValue::Null, "", "is not a whole number"},
      {TColumnKind::Boolean, "True", TFillValue::Integer, "1", ""},
      {TColumnKind::Boolean, "-1", TFillValue::Integer, "1", ""},
      {TColumnKind::Boolean, "maybe", TFillValue::Null, "", "is not True or False"},
      {TColumnKind::DateTime, "05/04/2006", TFillValue::Text, "2006-04-05T00:00:00.000", ""},
      {TColumnKind::DateTime, "01/02/2007 14:05:09", TFillValue::Text, "2007-02-01T14:05:09.000", ""},
      {TColumnKind::DateTime, "31/12/2006", TFillValue::Text, "2006-12-31T00:00:00.000", ""},
      {TColumnKind::DateTime, "2006-12-31T08:00:00", TFillValue::Text, "2006-12-31T08:00:00.000", ""},
      {TColumnKind::DateTime, "12/31/2006", TFillValue::Null, "", "is not a date"},
      {TColumnKind::DateTime, "yesterday", TFillValue::Null, "", "is not a date"},
      {TColumnKind::Time, "06:30:00", TFillValue::Text, "06:30:00", ""},
      {TColumnKind::Time, "25:00:00", TFillValue::Null, "", "is not a time of day"},
      {TColumnKind::Binary, "AP88", TFillValue::Blob, QString::fromLatin1("\x00\xff\x3c", 3), ""},
      {TColumnKind::Binary, "*notbase64*", TFillValue::Null, "", "base64"},
      {TColumnKind::Text, " kept as it is ", TFillValue::Text, " kept as it is ", ""},
  };
  // The default locale is saved and then set to US English, which is month first with a decimal
  // point. The rows show that conversion ignores it: "05/04/2006" is still read day first and
  // "12,5" still reads as 12.5.
  const QLocale before;
  QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));  // month first, point
  for (const Row& r : rows) {
    SCOPED_TRACE(r.text.toStdString());
    TFillValue v;
    const QString error = ConvertValue(r.kind, r.text, v);
    EXPECT_EQ(v.type, r.type);
    // For a failing row only the null type and the message are checked; no stored value is
    // compared.
    if (*r.error) {
      EXPECT_TRUE(error.contains(r.error)) << error.toStdString();
      continue;
    }
    EXPECT_EQ(error, QString());
    QString got;
    switch (v.type) {
      case TFillValue::Float: got = QString::number(v.real, 'g', 17); break;
      case TFillValue::Integer: got = QString::number(v.integer); break;
      // Blob bytes are compared through Latin-1, so each byte maps to exactly one character and no
      // byte is lost.
      case TFillValue::Blob: got = QString::fromLatin1(v.bytes.data(), qsizetype(v.bytes.size())); break;
      default: got = QString::fromUtf8(v.bytes.data(), qsizetype(v.bytes.size())); break;
    }
    EXPECT_EQ(got, r.stored);
  }
  // The default locale is set back so other tests are not affected.
  QLocale::setDefault(before);
}

// The command line: a backup restored through the binary; a file that is no backup is an
// error that leaves the database alone.
TEST_F(Restore, CommandLineRestores) {
  Populate();
  const QStringList before = Dump(dbPath);
  BackUp();
  auto run = [&](const QStringList& args, QString* out = nullptr, QString* err = nullptr) {
    // Every call names this test's database before the subcommand. It returns the exit code and
    // optionally captures the output streams.
    const ToolRun r = RunCli(QStringList{"--db", dbPath} + args);
    if (out) *out = r.out;
    if (err) *err = r.err;
    return r.code;
  };
  QString out, err;
  const QString notBackup = work.filePath("notes.zip");
  MakeZip(notBackup, {{"notes.txt", "x"}});
  const QByteArray live = Digest(dbPath);
  // An archive without the document exits with 1 and leaves the database as it was.
  EXPECT_EQ(run({"restore", notBackup}, &out, &err), 1);
  EXPECT_TRUE(err.contains("It holds no document")) << err.toStdString();
  EXPECT_EQ(Digest(dbPath), live);
  // A missing archive argument exits with 2.
  EXPECT_EQ(run({"restore"}), 2);
  ASSERT_EQ(run({"restore", archive, "--log", work.filePath("my.log")}, &out, &err), 0) << err.toStdString();
  // The output starts with a tab-separated header: tables, records, logged, log and previous.
  EXPECT_TRUE(out.startsWith("tables\trecords\tlogged\tlog\tprevious\n")) << out.toStdString();
  // Zero lines logged, an empty log column since nothing was written there, and the previous file
  // kept as .bak.
  EXPECT_TRUE(out.contains("\t0\t\t" + dbPath + ".bak")) << out.toStdString();
  // Apart from the fix rows, the command-line restore gives back the same rows as the original.
  EXPECT_EQ(WithoutFixMarkers(Dump(dbPath)), before);
}

}  // namespace
}  // namespace trevanix::test
