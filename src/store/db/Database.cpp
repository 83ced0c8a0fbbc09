/*
 * Gives the program named database connections and runs its SQL on either an SQLite file or a
 * PostgreSQL server; a path that IsServerTarget accepts selects the server. Aliases map names to
 * paths kept in QSettings. OpenConnection reuses a connection only when it is open and on the same
 * path or server target, and otherwise closes and reopens it. FetchSQL is the common path for
 * statements: ExecSQL, FetchValue, DeleteRows, OpenDataset and the table listings all run through
 * it. It binds values by position and turns each failure into EDatabaseError. TTransaction maps a
 * unit of work onto BEGIN/COMMIT or savepoints depending on the engine and the transaction state.
 */
#include "store/db/Database.h"

#include "store/db/SqlDialect.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QSettings>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlRecord>
#include <QStandardPaths>
#include <libpq-fe.h>
#include <sqlite3.h>

namespace trevanix {

namespace {

// Separates the message from the statement in errors and in DescribeDataset.
const QChar CR = QLatin1Char('\r');

// Aliases live in this settings scope under the group "Aliases/".
QSettings AppSettings() { return QSettings(QStringLiteral("Tallorin"), QStringLiteral("Mapping")); }

QString FirstLine(const QString& sql) {
  const qsizetype nl = sql.indexOf(QLatin1Char('\n'));
  // Only the first line of a statement goes into error messages: "SELECT a\nFROM t" gives "SELECT
  // a".
  return (nl < 0 ? sql : sql.left(nl)).trimmed();
}

// An empty connection name means MappingLocal, both for Connection and for TTransaction.
QString Resolve(const QString& connection) { return connection.isEmpty() ? dbnames::MappingLocal : connection; }

[[noreturn]] void Fail(const QSqlError& error, const QString& sql, bool sqlite) {
  QString message = error.text().trimmed();
  // Always non-empty, so the thrown message never starts with the separators.
  if (message.isEmpty()) message = QStringLiteral("unknown database error");
  // The SQLite driver gives the engine's extended result code as the native code (the server's
  // is a five-character SQLSTATE, which stays in the message).
  bool numeric = false;
  const int native = error.nativeErrorCode().toInt(&numeric);
  std::vector<TEngineError> entries;
  // SQLite keeps the primary result code in the low byte of the extended code: extended 2067 gives
  // Code 19. Server errors carry no entries.
  if (numeric && sqlite) entries.push_back({native & 0xFF, native, error.databaseText().trimmed()});
  throw EDatabaseError(message + CR + CR + FirstLine(sql), std::move(entries));
}

// A query without a driver counts as SQLite; only the PostgreSQL driver type selects server
// behaviour.
bool IsSqlite(const QSqlQuery& q) { return !q.driver() || q.driver()->dbmsType() != QSqlDriver::PostgreSQL; }

void Prepare(QSqlQuery& q, const QString& sql, const QVariantList& values) {
  // Must precede prepare and exec. Results are read once, front to back.
  q.setForwardOnly(true);
  if (!q.prepare(sql)) Fail(q.lastError(), sql, IsSqlite(q));
  // Values bind to the `?` marks in order, starting at position 0.
  for (qsizetype i = 0; i < values.size(); ++i) q.bindValue(int(i), values[i]);
}

// Shared by the whole process and never reset, so each TTransaction gets a fresh savepoint name
// even when nested.
int gSavepoint = 0;

// The server target each open server connection was opened on (a file connection keeps its
// path as the database name).
QHash<QString, QString>& ServerTargets() {
  // Created on first use. OpenServer adds an entry and CloseConnection removes it.
  static QHash<QString, QString> targets;
  return targets;
}

// Opens a connection on a PostgreSQL server through Qt's QPSQL driver; the message of the
// failure otherwise.
QString OpenServer(const QString& connection, const QString& target) {
  const TServerTarget t = ParseServerTarget(target);
  // Returns a message rather than throwing; OpenConnection closes the connection and raises the
  // error.
  if (!QSqlDatabase::isDriverAvailable(QStringLiteral("QPSQL")))
    return QStringLiteral("the PostgreSQL driver of Qt is not installed (libqt6sql6-psql)");
  QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), connection);
  db.setHostName(t.Host);
  db.setDatabaseName(t.Database);
  db.setUserName(t.User);
  // Without a port the driver's default is used.
  if (!t.Port.isEmpty()) db.setPort(t.Port.toInt());
  db.setConnectOptions(t.Options);
  if (!db.open()) return db.lastError().text().trimmed();
  QSqlQuery q(db);
  // Keeps the server's notices below warning level out of the session. The result is not checked.
  q.exec(QStringLiteral("SET client_min_messages = warning"));
  // Recorded only after a successful open, so OpenConnection can tell whether this connection is
  // already on `target`.
  ServerTargets().insert(connection, target);
  return {};
}

}  // namespace

// ---- aliases --------------------------------------------------------------------------------

QString AliasDataPath(const QString& alias) {
  return AppSettings().value(QStringLiteral("Aliases/") + alias).toString();
}

QString GetAliasPath(const QString& alias) {
  const QString path = AliasDataPath(alias);
  // Only an empty stored path counts as not found; the path is not checked to exist.
  if (path.isEmpty()) throw EDatabaseError(QStringLiteral("Alias %1 not found (registry mode)").arg(alias));
  return path;
}

bool SetAliasPath(const QString& alias, const QString& path) {
  // A server target is read before it is stored: one holding a password is refused.
  if (IsServerTarget(path)) ParseServerTarget(path);
  QSettings s = AppSettings();
  s.setValue(QStringLiteral("Aliases/") + alias, path);
  // sync() writes now, so status() reports this write's outcome.
  s.sync();
  return s.status() == QSettings::NoError;
}

QString DefaultMappingPath() {
  QString folder = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
  // Fallback when the platform gives no writable data location. The result of mkpath is not
  // checked; a folder that cannot be made surfaces when the file is opened.
  if (folder.isEmpty()) folder = QDir::homePath() + QStringLiteral("/.local/share/Tallorin/Mapping");
  QDir().mkpath(folder);
  return folder + QStringLiteral("/Mapping.db");
}

QString MappingDatabasePath() {
  const QString path = AliasDataPath(dbnames::Mapping);
  // An unset "Mapping" alias falls back to the default file instead of throwing.
  return path.isEmpty() ? DefaultMappingPath() : path;
}

// ---- connections ----------------------------------------------------------------------------

QSqlDatabase OpenConnection(const QString& connection, const QString& path) {
  const bool server = IsServerTarget(path);
  if (QSqlDatabase::contains(connection)) {
    QSqlDatabase db = QSqlDatabase::database(connection, false);
    // A server connection's database name holds only the database part, so the full target string
    // is compared through ServerTargets. A file connection compares its path.
    if (db.isOpen() && (server ? ServerTargets().value(connection) == path : db.databaseName() == path)) return db;
    // A closed connection or one on another path is removed first, so addDatabase below registers
    // a fresh one under the name.
    CloseConnection(connection);
  }
  QString message;
  if (server) {
    message = OpenServer(connection, path);
    if (message.isEmpty()) return QSqlDatabase::database(connection, false);
  } else {
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection);
    db.setDatabaseName(path);
    // Opening a file that does not exist creates it empty.
    if (db.open()) {
      QSqlQuery q(db);
      // A busy file waits a little instead of failing at once; the rest are SQLite defaults.
      q.exec(QStringLiteral("PRAGMA busy_timeout=5000"));
      q.exec(QStringLiteral("PRAGMA foreign_keys=OFF"));
      // Taken by a new, empty file only: with large pages bulk vertex writes and reads do
      // about a quarter less tree work than with the default of 4 KiB.
      q.exec(QStringLiteral("PRAGMA page_size=32768"));
      // SQLite's own page cache of 2 MB stays: bulk saves append and bulk reads scan, and a
      // larger cache measured slower for both (every cached page is fresh memory to fill).
      if (sqlite3* h = SqliteHandle(connection); h && sqlite3_db_readonly(h, "main") == 0) return db;
      message = QStringLiteral("the file cannot be written");
    } else {
      message = db.lastError().text();
    }
  }
  // Every failing path removes the connection before throwing, so no half-open connection stays
  // registered under the name.
  CloseConnection(connection);
  throw EDatabaseError(QStringLiteral("Unable to open Database\"") + connection + QStringLiteral("\" - ") + message);
}

QSqlDatabase OpenAlias(const QString& connection, const QString& alias) {
  // Only the "Mapping" alias has a default; any other unset alias throws from GetAliasPath.
  const QString path = alias == dbnames::Mapping ? MappingDatabasePath() : GetAliasPath(alias);
  return OpenConnection(connection, path);
}

void CloseConnection(const QString& connection) {
  // Cleared even when no connection of that name exists.
  ServerTargets().remove(connection);
  if (!QSqlDatabase::contains(connection)) return;
  {
    QSqlDatabase db = QSqlDatabase::database(connection, false);
    db.close();
  }
  QSqlDatabase::removeDatabase(connection);
}

void CloseAllConnections() {
  // connectionNames() returns a list by value, so removing connections while looping is fine.
  for (const QString& name : QSqlDatabase::connectionNames()) CloseConnection(name);
}

QSqlDatabase Connection(const QString& connection) {
  const QString name = Resolve(connection);
  // A name never opened and a closed connection both give the same error.
  if (!QSqlDatabase::contains(name)) throw EDatabaseError(QStringLiteral("Database \"%1\" is not open").arg(name));
  QSqlDatabase db = QSqlDatabase::database(name, false);
  if (!db.isOpen()) throw EDatabaseError(QStringLiteral("Database \"%1\" is not open").arg(name));
  return db;
}

sqlite3* SqliteHandle(const QString& connection) {
  const QSqlDatabase db = Connection(connection);
  // Server connections are refused with this message, so maps, views and schema work need a file.
  if (db.driver()->dbmsType() == QSqlDriver::PostgreSQL)
    throw EDatabaseError(QStringLiteral(
        "Not available yet: maps, views and the schema run on a PostgreSQL database. Copy it to a file with "
        "\"trevanix-cli --db FILE copy --from CONNECTION\" to work on it."));
  const QVariant v = db.driver()->handle();
  // nullptr when the driver's handle is not a `sqlite3*`.
  if (!v.isValid() || qstrcmp(v.typeName(), "sqlite3*") != 0) return nullptr;
  return *static_cast<sqlite3* const*>(v.data());
}

int64_t TotalChanges(const QString& connection) {
  // Server connections report 0 instead of throwing.
  if (BackendOf(connection) != SqlBackend::SQLite) return 0;
  sqlite3* h = SqliteHandle(connection);
  return h ? sqlite3_total_changes64(h) : 0;
}

// ---- statements -----------------------------------------------------------------------------

QSqlQuery FetchSQL(const QString& sql, const QVariantList& values, const QString& connection) {
  QSqlQuery q(Connection(connection));
  if (values.isEmpty() && !IsSqlite(q)) {
    // The server prepares only queries and changes of rows; a statement without values (the
    // schema's, a transaction's) runs as it is.
    q.setForwardOnly(true);
    if (!q.exec(sql)) Fail(q.lastError(), sql, false);
    return q;
  }
  // SQLite always takes the prepared path, even without values.
  Prepare(q, sql, values);
  if (!q.exec()) Fail(q.lastError(), sql, IsSqlite(q));
  return q;
}

int ExecSQL(const QString& sql, const QVariantList& values, const QString& connection) {
  QSqlQuery q = FetchSQL(sql, values, connection);
  // The driver gives -1 when the count is unknown; it is returned as 0. finish() releases the
  // statement right away.
  const int n = q.numRowsAffected();
  q.finish();
  return n < 0 ? 0 : n;
}

QVariant FetchValue(const QString& sql, const QVariantList& values, const QString& connection) {
  QSqlQuery q = FetchSQL(sql, values, connection);
  // No row gives an invalid QVariant. A row whose first column is NULL gives a valid one, which
  // TableExists relies on.
  if (!q.next()) return {};
  return q.value(0);
}

int DeleteRows(const QString& table, const QString& where, const QVariantList& values, const QString& connection) {
  // Only the table name is checked. `where` is inserted as written, with its values bound.
  QString sql = QStringLiteral("DELETE FROM ") + SqlIdentifier(table);
  if (!where.isEmpty()) sql += QStringLiteral(" WHERE ") + where;
  return ExecSQL(sql, values, connection);
}

QSqlQuery OpenDataset(const QString& table, const QString& connection) {
  return FetchSQL(QStringLiteral("SELECT * FROM ") + SqlIdentifier(table), {}, connection);
}

void CloseDataset(QSqlQuery& dataset) { dataset.finish(); }

QString DescribeDataset(const QSqlQuery& dataset) {
  const QString sql = dataset.lastQuery();
  // Empty when the query was never prepared or run.
  if (sql.isEmpty()) return QStringLiteral("(dataset unidentifiable)");
  return QStringLiteral("TQuery \"") + dataset.driver()->objectName() + QStringLiteral("\" (No owner)") + CR + CR + sql;
}

QString SqlIdentifier(const QString& name) {
  // Accepted: non-empty, not starting with a digit, only ASCII letters, digits and "_". "Map_1"
  // passes; "1Map" and "Maps;" throw.
  bool ok = !name.isEmpty() && !name[0].isDigit();
  for (QChar c : name)
    if (!(c.isLetterOrNumber() && c.unicode() < 128) && c != QLatin1Char('_')) ok = false;
  if (!ok) throw EDatabaseError(QStringLiteral("Invalid table or column name \"%1\"").arg(name));
  return name;
}

bool TableExists(const QString& table, const QString& connection) {
  // True when the dialect's query returns any row for the table name.
  return FetchValue(TableExistsSql(BackendOf(connection)), {table}, connection).isValid();
}

QStringList TableNames(const QString& connection) {
  QStringList names;
  QSqlQuery q = FetchSQL(TableNamesSql(BackendOf(connection)), {}, connection);
  while (q.next()) names << q.value(0).toString();
  return names;
}

QStringList TableColumns(const QString& table, const QString& connection) {
  QStringList names;
  QSqlQuery q = FetchSQL(TableColumnsSql(BackendOf(connection)), {table}, connection);
  while (q.next()) names << q.value(0).toString();
  return names;
}

// ---- values ---------------------------------------------------------------------------------

QVariant DateToSQL(const QDateTime& date) {
  // An invalid date is stored as a typed null, not as empty text.
  if (!date.isValid()) return QVariant(QMetaType(QMetaType::QString));
  return date.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"));
}

QVariant DateToSQL(const QDate& date) { return DateToSQL(date.startOfDay()); }

// Tries, in order: ISO with milliseconds, ISO, "yyyy-MM-dd HH:mm:ss", and an ISO date taken at the
// start of its day. Null, blank or unparsable text gives an invalid QDateTime.
QDateTime DateFromSQL(const QVariant& value) {
  if (value.isNull()) return {};
  const QString text = value.toString().trimmed();
  if (text.isEmpty()) return {};
  QDateTime d = QDateTime::fromString(text, Qt::ISODateWithMs);
  if (!d.isValid()) d = QDateTime::fromString(text, Qt::ISODate);
  if (!d.isValid()) d = QDateTime::fromString(text, QStringLiteral("yyyy-MM-dd HH:mm:ss"));
  if (!d.isValid()) {
    const QDate day = QDate::fromString(text, Qt::ISODate);
    if (day.isValid()) d = day.startOfDay();
  }
  return d;
}

bool BoolFromSQL(const QVariant& value) {
  if (value.isNull()) return false;
  bool ok = false;
  // Numbers first: "0.0" is false and "2" is true. Then the trimmed text is compared
  // case-insensitively with "true" and "yes"; anything else is false.
  const double d = value.toDouble(&ok);
  if (ok) return d != 0;
  const QString t = value.toString().trimmed().toLower();
  return t == QLatin1String("true") || t == QLatin1String("yes");
}

// ---- transactions ---------------------------------------------------------------------------

// SQLite begins a transaction at the outermost savepoint; the server takes savepoints only
// inside one, so there the outermost unit of work is BEGIN ... COMMIT and has no name.
TTransaction::TTransaction(const QString& connection)
    : connection_(Resolve(connection)), name_(QStringLiteral("tvx_sp%1").arg(++gSavepoint)) {
  // Only an idle server session gets a plain BEGIN, with the name cleared. SQLite, or a server
  // already inside a transaction, gets a named savepoint.
  if (BackendOf(connection_) == SqlBackend::PostgreSQL &&
      PQtransactionStatus(ServerHandle(connection_)) == PQTRANS_IDLE) {
    name_.clear();
    ExecSQL(QStringLiteral("BEGIN"), {}, connection_);
  } else {
    ExecSQL(QStringLiteral("SAVEPOINT ") + name_, {}, connection_);
  }
  // Set only after the opening statement succeeded; if it throws, no object exists to roll back.
  open_ = true;
}

TTransaction::~TTransaction() {
  // Once committed or rolled back, the destructor does nothing.
  if (!open_) return;
  try {
    // Exceptions are swallowed so that unwinding a scope never throws a second time.
    Rollback();
  } catch (const Exception&) {
    // the connection is gone: nothing is left to roll back
  }
}

void TTransaction::Commit() {
  if (!open_) return;
  // If COMMIT or RELEASE throws, open_ stays true and the destructor still rolls back.
  ExecSQL(name_.isEmpty() ? QStringLiteral("COMMIT") : QStringLiteral("RELEASE ") + name_, {}, connection_);
  open_ = false;
}

void TTransaction::Rollback() {
  if (!open_) return;
  // Cleared first, so a failing rollback is not tried again by the destructor.
  open_ = false;
  if (name_.isEmpty()) {
    ExecSQL(QStringLiteral("ROLLBACK"), {}, connection_);
    return;
  }
  // ROLLBACK TO undoes the work but keeps the savepoint; RELEASE then removes it, and an enclosing
  // transaction carries on.
  ExecSQL(QStringLiteral("ROLLBACK TO ") + name_, {}, connection_);
  ExecSQL(QStringLiteral("RELEASE ") + name_, {}, connection_);
}

}  // namespace trevanix
