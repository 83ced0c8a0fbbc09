// The XML table document: the writer's exact bytes against a reference file (which xmllint
// accepts), and the line scanner reading back what the writer wrote and what it must forgive.
#include "backup/Backup.h"
#include "backup/XMLTable.h"
#include "base/Errors.h"
#include "base/Version.h"
#include "store/db/TableSnapshot.h"

#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <sqlite3.h>

#include <gtest/gtest.h>

namespace trevanix::test {
namespace {

// The reference document that the writer's output is compared against byte for byte, and that the
// reader tests parse; TREVANIX_TEST_DATA is joined to the path by literal concatenation, so it
// must expand to a string literal.
const QString kGolden = QStringLiteral(TREVANIX_TEST_DATA "/backup/two-tables.xml");

// Runs every statement in sql. An ASSERT inside a void helper returns only from the helper, so the
// calling test carries on after a failed statement; sqlite's error text and the SQL are shown with
// the failure.
void Exec(sqlite3* db, const char* sql) {
  char* error = nullptr;
  ASSERT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, &error), SQLITE_OK) << (error ? error : "") << "\n" << sql;
}

// Two tables, one of them empty: every column kind, text with each escaped character, an
// entity reference and line breaks, null and empty values, a row with nothing in it.
QString MakeSmallDatabase(const QTemporaryDir& dir) {
  // The database lives inside the temporary folder, so it goes with the folder unless auto-removal
  // is switched off.
  const QString path = dir.filePath("small.db");
  sqlite3* db = nullptr;
  // EXPECT rather than ASSERT, because a fatal assertion cannot return from a function that
  // returns a value.
  EXPECT_EQ(sqlite3_open(path.toUtf8().constData(), &db), SQLITE_OK);
  Exec(db,
       "CREATE TABLE Paddocks (PaddockID INTEGER, Name VARCHAR(50), Notes TEXT, Area DOUBLE, "
       "Grazed BOOLEAN, CreatedOn DATETIME, MusterAt TIME, Photo BLOB, Gates SMALLINT);"
       "CREATE TABLE Empty (EmptyID INTEGER, Description VARCHAR(20));"
       "INSERT INTO Paddocks VALUES (1, '<Fence> & \"Gate\" ''A''', 'first line' || char(13, 10) || 'second line', "
       "12.5, 1, '2007-02-01T14:05:09.000', '06:30:00', X'00FF10', -3);"
       "INSERT INTO Paddocks VALUES (2, '', 'already &lt; escaped' || char(10) || 'lf only', 0.1, 0, "
       "'1899-12-30T00:00:00.000', NULL, NULL, 0);"
       "INSERT INTO Paddocks VALUES (NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL);"
       "INSERT INTO Paddocks VALUES (4, 'Big', '', 487512.125, 1, '2026-12-14T23:59:59.999', '00:00:00', X'', "
       "32767);");
  // Closed before the path is handed back, so this connection holds nothing open while the test
  // reads the file.
  sqlite3_close(db);
  return path;
}

// If the file cannot be opened, the expectation fails and the empty result of readAll is compared
// instead.
QByteArray ReadAll(const QString& path) {
  QFile f(path);
  EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << path.toStdString();
  return f.readAll();
}

TEST(XMLTable, SmallDatabaseIsWrittenByteForByteAndIsWellFormed) {
  QTemporaryDir dir;
  TTableSnapshot snapshot(MakeSmallDatabase(dir));
  // "Empty" comes ahead of "Paddocks" although it was created second: the assertion pins the
  // snapshot's table order as name order.
  ASSERT_EQ(snapshot.Tables(), QStringList({"Empty", "Paddocks"}));
  const QString out = dir.filePath("two-tables.xml");
  TXMLExportBase writer;
  writer.OpenForWriting(out);
  WriteBackupDocument(snapshot, writer);
  writer.CloseFile();
  const QByteArray actual = ReadAll(out);
  const QByteArray expected = ReadAll(kGolden);
  EXPECT_EQ(actual, expected) << "written: " << out.toStdString() << "\nexpected: " << kGolden.toStdString();
  // On a mismatch the folder is kept, so the written file stays on disk for comparison with the
  // reference.
  if (actual != expected) dir.setAutoRemove(false);

  // Every line ends CR LF; no other line break stands alone except inside the LF-only value.
  EXPECT_TRUE(actual.endsWith("</root>\r\n"));
  // Each line end, and the break inside row 1's Notes, is a CR LF pair that cancels out of the
  // difference. Only row 2's char(10) is left, so the difference is 1.
  EXPECT_EQ(actual.count("\n") - actual.count("\r\n"), 1);

  // An independent XML parser accepts it.
  if (QStandardPaths::findExecutable("xmllint").isEmpty()) GTEST_SKIP() << "xmllint is not installed (scripts/setup)";
  QProcess lint;
  lint.start("xmllint", {"--noout", out});
  // xmllint is given 30 seconds; a timeout fails the test before the exit code is read.
  ASSERT_TRUE(lint.waitForFinished(30000));
  EXPECT_EQ(lint.exitCode(), 0) << lint.readAllStandardError().toStdString();
}

TEST(XMLTable, BackupDocumentsCarryTheProgramVersion) {
  QTemporaryDir dir;
  TTableSnapshot snapshot(MakeSmallDatabase(dir));
  TBackupXMLExport writer;
  const QString out = dir.filePath("backup.xml");
  writer.OpenForWriting(out);
  WriteBackupDocument(snapshot, writer);
  writer.CloseFile();
  const QByteArray bytes = ReadAll(out);
  // The backup writer puts a SourceVersion element, holding kProgramVersion, between <root> and
  // <tables>.
  EXPECT_TRUE(bytes.startsWith(QByteArray("<?xml version=\"1.0\"?>\r\n<root>\r\n  <SourceVersion>") + kProgramVersion +
                               "</SourceVersion>\r\n  <tables>\r\n"));
  // The rest is the plain document.
  QByteArray plain = ReadAll(kGolden);
  // From "  <tables>" on, the document matches the reference exactly, so the version header is the
  // only difference.
  EXPECT_EQ(bytes.mid(bytes.indexOf("  <tables>")), plain.mid(plain.indexOf("  <tables>")));
}

TEST(XMLTable, ReaderGivesBackWhatTheWriterWrote) {
  TXMLImportBase reader;
  reader.OpenForReading(kGolden);
  // FindTables moves to the tables element. Each ReadTable then reads one whole table with its
  // rows, and returns false once the closing tag is reached.
  ASSERT_TRUE(reader.FindTables());
  ASSERT_TRUE(reader.ReadTable());
  EXPECT_EQ(reader.TableName(), "Empty");
  EXPECT_EQ(reader.RowCount(), 0);
  ASSERT_TRUE(reader.ReadTable());
  EXPECT_EQ(reader.TableName(), "Paddocks");
  // The row of nulls is dropped: nothing in it.
  ASSERT_EQ(reader.RowCount(), 3);
  // Rows holds pointers. With the row of nulls gone, index 0 is PaddockID 1 and index 2 is
  // PaddockID 4.
  const TTableRecord& first = *reader.Rows()[0];
  EXPECT_EQ(*first.Find("Name"), "<Fence> & \"Gate\" 'A'");
  EXPECT_EQ(*first.Find("Notes"), "first line\r\nsecond line");
  EXPECT_EQ(*first.Find("Area"), "12.5");
  // A BOOLEAN comes back as the text True or False, a DATETIME as day/month/year with seconds, and
  // the three BLOB bytes as base64, four characters for three bytes.
  EXPECT_EQ(*first.Find("Grazed"), "True");
  EXPECT_EQ(*first.Find("CreatedOn"), "01/02/2007 14:05:09");
  EXPECT_EQ(*first.Find("MusterAt"), "06:30:00");
  EXPECT_EQ(*first.Find("Photo"), "AP8Q");
  EXPECT_EQ(*first.Find("Gates"), "-3");
  // Count is 9 because every one of row 1's nine columns has a value.
  EXPECT_EQ(first.Count, 9);
  // Empty and null values, and a date-time of day 0, are absent from the row.
  const TTableRecord& second = *reader.Rows()[1];
  EXPECT_EQ(second.Find("Name"), nullptr);
  EXPECT_EQ(second.Find("CreatedOn"), nullptr);
  EXPECT_EQ(second.Find("MusterAt"), nullptr);
  EXPECT_EQ(*second.Find("Notes"), "already &lt; escaped\nlf only");  // the reference is text, not "<"
  EXPECT_EQ(*second.Find("Grazed"), "False");
  EXPECT_EQ(*second.Find("Area"), "0.1");
  const TTableRecord& fourth = *reader.Rows()[2];
  EXPECT_EQ(*fourth.Find("PaddockID"), "4");
  // The empty string in Notes is left out like a null. Midnight in a TIME column is still kept as
  // "00:00:00".
  EXPECT_EQ(fourth.Find("Notes"), nullptr);
  EXPECT_EQ(*fourth.Find("MusterAt"), "00:00:00");
  EXPECT_EQ(*fourth.Find("Area"), "487512.125");
  EXPECT_FALSE(reader.ReadTable());
  // After the last table the reader stands on the closing tables tag.
  EXPECT_EQ(reader.CurrentTag(), "/tables");
}

TEST(XMLTable, HeaderOnlyLeavesTheRowsToTheCaller) {
  TXMLImportBase reader;
  // With HeaderOnly set, ReadTable reads the table's name and leaves its rows to be read one at a
  // time with ReadRow.
  reader.HeaderOnly = true;
  reader.OpenForReading(kGolden);
  ASSERT_TRUE(reader.FindTables());
  ASSERT_TRUE(reader.ReadTable());
  EXPECT_EQ(reader.TableName(), "Empty");
  // On the table without rows, a single ReadRow reaches its closing tag and adds nothing.
  reader.ReadRow();
  EXPECT_EQ(reader.CurrentTag(), "/Empty");
  EXPECT_EQ(reader.RowCount(), 0);
  ASSERT_TRUE(reader.ReadTable());
  EXPECT_EQ(reader.TableName(), "Paddocks");
  QStringList ids;
  // ClearRows before each ReadRow makes Rows()[0] the row just read. The row of nulls yields no
  // row, so its pass adds no id and the list runs 1, 2, 4.
  while (reader.CurrentTag() != "/Paddocks" && !reader.AtEnd()) {
    reader.ClearRows();
    reader.ReadRow();
    if (reader.RowCount() == 1) ids << *reader.Rows()[0]->Find("PaddockID");
  }
  EXPECT_EQ(ids, QStringList({"1", "2", "4"}));
}

TEST(XMLTable, DamagedDocumentsKeepWhatWasWhole) {
  struct Case {
    const char* what;
    QByteArray text;
    int rows;            // rows of the table read back
    const char* values;  // "name=value;..." of the last row
  };
  // Opens table T with no rows yet; each case adds its own records and may leave the document
  // unfinished.
  const QByteArray head = "<?xml version=\"1.0\"?>\r\n<root>\r\n  <tables>\r\n    <T>\r\n";
  // In the third case the value "12" is read as "12<": the blank after </A> moves the value's end
  // one character to the right. The second field of the first case is cut off and dropped, so only
  // A=1 remains.
  const Case cases[] = {
      {"the file ends inside a value", head + "      <record>\r\n        <A>1</A>\r\n        <B>two\r\nlines", 1,
       "A=1"},
      {"the file ends after a row", head + "      <record>\r\n        <A>1</A>\r\n      </record>\r\n", 1, "A=1"},
      {"a trailing blank after a closing tag shifts the value's end",
       head + "      <record>\r\n        <A>12</A> \r\n      </record>\r\n    </T>\r\n", 1, "A=12<"},
      {"a row of empty values is dropped",
       head + "      <record>\r\n        <A></A>\r\n      </record>\r\n    </T>\r\n", 0, ""},
      {"an ill-formed name is read as it stands",
       head + "      <record>\r\n        <Map Name>x</Map Name>\r\n      </record>\r\n    </T>\r\n", 1, "Map Name=x"},
  };
  for (const Case& c : cases) {
    // Each case gets its own folder and file, so no case reads another's document.
    QTemporaryDir dir;
    const QString path = dir.filePath("doc.xml");
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(c.text);
    f.close();
    TXMLImportBase reader;
    reader.OpenForReading(path);
    ASSERT_TRUE(reader.FindTables()) << c.what;
    ASSERT_TRUE(reader.ReadTable()) << c.what;
    ASSERT_EQ(reader.RowCount(), c.rows) << c.what;
    // Zero-row cases have no last row whose values could be checked.
    if (c.rows == 0) continue;
    QStringList values;
    // Fields come in file order, so the joined text lists name=value pairs in the order they were
    // read.
    for (const TFieldDefinition& d : reader.Rows().back()->Fields) values << d.Name + "=" + d.Value;
    EXPECT_EQ(values.join(';'), QString::fromUtf8(c.values)) << c.what;
  }
}

TEST(XMLTable, OpeningFailsWithTheFileNamed) {
  TXMLImportBase reader;
  try {
    reader.OpenForReading("/nonexistent/folder/doc.xml");
    FAIL() << "opened a missing file";
  } catch (const EMapError& e) {
    // The message names the path as given and puts CR LF between its two sentences.
    EXPECT_EQ(e.message(),
              "Unable to open the file named /nonexistent/folder/doc.xml\r\n"
              "Perhaps it is being used by another application?");
  }
}

}  // namespace
}  // namespace trevanix::test
