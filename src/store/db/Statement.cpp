/*
 * Wraps a SQLite prepared statement together with its connection's error reporting. A Statement is
 * prepared once, then bound left to right through next_, the position of the next parameter. It is
 * then stepped and read by column. start() rewinds both the rows and that position before a new
 * set of values is bound. Each failing SQLite call goes through check, fail or stepFailed, which
 * turn the connection's last error into an EDatabaseError holding the message and the SQL.
 * ExecSqlite does the same for statements that run without bound values.
 */
#include "store/db/Statement.h"

#include "store/db/RowFeed.h"

#include <QByteArray>
#include <sqlite3.h>

namespace trevanix {

namespace {

// The text is fetched before its length, because fetching text may convert the stored value and so
// change its byte count. NULL gives an empty QString.
QString ToQString(sqlite3_stmt* s, int col) {
  const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(s, col));
  if (!text) return {};
  return QString::fromUtf8(text, sqlite3_column_bytes(s, col));
}

}  // namespace

Statement::Statement(sqlite3* db, const std::string& sql, bool persistent) : db_(db) {
  if (sqlite3_prepare_v3(db, sql.c_str(), int(sql.size()), persistent ? SQLITE_PREPARE_PERSISTENT : 0, &s_, nullptr) !=
      SQLITE_OK)
    fail(sql.c_str());
  // Column names are read once here, so column() finds them without asking SQLite again. A
  // statement that returns no rows has none.
  for (int i = 0; i < sqlite3_column_count(s_); ++i) names_.emplace_back(sqlite3_column_name(s_, i));
}

Statement::~Statement() { sqlite3_finalize(s_); }

Statement& Statement::bindText(const QString& v) {
  const QByteArray b = v.toUtf8();
  // SQLITE_TRANSIENT makes SQLite copy the bytes, since the UTF-8 buffer ends with this call.
  check(sqlite3_bind_text(s_, next_++, b.constData(), int(b.size()), SQLITE_TRANSIENT));
  return *this;
}

Statement& Statement::bindText(std::string_view utf8) {
  check(sqlite3_bind_text(s_, next_++, utf8.data(), int(utf8.size()), SQLITE_TRANSIENT));
  return *this;
}

Statement& Statement::bindBlob(const void* data, size_t bytes) {
  check(sqlite3_bind_blob64(s_, next_++, data, sqlite3_uint64(bytes), SQLITE_STATIC));
  return *this;
}

Statement& Statement::bindNull() {
  check(sqlite3_bind_null(s_, next_++));
  return *this;
}

Statement& Statement::bindValue(const QVariant& v) {
  if (v.isNull()) return bindNull();
  switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    // A bool binds as 1 or 0.
    case QMetaType::Bool:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Char:
    case QMetaType::UChar: return bindInt(v.toLongLong());
    case QMetaType::Double:
    case QMetaType::Float: return bindReal(v.toDouble());
    case QMetaType::QByteArray: {
      const QByteArray b = v.toByteArray();
      // Copied with SQLITE_TRANSIENT, unlike bindBlob, because b is a local copy that ends here.
      check(sqlite3_bind_blob64(s_, next_++, b.constData(), sqlite3_uint64(b.size()), SQLITE_TRANSIENT));
      return *this;
    }
    // Every other type, including strings and dates, binds as its toString() text.
    default: return bindText(v.toString());
  }
}

Statement& Statement::bindValues(const QVariantList& values) {
  for (const QVariant& v : values) bindValue(v);
  return *this;
}

Statement& Statement::bindFeed(const RowFeed& feed) {
  check(BindRowFeed(s_, next_++, feed));
  return *this;
}

Statement& Statement::bindRect(const TMapRect& r) {
  // Binds four parameters in the order North, South, East, West, while getRect reads its columns
  // in a different order.
  return bindReal(r.North).bindReal(r.South).bindReal(r.East).bindReal(r.West);
}

void Statement::stepFailed() {
  const std::vector<TEngineError> entries = EngineErrors(db_);
  // The error entries are taken first, and then the statement is reset so that it can run again
  // after the exception.
  sqlite3_reset(s_);
  throw EDatabaseError(entries.front().Message + QStringLiteral("\r\r") + QString::fromUtf8(sqlite3_sql(s_)), entries);
}

int Statement::run() {
  while (step()) {
  }
  // This is read before the reset. sqlite3_changes counts the rows of the connection's last
  // INSERT, UPDATE or DELETE.
  const int changes = sqlite3_changes(db_);
  sqlite3_reset(s_);  // ready for the next values
  return changes;
}

int Statement::column(const char* name) const {
  // Names match without regard to case, so "objectid" finds a column named ObjectID. When names
  // repeat, the first match wins.
  for (size_t i = 0; i < names_.size(); ++i)
    if (qstricmp(names_[i].c_str(), name) == 0) return int(i);
  return -1;
}

QString Statement::getText(int col) const { return col < 0 ? QString() : ToQString(s_, col); }

QVariant Statement::getValue(int col) const {
  if (col < 0) return {};
  switch (sqlite3_column_type(s_, col)) {
    case SQLITE_INTEGER: return QVariant(qlonglong(sqlite3_column_int64(s_, col)));
    case SQLITE_FLOAT: return QVariant(sqlite3_column_double(s_, col));
    case SQLITE_TEXT: return QVariant(ToQString(s_, col));
    case SQLITE_BLOB:
      return QVariant(
          QByteArray(static_cast<const char*>(sqlite3_column_blob(s_, col)), sqlite3_column_bytes(s_, col)));
    default: return {};
  }
}

TMapRect Statement::getRect(int west, int north, int east, int south) const {
  // Each NULL side keeps the empty rectangle's value for that side before the rectangle is
  // normalised.
  const TMapRect e = EmptyMapRect();
  return NormalizeMapRect(
      TMapRect{getReal(west, e.West), getReal(north, e.North), getReal(east, e.East), getReal(south, e.South)});
}

void Statement::fail(const char* sql) {
  const std::vector<TEngineError> entries = EngineErrors(db_);
  throw EDatabaseError(entries.front().Message + QStringLiteral("\r\r") + QString::fromUtf8(sql ? sql : ""), entries);
}

std::vector<TEngineError> EngineErrors(sqlite3* db) {
  const int extended = sqlite3_extended_errcode(db);
  // There is always exactly one entry. The low 8 bits of the extended code are SQLite's primary
  // result code.
  return {TEngineError{extended & 0xFF, extended, QString::fromUtf8(sqlite3_errmsg(db))}};
}

void ExecSqlite(sqlite3* db, const std::string& sql) {
  char* message = nullptr;
  if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &message) != SQLITE_OK) {
    std::vector<TEngineError> entries = EngineErrors(db);
    // The message sqlite3_exec returns is preferred over the connection's message when there is
    // one.
    if (message) entries.front().Message = QString::fromUtf8(message);
    sqlite3_free(message);
    const QString text = entries.front().Message;
    throw EDatabaseError(text + QStringLiteral("\r\r") + QString::fromStdString(sql), std::move(entries));
  }
}

}  // namespace trevanix
