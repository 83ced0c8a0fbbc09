#pragma once
// A consistent, read-only view of every table of a database file, for work that copies the
// whole database out (the backup document).
//
// The snapshot has a connection of its own, opened read-only, and holds one read transaction
// from construction to destruction: everything read through it shows the database as it was
// when the snapshot began, whatever the program writes meanwhile through its own connections.
//
// Rows come in record form: the packed plain vertex table gives one row per vertex with the
// columns ObjectID, PointID, X, Y, Z (and Ring, set only on the vertices of a hole), converted
// by VertexRecords; every other table gives its rows as stored, in row order.

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

struct sqlite3;

namespace trevanix {

// What a column holds, by its declared type.
enum class TColumnKind { Text, Integer, Float, Boolean, Date, Time, DateTime, Binary };

// One value of the current row; text and binary bytes stay valid until the row moves on.
struct TCellValue {
  enum Type { Null, Integer, Float, Text, Blob } type = Null;
  int64_t integer = 0;
  double real = 0;
  std::string_view bytes;  // Text (UTF-8) and Blob
};

class TTableRows {
public:
  virtual ~TTableRows() = default;
  int ColumnCount() const { return int(names_.size()); }
  // The column's name as UTF-8, and its kind.
  const QByteArray& ColumnName(int i) const { return names_[size_t(i)]; }
  TColumnKind ColumnKind(int i) const { return kinds_[size_t(i)]; }
  // Moves to the next row (the first at the first call); false after the last.
  virtual bool Next() = 0;
  // A column of the current row; a column the row does not have (Ring of a vertex of the
  // outline) is Null.
  virtual TCellValue Value(int i) = 0;
  // False for a column that the current row leaves out entirely (Ring of an outline vertex).
  virtual bool HasColumn(int) const { return true; }

protected:
  std::vector<QByteArray> names_;
  std::vector<TColumnKind> kinds_;
};

class TTableSnapshot {
public:
  // Opens the file read-only and begins the read transaction. EDatabaseError when the file
  // cannot be opened or read.
  explicit TTableSnapshot(const QString& path);
  ~TTableSnapshot();
  TTableSnapshot(const TTableSnapshot&) = delete;
  TTableSnapshot& operator=(const TTableSnapshot&) = delete;

  // The ordinary tables (no virtual tables, their shadow tables or SQLite's own), by name.
  const QStringList& Tables() const { return tables_; }
  // The number of records Rows(table) delivers (vertices for the packed vertex table).
  int64_t RecordCount(const QString& table);
  // Every record of a table; EDatabaseError for a table that is not one of Tables().
  std::unique_ptr<TTableRows> Rows(const QString& table);

private:
  sqlite3* db_ = nullptr;
  QStringList tables_;
};

// The kind of a column from its declared type (BOOLEAN, DATETIME, DOUBLE, ...).
TColumnKind ColumnKindOf(std::string_view declaredType);

}  // namespace trevanix
