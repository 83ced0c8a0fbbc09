#pragma once
// The small access layer every module uses for the mapping database.
//
// Connections are named QSqlDatabase connections on the QSQLITE driver. The files behind
// them are found through aliases kept in the settings (organisation "Tallorin",
// application "Mapping", group "Aliases": alias name -> file path). SQL is SQLite's
// dialect and every value is a bound parameter; a failing statement raises EDatabaseError
// carrying the driver's message, never an empty result. A routine without a connection named
// works on the program's own mapping database ("MappingLocal"); callers that mean another
// database name its connection.

#include "base/Errors.h"

#include <QDateTime>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantList>
#include <cstdint>
#include <vector>

struct sqlite3;

namespace trevanix {

// One error of the database engine: its result code, the extended code and its text.
struct TEngineError {
  int Code = 0;
  int NativeCode = 0;
  QString Message;
};

// A statement or connection failed. Failures reported by SQLite carry its error entries.
class EDatabaseError : public Exception {
public:
  using Exception::Exception;
  EDatabaseError(QString message, std::vector<TEngineError> entries)
      : Exception(std::move(message)), Entries(std::move(entries)) {}
  std::vector<TEngineError> Entries;
};

// Alias and connection names of the program.
namespace dbnames {
inline const QString Mapping = QStringLiteral("Mapping");
inline const QString MappingData = QStringLiteral("MappingData");
inline const QString MappingDDF = QStringLiteral("MappingDDF");
inline const QString MappingRestore = QStringLiteral("MappingRestore");
inline const QString MappingLocal = QStringLiteral("MappingLocal");
inline const QString MappingDataLocal = QStringLiteral("MappingDataLocal");
}  // namespace dbnames

// ---- aliases --------------------------------------------------------------------------------

// The file path stored for an alias; empty when the alias is not set.
QString AliasDataPath(const QString& alias);
// As AliasDataPath; EDatabaseError "Alias NAME not found (registry mode)" when not set.
QString GetAliasPath(const QString& alias);
// Stores the path of an alias; true when written.
bool SetAliasPath(const QString& alias, const QString& path);
// Mapping.db in the user's data folder (the folder is created when missing).
QString DefaultMappingPath();
// The mapping database file: alias "Mapping", else DefaultMappingPath().
QString MappingDatabasePath();

// ---- connections ----------------------------------------------------------------------------

// Opens (or reopens on another file) the named connection on a database file; a missing
// file is created empty. EDatabaseError "Unable to open Database "NAME" - MESSAGE".
QSqlDatabase OpenConnection(const QString& connection, const QString& path);
// Opens the connection on the file of an alias (see MappingDatabasePath for "Mapping").
QSqlDatabase OpenAlias(const QString& connection, const QString& alias);
// Closes and removes a connection (nothing when it does not exist).
void CloseConnection(const QString& connection);
// Closes every connection of the program (before a file is replaced).
void CloseAllConnections();
// An open connection; EDatabaseError when it is not open.
QSqlDatabase Connection(const QString& connection);
// SQLite's own handle of an open connection (for bulk work on the same connection).
sqlite3* SqliteHandle(const QString& connection);
// Rows inserted, changed or deleted on the connection since it was opened.
int64_t TotalChanges(const QString& connection);

// ---- statements -----------------------------------------------------------------------------

// A statement prepared and run with bound values. SELECT-like statements leave the result
// positioned before the first row. Raises EDatabaseError with the driver's message and the
// statement's first line.
QSqlQuery FetchSQL(const QString& sql, const QVariantList& values = {},
                   const QString& connection = dbnames::MappingLocal);
// Runs a statement that returns no rows; the number of rows it changed.
int ExecSQL(const QString& sql, const QVariantList& values = {}, const QString& connection = dbnames::MappingLocal);
// The first column of the first row, or an invalid QVariant when there is no row.
QVariant FetchValue(const QString& sql, const QVariantList& values = {},
                    const QString& connection = dbnames::MappingLocal);
// "DELETE FROM table [WHERE where]"; the condition takes its values bound. Rows deleted.
int DeleteRows(const QString& table, const QString& where = {}, const QVariantList& values = {},
               const QString& connection = dbnames::MappingLocal);
// The whole table, in key order (rowid order for tables without a key).
QSqlQuery OpenDataset(const QString& table, const QString& connection = dbnames::MappingLocal);
// Ends a result early and releases its statement.
void CloseDataset(QSqlQuery& dataset);
// For diagnostics: "TQuery "NAME" Owner: ... \r\r STATEMENT".
QString DescribeDataset(const QSqlQuery& dataset);

// A table name checked to be a plain identifier (letters, digits, "_"), for statements that
// must name a table; EDatabaseError otherwise.
QString SqlIdentifier(const QString& name);
bool TableExists(const QString& table, const QString& connection = dbnames::MappingLocal);
QStringList TableNames(const QString& connection = dbnames::MappingLocal);
// Column names of a table, in order.
QStringList TableColumns(const QString& table, const QString& connection = dbnames::MappingLocal);

// ---- values ---------------------------------------------------------------------------------

// A date-time as stored: ISO-8601 text "yyyy-MM-ddTHH:mm:ss.zzz" (a null date gives null).
QVariant DateToSQL(const QDateTime& date);
QVariant DateToSQL(const QDate& date);
// Reads a stored date-time (ISO text; also accepts a date without time). Invalid when empty.
QDateTime DateFromSQL(const QVariant& value);
// Reads a stored boolean: any non-zero number is true; null is false.
bool BoolFromSQL(const QVariant& value);
inline int BoolToSQL(bool b) { return b ? 1 : 0; }

// ---- transactions ---------------------------------------------------------------------------

// One unit of work: everything between construction and Commit() is kept together, and a
// scope left without Commit() rolls everything back. Nests through savepoints.
class TTransaction {
public:
  explicit TTransaction(const QString& connection = dbnames::MappingLocal);
  ~TTransaction();
  TTransaction(const TTransaction&) = delete;
  TTransaction& operator=(const TTransaction&) = delete;
  void Commit();
  void Rollback();

private:
  QString connection_;
  QString name_;
  bool open_ = false;
};

}  // namespace trevanix
