/*
 * Implements the SQLite virtual-table module behind the `trevanix_rows` table, and the column
 * values of VertexFeed. SQLite calls Connect once per connection to declare 24 value columns plus
 * a hidden feed argument. BestIndex accepts only plans with an equality on that argument, so
 * Filter always receives the bound value and reads it as a RowFeed pointer under the PointerType
 * tag. The cursor then walks the feed through its First, Next and AtEnd and asks it for each
 * column value, numbering rows from zero as rowids. RegisterRowFeed installs the module on a
 * connection, and BindRowFeed passes a feed as a typed pointer parameter.
 */
#include "store/db/RowFeed.h"

#include "store/db/Database.h"
#include "store/db/VertexBlob.h"

#include <sqlite3.h>

namespace trevanix {

namespace {

// The same tag is given to sqlite3_bind_pointer and to sqlite3_value_pointer. A pointer bound
// under any other tag reads back as null, so Filter sees no feed and the scan is empty.
constexpr const char* PointerType = "trevanix::RowFeed";
// With MaxColumns at 24, the value columns are indices 0 to 23 and the hidden feed column is index
// 24, matching the declaration order in Connect.
constexpr int FeedColumn = RowFeed::MaxColumns;  // the hidden argument column

struct FeedTable {
  sqlite3_vtab base{};
};

// `base` must stay the first member so that the sqlite3_vtab_cursor pointer SQLite hands back can
// be cast to the whole cursor; `row` counts the steps since Filter and serves as the rowid.
struct FeedCursor {
  sqlite3_vtab_cursor base{};
  const RowFeed* feed = nullptr;
  RowFeed::Position at;
  sqlite3_int64 row = 0;
};

int Connect(sqlite3* db, void*, int, const char* const*, sqlite3_vtab** out, char**) {
  // The declared columns must stay in step with MaxColumns: 24 value columns, then the hidden one.
  const int rc = sqlite3_declare_vtab(db,
                                      "CREATE TABLE x(c0, c1, c2, c3, c4, c5, c6, c7, c8, c9, c10, c11, c12, c13, c14, "
                                      "c15, c16, c17, c18, c19, c20, c21, c22, c23, feed HIDDEN)");
  if (rc != SQLITE_OK) return rc;
  auto* t = new (std::nothrow) FeedTable;
  if (!t) return SQLITE_NOMEM;
  *out = &t->base;
  return SQLITE_OK;
}

int Disconnect(sqlite3_vtab* t) {
  delete reinterpret_cast<FeedTable*>(t);
  return SQLITE_OK;
}

// Without an equality on the hidden column there is no feed to read: such a plan is refused.
int BestIndex(sqlite3_vtab*, sqlite3_index_info* info) {
  for (int i = 0; i < info->nConstraint; ++i) {
    const auto& c = info->aConstraint[i];
    if (c.iColumn == FeedColumn && c.op == SQLITE_INDEX_CONSTRAINT_EQ && c.usable) {
      // argvIndex 1 delivers the feed pointer as argv[0] to Filter. omit=1 stops SQLite from
      // rechecking the equality, which would fail on a column that reads as NULL.
      info->aConstraintUsage[i].argvIndex = 1;
      info->aConstraintUsage[i].omit = 1;
      info->estimatedCost = 1;
      return SQLITE_OK;
    }
  }
  // Refusing the plan means a statement that gives no argument to the table cannot be prepared.
  return SQLITE_CONSTRAINT;
}

int Open(sqlite3_vtab*, sqlite3_vtab_cursor** out) {
  auto* c = new (std::nothrow) FeedCursor;
  if (!c) return SQLITE_NOMEM;
  *out = &c->base;
  return SQLITE_OK;
}

int Close(sqlite3_vtab_cursor* c) {
  delete reinterpret_cast<FeedCursor*>(c);
  return SQLITE_OK;
}

int Filter(sqlite3_vtab_cursor* cur, int, const char*, int argc, sqlite3_value** argv) {
  auto* c = reinterpret_cast<FeedCursor*>(cur);
  // A parameter bound to anything but a pointer with this tag yields null, and Eof then ends the
  // scan at once.
  c->feed = argc > 0 ? static_cast<const RowFeed*>(sqlite3_value_pointer(argv[0], PointerType)) : nullptr;
  c->row = 0;
  // The position lives in the cursor and the feed is const, so several cursors can read one feed.
  if (c->feed) c->feed->First(c->at);
  return SQLITE_OK;
}

int Next(sqlite3_vtab_cursor* cur) {
  auto* c = reinterpret_cast<FeedCursor*>(cur);
  c->feed->Next(c->at);
  ++c->row;
  return SQLITE_OK;
}

int Eof(sqlite3_vtab_cursor* cur) {
  const auto* c = reinterpret_cast<FeedCursor*>(cur);
  return !c->feed || c->feed->AtEnd(c->at);
}

int Column(sqlite3_vtab_cursor* cur, sqlite3_context* ctx, int column) {
  const auto* c = reinterpret_cast<FeedCursor*>(cur);
  if (column >= FeedColumn) return SQLITE_OK;  // the argument column reads as NULL
  c->feed->Column(c->at, column, ctx);
  return SQLITE_OK;
}

int Rowid(sqlite3_vtab_cursor* cur, sqlite3_int64* out) {
  *out = reinterpret_cast<FeedCursor*>(cur)->row;
  return SQLITE_OK;
}

sqlite3_module MakeModule() {
  sqlite3_module m{};
  m.iVersion = 1;
  m.xCreate = nullptr;  // eponymous only: the table cannot be created in a schema
  m.xConnect = Connect;
  m.xBestIndex = BestIndex;
  m.xDisconnect = Disconnect;
  m.xOpen = Open;
  m.xClose = Close;
  m.xFilter = Filter;
  m.xNext = Next;
  m.xEof = Eof;
  m.xColumn = Column;
  m.xRowid = Rowid;
  return m;
}

const sqlite3_module FeedModule = MakeModule();

}  // namespace

// `item` indexes objects_. Column 2 repacks the vertices into packed_ on each call, and
// SQLITE_TRANSIENT makes SQLite copy the bytes, so packed_ can be reused for the next row. Columns
// 3 and up set no result, which SQLite reads as NULL.
void VertexFeed::Column(const Position& p, int column, sqlite3_context* ctx) const {
  const auto& [id, points, ringStarts] = objects_[p.item];
  switch (column) {
    case 0: sqlite3_result_int64(ctx, id); break;
    case 1: sqlite3_result_int64(ctx, sqlite3_int64(points.size())); break;
    case 2:
      PackVertices(points, ringStarts, packed_);
      sqlite3_result_blob(ctx, packed_.data(), int(packed_.size()), SQLITE_TRANSIENT);
      break;
    default: break;
  }
}

void RegisterRowFeed(sqlite3* db) {
  // FeedModule has static storage, so the module pointer SQLite keeps stays valid for every
  // connection.
  if (sqlite3_create_module_v2(db, RowFeedTable, &FeedModule, nullptr, nullptr) != SQLITE_OK)
    throw EDatabaseError(QString::fromUtf8(sqlite3_errmsg(db)));
}

int BindRowFeed(sqlite3_stmt* statement, int index, const RowFeed& feed) {
  // The null destructor leaves the feed owned by the caller, so it must outlive every step of the
  // statement.
  return sqlite3_bind_pointer(statement, index, const_cast<RowFeed*>(&feed), PointerType, nullptr);
}

}  // namespace trevanix
