/*
 * Fills an existing SQLite file from typed row values, one table at a time, inside a single write
 * transaction that the constructor opens. The constructor tunes the connection and lists the
 * tables. BeginTable empties a table and prepares its insert, StoreRow binds and runs that insert,
 * and EndTable finalises it. Commit ends the last table, brings the spatial index up to date and
 * commits. A table whose Vertices column is a BLOB takes vertex records instead: StoreRow collects
 * consecutive records of one object, and FlushObject packs them into a single row.
 */
#include "store/db/TableFill.h"

#include "base/Errors.h"
#include "store/db/Database.h"
#include "store/db/SpatialIndex.h"
#include "store/db/VertexBlob.h"

#include <QFile>
#include <algorithm>
#include <climits>
#include <sqlite3.h>

namespace trevanix {

namespace {

// A null connection means sqlite3_open_v2 could not even allocate one, hence the fixed message.
// Otherwise SQLite's message is joined to the failing SQL by two carriage returns.
[[noreturn]] void Fail(sqlite3* db, const std::string& what) {
  const QString message = db ? QString::fromUtf8(sqlite3_errmsg(db)) : QStringLiteral("out of memory");
  throw EDatabaseError(what.empty() ? message : message + QStringLiteral("\r\r") + QString::fromStdString(what));
}

// Wraps a name in double quotes and doubles any quote inside it: a"b becomes "a""b".
std::string Quoted(const QString& name) {
  std::string q = "\"";
  for (char c : name.toStdString()) {
    if (c == '"') q += '"';
    q += c;
  }
  return q + '"';
}

class Query {
public:
  Query(sqlite3* db, const std::string& sql) : db_(db), sql_(sql) {
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &s_, nullptr) != SQLITE_OK) Fail(db, sql);
  }
  ~Query() { sqlite3_finalize(s_); }
  Query(const Query&) = delete;
  Query& operator=(const Query&) = delete;
  bool Step() {
    const int rc = sqlite3_step(s_);
    if (rc == SQLITE_ROW) return true;
    if (rc == SQLITE_DONE) return false;
    Fail(db_, sql_);
  }
  sqlite3_stmt* get() const { return s_; }
  QString Text(int i) const {
    return QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(s_, i)), sqlite3_column_bytes(s_, i));
  }

private:
  sqlite3* db_;
  std::string sql_;
  sqlite3_stmt* s_ = nullptr;
};

bool IsPackedTable(sqlite3* db, const QString& table) {
  // A table counts as packed when it has a column named Vertices, in any case, that is declared
  // BLOB.
  Query q(db, "SELECT 1 FROM pragma_table_info(?) WHERE name = 'Vertices' COLLATE NOCASE AND upper(type) = 'BLOB'");
  const QByteArray t = table.toUtf8();
  sqlite3_bind_text(q.get(), 1, t.constData(), int(t.size()), SQLITE_TRANSIENT);
  return q.Step();
}

void Bind(sqlite3_stmt* s, int at, const TFillValue& v) {
  switch (v.type) {
    case TFillValue::Null: sqlite3_bind_null(s, at); break;
    case TFillValue::Integer: sqlite3_bind_int64(s, at, v.integer); break;
    case TFillValue::Float: sqlite3_bind_double(s, at, v.real); break;
    // With SQLITE_STATIC the bytes are not copied, so the values must outlive the step, which
    // StoreRow runs before it returns.
    case TFillValue::Text: sqlite3_bind_text(s, at, v.bytes.data(), int(v.bytes.size()), SQLITE_STATIC); break;
    case TFillValue::Blob: sqlite3_bind_blob(s, at, v.bytes.data(), int(v.bytes.size()), SQLITE_STATIC); break;
  }
}

}  // namespace

TTableFill::TTableFill(const QString& path, int64_t maxBytes) {
  const QByteArray p = QFile::encodeName(path);
  // Without SQLITE_OPEN_CREATE, a missing file fails here instead of being created empty.
  const int rc = sqlite3_open_v2(p.constData(), &db_, SQLITE_OPEN_READWRITE, nullptr);
  try {
    if (rc != SQLITE_OK) Fail(db_, "open " + p.toStdString());
    // The file is new and private to this fill until it is complete: an abandoned fill throws
    // the whole file away, so the journal only has to undo single statements, and stays in
    // memory (none is left beside the file).
    Exec("PRAGMA journal_mode=MEMORY");
    Exec("PRAGMA synchronous=OFF");
    Exec("PRAGMA cache_size=-32768");
    if (maxBytes > 0) {
      Query size(db_, "PRAGMA page_size");
      const int64_t page = size.Step() ? sqlite3_column_int64(size.get(), 0) : 4096;
      // For example, maxBytes 1,000,000 with 4096-byte pages allows 244 pages. The cap is at least
      // one page, and 4096 is used when the page size query returns no row.
      Exec("PRAGMA max_page_count=" + std::to_string(std::max<int64_t>(1, maxBytes / std::max<int64_t>(page, 1))));
    }
    Query q(db_,
            "SELECT name FROM pragma_table_list WHERE schema = 'main' AND type = 'table' AND "
            "name NOT LIKE 'sqlite\\_%' ESCAPE '\\' ORDER BY name");
    while (q.Step()) tables_ << q.Text(0);
    // IMMEDIATE takes the write lock now, so no other writer can get in between the table listing
    // above and the fill.
    Exec("BEGIN IMMEDIATE");
    open_ = true;
  } catch (...) {
    // sqlite3_open_v2 can hand out a connection even when it fails, so the connection is closed on
    // every error path; the destructor does not run for a constructor that throws.
    sqlite3_close(db_);
    db_ = nullptr;
    throw;
  }
}

TTableFill::~TTableFill() {
  sqlite3_finalize(insert_);
  if (!db_) return;
  // An uncommitted fill is rolled back. After Commit, or after the engine has ended the
  // transaction itself, open_ is false and nothing is undone.
  if (open_) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
  sqlite3_close_v2(db_);
}

void TTableFill::Exec(const std::string& sql) {
  char* error = nullptr;
  if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
    const QString message = QString::fromUtf8(error ? error : sqlite3_errmsg(db_));
    sqlite3_free(error);
    throw EDatabaseError(message + QStringLiteral("\r\r") + QString::fromStdString(sql));
  }
}

QString TTableFill::FindTable(const QString& name) const {
  for (const QString& t : tables_)
    if (t.compare(name, Qt::CaseInsensitive) == 0) return t;
  return {};
}

void TTableFill::BeginTable(const QString& table) {
  // Any previous table is finished first, which writes its last packed object.
  EndTable();
  // The exact spelling is required here; FindTable maps a name given in any case to that spelling.
  if (!tables_.contains(table)) throw EDatabaseError(QStringLiteral("No table \"%1\" to fill").arg(table));
  table_ = table;
  names_.clear();
  kinds_.clear();
  packed_ = IsPackedTable(db_, table);
  // The rows the file held are removed inside the transaction, so a rollback brings them back.
  Exec("DELETE FROM " + Quoted(table));
  if (packed_) {
    // These are the packed table's columns as callers see them: six record fields, while the
    // insert writes ObjectID, PointCount and the packed Vertices blob.
    for (const char* n : {"ObjectID", "PointID", "X", "Y", "Z", "Ring"}) names_.push_back(QString::fromLatin1(n));
    kinds_ = {TColumnKind::Integer, TColumnKind::Integer, TColumnKind::Float,
              TColumnKind::Float,   TColumnKind::Float,   TColumnKind::Integer};
    const std::string sql = "INSERT INTO " + Quoted(table) + " (ObjectID, PointCount, Vertices) VALUES (?, ?, ?)";
    if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &insert_, nullptr) != SQLITE_OK) Fail(db_, sql);
    return;
  }
  {
    Query q(db_, "SELECT name, type FROM pragma_table_info(?) ORDER BY cid");
    const QByteArray t = table.toUtf8();
    sqlite3_bind_text(q.get(), 1, t.constData(), int(t.size()), SQLITE_TRANSIENT);
    while (q.Step()) {
      names_.push_back(q.Text(0));
      kinds_.push_back(ColumnKindOf(q.Text(1).toStdString()));
    }
  }
  std::string sql = "INSERT INTO " + Quoted(table) + " (";
  std::string marks;
  for (size_t i = 0; i < names_.size(); ++i) {
    sql += (i ? ", " : "") + Quoted(names_[i]);
    // For example, columns A and B give INSERT INTO "T" ("A", "B") VALUES (?, ?).
    marks += i ? ", ?" : "?";
  }
  sql += ") VALUES (" + marks + ")";
  if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &insert_, nullptr) != SQLITE_OK) Fail(db_, sql);
}

int TTableFill::ColumnIndex(const QString& name) const {
  for (size_t i = 0; i < names_.size(); ++i)
    if (names_[i].compare(name, Qt::CaseInsensitive) == 0) return int(i);
  return -1;
}

void TTableFill::StoreRow(const std::vector<TFillValue>& values) {
  // There is no insert to run before BeginTable, after EndTable, or after a failed flush.
  if (!insert_) throw EDatabaseError(QStringLiteral("No table is being filled"));
  if (packed_) {
    // Expects the six record values in the order of names_. A NULL in a required field throws.
    auto number = [&](int i, const char* what) -> const TFillValue& {
      const TFillValue& v = values[size_t(i)];
      if (v.type == TFillValue::Null) throw EDatabaseError(QStringLiteral("the vertex has no %1").arg(what));
      return v;
    };
    TVertexRecord r;
    const TFillValue& id = number(0, "ObjectID");
    // Only an integer that fits in 32 bits is accepted as an ObjectID.
    if (id.type != TFillValue::Integer || id.integer < INT32_MIN || id.integer > INT32_MAX)
      throw EDatabaseError(QStringLiteral("ObjectID is not an object identifier"));
    r.ObjectID = int32_t(id.integer);
    const TFillValue& pid = values[1];
    // An integer PointID outside 32 bits is clamped. Otherwise the record's place in the current
    // run is used: the third record without an integer PointID gets 2.
    r.PointID = pid.type == TFillValue::Integer ? int32_t(std::clamp<int64_t>(pid.integer, INT32_MIN, INT32_MAX))
                                                : int32_t(object_.size());
    auto real = [&](int i, const char* what) {
      const TFillValue& v = number(i, what);
      return v.type == TFillValue::Float ? v.real : double(v.integer);
    };
    r.X = real(2, "X");
    r.Y = real(3, "Y");
    // Unlike X and Y, Z may be NULL, and it then reads as 0.
    r.Z = values[4].type == TFillValue::Null ? 0.0 : real(4, "Z");
    const TFillValue& ring = values[5];
    // A negative ring is refused, and a NULL or non-integer ring reads as ring 0.
    if (ring.type == TFillValue::Integer && (ring.integer < 0 || ring.integer > INT32_MAX))
      throw EDatabaseError(QStringLiteral("Ring %1 is not a ring of the object").arg(ring.integer));
    r.Ring = ring.type == TFillValue::Integer ? int32_t(ring.integer) : 0;
    // A record of a different object ends the current run, so the collected records are written
    // before this record starts the next run.
    if (!object_.empty() && object_.front().ObjectID != r.ObjectID) FlushObject();
    object_.push_back(r);
    return;
  }
  sqlite3_reset(insert_);
  sqlite3_clear_bindings(insert_);
  // Values beyond the number of columns are ignored. Columns with no value stay NULL because the
  // bindings were cleared.
  for (size_t i = 0; i < values.size() && i < names_.size(); ++i) Bind(insert_, int(i) + 1, values[i]);
  const int rc = sqlite3_step(insert_);
  sqlite3_reset(insert_);
  if (rc != SQLITE_DONE) Failed();
}

void TTableFill::Failed() {
  const QString message = QString::fromUtf8(sqlite3_errmsg(db_));
  // A full disk or memory ends the whole transaction, not just the statement: the fill is over.
  if (open_ && sqlite3_get_autocommit(db_)) {
    open_ = false;
    throw EMapError(QStringLiteral("The restored database cannot be written: ") + message);
  }
  throw EDatabaseError(message);
}

void TTableFill::FlushObject() {
  if (object_.empty()) return;
  const int64_t id = object_.front().ObjectID;
  // An object whose records were not consecutive arrives here a second time. Its stored row is
  // read back, its vertices are placed before the new ones, and the row is then replaced.
  if (written_.count(id)) {
    // The object's vertices came in two runs: those stored already join these.
    Query q(db_, "SELECT PointCount, Vertices FROM " + Quoted(table_) + " WHERE ObjectID = " + std::to_string(id));
    if (q.Step()) {
      std::vector<TVertexRecord> before =
          VertexRecords(int32_t(id), sqlite3_column_int64(q.get(), 0), sqlite3_column_blob(q.get(), 1),
                        size_t(sqlite3_column_bytes(q.get(), 1)));
      object_.insert(object_.begin(), before.begin(), before.end());
    }
    Exec("DELETE FROM " + Quoted(table_) + " WHERE ObjectID = " + std::to_string(id));
  }
  // packedBytes_ is reused for each object. It is bound without copying and stays unchanged until
  // the step below.
  PackRecordsOfObject(object_, packedBytes_);
  const int64_t count = int64_t(object_.size());
  object_.clear();
  sqlite3_reset(insert_);
  sqlite3_bind_int64(insert_, 1, id);
  sqlite3_bind_int64(insert_, 2, count);
  sqlite3_bind_blob(insert_, 3, packedBytes_.data(), int(packedBytes_.size()), SQLITE_STATIC);
  const int rc = sqlite3_step(insert_);
  sqlite3_reset(insert_);
  if (rc != SQLITE_DONE) Failed();
  // The ID is recorded only after a successful insert, so a later run of the same object is merged
  // with it.
  written_.insert(id);
}

void TTableFill::EndTable() {
  if (!insert_) return;
  try {
    // If the last object cannot be written, the insert and the collected records are dropped
    // before the exception is rethrown, so a later EndTable or the destructor does not try to
    // write them again.
    if (packed_) FlushObject();
  } catch (...) {
    sqlite3_finalize(insert_);
    insert_ = nullptr;
    object_.clear();
    throw;
  }
  sqlite3_finalize(insert_);
  insert_ = nullptr;
  // written_ belongs to a single table, so the next table starts with no ObjectIDs recorded.
  written_.clear();
  table_.clear();
}

int64_t TTableFill::RecordCount(const QString& table) {
  if (!tables_.contains(table)) throw EDatabaseError(QStringLiteral("No table \"%1\" to count").arg(table));
  // The packed table counts vertices as the sum of PointCount, and ifnull turns an empty table's
  // NULL sum into 0.
  Query q(db_, (IsPackedTable(db_, table) ? "SELECT ifnull(SUM(PointCount), 0) FROM " : "SELECT COUNT(*) FROM ") +
                   Quoted(table));
  return q.Step() ? sqlite3_column_int64(q.get(), 0) : 0;
}

void TTableFill::Commit() {
  EndTable();
  // The spatial index is handled only when the file has an Objects table, in any case. A false
  // answer from EnsureSpatialIndex leads to a full rebuild.
  if (tables_.contains(QStringLiteral("Objects"), Qt::CaseInsensitive)) {
    if (!EnsureSpatialIndex(db_)) RebuildSpatialIndex(db_);
  }
  Exec("COMMIT");
  // Cleared so that the destructor leaves the committed data alone.
  open_ = false;
}

}  // namespace trevanix
