/*
 * Reads every ordinary table of a database file through a private read-only SQLite connection that
 * stays inside one open transaction, so all reads see a single state of the file. The constructor
 * opens the file, begins the transaction and lists the table names. RecordCount and Rows accept
 * only names from that list. Rows picks one of two row sources behind the TTableRows interface,
 * chosen by whether the table has a BLOB column named Vertices. StoredRows steps through SELECT *
 * and returns each cell by its stored type, while VertexRows expands each packed row into one
 * record per vertex through VertexRecords.
 */
#include "store/db/TableSnapshot.h"

#include "store/db/Database.h"
#include "store/db/Statement.h"
#include "store/db/VertexBlob.h"

#include <cctype>
#include <sqlite3.h>
#include <string>
#include <vector>

namespace trevanix {

namespace {

// Throws EDatabaseError with SQLite's message for the connection, followed by what was being done.
// A null connection is reported as out of memory; sqlite3_open_v2 leaves the handle null only when
// it cannot allocate one.
[[noreturn]] void Fail(sqlite3* db, const std::string& what) {
  const QString message = db ? QString::fromUtf8(sqlite3_errmsg(db)) : QStringLiteral("out of memory");
  throw EDatabaseError(message + QStringLiteral("\r\r") + QString::fromStdString(what));
}

// Wraps a table name in double quotes so it can be used as an SQL identifier. An embedded quote
// would end the identifier early, which is why the constructor drops names that contain one.
std::string Quoted(const QString& name) {
  return '"' + name.toStdString() + '"';  // names come from the catalogue and hold no quote (checked there)
}

// True when the table has a column named Vertices in any letter case whose declared type
// upper-cases to BLOB. The table's own name plays no part.
bool IsPacked(sqlite3* db, const QString& table) {
  Statement q(db,
              "SELECT 1 FROM pragma_table_info(?) WHERE name = 'Vertices' COLLATE NOCASE AND "
              "upper(type) = 'BLOB'");
  return q.bindText(table).step();
}

// A table as stored.
class StoredRows : public TTableRows {
public:
  // Preparing SELECT * fixes the column list, so names and kinds are filled once here from the
  // prepared statement, before any row is stepped. A column with no declared type gives a null
  // decltype, which is treated as an empty declaration and so maps to Text.
  StoredRows(sqlite3* db, const QString& table) : q_(db, "SELECT * FROM " + Quoted(table)) {
    const int n = sqlite3_column_count(q_.handle());
    for (int i = 0; i < n; ++i) {
      names_.push_back(QByteArray(sqlite3_column_name(q_.handle(), i)));
      const char* decl = sqlite3_column_decltype(q_.handle(), i);
      kinds_.push_back(ColumnKindOf(decl ? decl : ""));
    }
  }
  // Each step replaces the previous row, so text and blob views returned by Value for the earlier
  // row are no longer valid.
  bool Next() override { return q_.step(); }
  // The cell type comes from the stored value, not the declared column type, since SQLite lets any
  // column hold any type. A NULL value leaves the default Null cell.
  TCellValue Value(int i) override {
    sqlite3_stmt* s = q_.handle();
    TCellValue v;
    switch (sqlite3_column_type(s, i)) {
      case SQLITE_INTEGER: v.type = TCellValue::Integer, v.integer = sqlite3_column_int64(s, i); break;
      case SQLITE_FLOAT: v.type = TCellValue::Float, v.real = sqlite3_column_double(s, i); break;
      case SQLITE_TEXT: {
        const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(s, i));
        // An empty text can come back as a null pointer, so an empty literal is used to keep the
        // view valid. The length is read after the text, so it measures the UTF-8 form.
        v.type = TCellValue::Text, v.bytes = std::string_view(p ? p : "", size_t(sqlite3_column_bytes(s, i)));
        break;
      }
      case SQLITE_BLOB: {
        const auto* p = static_cast<const char*>(sqlite3_column_blob(s, i));
        // A zero-length blob gives a null pointer from sqlite3_column_blob, hence the empty
        // literal in its place.
        v.type = TCellValue::Blob, v.bytes = std::string_view(p ? p : "", size_t(sqlite3_column_bytes(s, i)));
        break;
      }
      default: break;
    }
    return v;
  }

private:
  Statement q_;
};

// The packed vertex table in record form.
class VertexRows : public TTableRows {
public:
  // The statement reads one packed row per object. The column list is fixed to the six record
  // columns, with Ring last, whatever other columns the table has.
  VertexRows(sqlite3* db, const QString& table)
      : q_(db, "SELECT ObjectID, PointCount, Vertices FROM " + Quoted(table)) {
    for (const char* n : {"ObjectID", "PointID", "X", "Y", "Z", "Ring"}) names_.push_back(QByteArray(n));
    kinds_ = {TColumnKind::Integer, TColumnKind::Integer, TColumnKind::Float,
              TColumnKind::Float,   TColumnKind::Float,   TColumnKind::Integer};
  }
  bool Next() override {
    // Walks the current object's records and, when they run out, steps to the next packed row and
    // unpacks it; objects with no vertices are passed over by looping. at_ starts at size_t(-1)
    // and is reset to it after unpacking, so the next ++at_ wraps to 0. For example, an object of
    // 3 vertices yields at_ 0, 1 and 2, then 3 triggers the next row.
    while (++at_ >= records_.size()) {
      if (!q_.step()) return false;
      sqlite3_stmt* s = q_.handle();
      const int32_t id = sqlite3_column_int(s, 0);
      const int64_t count = sqlite3_column_int64(s, 1);
      const void* blob = sqlite3_column_blob(s, 2);
      // A damaged stored value raises EMapError from VertexRecords here, partway through the
      // iteration.
      records_ = VertexRecords(id, count, blob, size_t(sqlite3_column_bytes(s, 2)));
      at_ = size_t(-1);
    }
    return true;
  }
  TCellValue Value(int i) override {
    // Valid only after Next has returned true; at_ indexes the current record.
    const TVertexRecord& r = records_[at_];
    TCellValue v;
    switch (i) {
      case 0: v.type = TCellValue::Integer, v.integer = r.ObjectID; break;
      case 1: v.type = TCellValue::Integer, v.integer = r.PointID; break;
      case 2: v.type = TCellValue::Float, v.real = r.X; break;
      case 3: v.type = TCellValue::Float, v.real = r.Y; break;
      case 4: v.type = TCellValue::Float, v.real = r.Z; break;
      case 5:
        // The outline is ring 0 and leaves the cell Null, so only the vertices of a hole carry a
        // ring number.
        if (r.Ring > 0) v.type = TCellValue::Integer, v.integer = r.Ring;
        break;
      default: break;
    }
    return v;
  }
  // Lets a writer leave out the Ring column entirely for outline vertices instead of writing a
  // Null.
  bool HasColumn(int i) const override { return i != 5 || records_[at_].Ring > 0; }

private:
  Statement q_;
  std::vector<TVertexRecord> records_;
  size_t at_ = size_t(-1);
};

}  // namespace

// Upper-cases the declared type and classifies it by substring, so the order of the tests decides
// overlaps. DATETIME and TIMESTAMP are tried before DATE and TIME, so DATETIME gives DateTime and
// not Date, while BIGINT gives Integer. Anything unmatched, including an empty declaration, is
// Text.
TColumnKind ColumnKindOf(std::string_view declared) {
  std::string t(declared);
  for (char& c : t) c = char(std::toupper(static_cast<unsigned char>(c)));
  auto has = [&](const char* word) { return t.find(word) != std::string::npos; };
  if (has("DATETIME") || has("TIMESTAMP")) return TColumnKind::DateTime;
  if (has("DATE")) return TColumnKind::Date;
  if (has("TIME")) return TColumnKind::Time;
  if (has("BOOL")) return TColumnKind::Boolean;
  if (has("INT")) return TColumnKind::Integer;
  if (has("DOUB") || has("REAL") || has("FLOA") || has("NUMERIC") || has("DECIMAL") || has("CURRENCY"))
    return TColumnKind::Float;
  if (has("BLOB") || has("BINARY")) return TColumnKind::Binary;
  return TColumnKind::Text;
}

// Because a constructor that throws gets no destructor call, the catch below closes the connection
// itself before rethrowing. sqlite3_open_v2 can return a handle even when opening fails.
TTableSnapshot::TTableSnapshot(const QString& path) {
  const QByteArray p = path.toUtf8();
  const int rc = sqlite3_open_v2(p.constData(), &db_, SQLITE_OPEN_READONLY, nullptr);
  try {
    if (rc != SQLITE_OK) Fail(db_, "open " + p.toStdString());
    // Waits up to 5000 ms for a lock held by another connection before a read fails as busy.
    sqlite3_busy_timeout(db_, 5000);
    // Deferred: the first read below takes the snapshot, which the transaction then keeps.
    if (sqlite3_exec(db_, "BEGIN", nullptr, nullptr, nullptr) != SQLITE_OK) Fail(db_, "BEGIN");
    // Lists only tables of the main schema, since type 'table' excludes views, virtual tables and
    // shadow tables. Names starting with sqlite_ are skipped; the underscore is escaped so LIKE
    // does not take it as any single character. Sorting by name gives Tables() a fixed order.
    Statement q(db_,
                "SELECT name FROM pragma_table_list WHERE schema = 'main' AND type = 'table' AND "
                "name NOT LIKE 'sqlite\\_%' ESCAPE '\\' ORDER BY name");
    while (q.step()) {
      const QString name = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(q.handle(), 0)));
      if (name.contains(QLatin1Char('"'))) continue;  // never made by the schema run; cannot be named safely
      tables_ << name;
    }
  } catch (...) {
    sqlite3_close(db_);
    db_ = nullptr;
    throw;
  }
}

// Ends the read transaction with ROLLBACK, since nothing was written. sqlite3_close_v2 defers the
// real close while any row source's statement still exists.
TTableSnapshot::~TTableSnapshot() {
  if (!db_) return;
  sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
  sqlite3_close_v2(db_);
}

// Counts what Rows would deliver. For the packed table this is the sum of PointCount, with ifnull
// turning the NULL sum of an empty table into 0; two rows with counts 4 and 6 give 10. Any other
// table uses COUNT(*).
int64_t TTableSnapshot::RecordCount(const QString& table) {
  if (!tables_.contains(table)) throw EDatabaseError(QStringLiteral("No table \"%1\" to read").arg(table));
  Statement q(db_, (IsPacked(db_, table) ? "SELECT ifnull(SUM(PointCount), 0) FROM " : "SELECT COUNT(*) FROM ") +
                       Quoted(table));
  return q.step() ? sqlite3_column_int64(q.handle(), 0) : 0;
}

std::unique_ptr<TTableRows> TTableSnapshot::Rows(const QString& table) {
  // Accepting only names listed by the constructor also ensures that Quoted never receives a name
  // containing a quote.
  if (!tables_.contains(table)) throw EDatabaseError(QStringLiteral("No table \"%1\" to read").arg(table));
  if (IsPacked(db_, table)) return std::make_unique<VertexRows>(db_, table);
  return std::make_unique<StoredRows>(db_, table);
}

}  // namespace trevanix
