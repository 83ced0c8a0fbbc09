#pragma once
// What the files of the map database share: the columns of an object row, the rows of new
// objects, the snapshots of map, group and layer rows, the drawing order and the state of a
// save. TMapDatabase reads in MapReader.cpp, writes in MapWriter.cpp and opens, closes and
// hands out identifiers in MapDatabase.cpp. Nothing else includes it.

#include "store/db/MapDatabase.h"

#include "base/Errors.h"
#include "base/Format.h"
#include "base/Progress.h"
#include "base/UserPrompts.h"
#include "store/db/ConfigStore.h"
#include "store/db/Database.h"
#include "store/db/RowFeed.h"
#include "store/db/SpatialIndex.h"
#include "store/db/Statement.h"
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
#include <variant>
#include <vector>

namespace trevanix {

namespace mapdb {

const QChar CR = QLatin1Char('\r');
const QString CRs = QStringLiteral("\r\r");

// Style columns hold the record's fields; stFontStyle keeps italic as 1, underline as 2,
// bold as 4 and strike-out as 8.
inline uint8_t FontStyleToColumn(uint8_t s) {
  return uint8_t(((s & fsItalic) ? 1 : 0) | ((s & fsUnderline) ? 2 : 0) | ((s & fsBold) ? 4 : 0) |
                 ((s & fsStrikeOut) ? 8 : 0));
}
inline uint8_t FontStyleFromColumn(int64_t c) {
  return uint8_t(((c & 1) ? fsItalic : 0) | ((c & 2) ? fsUnderline : 0) | ((c & 4) ? fsBold : 0) |
                 ((c & 8) ? fsStrikeOut : 0));
}

inline QString FillCharText(char c) {
  const uchar u = uchar(c);
  return u == 0 ? QString() : QString(QChar(u));
}
inline char FillCharFromText(const QString& t) {
  if (t.isEmpty() || t[0].unicode() > 255) return ' ';
  return char(uchar(t[0].unicode()));
}
// The same from the column's UTF-8 bytes, without building a string for plain ASCII.
inline char FillCharFromText(std::string_view utf8) {
  if (utf8.empty()) return ' ';
  if (uchar(utf8[0]) < 0x80) return utf8[0];
  return FillCharFromText(QString::fromUtf8(utf8.data(), qsizetype(utf8.size())));
}

inline bool IsSet(int64_t v) { return v != 0; }

// Appends the packed vertices of a row (count and value columns) of the given object.
inline void GetVertices(const Statement& q, int32_t objectID, int countCol, int blobCol, std::vector<TMapPoint>& out,
                        std::vector<int32_t>& ringStarts) {
  const std::string_view blob = q.getBlob(blobCol);
  UnpackVertices(objectID, q.getIntOrZero(countCol), blob.data(), blob.size(), out, &ringStarts);
}

// ---- the columns of an object row ---------------------------------------------------------------

// What one object row is written from.
struct ObjectRowSource {
  const TMapObject& object;
  int32_t layerID;
  double order;  // NaN: none
};

// A value as written: NULL, an integer, a real or a text.
using ColumnValue = std::variant<std::monostate, int64_t, double, QString>;

// One column of the Objects table: its name, the value written for an object and, for the
// columns of the style, how a value read back sets the style (base: the default style of the
// object's type). The identifier, type, point table, extra identifier, tag, bounds and order
// are read on their own: the object is made from the first of them.
struct ObjectColumn {
  const char* name;
  ColumnValue (*get)(const ObjectRowSource& row);
  void (*read)(const Statement& q, int col, TMapStyle& s, const TMapStyle& base);
};

inline ColumnValue Int(int64_t v) { return ColumnValue(v); }

// The table every statement on Objects is made from; ObjectID comes last (the key of UPDATE).
const ObjectColumn kObjectColumns[] =
    {
        {"ExtraID", [](const ObjectRowSource& r) { return Int(r.object.ExtraID()); }, nullptr},
        {"LayerID", [](const ObjectRowSource& r) { return Int(r.layerID); }, nullptr},
        {"ObjectType", [](const ObjectRowSource& r) { return Int(r.object.ObjectType()); }, nullptr},
        {"PointTableID", [](const ObjectRowSource& r) { return Int(r.object.PointTableID()); }, nullptr},
        {"Tag", [](const ObjectRowSource& r) { return Int(r.object.Tag()); }, nullptr},
        {"stLineColor", [](const ObjectRowSource& r) { return Int(r.object.Style().LineColor); },
         [](const Statement& q, int c, TMapStyle& s,
            const TMapStyle& base) { s.LineColor = uint32_t(q.getInt(c, base.LineColor)); }},
        {"stLineWidth", [](const ObjectRowSource& r) { return Int(r.object.Style().LineWidth); },
         [](const Statement& q, int c, TMapStyle& s,
            const TMapStyle& base) { s.LineWidth = uint16_t(q.getInt(c, base.LineWidth)); }},
        {"stLineStyle", [](const ObjectRowSource& r) { return Int(r.object.Style().LineStyle); },
         [](const Statement& q, int c, TMapStyle& s,
            const TMapStyle& base) { s.LineStyle = uint8_t(q.getInt(c, base.LineStyle)); }},
        {"stFillColor", [](const ObjectRowSource& r) { return Int(r.object.Style().FillColor); },
         [](const Statement& q, int c, TMapStyle& s,
            const TMapStyle& base) { s.FillColor = uint32_t(q.getInt(c, base.FillColor)); }},
        {"stFillStyle", [](const ObjectRowSource& r) { return Int(r.object.Style().FillStyle); },
         [](const Statement& q, int c, TMapStyle& s,
            const TMapStyle& base) { s.FillStyle = uint8_t(q.getInt(c, base.FillStyle)); }},
        {"stFillChar", [](const ObjectRowSource& r) { return ColumnValue(FillCharText(r.object.Style().FillChar)); },
         [](const Statement& q, int c, TMapStyle& s, const TMapStyle&) {
  if (c >= 0) s.FillChar = FillCharFromText(q.getBytes(c));
         }},
        {"stFontColor", [](const ObjectRowSource& r) { return Int(r.object.Style().FontColor); },
         [](const Statement& q, int c, TMapStyle& s,
            const TMapStyle& base) { s.FontColor = uint32_t(q.getInt(c, base.FontColor)); }},
        {"stFontID", [](const ObjectRowSource& r) { return Int(r.object.Style().FontID); },
         [](const Statement& q, int c, TMapStyle& s, const TMapStyle& base) {
  s.FontID = int32_t(q.getInt(c, base.FontID));
         }},
                   {"stFontStyle",
                    [](const ObjectRowSource& r) { return Int(FontStyleToColumn(r.object.Style().FontStyle)); },
                    [](const Statement& q, int c, TMapStyle& s, const TMapStyle&) {
  if (c >= 0) s.FontStyle = FontStyleFromColumn(q.getInt(c));
                    }},
    {"stFontHeight", [](const ObjectRowSource& r) { return Int(r.object.Style().FontHeight); },
     [](const Statement& q, int c, TMapStyle& s, const TMapStyle&) { s.FontHeight = int32_t(q.getInt(c, 30)); }},
    {"stFontEscapement", [](const ObjectRowSource& r) { return Int(r.object.Style().FontEscapement); },
     [](const Statement& q, int c, TMapStyle& s, const TMapStyle& base) {
  s.FontEscapement = int32_t(q.getInt(c, base.FontEscapement));
     }},
    {"stFontOrientation", [](const ObjectRowSource& r) { return Int(r.object.Style().FontOrientation); },
     [](const Statement& q, int c, TMapStyle& s, const TMapStyle& base) {
  s.FontOrientation = int32_t(q.getInt(c, base.FontOrientation));
     }},
    {"stFontUnits", [](const ObjectRowSource& r) { return Int(r.object.Style().FontUnits); },
     [](const Statement& q, int c, TMapStyle& s, const TMapStyle& base) {
  s.FontUnits = uint8_t(q.getInt(c, base.FontUnits));
     }},
    {"North", [](const ObjectRowSource& r) { return ColumnValue(r.object.Bounds().North); }, nullptr},
    {"South", [](const ObjectRowSource& r) { return ColumnValue(r.object.Bounds().South); }, nullptr},
    {"East", [](const ObjectRowSource& r) { return ColumnValue(r.object.Bounds().East); }, nullptr},
    {"West", [](const ObjectRowSource& r) { return ColumnValue(r.object.Bounds().West); }, nullptr},
    {"DrawOrder", [](const ObjectRowSource& r) { return std::isnan(r.order) ? ColumnValue() : ColumnValue(r.order); },
     nullptr},
    {"ObjectID", [](const ObjectRowSource& r) { return Int(r.object.RawObjectID()); }, nullptr},
    };
constexpr int kObjectColumnCount = int(std::size(kObjectColumns));
static_assert(kObjectColumnCount <= RowFeed::MaxColumns);

// "ExtraID, LayerID, ..., ObjectID".
inline std::string ObjectColumnList() {
  std::string list;
  for (const ObjectColumn& c : kObjectColumns) list += (list.empty() ? "" : ", ") + std::string(c.name);
  return list;
}

inline void BindColumnValue(Statement& q, const ColumnValue& v) {
  if (const auto* i = std::get_if<int64_t>(&v))
    q.bindInt(*i);
  else if (const auto* d = std::get_if<double>(&v))
    q.bindReal(*d);
  else if (const auto* s = std::get_if<QString>(&v))
    q.bindText(*s);
  else
    q.bindNull();
}

inline void ResultColumnValue(sqlite3_context* ctx, const ColumnValue& v) {
  if (const auto* i = std::get_if<int64_t>(&v)) {
    sqlite3_result_int64(ctx, *i);
  } else if (const auto* d = std::get_if<double>(&v)) {
    sqlite3_result_double(ctx, *d);
  } else if (const auto* s = std::get_if<QString>(&v)) {
    const QByteArray text = s->toUtf8();
    sqlite3_result_text(ctx, text.constData(), int(text.size()), SQLITE_TRANSIENT);
  } else {
    sqlite3_result_null(ctx);
  }
}

}  // namespace mapdb

using namespace mapdb;

// ---- rows of new objects for one INSERT ... SELECT ---------------------------------------------------

// Columns c0 ... in the order of the column table.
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
    if (column < 0 || column >= kObjectColumnCount) return;
    const Row& r = rows_[p.item];
    ResultColumnValue(ctx, kObjectColumns[column].get(ObjectRowSource{*r.object, r.layerID, r.order}));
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

namespace mapdb {

constexpr uint16_t LayerRowFlags =
    TMapLayer::lfVisible | TMapLayer::lfEdit | TMapLayer::lfFixed | TMapLayer::lfHasData | TMapLayer::lfManualLoad;
constexpr uint8_t GroupRowFlags = TMapLayerGroup::gfFixed | TMapLayerGroup::gfHasData | TMapLayerGroup::gfManualLoad;

// ---- drawing order within a layer ----------------------------------------------------------------------
// Each object row holds its place in its layer's list (DrawOrder). Rows without one (databases
// written before the column) come first, in identifier order; numbered rows follow by number.

constexpr double DrawOrderStep = 1024;  // the spacing of fresh numbers, leaving room between

inline bool SameOrder(double a, double b) { return a == b || (std::isnan(a) && std::isnan(b)); }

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
inline std::vector<double> AssignDrawOrders(const std::vector<std::optional<OrderKey>>& keys) {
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

}  // namespace mapdb

struct TMapDatabase::IndexBatch {
  std::vector<TBoundsEntry> set;
  std::vector<int64_t> removed;
};

}  // namespace trevanix
