#pragma once
// The restore of a backup archive: the mapping database rebuilt from the XML table document.
//
// The live database is never edited in place. The run takes only the named document out of
// the archive, into a private temporary folder under a fixed name; builds a new database file
// beside the live one, gives it the current schema, fills it from the document in one
// transaction, runs the one-off data fixes on it and checks it (SQLite's integrity check, and
// the records of every table against the document); only then is the new file flushed and
// renamed over the live file, the previous file being kept as ".bak". A failure or a cancel at
// any point leaves the live file as it was. Values that cannot be stored are logged with their
// table, column and row; the log is written as "RestoreLog.txt" beside the database.

#include "store/db/TableFill.h"

#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>

namespace trevanix {

class Progress;

// The document a backup of the mapping database holds: "TTI Mapping.xml" (matched without
// regard to case).
QString RestoreDocumentName();

// Whether a file can be restored: empty when it is a backup archive holding the document,
// else the message to show (the file name in it).
QString CheckBackupArchive(const QString& path);

// Takes the document out of the archive into `target`, a file that must not exist yet. Only
// that one entry is read, and nothing of its name decides where it goes. Refused with a clear
// message: an archive that cannot be read (not a ZIP archive, cut short, spread over several
// disks), one with entries named outside their folder ("../", absolute names), one without the
// document, and a document that inflates beyond `maxBytes` or beyond the size it states. A
// cancel through `cancelled` stops it. On any failure the target is removed.
void ExtractBackupDocument(const QString& archive, const QString& target, int64_t maxBytes,
                           const std::function<bool()>& cancelled = {});

// The value a document's text gives a column of a kind, or a message saying why it cannot be
// stored. Numbers are read with a point (a comma as the only separator is taken as a decimal
// comma); dates as "DD/MM/YYYY[ HH:NN:SS]" (day first, whatever the locale), or ISO-8601;
// times as "HH:NN[:SS]"; booleans as True/False, Yes/No or a number; binary values as base64.
QString ConvertValue(TColumnKind kind, const QString& text, TFillValue& out);

// What a fill did.
struct TFillReport {
  int Tables = 0;             // tables filled
  int64_t Records = 0;        // records stored
  QStringList SkippedTables;  // tables of the document left out, with why
  QStringList ErrorLines;     // one per row or value that could not be stored
  QString SourceVersion;      // of the program that wrote the document
};

// Fills a database that has the current schema from the document. A row that cannot be stored
// and a value that cannot be converted are logged in ErrorLines and the fill goes on; tables the
// schema does not have, and "z" tables (those of the schema run), are skipped and noted.
// Everything else fails the fill with EMapError: a document without tables or cut short, a
// count of records stored that differs from what the document gave, a cancel (SilentAbort).
// `maxBytes` > 0 caps the size of the database, as a full disk would.
TFillReport FillMDBFromXMLFile(const QString& documentPath, const QString& databasePath, Progress& progress,
                               int64_t maxBytes = 0);

struct TRestoreOptions {
  QString ArchivePath;
  QString DatabasePath;  // the live mapping database (it need not exist)
  QString LogPath;       // empty: "RestoreLog.txt" in the database's folder
  QString TempFolder;    // empty: the system's temporary folder
  // The largest document taken out of an archive; -1: what the temporary folder has free.
  int64_t MaxDocumentBytes = -1;
  // For tests: a cap on the new database's size, and a call at each stage ("extracted",
  // "filled", "checked", "replacing") that may throw.
  int64_t MaxDatabaseBytes = 0;
  std::function<void(const QString& stage)> AtStage;
};

struct TRestoreResult {
  int Code = -1;  // 0 done, 1 cancelled, -1 failed
  QString Error;
  TFillReport Fill;
  QString LogPath;     // written when the fill logged anything
  QString BackupPath;  // the previous live file, kept
};

// The whole run. Closes every database connection of the program before the live file is
// replaced (the caller opens it again afterwards, whatever the result).
TRestoreResult DoRestore(const TRestoreOptions& options, Progress& progress);

// The log's lines as written (CR LF after each).
void WriteRestoreLog(const QString& path, const QStringList& lines);

}  // namespace trevanix
