#include "store/db/SchemaDefinition.h"

#include "base/Errors.h"
#include "base/Numbers.h"
#include "base/SplitDelimited.h"
#include "base/UserPrompts.h"
#include "store/db/ConfigStore.h"
#include "store/db/Database.h"
#include "store/db/MapDatabase.h"
#include "store/db/Statement.h"
#include "store/db/VertexBlob.h"
#include "store/model/MapManager.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <set>
#include <sqlite3.h>

#ifndef TREVANIX_SCHEMA_DIR
// With this empty default, SchemaDirectory gives an empty folder unless the environment variable
// is set.
#define TREVANIX_SCHEMA_DIR ""
#endif

namespace trevanix {

namespace {

// The statements of the schema run go to SQLite's own interface of the connection.
int RunSQL(const QString& sql, const QVariantList& values = {}, const QString& connection = dbnames::MappingLocal) {
  // WriteVersionDate treats a result of zero from run() as "no row updated".
  return Statement(SqliteHandle(connection), sql.toStdString()).bindValues(values).run();
}

// The first column of the first row; invalid when there is no row.
QVariant QueryValue(const QString& sql, const QVariantList& values = {},
                    const QString& connection = dbnames::MappingLocal) {
  Statement q(SqliteHandle(connection), sql.toStdString());
  return q.bindValues(values).step() ? q.getValue(0) : QVariant();
}

// Used as the paragraph break inside prompt messages.
const QString CRs = QStringLiteral("\r\r");
// The scratch table every rebuild builds into. RunDefinition drops any leftover one before it
// starts.
const QString ZTemp = QStringLiteral("ZTemp");
const QString ZDDFInfo = QStringLiteral("ZDDFInfo");

QString Quoted(const QString& name) {
  // Embedded quotes are doubled: a"b becomes "a""b".
  return QLatin1Char('"') + QString(name).replace(QLatin1Char('"'), QStringLiteral("\"\"")) + QLatin1Char('"');
}

bool IsAutoInc(const TFieldDef& f) {
  // A field is auto-increment either by the type letter A or by the name autorecid, whatever its
  // letter.
  return f.Type == QLatin1Char('A') || f.Name.compare(QLatin1String("autorecid"), Qt::CaseInsensitive) == 0;
}
bool IsText(const TFieldDef& f) { return f.Type == QLatin1Char('S') || f.Type == QLatin1Char('M'); }

// The declared column type of a field letter.
QString DeclaredType(const TFieldDef& f) {
  // Difference compares the live column type with this same text, so changing a mapping here makes
  // every existing table with that field type be rebuilt.
  if (IsAutoInc(f)) return QStringLiteral("INTEGER");
  switch (f.Type.unicode()) {
    case 'B': return QStringLiteral("BOOLEAN");
    case 'D': return QStringLiteral("DATETIME");
    case 'F': return QStringLiteral("DOUBLE");
    case 'G': return QStringLiteral("BLOB");
    case 'L': return QStringLiteral("INTEGER");
    case 'M': return QStringLiteral("TEXT");
    case 'N': return QStringLiteral("SMALLINT");
    // For example, size 50 gives VARCHAR(50).
    case 'S': return QStringLiteral("VARCHAR(%1)").arg(f.Size);
    case 'T': return QStringLiteral("TIME");
    default: return QStringLiteral("TEXT");
  }
}

// Index fields are separated by semicolons; empty pieces, such as after a trailing semicolon, are
// dropped.
QStringList IndexFields(const TIndexDef& i) { return i.Fields.split(QLatin1Char(';'), Qt::SkipEmptyParts); }

bool HasOption(const TIndexDef& i, char c) { return i.Options.contains(QLatin1Char(c), Qt::CaseInsensitive); }

// How a definition becomes a table.
struct TableShape {
  const TIndexDef* primary = nullptr;
  QString rowidKey;  // the field that is the row key (single integer primary key)
  bool withoutRowid = false;
};

// The first index with option P is the primary key. A one-field key on an L or auto-increment
// field becomes the rowid alias (INTEGER PRIMARY KEY). Any other key, composite or of another
// type, gives a WITHOUT ROWID table. Without a P index, both stay unset and the table is a plain
// rowid table.
TableShape ShapeOf(const TTableDef& t) {
  TableShape s;
  for (const TIndexDef& i : t.Indexes)
    if (HasOption(i, 'P')) {
      s.primary = &i;
      break;
    }
  if (s.primary) {
    const QStringList fields = IndexFields(*s.primary);
    const TFieldDef* f = nullptr;
    if (fields.size() == 1)
      for (const TFieldDef& d : t.Fields)
        if (d.Name.compare(fields[0], Qt::CaseInsensitive) == 0) f = &d;
    if (f && (f->Type == QLatin1Char('L') || IsAutoInc(*f)))
      s.rowidKey = f->Name;
    else
      s.withoutRowid = true;
  }
  return s;
}

QStringList CreateStatements(const QString& tableName, const TTableDef& t) {
  const TableShape shape = ShapeOf(t);
  QStringList cols;
  for (const TFieldDef& f : t.Fields) {
    QString c = Quoted(f.Name) + QLatin1Char(' ') + DeclaredType(f);
    if (f.Name.compare(shape.rowidKey, Qt::CaseInsensitive) == 0 && !shape.rowidKey.isEmpty()) {
      c += QStringLiteral(" PRIMARY KEY");
      // AUTOINCREMENT is added only for an auto-increment key; an L key is a plain rowid alias.
      if (IsAutoInc(f)) c += QStringLiteral(" AUTOINCREMENT");
    }
    // Difference checks that text columns carry the NOCASE collation.
    if (IsText(f)) c += QStringLiteral(" COLLATE NOCASE");
    if (f.Required) c += QStringLiteral(" NOT NULL");
    cols << c;
  }
  if (shape.withoutRowid) {
    QStringList key;
    for (const QString& k : IndexFields(*shape.primary))
      key << Quoted(k) + (HasOption(*shape.primary, 'D') ? QStringLiteral(" DESC") : QString());
    cols << QStringLiteral("PRIMARY KEY (") + key.join(QStringLiteral(", ")) + QLatin1Char(')');
  }
  QStringList sql;
  // The table name is passed separately so that Rebuild can create the same structure under ZTemp.
  sql << QStringLiteral("CREATE TABLE ") + Quoted(tableName) + QStringLiteral(" (") + cols.join(QStringLiteral(", ")) +
             QLatin1Char(')') + (shape.withoutRowid ? QStringLiteral(" WITHOUT ROWID") : QString());
  return sql;
}

QStringList IndexStatements(const TTableDef& t) {
  const TableShape shape = ShapeOf(t);
  QStringList sql;
  for (const TIndexDef& i : t.Indexes) {
    // The primary key is already part of CREATE TABLE.
    if (&i == shape.primary) continue;
    QStringList cols;
    for (const QString& k : IndexFields(i))
      cols << Quoted(k) + (HasOption(i, 'D') ? QStringLiteral(" DESC") : QString());
    // Indexes are named table_index, so index ByName of table Objects becomes "Objects_ByName";
    // ActualIndexes strips this prefix again when comparing.
    sql << QStringLiteral("CREATE ") + (HasOption(i, 'U') ? QStringLiteral("UNIQUE ") : QString()) +
               QStringLiteral("INDEX ") + Quoted(t.Name + QLatin1Char('_') + i.Name) + QStringLiteral(" ON ") +
               Quoted(t.Name) + QStringLiteral(" (") + cols.join(QStringLiteral(", ")) + QLatin1Char(')');
  }
  // An auto-increment field that is not the row key counts up by a trigger: a row inserted
  // without it gets one more than the highest so far.
  for (const TFieldDef& f : t.Fields) {
    if (!IsAutoInc(f) || f.Name.compare(shape.rowidKey, Qt::CaseInsensitive) == 0) continue;
    // The WHERE clause picks out the inserted row. A WITHOUT ROWID table has no rowid, so its
    // primary key columns identify the row instead.
    QString where = QStringLiteral("rowid = NEW.rowid");
    if (shape.withoutRowid) {
      QStringList keys;
      for (const QString& k : IndexFields(*shape.primary)) keys << Quoted(k) + QStringLiteral(" = NEW.") + Quoted(k);
      where = keys.join(QStringLiteral(" AND "));
    }
    // For example, if the highest value so far is 7, a row inserted with NULL gets 8; in an empty
    // table IFNULL makes the first value 1.
    sql << QStringLiteral(
               "CREATE TRIGGER IF NOT EXISTS %1 AFTER INSERT ON %2 WHEN NEW.%3 IS NULL BEGIN "
               "UPDATE %2 SET %3 = (SELECT IFNULL(MAX(%3), 0) + 1 FROM %2) WHERE %4; END")
               .arg(Quoted(t.Name + QLatin1Char('_') + f.Name + QStringLiteral("_count")), Quoted(t.Name),
                    Quoted(f.Name), where);
  }
  return sql;
}

// ---- comparing a table with its definition ---------------------------------------------------

struct IndexShape {
  QString name;  // lowered; empty for the primary key
  QString fields;
  bool primary = false, unique = false, descending = false;
  // Expected and actual lists are sorted the same way, so Difference can compare them pair by
  // pair; the primary key, with its empty name, sorts first.
  bool operator<(const IndexShape& o) const { return std::tie(name, fields) < std::tie(o.name, o.fields); }
};

std::vector<IndexShape> ExpectedIndexes(const TTableDef& t) {
  std::vector<IndexShape> out;
  for (const TIndexDef& i : t.Indexes) {
    IndexShape s;
    s.primary = HasOption(i, 'P');
    // Definition names are lowered, as ActualIndexes lowers the live ones, so case never counts as
    // a difference.
    s.name = s.primary ? QString() : i.Name.toLower();
    s.fields = IndexFields(i).join(QLatin1Char(';'));
    // A primary key always counts as unique, as SQLite reports its key index.
    s.unique = s.primary || HasOption(i, 'U');
    s.descending = HasOption(i, 'D');
    out.push_back(s);
  }
  std::sort(out.begin(), out.end());
  return out;
}

std::vector<IndexShape> ActualIndexes(const QString& connection, const QString& table, bool& rowidAliasFound) {
  std::vector<IndexShape> out;
  bool pkListed = false;
  sqlite3* db = SqliteHandle(connection);
  Statement list(db, "SELECT name, \"unique\", origin FROM pragma_index_list(?)");
  list.bindText(table);
  std::vector<std::tuple<QString, bool, QString>> rows;
  while (list.step()) rows.emplace_back(list.getText(0), list.getInt(1) != 0, list.getText(2));
  for (const auto& [name, unique, origin] : rows) {
    IndexShape s;
    s.unique = unique;
    // Origin "pk" marks the index SQLite makes for a PRIMARY KEY; "c" marks one made by CREATE
    // INDEX.
    s.primary = origin == QLatin1String("pk");
    pkListed = pkListed || s.primary;
    if (!s.primary) {
      const QString prefix = table.toLower() + QLatin1Char('_');
      // Only CREATE INDEX indexes named table_ get their definition name back: "objects_byname"
      // under Objects gives "byname". Any other index, such as an automatic UNIQUE one, gets "?"
      // plus its name. That name never matches a definition, so a rebuild follows.
      s.name = name.toLower().startsWith(prefix) && origin == QLatin1String("c") ? name.toLower().mid(prefix.size())
                                                                                 : QStringLiteral("?") + name;
    }
    QStringList cols;
    bool allDesc = true, anyKey = false;
    Statement info(db, "SELECT name, \"desc\", key FROM pragma_index_xinfo(?) ORDER BY seqno");
    info.bindText(name);
    while (info.step()) {
      // Rows with key 0 are the extra columns SQLite appends to an index, not part of its key.
      if (info.getInt(2) == 0) continue;
      anyKey = true;
      cols << info.getText(0);
      allDesc = allDesc && info.getInt(1) != 0;
    }
    s.fields = cols.join(QLatin1Char(';'));
    // Descending only when every key column is DESC, matching the all-or-nothing D option.
    s.descending = anyKey && allDesc;
    out.push_back(s);
  }
  rowidAliasFound = false;
  if (!pkListed) {
    // A single INTEGER PRIMARY KEY is the row key itself and has no index of its own.
    Statement pk(db, "SELECT name FROM pragma_table_info(?) WHERE pk > 0");
    pk.bindText(table);
    QStringList cols;
    while (pk.step()) cols << pk.getText(0);
    // A single pk column with no index of its own is the rowid alias. A composite key, or a
    // non-integer one, has a pk index and was already listed.
    if (cols.size() == 1) {
      IndexShape s;
      s.primary = s.unique = true;
      s.fields = cols[0];
      out.push_back(s);
      rowidAliasFound = true;
    }
  }
  std::sort(out.begin(), out.end());
  return out;
}

// Empty when the table matches its definition, else what differs.
QString Difference(const QString& connection, const TTableDef& t) {
  // Checks in this order: column count; each column's name, declared type, NOT NULL flag,
  // collation and auto-increment; then the indexes; then the kind of row key. Only the first
  // difference is returned.
  const TableShape shape = ShapeOf(t);
  struct Col {
    QString name, type;
    bool notNull, pk;
  };
  std::vector<Col> cols;
  sqlite3* h = SqliteHandle(connection);
  Statement q(h, "SELECT name, type, \"notnull\", pk FROM pragma_table_info(?)");
  q.bindText(t.Name);
  while (q.step()) cols.push_back({q.getText(0), q.getText(1), q.getInt(2) != 0, q.getInt(3) > 0});
  // Because the counts are compared first, every live column finding a definition field is enough
  // for the column sets to match, given unique names.
  if (cols.size() != t.Fields.size()) return QStringLiteral("field count");
  const QStringList pkFields = shape.primary ? IndexFields(*shape.primary) : QStringList();
  for (const Col& c : cols) {
    const TFieldDef* f = nullptr;
    for (const TFieldDef& d : t.Fields)
      if (d.Name.compare(c.name, Qt::CaseInsensitive) == 0) f = &d;
    if (!f) return QStringLiteral("field ") + c.name;
    if (c.type.trimmed().compare(DeclaredType(*f), Qt::CaseInsensitive) != 0)
      return QStringLiteral("type of ") + c.name;
    // Key columns of a WITHOUT ROWID table count as required, since SQLite makes them NOT NULL.
    const bool keyPart = shape.withoutRowid && pkFields.contains(f->Name, Qt::CaseInsensitive);
    if (c.notNull != (f->Required || keyPart)) return QStringLiteral("required flag of ") + c.name;
    const char* collation = nullptr;
    int notNull = 0, primary = 0, autoinc = 0;
    const QByteArray tn = t.Name.toUtf8(), cn = c.name.toUtf8();
    // The collation and auto-increment checks are skipped when there is no handle or the metadata
    // call fails.
    if (h && sqlite3_table_column_metadata(h, nullptr, tn.constData(), cn.constData(), nullptr, &collation, &notNull,
                                           &primary, &autoinc) == SQLITE_OK) {
      if (IsText(*f) && qstricmp(collation, "NOCASE") != 0) return QStringLiteral("collation of ") + c.name;
      // SQLite reports autoinc only for an INTEGER PRIMARY KEY AUTOINCREMENT column, which
      // CreateStatements gives only to an auto-increment rowid key.
      if ((autoinc != 0) != (IsAutoInc(*f) && f->Name.compare(shape.rowidKey, Qt::CaseInsensitive) == 0))
        return QStringLiteral("auto-increment of ") + c.name;
    }
  }
  bool rowidAlias = false;
  const std::vector<IndexShape> have = ActualIndexes(connection, t.Name, rowidAlias);
  const std::vector<IndexShape> want = ExpectedIndexes(t);
  if (have.size() != want.size()) return QStringLiteral("index count");
  for (size_t i = 0; i < have.size(); ++i) {
    const IndexShape &a = have[i], &b = want[i];
    if (a.name != b.name || a.fields != b.fields || a.primary != b.primary || a.unique != b.unique ||
        a.descending != b.descending)
      return QStringLiteral("index ") + (b.name.isEmpty() ? QStringLiteral("(primary)") : b.name);
  }
  // The kind of key decides how rows are kept: a different one means a rebuild too.
  const bool isWithoutRowid =
      QueryValue(QStringLiteral("SELECT sql FROM sqlite_master WHERE type='table' AND name=? COLLATE NOCASE"), {t.Name},
                 connection)
          .toString()
          .contains(QLatin1String("WITHOUT ROWID"), Qt::CaseInsensitive);
  if (isWithoutRowid != shape.withoutRowid) return QStringLiteral("row key");
  // The definition expects a rowid alias, but the table's key is not one.
  if (!shape.rowidKey.isEmpty() && !rowidAlias) return QStringLiteral("row key");
  return {};
}

// The table of packed plain vertices (one row per object).
bool IsPackedVertexTable(const TTableDef& t) {
  // The packed layout is recognised by a G (BLOB) field named Vertices.
  return std::any_of(t.Fields.begin(), t.Fields.end(), [](const TFieldDef& f) {
    return f.Type == QLatin1Char('G') && f.Name.compare(QLatin1String("Vertices"), Qt::CaseInsensitive) == 0;
  });
}

// ---- the run ----------------------------------------------------------------------------------

struct Run {
  // `existing` holds the table names present and grows as tables are created. `verifyFailed`, once
  // set, keeps RunDefinition from writing the definition date after a full walk.
  QString connection;
  bool force = false;
  bool verifyFailed = false;
  QStringList existing;
  TSchemaRunResult result;

  // Compared case-insensitively, as SQLite compares table names.
  bool Exists(const QString& name) const { return existing.contains(name, Qt::CaseInsensitive); }

  void Exec(const QStringList& statements) {
    for (const QString& s : statements) RunSQL(s, {}, connection);
  }

  // A row is inserted only when no row yet has its first value in the first field, so a rerun
  // leaves existing rows alone. Cells beyond the field count are ignored, and an empty cell
  // becomes NULL. For example, cells 1 and Default on fields ID and Name bind 1, Default and then
  // 1 again for the NOT EXISTS test.
  void AddRows(const TTableDef& t) {
    if (t.Rows.empty()) return;
    const QString actual = t.Name;
    for (const QStringList& row : t.Rows) {
      const qsizetype n = std::min<qsizetype>(row.size(), qsizetype(t.Fields.size()));
      // A row with no cells is skipped, because values[0] needs at least one.
      if (n == 0) continue;
      QStringList cols, marks;
      QVariantList values;
      for (qsizetype i = 0; i < n; ++i) {
        cols << Quoted(t.Fields[size_t(i)].Name);
        marks << QStringLiteral("?");
        values << (row[i].isEmpty() ? QVariant() : QVariant(row[i]));
      }
      values << values[0];
      RunSQL(QStringLiteral("INSERT INTO %1 (%2) SELECT %3 WHERE NOT EXISTS (SELECT 1 FROM %1 WHERE %4 = ?)")
                 .arg(Quoted(actual), cols.join(QStringLiteral(", ")), marks.join(QStringLiteral(", ")), cols[0]),
             values, connection);
    }
  }

  // Table, indexes, triggers and rows go in one transaction. On error the user is told and the
  // exception is rethrown, so it leaves the whole run.
  void Create(const TTableDef& t) {
    try {
      TTransaction tx(connection);
      Exec(CreateStatements(t.Name, t));
      Exec(IndexStatements(t));
      AddRows(t);
      tx.Commit();
    } catch (const Exception& e) {
      Prompts().information(QStringLiteral("Error creating table ") + t.Name + CRs + QStringLiteral("Error: ") +
                            e.message());
      throw;
    }
    // Recording the new name makes a later section with the same name verify the table instead of
    // creating it again.
    existing << t.Name;
    result.Created << t.Name;
  }

  // The filled ZTemp replaces the table.
  void FinishRebuild(const TTableDef& t, QString& stage) {
    // The stage texts only label the prompt shown on failure.
    stage = QStringLiteral("Copying Table ") + t.Name + QStringLiteral(" to _Old") + t.Name;
    // The old table is dropped, taking its indexes and freeing their names. After the rename,
    // IndexStatements creates the indexes and triggers on the real table name.
    RunSQL(QStringLiteral("DROP TABLE ") + Quoted(t.Name), {}, connection);
    stage = QStringLiteral("Copying new Table structure to ") + t.Name;
    RunSQL(QStringLiteral("ALTER TABLE %1 RENAME TO %2").arg(ZTemp, Quoted(t.Name)), {}, connection);
    Exec(IndexStatements(t));
    AddRows(t);
  }

  // Rebuilds a table through ZTemp in one transaction: a failure leaves it as it was.
  void Rebuild(const TTableDef& t) {
    QString stage;
    try {
      TTransaction tx(connection);
      stage = QStringLiteral("Creating Temporary Table");
      // Dropped inside the transaction in case an earlier failure left one behind.
      RunSQL(QStringLiteral("DROP TABLE IF EXISTS ") + ZTemp, {}, connection);
      Exec(CreateStatements(ZTemp, t));
      stage = QStringLiteral("Copying data to Temporary Table");
      // The live column names are read before anything changes.
      const QStringList old = TableColumns(t.Name, connection);
      // The one-row-per-vertex layout is recognised by a PointID column in the live table.
      if (IsPackedVertexTable(t) && old.contains(QStringLiteral("PointID"), Qt::CaseInsensitive)) {
        // Vertices stored one row each become one packed row per object.
        stage = QStringLiteral("Packing vertices of ") + t.Name;
        PackVertexRecords(SqliteHandle(connection), Quoted(t.Name).toStdString(), ZTemp.toStdString());
        FinishRebuild(t, stage);
        tx.Commit();
        // This branch returns early, so it records the rebuild itself.
        result.Rebuilt << t.Name;
        return;
      }
      // Only columns present in both, matched case-insensitively, are copied. Columns new to the
      // definition start empty, and columns it no longer has are lost.
      QStringList common;
      for (const TFieldDef& f : t.Fields)
        for (const QString& o : old)
          if (o.compare(f.Name, Qt::CaseInsensitive) == 0) common << Quoted(o);
      if (!common.isEmpty()) {
        const QString list = common.join(QStringLiteral(", "));
        RunSQL(QStringLiteral("INSERT INTO %1 (%2) SELECT %2 FROM %3").arg(ZTemp, list, Quoted(t.Name)), {},
               connection);
      }
      FinishRebuild(t, stage);
      tx.Commit();
    } catch (const Exception& e) {
      Prompts().information(QStringLiteral("Unable to update table \"") + t.Name +
                            QStringLiteral("\" with new structure.") + CRs + QStringLiteral("Stage: ") + stage + CRs +
                            QStringLiteral("Error: ") + e.message());
      // Rethrown as EDatabaseError after the prompt; Verify catches it and records the failure.
      throw EDatabaseError(e.message());
    }
    result.Rebuilt << t.Name;
  }

  // A differing table is rebuilt, and the rebuild adds the rows itself. A matching table only gets
  // its missing rows. A failure is recorded and warned about, and the walk goes on.
  void Verify(const TTableDef& t) {
    try {
      if (!Difference(connection, t).isEmpty())
        Rebuild(t);
      else
        AddRows(t);
    } catch (const Exception& e) {
      verifyFailed = true;
      result.Failed << t.Name + QStringLiteral(": ") + e.message();
      Prompts().information(QStringLiteral("Warning: Unable to verify structure of ") + t.Name +
                            QStringLiteral("\r\n\r\nError: ") + e.message());
    }
  }

  void Apply(const TTableDef& t) {
    if (Exists(t.Name))
      Verify(t);
    else
      Create(t);
  }
};

// Tells which section of the current table the following lines belong to.
enum class Part { None, Fields, Indexes, Rows };

// A field line holds name, a one-letter type, a size from 0 to 65535, and a required flag as an
// integer, where nonzero means required.
void AddField(TTableDef& t, const QStringList& f) {
  if (f[1].size() != 1) throw Exception(QStringLiteral("Illegal field type - must be one character"));
  const QChar type = f[1][0].toUpper();
  if (!QStringLiteral("ABDFGLMNST").contains(type))
    throw Exception(QStringLiteral("Unknown field type \"") + f[1] + QLatin1Char('"'));
  const auto size = TryStrToInt(f[2]);
  const auto required = TryStrToInt(f[3]);
  if (!size) throw EConvertError(QStringLiteral("'%1' is not a valid integer value").arg(f[2]));
  if (!required) throw EConvertError(QStringLiteral("'%1' is not a valid integer value").arg(f[3]));
  if (*size < 0 || *size > 65535) throw EConvertError(QStringLiteral("'%1' is not a valid field size").arg(f[2]));
  t.Fields.push_back({f[0], type, int(*size), *required != 0});
}

void AddIndex(TTableDef& t, const QStringList& f) {
  // An empty options cell becomes C. Every letter must be one of P, U, D, C or E, and E is
  // refused.
  QString options = f[2].isEmpty() ? QStringLiteral("C") : f[2].toUpper();
  for (QChar c : options)
    if (!QStringLiteral("PUDCE").contains(c))
      throw Exception(QStringLiteral("Unknown index option \"") + c + QLatin1Char('"'));
  if (options.contains(QLatin1Char('E'))) throw Exception(QStringLiteral("Expression indexes are not supported"));
  if (f[1].isEmpty()) throw Exception(QStringLiteral("Index without fields"));
  t.Indexes.push_back({f[0], f[1], options});
}

// Walks the lines; calls onDate when the date line is read (returning false ends the walk),
// onTable for every complete table section and onLine (when set) before every line.
void WalkDefinition(const QStringList& lines, const std::function<bool(double)>& onDate,
                    const std::function<void(const TTableDef&)>& onTable,
                    const std::function<void(qsizetype)>& onLine = {}) {
  // A date of 0 means none has been read yet; a Table: line before the date line raises.
  double date = 0;
  std::optional<TTableDef> table;
  Part part = Part::None;
  QStringList fields;
  for (qsizetype i = 0; i < lines.size(); ++i) {
    if (onLine) onLine(i);
    const QString& line = lines[i];
    if (line.trimmed().isEmpty() || line.startsWith(QLatin1Char(';'))) continue;
    SplitDelimited(line, fields, false, true);
    // A line is a field or index line by section and cell count, 4 or 3. Any other line falls
    // through to the keyword checks, and in the Rows section every remaining line becomes a row.
    if (table && part == Part::Fields && fields.size() == 4) {
      try {
        AddField(*table, fields);
      } catch (const Exception& e) {
        Prompts().information(QStringLiteral("Error in structure file, fields section ") + table->Name +
                              QStringLiteral(", offending line=\"") + line + QLatin1Char('"') + CRs + e.message());
        // SilentAbort follows the prompt so no second message is shown; ProcessDDF passes it on
        // unchanged.
        throw SilentAbort();
      }
      continue;
    }
    if (table && part == Part::Indexes && fields.size() == 3) {
      try {
        AddIndex(*table, fields);
      } catch (const Exception& e) {
        Prompts().information(
            QStringLiteral("Error in structure file, index section %1, offending line =").arg(table->Name) +
            QLatin1Char('"') + line + QLatin1Char('"') + CRs + e.message());
        throw SilentAbort();
      }
      continue;
    }
    if (line.startsWith(QLatin1String("Date:"))) {
      // The value is a day count in the scale of DateTimeToDays; mid(6) skips "Date:" and the one
      // character after it.
      const auto d = TryStrToFloat(QStringView(line).mid(6).trimmed());
      if (!d || !std::isfinite(*d))
        throw EConvertError(QStringLiteral("'%1' is not a valid date").arg(line.mid(6).trimmed()));
      date = *d;
      // When onDate returns false, no table of the definition is handled.
      if (!onDate(date)) return;
      continue;
    }
    if (line.trimmed() == QLatin1String("Indexes:")) {
      part = Part::Indexes;
      continue;
    }
    if (line.trimmed() == QLatin1String("Rows:")) {
      part = Part::Rows;
      continue;
    }
    if (line.startsWith(QLatin1String("Table: "))) {
      if (date == 0) throw Exception(QStringLiteral("DataDefinition has no date!"));
      // A table section is complete once the next Table: line starts.
      if (table) onTable(*table);
      table.emplace();
      // The name is taken after "Table: " and is at most 99 characters.
      table->Name = line.mid(7, 99).trimmed();
      part = Part::Fields;
      continue;
    }
    if (table && part == Part::Rows) table->Rows.push_back(fields);
  }
  if (table) onTable(*table);
}

// Day 0 is 30 Dec 1899, so day 2 is 1 Jan 1900 and 2.5 is noon that day.
QDateTime Epoch() { return QDateTime(QDate(1899, 12, 30), QTime(0, 0), Qt::UTC); }

}  // namespace

double DateTimeToDays(const QDateTime& date) {
  // The time zone is dropped: the wall clock is read as UTC, so no daylight-saving offset shifts
  // the day count.
  const QDateTime utc(date.date(), date.time(), Qt::UTC);  // the wall-clock value, as stored
  return double(Epoch().msecsTo(utc)) / 86400000.0;
}

QDateTime DaysToDateTime(double days) {
  // For example, 1.5 days is 129600000 ms. When rounding fails, the result is the epoch itself.
  const auto ms = TryRound(days * 86400000.0);
  const QDateTime utc = Epoch().addMSecs(ms ? *ms : 0);
  // The result is a local time with the same wall clock, the reverse of DateTimeToDays.
  return QDateTime(utc.date(), utc.time());
}

std::vector<TTableDef> ParseDefinition(const QStringList& lines, double* date) {
  std::vector<TTableDef> tables;
  WalkDefinition(
      lines,
      [&](double d) {
    if (date) *date = d;
    return true;
      },
      [&](const TTableDef& t) { tables.push_back(t); });
  return tables;
}

// A missing or unreadable table, or an invalid value, gives 1 Jan 1970 (25569 days), so any later
// definition is applied.
double ReadVersionDate(const QString& connection) {
  try {
    const QDateTime d = DateFromSQL(QueryValue(QStringLiteral("SELECT VersionDate FROM ZDDFInfo"), {}, connection));
    if (d.isValid()) return DateTimeToDays(d);
  } catch (const Exception&) {
  }
  return DateTimeToDays(QDateTime(QDate(1970, 1, 1), QTime(0, 0)));
}

void WriteVersionDate(const QString& connection, double date) {
  const QVariant value = DateToSQL(DaysToDateTime(date));
  try {
    TTransaction tx(connection);
    RunSQL(QStringLiteral("CREATE TABLE IF NOT EXISTS ZDDFInfo (VersionDate DATETIME)"), {}, connection);
    // Only the first row is updated; when none was changed the table is empty, and a row is
    // inserted.
    if (RunSQL(QStringLiteral("UPDATE ZDDFInfo SET VersionDate=? WHERE rowid=(SELECT min(rowid) FROM ZDDFInfo)"),
               {value}, connection) == 0)
      RunSQL(QStringLiteral("INSERT INTO ZDDFInfo (VersionDate) VALUES (?)"), {value}, connection);
    tx.Commit();
  } catch (const Exception& e) {
    Prompts().information(QStringLiteral("Unable to create database timestamp table! ") + connection +
                          QStringLiteral(" ") + CRs + QStringLiteral("Error reported is...") + e.message());
  }
}

namespace {
TSchemaRunResult RunDefinition(const QString& targetConnection, const QStringList& lines, bool force,
                               ProgressStep* step);
}  // namespace

TSchemaRunResult ApplyDefinition(const QString& targetConnection, const QStringList& lines, bool force,
                                 Progress* progress) {
  // A file that is no database fails here, before any window; a schema already up to date
  // is seen at the date line: no window for that either.
  TableNames(targetConnection);
  bool upToDate = false;
  if (!force)
    for (const QString& line : lines)
      if (line.startsWith(QLatin1String("Date:"))) {
        const auto d = TryStrToFloat(QStringView(line).mid(6).trimmed());
        // Up to date when the definition is less than one second (1/86400 day) newer than the
        // stored date, or older. With stored 45000.0 and definition 45000.000005, the difference
        // 0.000005 is below 0.0000116, so no window is shown.
        upToDate = d && std::isfinite(*d) && *d - ReadVersionDate(targetConnection) < 1.0 / 86400.0;
        break;
      }
  if (progress && !upToDate) {
    TSchemaRunResult result;
    RunWithProgress(*progress, QStringLiteral("Checking the database structure"), QString(), lines.size(),
                    QStringLiteral("Database structure"),
                    [&](ProgressStep& step) { result = RunDefinition(targetConnection, lines, force, &step); });
    return result;
  }
  return RunDefinition(targetConnection, lines, force, nullptr);
}

namespace {
TSchemaRunResult RunDefinition(const QString& targetConnection, const QStringList& lines, bool force,
                               ProgressStep* step) {
  Run run;
  run.connection = targetConnection;
  run.force = force;
  try {
    // Cleanup only, so a failure is ignored.
    RunSQL(QStringLiteral("DROP TABLE IF EXISTS ") + ZTemp, {}, targetConnection);
  } catch (const Exception&) {
  }
  run.existing = TableNames(targetConnection);
  bool stopped = false;
  WalkDefinition(
      lines,
      [&](double date) {
    run.result.DefinitionDate = date;
    // ApplyDefinition's check only decides on the progress window; this one actually stops the
    // walk before any table.
    if (!force && date - ReadVersionDate(targetConnection) < 1.0 / 86400.0) {
      run.result.UpToDate = stopped = true;
      return false;
    }
    return true;
      },
      [&](const TTableDef& t) {
    if (step) step->setInformation(t.Name);
    run.Apply(t);
  },
      [&](qsizetype line) {
    if (step) step->report(line);
      });
  // The date is written after a full walk with no failed verification, or when the walk stopped as
  // up to date.
  if (!run.verifyFailed && run.result.DefinitionDate != 0 && !stopped)
    WriteVersionDate(targetConnection, run.result.DefinitionDate);
  else if (stopped)
    WriteVersionDate(targetConnection, run.result.DefinitionDate);
  return run.result;
}
}  // namespace

// The environment variable overrides the compile-time folder.
QString SchemaDirectory() {
  const QByteArray env = qgetenv("TREVANIX_SCHEMA_DIR");
  if (!env.isEmpty()) return QString::fromLocal8Bit(env);
  return QStringLiteral(TREVANIX_SCHEMA_DIR);
}

void BuildDefinitionDatabase(const QString& connection, const QString& folder) {
  // Files are taken sorted by name. Each file's complete base name is its database name, so
  // "map.v2.ddf" becomes "map.v2".
  const QFileInfoList files = QDir(folder).entryInfoList({QStringLiteral("*.ddf")}, QDir::Files, QDir::Name);
  if (files.isEmpty()) throw EDatabaseError(QStringLiteral("No database definitions in \"%1\"").arg(folder));
  TTransaction tx(connection);
  RunSQL(QStringLiteral("CREATE TABLE IF NOT EXISTS Tables (\"Database\" VARCHAR(50) COLLATE NOCASE, "
                        "Definition TEXT COLLATE NOCASE)"),
         {}, connection);
  for (const QFileInfo& fi : files) {
    QFile f(fi.filePath());
    if (!f.open(QIODevice::ReadOnly))
      throw EDatabaseError(QStringLiteral("Unable to read \"%1\": %2").arg(fi.filePath(), f.errorString()));
    const QString text = QString::fromUtf8(f.readAll());
    // The old text is deleted first, so rebuilding never leaves two definitions for one name.
    RunSQL(QStringLiteral("DELETE FROM Tables WHERE \"Database\"=?"), {fi.completeBaseName()}, connection);
    RunSQL(QStringLiteral("INSERT INTO Tables (\"Database\", Definition) VALUES (?, ?)"), {fi.completeBaseName(), text},
           connection);
  }
  tx.Commit();
}

void OpenDefinitionDatabase(const QString& connection) {
  if (QSqlDatabase::contains(connection) && QSqlDatabase::database(connection, false).isOpen()) return;
  const QString path = AliasDataPath(connection);
  if (!path.isEmpty()) {
    OpenConnection(connection, path);
    return;
  }
  // Without an alias path, an in-memory database is built from the schema folder. On failure the
  // connection is closed, so a later call tries again.
  OpenConnection(connection, QStringLiteral(":memory:"));
  try {
    BuildDefinitionDatabase(connection, SchemaDirectory());
  } catch (...) {
    CloseConnection(connection);
    throw;
  }
}

// Closer runs on every exit and closes only the connections this call opened. A missing definition
// gives a prompt and an empty result. Errors other than SilentAbort are wrapped in EDatabaseError.
TSchemaRunResult ProcessDDF(const QString& definitionConnection, const QString& databaseName,
                            const QString& targetConnection, bool force, Progress* progress) {
  std::vector<QString> opened;
  auto isOpen = [](const QString& c) { return QSqlDatabase::contains(c) && QSqlDatabase::database(c, false).isOpen(); };
  struct Closer {
    std::vector<QString>& names;
    ~Closer() {
      for (const QString& n : names) CloseConnection(n);
    }
  } closer{opened};
  try {
    if (!isOpen(definitionConnection)) {
      OpenDefinitionDatabase(definitionConnection);
      opened.push_back(definitionConnection);
    }
    const QVariant definition =
        QueryValue(QStringLiteral("SELECT Definition FROM Tables WHERE \"Database\"=? COLLATE BINARY"), {databaseName},
                   definitionConnection);
    if (!definition.isValid()) {
      Prompts().information(
          QStringLiteral("Warning: Unable to find database definition for \"%1\" in").arg(databaseName) +
          QStringLiteral(" \"") + definitionConnection + QStringLiteral("\"!"));
      return {};
    }
    if (!isOpen(targetConnection)) {
      OpenAlias(targetConnection, targetConnection);
      opened.push_back(targetConnection);
    }
    QString text = definition.toString();
    // CRLF is turned into LF so that lines do not end in a carriage return.
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    return ApplyDefinition(targetConnection, text.split(QLatin1Char('\n')), force, progress);
  } catch (const SilentAbort&) {
    throw;
  } catch (const Exception& e) {
    throw EDatabaseError(QStringLiteral("ProcessDDF error ") + e.message());
  }
}

// ---- compaction and files -----------------------------------------------------------------------

QString TMDBUtil::CompactTempName(const QString& path) {
  // The stem runs up to the first dot and the extension from the last one: "a.b.db" gives
  // "a_Compacted.db", and "map" gives "map_Compacted". A name like ".db" has an empty stem and
  // raises.
  const QFileInfo fi(path);
  const QString file = fi.fileName();
  if (file.isEmpty()) throw EDatabaseError(QStringLiteral("Unable to derive temporary file name."));
  const qsizetype first = file.indexOf(QLatin1Char('.')), last = file.lastIndexOf(QLatin1Char('.'));
  const QString stem = first < 0 ? file : file.left(first);
  const QString ext = last < 0 ? QString() : file.mid(last);
  if (stem.isEmpty()) throw EDatabaseError(QStringLiteral("Unable to derive temporary file name."));
  return fi.dir().filePath(stem + QStringLiteral("_Compacted") + ext);
}

void TMDBUtil::Compact(const QString& path) {
  const QString temp = CompactTempName(path);
  if (!QFileInfo::exists(path)) throw EDatabaseError(QStringLiteral("Cannot open file \"%1\"").arg(path));
  // Removes any leftover copy, since VACUUM INTO refuses a target file that already holds data.
  QFile::remove(temp);
  const QString connection = QStringLiteral("TMDBUtil_Compact");
  try {
    OpenConnection(connection, path);
    // VACUUM INTO writes a compacted copy and leaves the source untouched. The connection is
    // closed before the rename, so no handle stays on either file.
    RunSQL(QStringLiteral("VACUUM INTO ?"), {temp}, connection);
    CloseConnection(connection);
  } catch (...) {
    CloseConnection(connection);
    QFile::remove(temp);
    throw;
  }
  // A rename within the folder replaces the original in one step: the file is either the old
  // one or the compacted one, never a half-copied mixture.
  if (std::rename(QFile::encodeName(temp).constData(), QFile::encodeName(path).constData()) != 0) {
    QFile::remove(temp);
    throw EDatabaseError(QStringLiteral("Unable to replace \"%1\" by its compacted copy").arg(path));
  }
}

bool TMDBUtil::CreateDatabase(const QString& path) {
  // An existing file is never touched; the call returns false instead.
  if (QFileInfo::exists(path)) return false;
  sqlite3* db = nullptr;
  const QByteArray p = QFile::encodeName(path);
  const int rc = sqlite3_open_v2(p.constData(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
  bool ok =
      rc == SQLITE_OK && sqlite3_exec(db, "PRAGMA user_version=0; VACUUM;", nullptr, nullptr, nullptr) == SQLITE_OK;
  // Closed on every path, including a failed open.
  sqlite3_close(db);
  return ok && QFileInfo::exists(path);
}

// ---- one-off fixes ---------------------------------------------------------------------------------

namespace {

// Whether a one-off fix has run. A marker that cannot be read raises, so that a failed read
// never runs the fix a second time.
bool FixDone(const QString& name) {
  // The fix counts as done only when the marker reads as a nonzero integer; an empty or
  // non-numeric value means not done.
  const QString v = ReadConfig(TConfigLocation::Global, name).trimmed();
  bool numeric = false;
  const int n = v.toInt(&numeric);
  return numeric && n != 0;
}

}  // namespace

// Each fix has its own try block. A failure in the first fix ends the function, while failures in
// the later two are reported and the rest go on.
void RunDataFixes(const QString& connection, const TPaletteFileReader& importPalettes, const QString& paletteFolder) {
  auto report = [](const Exception& e) { Prompts().information(e.message()); };
  try {
    if (!FixDone(QStringLiteral("$FixMTArea"))) {
      RunSQL(QStringLiteral("UPDATE MapDataSets SET TotalDataArea=0, TotalDataUnits=0 WHERE ImportCode=?"),
             {QStringLiteral("MTB")}, connection);
      WriteBoolGlobal(QStringLiteral("$FixMTArea"), true);
    }
  } catch (const Exception& e) {
    report(e);
    return;
  }
  try {
    if (!FixDone(QStringLiteral("$FixVRTCmt"))) {
      RunSQL(QStringLiteral("UPDATE VRTProjects SET BigComment=Comment"), {}, connection);
      WriteBoolGlobal(QStringLiteral("$FixVRTCmt"), true);
    }
  } catch (const Exception& e) {
    report(e);
  }
  try {
    // Runs only when a reader is given. Palette files that are not found are skipped, and the
    // marker is still written in the same transaction.
    if (!FixDone(QStringLiteral("$NewPalettes")) && importPalettes) {
      TTransaction tx(connection);
      for (const char* name : {"White To Blue", "White To Red", "White To Green", "White To Yellow"}) {
        const QDir dir(paletteFolder);
        const QStringList found = dir.entryList({QString::fromLatin1(name) + QStringLiteral(".tvp")}, QDir::Files);
        if (found.isEmpty()) continue;
        // When the reader returns no construct, that palette is skipped.
        if (const std::optional<QString> construct = importPalettes(dir.filePath(found.first())))
          SavePalette(connection, QString::fromLatin1(name), *construct, false, false);
      }
      WriteBoolGlobal(QStringLiteral("$NewPalettes"), true);
      tx.Commit();
    }
  } catch (const Exception& e) {
    report(e);
  }
}

// An existing palette with this name is replaced only when `ask` is set and the user confirms;
// declining returns nullopt before any commit. Without `ask`, a second row with the same
// description is added.
std::optional<int> SavePalette(const QString& connection, const QString& name, const QString& construct, bool hidden,
                               bool ask) {
  TTransaction tx(connection);
  const QVariant existing =
      QueryValue(QStringLiteral("SELECT PaletteID FROM MapPalettes WHERE Description=?"), {name}, connection);
  if (existing.isValid() && ask) {
    if (!Prompts().confirm(QStringLiteral("Replace existing palette called \"") + name + QStringLiteral("?\"")))
      return std::nullopt;
    RunSQL(QStringLiteral("DELETE FROM MapPalettes WHERE PaletteID=?"), {existing}, connection);
  }
  TMapManager* m = TMapManager::Instance();
  // The new ID comes from the map manager when it can read, otherwise from AllocateID on this
  // connection.
  const int32_t id =
      m && m->CanRead() ? m->NewID(QStringLiteral("PaletteID")) : AllocateID(QStringLiteral("PaletteID"), connection);
  RunSQL(QStringLiteral("INSERT INTO MapPalettes (PaletteID, Description, Construct, Hidden) VALUES (?, ?, ?, ?)"),
         {id, name, construct, BoolToSQL(hidden)}, connection);
  tx.Commit();
  return id;
}

}  // namespace trevanix
