#pragma once
// A prepared statement on SQLite's own interface, for the bulk work of the store (reading and
// writing maps, the schema run, the spatial index, the table snapshot): values are bound in
// order, rows are stepped through and columns read by position or looked up by name. Every
// failure raises EDatabaseError with SQLite's message and the statement.

#include "geo/CoordSystems.h"
#include "store/db/Database.h"
#include "store/model/MapTypes.h"

#include <QString>
#include <QVariant>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <sqlite3.h>

namespace trevanix {

class RowFeed;
struct TMapPoint;

// SQLite's last error on a connection, as the entry of an EDatabaseError.
std::vector<TEngineError> EngineErrors(sqlite3* db);

class Statement {
public:
  // Persistent statements are kept for many runs (SQLite then plans for reuse).
  Statement(sqlite3* db, const std::string& sql, bool persistent = false);
  ~Statement();
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;

  // Back to the first row with every value unbound; the next value binds the first parameter.
  Statement& start() {
    sqlite3_reset(s_);
    sqlite3_clear_bindings(s_);
    next_ = 1;
    return *this;
  }
  Statement& bindInt(int64_t v) {
    check(sqlite3_bind_int64(s_, next_++, v));
    return *this;
  }
  Statement& bindReal(double v) {
    check(sqlite3_bind_double(s_, next_++, v));
    return *this;
  }
  Statement& bindText(const QString& v);
  Statement& bindText(std::string_view utf8);
  // The bytes must stay in place until the statement runs.
  Statement& bindBlob(const void* data, size_t bytes);
  Statement& bindNull();
  // Integers (and booleans) as integers, floating-point numbers as reals, null as NULL, byte
  // arrays as blobs, everything else as text.
  Statement& bindValue(const QVariant& v);
  Statement& bindValues(const QVariantList& values);
  // The rows of a feed, for a statement that reads the feed's table.
  Statement& bindFeed(const RowFeed& feed);
  // North, South, East, West.
  Statement& bindRect(const TMapRect& r);

  // True while rows come; raises the database's message on an error.
  bool step() {
    const int rc = sqlite3_step(s_);
    if (rc == SQLITE_ROW) return true;
    if (rc != SQLITE_DONE) stepFailed();
    return false;
  }
  // Runs a statement without rows and resets it (the values stay bound); the rows it changed.
  int run();

  int columnCount() const { return int(names_.size()); }
  const std::string& columnName(int col) const { return names_[size_t(col)]; }
  // The position of a column of the result by name (any case), -1 when there is none.
  int column(const char* name) const;
  // The readers of single values are here, in line: a row of an object reads a score of them.
  bool isNull(int col) const { return col < 0 || sqlite3_column_type(s_, col) == SQLITE_NULL; }
  int64_t getInt(int col, int64_t def = 0) const { return isNull(col) ? def : sqlite3_column_int64(s_, col); }
  double getReal(int col, double def = 0) const { return isNull(col) ? def : sqlite3_column_double(s_, col); }
  // getReal(col) and getInt(col) of a column that exists, in one call: NULL reads as 0 all the same.
  double getRealOrZero(int col) const { return sqlite3_column_double(s_, col); }
  int64_t getIntOrZero(int col) const { return sqlite3_column_int64(s_, col); }
  QString getText(int col) const;
  // The UTF-8 text of a column as stored (empty for NULL), valid until the next step.
  std::string_view getBytes(int col) const {
    if (col < 0) return {};
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(s_, col));
    return text ? std::string_view(text, size_t(sqlite3_column_bytes(s_, col))) : std::string_view();
  }
  // The blob of a column as stored, valid until the next step.
  std::string_view getBlob(int col) const {
    if (col < 0) return {};
    const auto* blob = static_cast<const char*>(sqlite3_column_blob(s_, col));
    return blob ? std::string_view(blob, size_t(sqlite3_column_bytes(s_, col))) : std::string_view();
  }
  // Integer, real, text or byte array as stored; invalid for NULL.
  QVariant getValue(int col) const;
  // West, North, East, South columns as a normalised rectangle (NULL sides stay empty).
  TMapRect getRect(int west, int north, int east, int south) const;

  sqlite3_stmt* handle() const { return s_; }

private:
  void check(int rc) {
    if (rc != SQLITE_OK) fail(sqlite3_sql(s_));
  }
  [[noreturn]] void fail(const char* sql);
  [[noreturn]] void stepFailed();

  sqlite3* db_;
  sqlite3_stmt* s_ = nullptr;
  int next_ = 1;
  std::vector<std::string> names_;
};

// Runs SQL without values and rows (several statements separated by semicolons).
void ExecSqlite(sqlite3* db, const std::string& sql);

}  // namespace trevanix
