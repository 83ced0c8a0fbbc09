#include "store/db/MapDatabase.h"

#include "base/Errors.h"
#include "base/Format.h"
#include "base/Progress.h"
#include "base/UserPrompts.h"
#include "store/db/ConfigStore.h"
#include "store/db/Database.h"
#include "store/db/RowFeed.h"
#include "store/db/SpatialIndex.h"
#include "store/db/VertexBlob.h"

#include <QFile>
#include <QSqlQuery>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <map>
#include <sqlite3.h>
#include <string_view>
#include <vector>

namespace trevanix {

namespace {

const QChar CR = QLatin1Char('\r');
const QString CRs = QStringLiteral("\r\r");

QString ToQString(sqlite3_stmt* s, int col) {
  const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(s, col));
  if (!text) return {};
  return QString::fromUtf8(text, sqlite3_column_bytes(s, col));
}

QVariant ToVariant(sqlite3_stmt* s, int col) {
  switch (sqlite3_column_type(s, col)) {
    case SQLITE_INTEGER: return QVariant(qlonglong(sqlite3_column_int64(s, col)));
    case SQLITE_FLOAT: return QVariant(sqlite3_column_double(s, col));
    case SQLITE_TEXT: return QVariant(ToQString(s, col));
    case SQLITE_BLOB:
      return QVariant(QByteArray(static_cast<const char*>(sqlite3_column_blob(s, col)), sqlite3_column_bytes(s, col)));
    default: return {};
  }
}

// Style columns hold the record's fields; stFontStyle keeps italic as 1, underline as 2,
// bold as 4 and strike-out as 8.
uint8_t FontStyleToColumn(uint8_t s) {
  return uint8_t(((s & fsItalic) ? 1 : 0) | ((s & fsUnderline) ? 2 : 0) | ((s & fsBold) ? 4 : 0) |
                 ((s & fsStrikeOut) ? 8 : 0));
}
uint8_t FontStyleFromColumn(int64_t c) {
  return uint8_t(((c & 1) ? fsItalic : 0) | ((c & 2) ? fsUnderline : 0) | ((c & 4) ? fsBold : 0) |
                 ((c & 8) ? fsStrikeOut : 0));
}

QString FillCharText(char c) {
  const uchar u = uchar(c);
  return u == 0 ? QString() : QString(QChar(u));
}
char FillCharFromText(const QString& t) {
  if (t.isEmpty() || t[0].unicode() > 255) return ' ';
  return char(uchar(t[0].unicode()));
}
// The same from the column's UTF-8 bytes, without building a string for plain ASCII.
char FillCharFromText(std::string_view utf8) {
  if (utf8.empty()) return ' ';
  if (uchar(utf8[0]) < 0x80) return utf8[0];
  return FillCharFromText(QString::fromUtf8(utf8.data(), qsizetype(utf8.size())));
}

bool IsSet(int64_t v) { return v != 0; }

}  // namespace

// ---- prepared statements on SQLite's own interface ---------------------------------------------

class TMapDatabase::Statement {
public:
  Statement(sqlite3* db, const std::string& sql) : db_(db) {
    if (sqlite3_prepare_v3(db, sql.c_str(), int(sql.size()), SQLITE_PREPARE_PERSISTENT, &s_, nullptr) != SQLITE_OK)
      Fail(sql.c_str());
    for (int i = 0; i < sqlite3_column_count(s_); ++i) names_.emplace_back(sqlite3_column_name(s_, i));
  }
  ~Statement() { sqlite3_finalize(s_); }
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;

  Statement& Start() {
    sqlite3_reset(s_);
    sqlite3_clear_bindings(s_);
    next_ = 1;
    return *this;
  }
  Statement& Int(int64_t v) {
    Check(sqlite3_bind_int64(s_, next_++, v));
    return *this;
  }
  Statement& Real(double v) {
    Check(sqlite3_bind_double(s_, next_++, v));
    return *this;
  }
  Statement& Text(const QString& v) {
    const QByteArray b = v.toUtf8();
    Check(sqlite3_bind_text(s_, next_++, b.constData(), int(b.size()), SQLITE_TRANSIENT));
    return *this;
  }
  Statement& Null() {
    Check(sqlite3_bind_null(s_, next_++));
    return *this;
  }
  Statement& Value(const QVariant& v) {
    if (v.isNull()) return Null();
    switch (v.typeId()) {
      case QMetaType::Int:
      case QMetaType::UInt:
      case QMetaType::LongLong:
      case QMetaType::ULongLong:
      case QMetaType::Bool:
      case QMetaType::Short:
      case QMetaType::UShort:
      case QMetaType::Char:
      case QMetaType::UChar: return Int(v.toLongLong());
      case QMetaType::Double:
      case QMetaType::Float: return Real(v.toDouble());
      default: return Text(v.toString());
    }
  }
  Statement& Feed(const RowFeed& feed) {
    Check(BindRowFeed(s_, next_++, feed));
    return *this;
  }
  Statement& Rect(const TMapRect& r) { return Real(r.North).Real(r.South).Real(r.East).Real(r.West); }

  // True while rows come; raises the database's message on an error.
  bool Step() {
    const int rc = sqlite3_step(s_);
    if (rc == SQLITE_ROW) return true;
    if (rc == SQLITE_DONE) return false;
    const QString message = QString::fromUtf8(sqlite3_errmsg(db_));
    sqlite3_reset(s_);
    throw EDatabaseError(message + CRs + QString::fromUtf8(sqlite3_sql(s_)));
  }
  // Runs a statement without rows; the rows it changed.
  int Run() {
    while (Step()) {
    }
    return sqlite3_changes(db_);
  }

  int Column(const char* name) const {
    for (size_t i = 0; i < names_.size(); ++i)
      if (qstricmp(names_[i].c_str(), name) == 0) return int(i);
    return -1;
  }
  bool IsNull(int col) const { return col < 0 || sqlite3_column_type(s_, col) == SQLITE_NULL; }
  int64_t GetInt(int col, int64_t def = 0) const { return IsNull(col) ? def : sqlite3_column_int64(s_, col); }
  double GetReal(int col, double def = 0) const { return IsNull(col) ? def : sqlite3_column_double(s_, col); }
  // GetReal(col) and GetInt(col) of a column that exists, in one call: NULL reads as 0 all
  // the same.
  double GetRealOrZero(int col) const { return sqlite3_column_double(s_, col); }
  int64_t GetIntOrZero(int col) const { return sqlite3_column_int64(s_, col); }
  QString GetText(int col) const { return col < 0 ? QString() : ToQString(s_, col); }
  // The UTF-8 text of a column as stored (empty for NULL), valid until the next step.
  std::string_view GetBytes(int col) const {
    if (col < 0) return {};
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(s_, col));
    return text ? std::string_view(text, size_t(sqlite3_column_bytes(s_, col))) : std::string_view();
  }
  QVariant GetValue(int col) const { return col < 0 ? QVariant() : ToVariant(s_, col); }
  // Appends the packed vertices of a row (count and value columns) of the given object.
  void GetVertices(int32_t objectID, int countCol, int blobCol, std::vector<TMapPoint>& out,
                   std::vector<int32_t>& ringStarts) const {
    const void* blob = sqlite3_column_blob(s_, blobCol);
    const auto bytes = size_t(sqlite3_column_bytes(s_, blobCol));
    UnpackVertices(objectID, sqlite3_column_int64(s_, countCol), blob, bytes, out, &ringStarts);
  }
  TMapRect GetRect(int west, int north, int east, int south) const {
    const TMapRect e = EmptyMapRect();
    return NormalizeMapRect(
        TMapRect{GetReal(west, e.West), GetReal(north, e.North), GetReal(east, e.East), GetReal(south, e.South)});
  }

private:
  void Check(int rc) {
    if (rc != SQLITE_OK) Fail(sqlite3_sql(s_));
  }
  [[noreturn]] void Fail(const char* sql) {
    throw EDatabaseError(QString::fromUtf8(sqlite3_errmsg(db_)) + CRs + QString::fromUtf8(sql ? sql : ""));
  }

  sqlite3* db_;
  sqlite3_stmt* s_ = nullptr;
  int next_ = 1;
  std::vector<std::string> names_;
};

// ---- rows of new objects for one INSERT ... SELECT ---------------------------------------------------

// The columns of an Objects row in the order the statements below bind or select them.
constexpr const char* ObjectColumns =
    "ExtraID, LayerID, ObjectType, PointTableID, Tag, stLineColor, stLineWidth, stLineStyle, stFillColor, "
    "stFillStyle, stFillChar, stFontColor, stFontID, stFontStyle, stFontHeight, stFontEscapement, "
    "stFontOrientation, stFontUnits, North, South, East, West, DrawOrder, ObjectID";

// Columns c0 ... c23 in the order of ObjectColumns.
class TMapDatabase::ObjectFeed final : public RowFeed {
public:
  // The object must stay in place and unchanged until Clear.
  void Queue(const TMapObject& o, int32_t layerID, double order) { rows_.push_back({&o, layerID, order}); }
  bool Empty() const { return rows_.empty(); }
  void Clear() { rows_.clear(); }

  void First(Position& p) const override { p = {}; }
  void Next(Position& p) const override { ++p.item; }
  bool AtEnd(const Position& p) const override { return p.item >= rows_.size(); }
  void Column(const Position& p, int column, sqlite3_context* ctx) const override {
    const auto& [o, layerID, order] = rows_[p.item];
    const TMapStyle& s = o->Style();
    const TMapRect& b = o->Bounds();
    int64_t v = 0;
    switch (column) {
      case 0: v = o->ExtraID(); break;
      case 1: v = layerID; break;
      case 2: v = o->ObjectType(); break;
      case 3: v = o->PointTableID(); break;
      case 4: v = o->Tag(); break;
      case 5: v = s.LineColor; break;
      case 6: v = s.LineWidth; break;
      case 7: v = s.LineStyle; break;
      case 8: v = s.FillColor; break;
      case 9: v = s.FillStyle; break;
      case 10: {
        const QByteArray text = FillCharText(s.FillChar).toUtf8();
        sqlite3_result_text(ctx, text.constData(), int(text.size()), SQLITE_TRANSIENT);
        return;
      }
      case 11: v = s.FontColor; break;
      case 12: v = s.FontID; break;
      case 13: v = FontStyleToColumn(s.FontStyle); break;
      case 14: v = s.FontHeight; break;
      case 15: v = s.FontEscapement; break;
      case 16: v = s.FontOrientation; break;
      case 17: v = s.FontUnits; break;
      case 18: sqlite3_result_double(ctx, b.North); return;
      case 19: sqlite3_result_double(ctx, b.South); return;
      case 20: sqlite3_result_double(ctx, b.East); return;
      case 21: sqlite3_result_double(ctx, b.West); return;
      case 22:
        if (std::isnan(order))
          sqlite3_result_null(ctx);
        else
          sqlite3_result_double(ctx, order);
        return;
      case 23: v = o->RawObjectID(); break;
      default: return;
    }
    sqlite3_result_int64(ctx, v);
  }

private:
  struct Row {
    const TMapObject* object;
    int32_t layerID;
    double order;
  };
  std::vector<Row> rows_;
};

// ---- row snapshots and the state of one save -----------------------------------------------------

struct TMapDatabase::MapRow {
  QString description, author, coordSystem;
  QDateTime createdOn;
  int mapType = 0, zone = 0;
  bool operator==(const MapRow&) const = default;
};

struct TMapDatabase::GroupRow {
  int32_t mapID = 0;
  QString description;
  uint8_t flags = 0;
  double n = 0, s = 0, e = 0, w = 0;
  bool operator==(const GroupRow&) const = default;
};

struct TMapDatabase::LayerRow {
  int32_t mapID = 0, groupID = 0;
  QString description;
  uint16_t flags = 0;
  double n = 0, s = 0, e = 0, w = 0;
  bool operator==(const LayerRow&) const = default;
};

struct TMapDatabase::SaveState {
  int writes = 0;
  std::vector<TMapObject*> savedObjects;
  std::vector<int32_t> objectsRemoved, groupsAdded, groupsRemoved, layersAdded, layersRemoved;
  // Object rows written by this save, with the drawing order each now holds.
  std::vector<std::pair<int32_t, double>> objectsAdded;
  std::vector<std::pair<int32_t, GroupRow>> groupRows;
  std::vector<std::pair<int32_t, LayerRow>> layerRows;
  std::optional<std::pair<int32_t, MapRow>> mapRow;
  // Entries of the spatial index to write, for object rows written by this save.
  std::vector<TBoundsEntry> bounds;
  // Layers looked through for the rows of objects gone from memory.
  std::vector<int32_t> layersChecked;
};

namespace {

constexpr uint16_t LayerRowFlags =
    TMapLayer::lfVisible | TMapLayer::lfEdit | TMapLayer::lfFixed | TMapLayer::lfHasData | TMapLayer::lfManualLoad;
constexpr uint8_t GroupRowFlags = TMapLayerGroup::gfFixed | TMapLayerGroup::gfHasData | TMapLayerGroup::gfManualLoad;

// ---- drawing order within a layer ----------------------------------------------------------------------
// Each object row holds its place in its layer's list (DrawOrder). Rows without one (databases
// written before the column) come first, in identifier order; numbered rows follow by number.

constexpr double DrawOrderStep = 1024;  // the spacing of fresh numbers, leaving room between

bool SameOrder(double a, double b) { return a == b || (std::isnan(a) && std::isnan(b)); }

// The place a stored row takes when a layer is read.
struct OrderKey {
  bool numbered = false;
  double value = 0;  // the identifier for rows without a number
  int32_t id = 0;

  static OrderKey Of(int32_t id, double stored) {
    return std::isnan(stored) ? OrderKey{false, double(id), id} : OrderKey{true, stored, id};
  }
  bool operator<(const OrderKey& o) const {
    if (numbered != o.numbered) return !numbered;
    if (value != o.value) return value < o.value;
    return id < o.id;
  }
};

// New drawing orders for the rows of a layer in list order; keys[i] is what row i holds, or
// nothing for a row not written yet. The longest run of rows whose stored orders already
// follow the list keeps them; the others get numbers between their neighbours. When there is
// no room, or a number would have to come before a row without one, the layer is numbered
// afresh.
std::vector<double> AssignDrawOrders(const std::vector<std::optional<OrderKey>>& keys) {
  const size_t n = keys.size();
  const double none = std::numeric_limits<double>::quiet_NaN();
  // The longest strictly increasing run of stored keys (patience sorting).
  std::vector<size_t> tails;
  std::vector<ptrdiff_t> before(n, -1);
  for (size_t i = 0; i < n; ++i) {
    if (!keys[i]) continue;
    size_t lo = 0, hi = tails.size();
    while (lo < hi) {
      const size_t mid = (lo + hi) / 2;
      if (*keys[tails[mid]] < *keys[i])
        lo = mid + 1;
      else
        hi = mid;
    }
    before[i] = lo > 0 ? ptrdiff_t(tails[lo - 1]) : -1;
    if (lo == tails.size())
      tails.push_back(i);
    else
      tails[lo] = i;
  }
  std::vector<bool> keep(n, false);
  for (ptrdiff_t at = tails.empty() ? -1 : ptrdiff_t(tails.back()); at >= 0; at = before[size_t(at)])
    keep[size_t(at)] = true;

  std::vector<double> out(n, none);
  auto afresh = [&] {
    for (size_t i = 0; i < n; ++i) out[i] = DrawOrderStep * double(i + 1);
    return out;
  };
  const OrderKey* left = nullptr;
  for (size_t i = 0; i < n;) {
    if (keep[i]) {
      left = &*keys[i];
      out[i] = left->numbered ? left->value : none;
      ++i;
      continue;
    }
    size_t j = i;
    while (j < n && !keep[j]) ++j;
    const size_t k = j - i;  // rows i ... j-1 need numbers
    const OrderKey* right = j < n ? &*keys[j] : nullptr;
    if (right && !right->numbered) return afresh();
    const bool leftNumbered = left && left->numbered;
    for (size_t m = 0; m < k; ++m) {
      if (!right) {
        out[i + m] = (leftNumbered ? left->value : 0) + DrawOrderStep * double(m + 1);
      } else if (!leftNumbered) {
        out[i + m] = right->value - DrawOrderStep * double(k - m);
      } else {
        const double gap = right->value - left->value;
        if (gap / double(k + 1) < 1) return afresh();
        out[i + m] = left->value + std::floor(gap * double(m + 1) / double(k + 1));
      }
    }
    i = j;
  }
  return out;
}

}  // namespace

// ---- identifiers ------------------------------------------------------------------------------------

int32_t AllocateID(const QString& key, const QString& connection) {
  TTransaction tx(connection);
  const QVariant cur = FetchValue(QStringLiteral("SELECT ID FROM ID WHERE KeyName=?"), {key}, connection);
  const qlonglong last = cur.isValid() ? cur.toLongLong() : 0;
  if (last >= std::numeric_limits<int32_t>::max() || last < 0)
    throw EMapError(QStringLiteral("Identifier counter %1 is exhausted").arg(key));
  const int32_t next = int32_t(last + 1);
  if (cur.isValid())
    ExecSQL(QStringLiteral("UPDATE ID SET ID=? WHERE KeyName=?"), {next, key}, connection);
  else
    ExecSQL(QStringLiteral("INSERT INTO ID (KeyName, ID) VALUES (?, ?)"), {key, next}, connection);
  tx.Commit();
  return next;
}

struct TMapDatabase::IndexBatch {
  std::vector<TBoundsEntry> set;
  std::vector<int64_t> removed;
};

TMapDatabase::TMapDatabase() : queuedObjects_(std::make_unique<ObjectFeed>()) {}

void TMapDatabase::BeginIndexBatch() {
  if (!indexBatch_) indexBatch_ = std::make_unique<IndexBatch>();
}

void TMapDatabase::EndIndexBatch() {
  if (!indexBatch_) return;
  const std::unique_ptr<IndexBatch> batch = std::move(indexBatch_);
  if (hasSpatialIndex_) UpdateSpatialIndex(Handle(), batch->set, batch->removed);
}

TMapDatabase::~TMapDatabase() { ForgetStatements(); }

sqlite3* TMapDatabase::Handle() const {
  if (!db_) throw EMapError(QStringLiteral("No Database specified"));
  return db_;
}

void TMapDatabase::ForgetStatements() {
  queuedObjects_->Clear();
  queuedVertices_.Clear();
  statements_.clear();
}

TMapDatabase::Statement& TMapDatabase::Prepare(const std::string& sql) {
  auto it = statements_.find(sql);
  if (it == statements_.end()) it = statements_.emplace(sql, std::make_unique<Statement>(Handle(), sql)).first;
  return it->second->Start();
}

void TMapDatabase::Open(TMapManager& manager, const QString& databaseName) {
  ForgetStatements();
  layersChecked_.clear();
  manager_ = &manager;
  connection_ = databaseName;
  db_ = SqliteHandle(databaseName);
  if (!db_) throw EMapError(QStringLiteral("Database \"%1\" is not an SQLite database").arg(databaseName));
  RegisterRowFeed(db_);
  Statement& pt =
      Prepare("SELECT PointTableID, TableName, Description, PointType FROM PointTables ORDER BY PointTableID");
  while (pt.Step()) {
    TMapPointTable t;
    t.PointTableID = int32_t(pt.GetInt(0));
    t.TableName = SqlIdentifier(pt.GetText(1));
    t.Description = pt.GetText(2);
    t.PointType = int32_t(pt.GetInt(3));
    try {
      manager.PointTable(t.PointTableID);
    } catch (const Exception&) {
      manager.AddPointTable(t);
    }
  }
  Statement& fonts = Prepare("SELECT FontID, FontName FROM Fonts ORDER BY FontID");
  while (fonts.Step()) manager.RegisterFont(int32_t(fonts.GetInt(0)), fonts.GetText(1));
  // Databases written before the spatial index existed get one, filled from their objects.
  hasSpatialIndex_ = false;
  try {
    EnsureSpatialIndex(db_);
    hasSpatialIndex_ = true;
  } catch (const Exception& e) {
    Prompts().information(
        QStringLiteral("Unable to create the spatial index; drawing part of a map reads every object") + CRs +
        e.message());
  }
  groupsHaveManualLoading_ = TableColumns(QStringLiteral("LayerGroups"), connection_)
                                 .contains(QStringLiteral("ManualLoading"), Qt::CaseInsensitive);
  layersHaveManualLoading_ = TableColumns(QStringLiteral("Layers"), connection_)
                                 .contains(QStringLiteral("ManualLoading"), Qt::CaseInsensitive);
}

void TMapDatabase::Close(const QString&) {
  ForgetStatements();
  layersChecked_.clear();
  indexBatch_.reset();
  db_ = nullptr;
  knownGroups_.clear();
  knownLayers_.clear();
  knownObjects_.clear();
  mapRows_.clear();
  groupRows_.clear();
  layerRows_.clear();
  idFloor_.clear();
  ForgetPendingIDs();
}

int32_t TMapDatabase::NextID(const QString& key) {
  // Within a save, the same key comes again and again (an identifier per new object).
  if (deferIDs_ && lastPending_ && key == lastPendingKey_) {
    if (lastPending_->next >= std::numeric_limits<int32_t>::max())
      throw EMapError(QStringLiteral("Identifier counter %1 is exhausted").arg(key));
    return *lastFloor_ = ++lastPending_->next;
  }
  const QString lower = key.toLower();
  if (deferIDs_) {
    auto pending = pendingIDs_.find(lower);
    if (pending != pendingIDs_.end()) {
      if (pending->second.next >= std::numeric_limits<int32_t>::max())
        throw EMapError(QStringLiteral("Identifier counter %1 is exhausted").arg(key));
      const int32_t next = ++pending->second.next;
      int32_t& floor = idFloor_[lower];
      floor = next;
      lastPendingKey_ = key, lastPending_ = &pending->second, lastFloor_ = &floor;
      return next;
    }
  }
  Statement& sel = Prepare("SELECT ID FROM ID WHERE KeyName=?");
  sel.Text(key);
  const bool found = sel.Step();
  const int64_t stored = found ? sel.GetInt(0) : 0;
  sel.Start();  // release the read before writing
  int64_t last = stored;
  auto floor = idFloor_.find(lower);
  if (floor != idFloor_.end() && floor->second > last) last = floor->second;
  if (last < 0 || last >= std::numeric_limits<int32_t>::max())
    throw EMapError(QStringLiteral("Identifier counter %1 is exhausted").arg(key));
  const int32_t next = int32_t(last + 1);
  idFloor_[lower] = next;
  if (deferIDs_) {
    // Inside a save the counter row is written once, when the save has handed out its numbers.
    pendingIDs_.emplace(lower, PendingID{key, found, next});
    return next;
  }
  if (found)
    Prepare("UPDATE ID SET ID=? WHERE KeyName=?").Int(next).Text(key).Run();
  else
    Prepare("INSERT INTO ID (KeyName, ID) VALUES (?, ?)").Text(key).Int(next).Run();
  return next;
}

void TMapDatabase::WritePendingIDs() {
  for (const auto& [lower, p] : pendingIDs_) {
    if (p.stored)
      Prepare("UPDATE ID SET ID=? WHERE KeyName=?").Int(p.next).Text(p.key).Run();
    else
      Prepare("INSERT INTO ID (KeyName, ID) VALUES (?, ?)").Text(p.key).Int(p.next).Run();
  }
  ForgetPendingIDs();
}

void TMapDatabase::ForgetPendingIDs() {
  pendingIDs_.clear();
  lastPending_ = nullptr, lastFloor_ = nullptr, lastPendingKey_.clear();
}

void TMapDatabase::RestoreIDCounters() {
  for (const auto& [key, floor] : idFloor_) {
    try {
      if (Prepare("UPDATE ID SET ID=? WHERE KeyName=? AND ID<?").Int(floor).Text(key).Int(floor).Run() == 0)
        Prepare("INSERT INTO ID (KeyName, ID) SELECT ?, ? WHERE NOT EXISTS (SELECT 1 FROM ID WHERE KeyName=?)")
            .Text(key)
            .Int(floor)
            .Text(key)
            .Run();
    } catch (const Exception&) {
      // the in-memory floor still keeps this run from handing the numbers out again
    }
  }
}

// ---- reading ------------------------------------------------------------------------------------------

void TMapDatabase::LoadMap(TMap& map, int32_t mapID) {
  WaitCursor wait;
  try {
    Statement& m = Prepare("SELECT * FROM Maps WHERE MapID=?");
    m.Int(mapID);
    if (!m.Step()) return;
    map.SetMapID(mapID);
    auto row = std::make_unique<MapRow>();
    row->description = m.GetText(m.Column("Description"));
    row->author = m.GetText(m.Column("Author"));
    row->createdOn = DateFromSQL(m.GetValue(m.Column("CreatedOn")));
    row->mapType = int(m.GetInt(m.Column("MapType")) & 0xFF);
    row->coordSystem = m.GetText(m.Column("CoordSystem"));
    row->zone = int(m.GetInt(m.Column("Zone")));
    m.Start();
    map.Description = row->description;
    map.Author = row->author;
    map.CreatedOn = row->createdOn;
    map.MapType = uint8_t(row->mapType);
    map.SetCoordSystemName(row->coordSystem);
    map.SetZone(row->zone);
    mapRows_[mapID] = std::move(row);

    Statement& g = Prepare("SELECT * FROM LayerGroups WHERE MapID=? ORDER BY LayerGroupID");
    g.Int(mapID);
    const int gID = g.Column("LayerGroupID"), gDesc = g.Column("Description"), gFixed = g.Column("Fixed"),
              gData = g.Column("HasData"), gManual = g.Column("ManualLoading"), gN = g.Column("North"),
              gS = g.Column("South"), gE = g.Column("East"), gW = g.Column("West");
    static bool warnedGroups = false;
    if (gManual < 0 && !warnedGroups) {
      warnedGroups = true;
      Prompts().information(QStringLiteral("Warning: Database is out of date (No 'ManualLoading' field)"));
    }
    std::vector<TMapLayerGroup*> groups;
    while (g.Step()) {
      const int32_t id = int32_t(g.GetInt(gID));
      TMapLayerGroup* group = TMapLayerGroup::Create(&map);
      try {
        group->SetName(g.GetText(gDesc));
      } catch (...) {
        group->Destroy();
        throw;
      }
      group->SetLayerGroupID(id);
      uint8_t flags = 0;
      if (IsSet(g.GetInt(gFixed))) flags |= TMapLayerGroup::gfFixed;
      if (IsSet(g.GetInt(gData))) flags |= TMapLayerGroup::gfHasData;
      if (IsSet(g.GetInt(gManual))) flags |= TMapLayerGroup::gfManualLoad;
      group->SetFlags(flags);
      group->SetBounds(g.GetRect(gW, gN, gE, gS));
      const TMapRect& b = group->Bounds();
      auto snap =
          std::make_unique<GroupRow>(GroupRow{mapID, g.GetText(gDesc), flags, b.North, b.South, b.East, b.West});
      groupRows_[id] = std::move(snap);
      knownGroups_.insert(id);
      groups.push_back(group);
    }
    for (TMapLayerGroup* group : groups) {
      const int32_t groupID = group->RawLayerGroupID();
      Statement& l = Prepare("SELECT * FROM Layers WHERE LayerGroupID=? ORDER BY LayerID");
      l.Int(groupID);
      const int lID = l.Column("LayerID"), lDesc = l.Column("Description"), lVis = l.Column("Visible"),
                lEdit = l.Column("Editable"), lFixed = l.Column("Fixed"), lData = l.Column("HasData"),
                lManual = l.Column("ManualLoading"), lN = l.Column("North"), lS = l.Column("South"),
                lE = l.Column("East"), lW = l.Column("West");
      std::vector<std::pair<int32_t, QString>> read;
      while (l.Step()) {
        const int32_t id = int32_t(l.GetInt(lID));
        TMapLayer* layer = TMapLayer::Create(group);
        layer->SetLayerID(id);
        layer->SetName(l.GetText(lDesc));
        layer->SetBounds(l.GetRect(lW, lN, lE, lS));
        uint16_t flags = 0;
        if (IsSet(l.GetInt(lFixed))) flags |= TMapLayer::lfFixed;
        if (IsSet(l.GetInt(lEdit))) flags |= TMapLayer::lfEdit;
        if (IsSet(l.GetInt(lData))) flags |= TMapLayer::lfHasData;
        if (IsSet(l.GetInt(lVis))) flags |= TMapLayer::lfVisible;
        if (IsSet(l.GetInt(lManual))) flags |= TMapLayer::lfManualLoad;
        if (!MapRectIsSet(layer->Bounds())) flags |= TMapLayer::lfInMemory;  // nothing stored to read
        layer->AssignFlags(flags);
        const TMapRect& b = layer->Bounds();
        // The row as stored: a layer renamed on reading differs from it and is written back.
        layerRows_[id] = std::make_unique<LayerRow>(LayerRow{
            mapID, groupID, l.GetText(lDesc), uint16_t(flags & LayerRowFlags), b.North, b.South, b.East, b.West});
        knownLayers_.insert(id);
      }
    }
    TMapRect bounds = EmptyMapRect();
    for (TMapLayerGroup* group : map.LayerGroups()) UnionMapRect(bounds, group->Bounds());
    map.SetBounds(bounds);
  } catch (const Exception& e) {
    Prompts().information(QStringLiteral("Unable to completely load map.  Using partial data...") + CRs +
                          QStringLiteral("Error: ") + e.message());
  }
}

void TMapDatabase::LoadLayerObjects(TMapLayer& layer) {
  if (!layer.Map() || layer.RawLayerID() == UnassignedID) return;
  WaitCursor wait;
  try {
    const bool searchIndex = readWindow_ && hasSpatialIndex_;
    bool mostOfTheTable = false;
    if (!searchIndex) {
      // Room for the whole layer at once: growing the list and the index row by row costs
      // more than reading the rows.
      Statement& count = Prepare("SELECT COUNT(*) FROM Objects WHERE LayerID=?");
      count.Int(layer.RawLayerID());
      const int64_t n = count.Step() ? count.GetInt(0) : 0;
      count.Start();
      if (n > 0 && n < std::numeric_limits<int32_t>::max() - layer.ObjectCount()) {
        layer.ReserveObjects(layer.ObjectCount() + int(n));
        knownObjects_.reserve(knownObjects_.size() + size_t(n));
      }
      // A layer that holds at least half of the identifiers in use is read by walking the
      // table in identifier order, which beats looking up every row through the layer index.
      Statement& span = Prepare("SELECT MIN(ObjectID), MAX(ObjectID) FROM Objects");
      if (span.Step() && !span.IsNull(0)) mostOfTheTable = 2 * n >= span.GetInt(1) - span.GetInt(0) + 1;
      span.Start();
    }
    // Within a read window (?2 west, ?3 east, ?4 south, ?5 north, ?6 map units a pixel), lines
    // and polygons that cannot reach it stay unread.
    const std::string margin = "(16 + 2 * max(ifnull(stLineWidth, 1), 1)) * ?6";
    const std::string reaches = "max(East, West) >= ?2 - " + margin + " AND min(East, West) <= ?3 + " + margin +
                                " AND max(North, South) >= ?4 - " + margin + " AND min(North, South) <= ?5 + " + margin;
    std::string sql;
    double widest = 1;  // the widest pen of the layer's lines and polygons
    if (searchIndex) {
      // Every object that is not a line or polygon, then the lines and polygons the index finds
      // within the window widened by the widest pen's margin (?7), checked as above.
      for (int type : {otLine, otPolygon}) {
        Statement& w = Prepare("SELECT max(stLineWidth) FROM Objects WHERE LayerID=? AND ObjectType=?");
        w.Int(layer.RawLayerID()).Int(type);
        if (w.Step() && !w.IsNull(0)) widest = std::max(widest, w.GetReal(0));
        w.Start();
      }
      // The rows the index finds are looked up in identifier order (the IN list is sorted),
      // which walks the table forwards instead of jumping about it; the margin of each object's
      // own pen is checked below.
      sql =
          "SELECT * FROM Objects WHERE LayerID=?1 AND ObjectType < 1 UNION ALL "
          "SELECT * FROM Objects WHERE LayerID=?1 AND ObjectType > 2 UNION ALL "
          "SELECT * FROM Objects WHERE ObjectID IN (SELECT ObjectID FROM " +
          std::string(SpatialIndexTable) +
          " WHERE East >= ?2 - ?7 AND West <= ?3 + ?7 AND North >= ?4 - ?7 AND South <= ?5 + ?7) AND +LayerID=?1 "
          "AND +ObjectType IN (1, 2) ORDER BY ObjectID";
    } else {
      sql = std::string(mostOfTheTable ? "SELECT * FROM Objects NOT INDEXED WHERE LayerID=?1"
                                       : "SELECT * FROM Objects WHERE LayerID=?1") +
            (readWindow_ ? " AND (ObjectType NOT IN (1, 2) OR (" + reaches + "))" : std::string()) +
            " ORDER BY ObjectID";
    }
    Statement& q = Prepare(sql);
    q.Int(layer.RawLayerID());
    if (readWindow_) {
      const TMapRect& a = readWindow_->area;
      q.Real(a.West).Real(a.East).Real(a.South).Real(a.North).Real(readWindow_->unitsPerPixel);
      if (searchIndex) q.Real((16 + 2 * widest) * readWindow_->unitsPerPixel);
    }
    const int cID = q.Column("ObjectID"), cType = q.Column("ObjectType"), cPT = q.Column("PointTableID"),
              cExtra = q.Column("ExtraID"), cTag = q.Column("Tag"), cLineColor = q.Column("stLineColor"),
              cLineWidth = q.Column("stLineWidth"), cLineStyle = q.Column("stLineStyle"),
              cFillColor = q.Column("stFillColor"), cFillStyle = q.Column("stFillStyle"),
              cFillChar = q.Column("stFillChar"), cFontColor = q.Column("stFontColor"), cFontID = q.Column("stFontID"),
              cFontStyle = q.Column("stFontStyle"), cFontHeight = q.Column("stFontHeight"),
              cFontEsc = q.Column("stFontEscapement"), cFontOri = q.Column("stFontOrientation"),
              cFontUnits = q.Column("stFontUnits"), cN = q.Column("North"), cS = q.Column("South"),
              cE = q.Column("East"), cW = q.Column("West"), cOrder = q.Column("DrawOrder");
    std::vector<TMapObject*> discard;
    // Rows come in identifier order; the layer's list follows their drawing order.
    const int firstRead = layer.ObjectCount();
    std::optional<OrderKey> lastKey;
    bool sortNeeded = false;
    // The test of the read window's SQL above, for rows the index found.
    auto reachesWindow = [&] {
      if (q.IsNull(cW) || q.IsNull(cE) || q.IsNull(cN) || q.IsNull(cS)) return false;  // as in SQL
      const TMapRect& a = readWindow_->area;
      const double m = (16 + 2 * std::max<double>(double(q.GetInt(cLineWidth, 1)), 1)) * readWindow_->unitsPerPixel;
      const double w = q.GetRealOrZero(cW), e = q.GetRealOrZero(cE), n = q.GetRealOrZero(cN), s = q.GetRealOrZero(cS);
      return std::max(e, w) >= a.West - m && std::min(e, w) <= a.East + m && std::max(n, s) >= a.South - m &&
             std::min(n, s) <= a.North + m;
    };
    while (q.Step()) {
      const int32_t type = int32_t(q.GetInt(cType));
      if (searchIndex && (type == otPolygon || type == otLine) && !reachesWindow()) continue;
      const int32_t id = int32_t(q.GetInt(cID));
      TMapObject* o = TMapObject::Create(&layer, type);
      o->SetPointTableID(int32_t(q.GetInt(cPT)));
      o->SetObjectID(id);
      o->SetGeometryExternal(type == otLogo);
      o->SetTag(int32_t(q.GetInt(cTag)));
      switch (type) {
        case otPoint:
        case otSymbol:
        case otLabel:
        case otImage:
        case otScale:
        case otMapSection:
        case otMetafile:
        case otLogo: o->SetExtraID(int32_t(q.GetInt(cExtra))); break;
        default:
          if (!q.IsNull(cExtra)) o->SetExtraID(int32_t(q.GetInt(cExtra)));
      }
      TMapStyle s = o->Style();
      const TMapStyle base = s;
      s.LineColor = uint32_t(q.GetInt(cLineColor, base.LineColor));
      s.LineWidth = uint16_t(q.GetInt(cLineWidth, base.LineWidth));
      s.LineStyle = uint8_t(q.GetInt(cLineStyle, base.LineStyle));
      s.FillColor = uint32_t(q.GetInt(cFillColor, base.FillColor));
      s.FillStyle = uint8_t(q.GetInt(cFillStyle, base.FillStyle));
      if (cFillChar >= 0) s.FillChar = FillCharFromText(q.GetBytes(cFillChar));
      s.FontColor = uint32_t(q.GetInt(cFontColor, base.FontColor));
      s.FontID = int32_t(q.GetInt(cFontID, base.FontID));
      if (cFontStyle >= 0) s.FontStyle = FontStyleFromColumn(q.GetInt(cFontStyle));
      s.FontHeight = int32_t(q.GetInt(cFontHeight, 30));
      s.FontEscapement = int32_t(q.GetInt(cFontEsc, base.FontEscapement));
      s.FontOrientation = int32_t(q.GetInt(cFontOri, base.FontOrientation));
      s.FontUnits = uint8_t(q.GetInt(cFontUnits, base.FontUnits));
      o->SetStyle(s);
      o->SetBounds(q.GetRect(cW, cN, cE, cS));
      o->SetFlags(uint16_t(o->Flags() & ~(TMapObject::ofModified | TMapObject::ofInMemory)));
      const double order =
          cOrder >= 0 && !q.IsNull(cOrder) ? q.GetReal(cOrder) : std::numeric_limits<double>::quiet_NaN();
      knownObjects_[id] = order;
      const OrderKey key = OrderKey::Of(id, order);
      if (lastKey && key < *lastKey) sortNeeded = true;
      lastKey = key;
      if ((type == otLabel || type == otNote) && !IsTextPointTable(o->PointTableID())) discard.push_back(o);
    }
    if (sortNeeded) {
      layer.SortObjectsFrom(firstRead, [this](const TMapObject& a, const TMapObject& b) {
        const int32_t ia = a.RawObjectID(), ib = b.RawObjectID();
        return OrderKey::Of(ia, knownObjects_.at(ia)) < OrderKey::Of(ib, knownObjects_.at(ib));
      });
    }
    // A text object without a text table cannot be shown: it goes, and its row with the next save.
    for (TMapObject* o : discard) o->Destroy();
  } catch (const Exception& e) {
    Prompts().information(QStringLiteral("Unable to completely load layers.  Using partial data...") + CRs +
                          QStringLiteral("Error was ") + e.message());
  }
}

void TMapDatabase::LoadObjectPoints(TMapObject& object) {
  if (object.GeometryExternal() || !object.Layer() || object.RawObjectID() == 0) return;
  const TMapPointTable& table = manager_->PointTable(object.PointTableID());
  const int32_t tableID = table.PointTableID;
  if (tableID < ptPoints3d || tableID > ptPoints3dVar20x50) {
    // Find the first vertex number for the message.
    throw EMapError(Format("MapObject #%d Load failure - unknown PointTable #%d for Point #%d",
                           {object.RawObjectID(), tableID, 0}));
  }
  if (IsPackedPointTable(tableID)) {
    Statement& q = Prepare("SELECT PointCount, Vertices FROM " + SqlIdentifier(table.TableName).toStdString() +
                           " WHERE ObjectID=?");
    q.Int(object.RawObjectID());
    std::vector<TMapPoint> points;
    std::vector<int32_t> ringStarts;
    if (q.Step()) q.GetVertices(object.RawObjectID(), 0, 1, points, ringStarts);
    q.Start();
    object.ReservePoints(int(points.size()));
    object.AddPoints(points);
    if (!ringStarts.empty()) object.SetRingStarts(std::move(ringStarts));
    return;
  }
  const std::string sql =
      "SELECT * FROM " + SqlIdentifier(table.TableName).toStdString() + " WHERE ObjectID=? ORDER BY PointID";
  Statement& q = Prepare(sql);
  q.Int(object.RawObjectID());
  const int cPID = q.Column("PointID"), cX = q.Column("X"), cY = q.Column("Y"), cZ = q.Column("Z");
  const bool text = IsTextPointTable(tableID), var = IsVarPointTable(tableID);
  const int cText = text ? q.Column("Text") : -1;
  const int cData = var ? q.Column("DatasetID") : -1;
  const int n = var ? PointTableValueCount(tableID) : 0;
  std::vector<int> cValues;
  for (int i = 0; i < n; ++i) cValues.push_back(q.Column(("Value" + std::to_string(i)).c_str()));
  bool first = true;
  while (q.Step()) {
    if (first && q.GetInt(cPID) != 0) break;  // numbering must start at 0
    first = false;
    const double x = q.GetReal(cX), y = q.GetReal(cY), z = q.GetReal(cZ);
    if (text) {
      TMapPointText p;
      p.X = x, p.Y = y, p.Z = z;
      p.Text = q.GetText(cText);
      object.AddPoint(p);
    } else if (var) {
      TMapPointVar p;
      p.X = x, p.Y = y, p.Z = z;
      p.DatasetID = int32_t(q.GetInt(cData));
      p.Values.reserve(size_t(n));
      for (int i = 0; i < n; ++i) {
        if (cValues[size_t(i)] < 0)
          throw EMapError(Format("MapObject #%d Load failure - %s, (PointTable #%d, %d fields)",
                                 {object.RawObjectID(), QStringLiteral("no column Value%1").arg(i), tableID, n}));
        p.Values.push_back(q.GetValue(cValues[size_t(i)]));
      }
      object.AddPoint(p);
    } else {
      object.AddPoint(x, y, z);
    }
  }
  q.Start();
}

void TMapDatabase::LoadPointsOfObjects(std::span<TMapObject* const> objects) {
  // Objects whose identifiers lie at most this far apart share a statement: the rows of the
  // few objects between them cost less to step over than a new search of the table.
  constexpr int64_t kMaxGap = 4;
  std::map<int32_t, std::vector<TMapObject*>> plain;  // by point table
  for (TMapObject* o : objects) {
    if (o->GeometryExternal() || !o->Layer() || o->RawObjectID() == 0) continue;
    const int32_t tableID = o->PointTableID();
    if (IsPackedPointTable(tableID))
      plain[tableID].push_back(o);
    else
      LoadObjectPoints(*o);
  }
  std::vector<TMapPoint> read;
  std::vector<int32_t> ringStarts;
  for (auto& [tableID, list] : plain) {
    const TMapPointTable& table = manager_->PointTable(tableID);
    std::sort(list.begin(), list.end(),
              [](const TMapObject* a, const TMapObject* b) { return a->RawObjectID() < b->RawObjectID(); });
    // Open-ended: the rows stop being read after the range's last object, which spares a
    // comparison with an upper bound on every row.
    Statement& q = Prepare("SELECT ObjectID, PointCount, Vertices FROM " +
                           SqlIdentifier(table.TableName).toStdString() + " WHERE ObjectID >= ? ORDER BY ObjectID");
    size_t next = 0;
    while (next < list.size()) {
      // One range of objects: [first, end).
      const size_t first = next;
      size_t end = first + 1;
      while (end < list.size() && list[end]->RawObjectID() - list[end - 1]->RawObjectID() <= kMaxGap &&
             list[end]->RawObjectID() != list[end - 1]->RawObjectID())
        ++end;
      next = end;
      size_t at = first;  // the object whose row comes next
      q.Start().Int(list[first]->RawObjectID());
      try {
        while (at < end && q.Step()) {
          const int64_t id = q.GetIntOrZero(0);
          while (at < end && list[at]->RawObjectID() < id) ++at;     // no row: no vertices
          if (at == end || list[at]->RawObjectID() != id) continue;  // an object not asked for
          TMapObject& o = *list[at++];
          read.clear();
          q.GetVertices(o.RawObjectID(), 1, 2, read, ringStarts);
          o.ReservePoints(int(read.size()));
          o.AddPoints(read);
          if (!ringStarts.empty()) o.SetRingStarts(std::move(ringStarts));
        }
      } catch (...) {
        q.Start();
        throw;
      }
      q.Start();
    }
  }
}

std::optional<int32_t> TMapDatabase::FirstInt(const std::string& sql, int32_t id) {
  Statement& q = Prepare(sql);
  q.Int(id);
  std::optional<int32_t> r;
  if (q.Step()) r = int32_t(q.GetInt(0));
  q.Start();
  return r;
}

std::optional<int32_t> TMapDatabase::MapOfLayerGroup(int32_t id) {
  return FirstInt("SELECT MapID FROM LayerGroups WHERE LayerGroupID=?", id);
}

std::optional<int32_t> TMapDatabase::LayerGroupOfLayer(int32_t id) {
  return FirstInt("SELECT LayerGroupID FROM Layers WHERE LayerID=?", id);
}

std::optional<int32_t> TMapDatabase::LayerOfObject(int32_t id) {
  return FirstInt("SELECT LayerID FROM Objects WHERE ObjectID=?", id);
}

bool TMapDatabase::LayerGroupExists(int32_t id) { return MapOfLayerGroup(id).has_value(); }

bool TMapDatabase::LayerExists(int32_t id) { return LayerGroupOfLayer(id).has_value(); }

void TMapDatabase::AddFont(int32_t fontID, const QString& name) {
  Prepare("INSERT INTO Fonts (FontID, FontName) VALUES (?, ?)").Int(fontID).Text(name).Run();
}

void TMapDatabase::DeleteImageRows(int32_t imageID, bool deleteFile) {
  TTransaction tx(connection_);
  if (deleteFile) {
    Statement& q = Prepare("SELECT ImagePath FROM Images WHERE ImageID=?");
    q.Int(imageID);
    const QString path = q.Step() ? q.GetText(0) : QString();
    q.Start();
    if (!path.isEmpty()) QFile::remove(path);  // a file that cannot go is left behind
  }
  Prepare("DELETE FROM Images WHERE ImageID=?").Int(imageID).Run();
  Prepare("DELETE FROM ImageDigitise WHERE ImageID=?").Int(imageID).Run();
  if (hasSpatialIndex_)
    Prepare(std::string("DELETE FROM ") + SpatialIndexTable +
            " WHERE ObjectID IN (SELECT ObjectID FROM Objects WHERE ObjectType=8 AND ExtraID=?)")
        .Int(imageID)
        .Run();
  Prepare("DELETE FROM Objects WHERE ObjectType=8 AND ExtraID=?").Int(imageID).Run();
  tx.Commit();
}

// ---- saving -------------------------------------------------------------------------------------------

void TMapDatabase::SetReadWindow(const TMapRect& area, double unitsPerPixel) {
  readWindow_ = ReadWindow{NormalizeMapRect(area), std::fabs(unitsPerPixel)};
}

void TMapDatabase::SaveMap(TMap& map) {
  if (map.Work) return;
  if (readWindow_) {
    Prompts().information(QStringLiteral("This map was read for drawing part of it only and cannot be saved"));
    throw SilentAbort();
  }
  WaitCursor wait;
  if (map.Description.isEmpty())
    map.Description = QStringLiteral("Untitled @ ") + Format("%g", {DateTimeToDays(QDateTime::currentDateTime())});
  SaveState st;
  QString& stage = map.SaveStage;
  // Identifiers handed out during the save reach the ID table just before the commit.
  struct DeferIDs {
    TMapDatabase& db;
    explicit DeferIDs(TMapDatabase& d) : db(d) { db.deferIDs_ = true, db.ForgetPendingIDs(); }
    ~DeferIDs() { db.deferIDs_ = false, db.ForgetPendingIDs(); }
  };
  try {
    TTransaction tx(connection_);
    DeferIDs defer(*this);
    stage = QStringLiteral("Map pre-save");
    const int32_t mapID = map.MapID();
    for (TMapLayerGroup* g : map.LayerGroups()) SaveGroup(map, *g, st);
    stage = QStringLiteral("Flushing deleted layer groups");
    FlushGroups(map, st);
    stage = QStringLiteral("Flushing deleted layers");
    FlushLayers(map, st);
    stage = QStringLiteral("Saving Map Header");
    MapRow row{map.Description, map.Author, map.CoordSystemName(), map.CreatedOn, map.MapType, map.Zone()};
    auto snap = mapRows_.find(mapID);
    if (st.writes > 0 || snap == mapRows_.end() || !(*snap->second == row)) {
      const QVariant lastEdit = DateToSQL(QDateTime::currentDateTime());
      auto bind = [&](Statement& s) -> Statement& {
        s.Text(row.description).Text(row.author).Value(DateToSQL(row.createdOn)).Value(lastEdit).Int(row.mapType);
        return s.Text(row.coordSystem).Int(row.zone);
      };
      Statement& up = Prepare(
          "UPDATE Maps SET Description=?, Author=?, CreatedOn=?, LastEdit=?, MapType=?, "
          "CoordSystem=?, Zone=? WHERE MapID=?");
      if (bind(up).Int(mapID).Run() == 0)
        bind(Prepare("INSERT INTO Maps (Description, Author, CreatedOn, LastEdit, MapType, CoordSystem, Zone, MapID) "
                     "VALUES (?, ?, ?, ?, ?, ?, ?, ?)"))
            .Int(mapID)
            .Run();
      st.mapRow.emplace(mapID, row);
    }
    if (hasSpatialIndex_ && !indexBatch_) {
      stage = QStringLiteral("Saving the spatial index");
      UpdateSpatialIndex(db_, st.bounds, std::vector<int64_t>(st.objectsRemoved.begin(), st.objectsRemoved.end()));
    }
    stage = QStringLiteral("Saving identifiers");
    WritePendingIDs();
    tx.Commit();
  } catch (const Exception& e) {
    queuedObjects_->Clear();
    queuedVertices_.Clear();
    RestoreIDCounters();
    Prompts().information(QStringLiteral("Error during save at stage \"") + stage + QLatin1Char('"') + CRs +
                          e.message());
    throw SilentAbort();
  }
  // Written for good: the model and the loader's records follow.
  if (indexBatch_) {
    indexBatch_->set.insert(indexBatch_->set.end(), st.bounds.begin(), st.bounds.end());
    indexBatch_->removed.insert(indexBatch_->removed.end(), st.objectsRemoved.begin(), st.objectsRemoved.end());
  }
  for (int32_t id : st.objectsRemoved) knownObjects_.erase(id);
  for (int32_t id : st.layersChecked) layersChecked_[id] = manager_->ObjectsDropped();
  for (const auto& [id, order] : st.objectsAdded) knownObjects_[id] = order;
  for (int32_t id : st.layersRemoved) knownLayers_.erase(id), layerRows_.erase(id);
  for (int32_t id : st.layersAdded) knownLayers_.insert(id);
  for (int32_t id : st.groupsRemoved) knownGroups_.erase(id), groupRows_.erase(id);
  for (int32_t id : st.groupsAdded) knownGroups_.insert(id);
  for (auto& [id, r] : st.groupRows) groupRows_[id] = std::make_unique<GroupRow>(r);
  for (auto& [id, r] : st.layerRows) layerRows_[id] = std::make_unique<LayerRow>(r);
  if (st.mapRow) mapRows_[st.mapRow->first] = std::make_unique<MapRow>(st.mapRow->second);
  for (TMapLayerGroup* g : map.LayerGroups()) {
    if (g->Work()) continue;
    for (TMapLayer* l : g->Layers()) {
      if (l->Work()) continue;
      for (TMapObject* o : l->Objects()) o->SetModified(false);
      l->SetModified(false);
    }
  }
  map.StructureChanged = 0;
}

void TMapDatabase::SaveGroup(TMap& map, TMapLayerGroup& group, SaveState& st) {
  if (group.Work()) return;
  map.SaveStage = QStringLiteral("Saving layer group ") + group.Name();
  try {
    const int32_t mapID = map.MapID();
    const int32_t id = group.LayerGroupID();
    for (TMapLayer* l : group.Layers()) {
      SaveLayer(map, *l, st);
      if (!l->Work()) group.UniteBounds(l->Bounds());
    }
    map.UniteBounds(group.Bounds());
    const TMapRect& b = group.Bounds();
    GroupRow row{mapID, group.Name(), uint8_t(group.Flags() & GroupRowFlags), b.North, b.South, b.East, b.West};
    auto snap = groupRows_.find(id);
    if (snap == groupRows_.end() || !(*snap->second == row)) {
      const bool manual = groupsHaveManualLoading_;
      auto bind = [&](Statement& s) -> Statement& {
        s.Int(row.mapID).Text(row.description).Int((row.flags & TMapLayerGroup::gfFixed) ? 1 : 0);
        s.Int((row.flags & TMapLayerGroup::gfHasData) ? 1 : 0);
        if (manual) s.Int((row.flags & TMapLayerGroup::gfManualLoad) ? 1 : 0);
        return s.Real(row.n).Real(row.s).Real(row.e).Real(row.w).Int(id);
      };
      const std::string set = manual ? "MapID=?, Description=?, Fixed=?, HasData=?, ManualLoading=?, "
                                     : "MapID=?, Description=?, Fixed=?, HasData=?, ";
      if (bind(Prepare("UPDATE LayerGroups SET " + set + "North=?, South=?, East=?, West=? WHERE LayerGroupID=?"))
              .Run() == 0)
        bind(Prepare(manual
                         ? "INSERT INTO LayerGroups (MapID, Description, Fixed, HasData, ManualLoading, North, South, "
                           "East, West, LayerGroupID) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"
                         : "INSERT INTO LayerGroups (MapID, Description, Fixed, HasData, North, South, East, West, "
                           "LayerGroupID) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)"))
            .Run();
      ++st.writes;
      st.groupRows.emplace_back(id, row);
    }
    st.groupsAdded.push_back(id);
  } catch (const Exception& e) {
    throw Exception(QStringLiteral("Unable to save Layer Group \"") + group.Name() + QLatin1Char('"') + CRs +
                    e.message());
  }
}

void TMapDatabase::SaveLayer(TMap& map, TMapLayer& layer, SaveState& st) {
  if (layer.Work() || !layer.Map()) return;
  map.SaveStage = QStringLiteral("Saving layer ") + layer.Name();
  try {
    const int32_t id = layer.LayerID();
    if (layer.HasFlag(TMapLayer::lfManualLoad) || layer.InMemory()) {
      map.SaveStage = QStringLiteral("Saving Objects for Layer ") + layer.Name();
      std::vector<std::pair<int32_t, int32_t>> doomed;  // (ObjectID, PointTableID)
      // The objects that have or get a row, in the layer's order, with what each row holds.
      struct Row {
        TMapObject* object;
        bool save, vertices;
        double stored;
      };
      std::vector<Row> rows;
      std::vector<std::optional<OrderKey>> keys;
      for (TMapObject* o : layer.Objects()) {
        const bool save = o->Modified() && !o->HasFlag(TMapObject::ofNoSave);
        const auto known = o->RawObjectID() > 0 ? knownObjects_.find(o->RawObjectID()) : knownObjects_.end();
        // Moved, merged or restyled before its vertices were read, an object's row follows
        // and its stored vertices stay as they are.
        const bool vertices = !o->GeometryExternal() && o->InMemory();
        if (vertices && o->LoadedPoints().empty()) {
          if (known != knownObjects_.end()) doomed.emplace_back(o->RawObjectID(), o->PointTableID());
          continue;
        }
        if (!save && known == knownObjects_.end()) continue;
        const double stored = known != knownObjects_.end() ? known->second : std::numeric_limits<double>::quiet_NaN();
        rows.push_back({o, save, vertices, stored});
        keys.push_back(known != knownObjects_.end() ? std::optional(OrderKey::Of(known->first, stored)) : std::nullopt);
      }
      std::vector<double> orders;
      if (layer.InMemory()) {
        orders = AssignDrawOrders(keys);
      } else {
        // Only some of the layer's objects are here: new rows go after every stored one.
        Statement& top = Prepare("SELECT max(DrawOrder) FROM Objects WHERE LayerID=?");
        top.Int(id);
        double last = top.Step() && !top.IsNull(0) ? top.GetReal(0) : 0;
        top.Start();
        for (const Row& r : rows)
          orders.push_back(knownObjects_.count(r.object->RawObjectID()) ? r.stored : (last += DrawOrderStep));
      }
      for (size_t i = 0; i < rows.size(); ++i) {
        const Row& r = rows[i];
        if (r.save) {
          SaveObject(*r.object, id, r.vertices, orders[i], st);
        } else if (!SameOrder(r.stored, orders[i])) {
          Statement& up = Prepare("UPDATE Objects SET DrawOrder=? WHERE ObjectID=?");
          (std::isnan(orders[i]) ? up.Null() : up.Real(orders[i])).Int(r.object->RawObjectID()).Run();
          ++st.writes;
          st.objectsAdded.emplace_back(r.object->RawObjectID(), orders[i]);
        }
      }
      map.SaveStage = QStringLiteral("Saving Objects for Layer ") + layer.Name();
      FlushObjects();
      map.SaveStage = QStringLiteral("Saving object points");
      FlushVertices();
      // The rows of objects that are gone from memory go too. When no object has left the
      // manager since the layer was last looked through, there is nothing to find.
      auto checked = layersChecked_.find(id);
      if (layer.InMemory() && (checked == layersChecked_.end() || checked->second != manager_->ObjectsDropped())) {
        map.SaveStage = QStringLiteral("Flushing deleted objects for Layer ") + layer.Name();
        Statement& q = Prepare("SELECT ObjectID, PointTableID FROM Objects WHERE LayerID=?");
        q.Int(id);
        while (q.Step()) {
          const int32_t oid = int32_t(q.GetInt(0));
          if (knownObjects_.count(oid) && !manager_->FindObject(oid)) doomed.emplace_back(oid, int32_t(q.GetInt(1)));
        }
        q.Start();
        st.layersChecked.push_back(id);
      }
      // Objects that joined the layer without touching its bounds (moved or merged before
      // their vertices were read) widen it, so that reading the layer finds them again.
      for (TMapObject* o : layer.Objects())
        if (o->Modified() && MapRectIsSet(o->Bounds())) layer.UniteBounds(o->Bounds());
      for (const auto& [oid, pt] : doomed) {
        DeleteObjectRows(oid, pt);
        ++st.writes;
        st.objectsRemoved.push_back(oid);
      }
    }
    const TMapRect& b = layer.Bounds();
    LayerRow row{map.MapID(),  layer.Group()->LayerGroupID(),
                 layer.Name(), uint16_t(layer.Flags() & LayerRowFlags),
                 b.North,      b.South,
                 b.East,       b.West};
    auto snap = layerRows_.find(id);
    if (snap == layerRows_.end() || !(*snap->second == row)) {
      const bool manual = layersHaveManualLoading_;
      auto bind = [&](Statement& s) -> Statement& {
        s.Int(row.mapID).Int(row.groupID).Text(row.description);
        s.Int((row.flags & TMapLayer::lfVisible) ? 1 : 0).Int((row.flags & TMapLayer::lfEdit) ? 1 : 0);
        s.Int((row.flags & TMapLayer::lfFixed) ? 1 : 0).Int((row.flags & TMapLayer::lfHasData) ? 1 : 0);
        if (manual) s.Int((row.flags & TMapLayer::lfManualLoad) ? 1 : 0);
        return s.Real(row.n).Real(row.s).Real(row.e).Real(row.w).Int(id);
      };
      const std::string cols =
          manual ? "MapID, LayerGroupID, Description, Visible, Editable, Fixed, HasData, ManualLoading"
                 : "MapID, LayerGroupID, Description, Visible, Editable, Fixed, HasData";
      const std::string set =
          manual ? "MapID=?, LayerGroupID=?, Description=?, Visible=?, Editable=?, Fixed=?, HasData=?, "
                   "ManualLoading=?, "
                 : "MapID=?, LayerGroupID=?, Description=?, Visible=?, Editable=?, Fixed=?, HasData=?, ";
      if (bind(Prepare("UPDATE Layers SET " + set + "North=?, South=?, East=?, West=? WHERE LayerID=?")).Run() == 0)
        bind(Prepare("INSERT INTO Layers (" + cols +
                     ", North, South, East, West, LayerID) VALUES (?, ?, ?, ?, ?, ?, ?, " + (manual ? "?, " : "") +
                     "?, ?, ?, ?, ?)"))
            .Run();
      ++st.writes;
      st.layerRows.emplace_back(id, row);
    }
    st.layersAdded.push_back(id);
  } catch (const Exception& e) {
    throw Exception(QStringLiteral("Save of Layer ") + layer.Name() + QStringLiteral(" failed.") + CR + e.message());
  }
}

void TMapDatabase::SaveObject(TMapObject& o, int32_t layerID, bool withVertices, double order, SaveState& st) {
  const int32_t id = o.ObjectID();
  if (withVertices) o.RecalcBounds();
  if (o.ObjectType() == otImage && !o.GeometryExternal()) {
    try {
      Prepare("UPDATE Images SET North=?, South=?, East=?, West=? WHERE ImageID=?")
          .Rect(o.Bounds())
          .Int(o.ExtraID())
          .Run();
    } catch (const Exception& e) {
      Prompts().information(QStringLiteral("Unable to update coords of image #") + QString::number(o.ExtraID()) +
                            QStringLiteral(" .. ") + e.message());
    }
  }
  const TMapStyle& s = o.Style();
  auto bind = [&](Statement& b) -> Statement& {
    b.Int(o.ExtraID()).Int(layerID).Int(o.ObjectType()).Int(o.PointTableID()).Int(o.Tag());
    b.Int(s.LineColor)
        .Int(s.LineWidth)
        .Int(s.LineStyle)
        .Int(s.FillColor)
        .Int(s.FillStyle)
        .Text(FillCharText(s.FillChar));
    b.Int(s.FontColor).Int(s.FontID).Int(FontStyleToColumn(s.FontStyle)).Int(s.FontHeight).Int(s.FontEscapement);
    b.Int(s.FontOrientation).Int(s.FontUnits).Rect(o.Bounds());
    return (std::isnan(order) ? b.Null() : b.Real(order)).Int(id);
  };
  if (!knownObjects_.count(id)) {
    queuedObjects_->Queue(o, layerID, order);  // new rows are written a layer at a time (FlushObjects)
  } else {
    static const std::string insert =
        std::string("INSERT INTO Objects (") + ObjectColumns +
        ") VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)";
    static const std::string update =
        "UPDATE Objects SET ExtraID=?, LayerID=?, ObjectType=?, PointTableID=?, Tag=?, stLineColor=?, stLineWidth=?, "
        "stLineStyle=?, stFillColor=?, stFillStyle=?, stFillChar=?, stFontColor=?, stFontID=?, stFontStyle=?, "
        "stFontHeight=?, stFontEscapement=?, stFontOrientation=?, stFontUnits=?, North=?, South=?, East=?, West=?, "
        "DrawOrder=? WHERE ObjectID=?";
    if (bind(Prepare(update)).Run() == 0) bind(Prepare(insert)).Run();
  }
  ++st.writes;
  const TMapRect& b = o.Bounds();
  st.bounds.push_back(TBoundsEntry{id, b.West, b.East, b.South, b.North, true});
  if (withVertices) {
    if (o.Map()) o.Map()->SaveStage = QStringLiteral("Saving object points");
    SaveVertices(o, st);
  }
  st.objectsAdded.emplace_back(id, order);
}

void TMapDatabase::SaveVertices(TMapObject& o, SaveState& st) {
  const int32_t id = o.RawObjectID();
  const int32_t tableID = o.PointTableID();
  const std::string table = GetTableIDName(tableID).toStdString();
  // A packed row is replaced as a whole when it is written (FlushVertices).
  if (knownObjects_.count(id) && !IsPackedPointTable(tableID))
    Prepare("DELETE FROM " + table + " WHERE ObjectID=?").Int(id).Run();
  const bool text = IsTextPointTable(tableID), var = IsVarPointTable(tableID);
  const int n = var ? PointTableValueCount(tableID) : 0;
  const std::span<const TMapPoint> points = o.LoadedPoints();
  if (IsPackedPointTable(tableID)) {
    // Plain vertices are queued and written a layer at a time (FlushVertices).
    if (queuedTable_ != table) FlushVertices(), queuedTable_ = table;
    queuedVertices_.Queue(id, points, o.LoadedRingStarts());
    ++st.writes;
    return;
  }
  std::string sql = "INSERT INTO " + table + " (ObjectID, PointID, X, Y, Z";
  std::string marks = "?, ?, ?, ?, ?";
  if (text) sql += ", Text", marks += ", ?";
  if (var) {
    sql += ", DatasetID", marks += ", ?";
    for (int i = 0; i < n; ++i) sql += ", Value" + std::to_string(i), marks += ", ?";
  }
  sql += ") VALUES (" + marks + ")";
  Statement& ins = Prepare(sql);
  const bool hasTexts = text && o.HasPointTexts();
  const bool hasValues = var && o.HasPointValues();
  for (size_t i = 0; i < points.size(); ++i) {
    const TMapPoint& p = points[i];
    ins.Start().Int(id).Int(int64_t(i)).Real(p.X).Real(p.Y).Real(p.Z);
    if (text) ins.Text(hasTexts ? o.PointText(int(i)) : QString());
    if (var) {
      if (hasValues) {
        const std::vector<QVariant> values = o.PointValues(int(i));
        ins.Int(o.PointDatasetID(int(i)));
        for (int v = 0; v < n; ++v) ins.Value(size_t(v) < values.size() ? values[size_t(v)] : QVariant());
      } else {
        ins.Int(0);
        for (int v = 0; v < n; ++v) ins.Null();
      }
    }
    ins.Run();
  }
  st.writes += int(points.size());
}

// Inserts the rows of the queued new objects in one statement; the queue is empty afterwards.
void TMapDatabase::FlushObjects() {
  if (queuedObjects_->Empty()) return;
  struct ClearAfter {
    ObjectFeed& feed;
    ~ClearAfter() { feed.Clear(); }
  } clear{*queuedObjects_};
  Prepare(std::string("INSERT OR FAIL INTO Objects (") + ObjectColumns +
          ") SELECT c0, c1, c2, c3, c4, c5, c6, c7, c8, c9, c10, c11, c12, c13, c14, c15, c16, c17, c18, c19, c20, "
          "c21, c22, c23 FROM " +
          RowFeedTable + "(?)")
      .Feed(*queuedObjects_)
      .Run();
}

// Writes the queued plain vertices in one statement, a packed row per object replacing the
// one stored; the queue is empty afterwards, whatever happened. A failure rolls back the
// save's transaction as a whole.
void TMapDatabase::FlushVertices() {
  if (queuedVertices_.Empty()) return;
  struct ClearAfter {
    VertexFeed& feed;
    ~ClearAfter() { feed.Clear(); }
  } clear{queuedVertices_};
  Prepare("INSERT OR REPLACE INTO " + queuedTable_ + " (ObjectID, PointCount, Vertices) SELECT c0, c1, c2 FROM " +
          RowFeedTable + "(?)")
      .Feed(queuedVertices_)
      .Run();
}

void TMapDatabase::DeleteObjectRows(int32_t objectID, int32_t pointTableID) {
  Prepare("DELETE FROM Objects WHERE ObjectID=?").Int(objectID).Run();
  QString table;
  try {
    table = GetTableIDName(pointTableID);
  } catch (const Exception&) {
    return;  // no vertex table of that number: nothing to remove
  }
  Prepare("DELETE FROM " + table.toStdString() + " WHERE ObjectID=?").Int(objectID).Run();
}

void TMapDatabase::FlushGroups(TMap& map, SaveState& st) {
  Statement& q = Prepare("SELECT LayerGroupID FROM LayerGroups WHERE MapID=?");
  q.Int(map.MapID());
  std::vector<int32_t> gone;
  while (q.Step()) {
    const int32_t id = int32_t(q.GetInt(0));
    if (knownGroups_.count(id) && !manager_->FindLayerGroup(id)) gone.push_back(id);
  }
  q.Start();
  for (int32_t id : gone) {
    Prepare("DELETE FROM LayerGroups WHERE LayerGroupID=?").Int(id).Run();
    ++st.writes;
    st.groupsRemoved.push_back(id);
  }
}

void TMapDatabase::FlushLayers(TMap& map, SaveState& st) {
  Statement& q = Prepare("SELECT LayerID FROM Layers WHERE MapID=?");
  q.Int(map.MapID());
  std::vector<int32_t> gone;
  while (q.Step()) {
    const int32_t id = int32_t(q.GetInt(0));
    if (knownLayers_.count(id) && !manager_->FindLayer(id)) gone.push_back(id);
  }
  q.Start();
  for (int32_t id : gone) {
    Prepare("DELETE FROM Layers WHERE LayerID=?").Int(id).Run();
    ++st.writes;
    st.layersRemoved.push_back(id);
  }
}

// ---- opening the program's database -----------------------------------------------------------------------

TSchemaRunResult OpenMappingDatabase(const QString& path, TMapManager& manager, TMapDatabase& loader,
                                     bool checkEveryTable, Progress* progress) {
  manager.SetDatabaseName(QString());
  OpenConnection(dbnames::MappingLocal, path);
  const TSchemaRunResult result =
      ProcessDDF(dbnames::MappingDDF, dbnames::Mapping, dbnames::MappingLocal, checkEveryTable, progress);
  SetConfigLocation(TConfigLocation::Global, dbnames::MappingLocal);
  SetConfigLocation(TConfigLocation::User, dbnames::MappingLocal);
  manager.SetLoader(&loader);
  manager.SetDatabaseName(dbnames::MappingLocal);
  return result;
}

void CloseMappingDatabase(TMapManager& manager) {
  manager.SetDatabaseName(QString());
  ClearConfigLocations();
  CloseAllConnections();
}

}  // namespace trevanix
