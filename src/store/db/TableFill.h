#pragma once
// The other direction of TTableSnapshot: a new database file filled table by table from rows
// in record form (the restore of a backup document).
//
// The fill has a connection of its own and runs in one transaction from construction to
// Commit(): a fill that is abandoned leaves the file as the schema run made it. Rows come as
// typed values per column; the packed plain vertex table takes its rows in record form
// (ObjectID, PointID, X, Y, Z and Ring) and packs the vertices of each object into its one row.
// Filling a table first removes the rows it held (the fixed rows the schema run added), so
// that the rows of the document take their place.

#include "store/db/TableSnapshot.h"
#include "store/db/VertexBlob.h"

#include <QString>
#include <QStringList>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace trevanix {

// One value to store; Text is UTF-8, Blob raw bytes.
struct TFillValue {
  enum Type { Null, Integer, Float, Text, Blob } type = Null;
  int64_t integer = 0;
  double real = 0;
  std::string bytes;
};

class TTableFill {
public:
  // Opens the file (which must exist) and begins the transaction. `maxBytes` > 0 caps the
  // size the file may grow to, as a full disk would. EDatabaseError on failure.
  explicit TTableFill(const QString& path, int64_t maxBytes = 0);
  ~TTableFill();
  TTableFill(const TTableFill&) = delete;
  TTableFill& operator=(const TTableFill&) = delete;

  // The ordinary tables of the file (no virtual tables, their shadow tables or SQLite's own).
  const QStringList& Tables() const { return tables_; }
  // The table's name as the file has it, compared without regard to case; empty when none.
  QString FindTable(const QString& name) const;

  // Starts a table of Tables(): its rows are removed and its columns become the current ones.
  void BeginTable(const QString& table);
  int ColumnCount() const { return int(names_.size()); }
  const QString& ColumnName(int i) const { return names_[size_t(i)]; }
  TColumnKind ColumnKind(int i) const { return kinds_[size_t(i)]; }
  // The current table's column of that name, without regard to case; -1 when none.
  int ColumnIndex(const QString& name) const;
  // Stores a row, one value per column. EDatabaseError with the engine's message when the
  // row cannot be stored (the table goes on with the next row); EMapError when nothing more
  // can be stored (the disk is full).
  void StoreRow(const std::vector<TFillValue>& values);
  // Ends the current table (the last object of the vertex table is written here).
  void EndTable();

  // Records in a table as Rows() of a snapshot would give them: vertices for the vertex table.
  int64_t RecordCount(const QString& table);
  // Brings the spatial index up to date with the objects and commits.
  void Commit();

private:
  void FlushObject();
  // Raises the engine's error of a failed insert: EDatabaseError for the row, EMapError when
  // the engine ended the transaction (a full disk).
  [[noreturn]] void Failed();
  void Exec(const std::string& sql);

  sqlite3* db_ = nullptr;
  bool open_ = false;  // the transaction
  QStringList tables_;
  QString table_;
  bool packed_ = false;
  std::vector<QString> names_;
  std::vector<TColumnKind> kinds_;
  sqlite3_stmt* insert_ = nullptr;
  // The vertex table: the records of the object being collected, and the objects written.
  std::vector<TVertexRecord> object_;
  std::set<int64_t> written_;
  std::vector<unsigned char> packedBytes_;
};

}  // namespace trevanix
