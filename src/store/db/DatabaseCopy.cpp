/*
 * Copies every ordinary table between two connections, whether SQLite file or PostgreSQL server,
 * and builds a server schema from the mapping definition file. CopyDatabase refuses a target that
 * already holds maps. It reads all counts and rows inside one source transaction, made
 * repeatable-read and read-only on a server. It writes inside one target transaction, so the copy
 * commits or rolls back as a whole. For each table it creates a missing target table with
 * CreateLike, empties it, matches columns by name without regard to case, and streams rows into a
 * sink. ServerRowSink feeds COPY text through libpq on the connection's own session; FileRowSink
 * runs one prepared insert per row. Spatial index tables are skipped, and a file target's index is
 * rebuilt at the end.
 */
#include "store/db/DatabaseCopy.h"

#include "store/db/Database.h"
#include "store/db/SpatialIndex.h"
#include "store/db/SqlDialect.h"
#include "store/db/Statement.h"
#include "store/db/TableSnapshot.h"

#include <QFile>
#include <QSqlField>
#include <QSqlRecord>
#include <algorithm>
#include <charconv>
#include <cmath>
#include <libpq-fe.h>

namespace trevanix {

namespace {

const QString kDefinitionConnection = QStringLiteral("MappingCopyDDF");

// Matches the index table itself and every table named with its name followed by "_", without
// regard to case.
bool IsIndexShadow(const QString& table) {
  const QString index = QString::fromLatin1(SpatialIndexTable);
  return table.compare(index, Qt::CaseInsensitive) == 0 ||
         table.startsWith(index + QLatin1Char('_'), Qt::CaseInsensitive);
}

// The tables to copy: the ordinary ones. The spatial index is not copied; each engine builds
// its own from the object rows.
QStringList CopiedTables(const QString& connection) {
  QStringList out;
  for (const QString& t : TableNames(connection))
    if (!IsIndexShadow(t)) out << t;
  // One order on both engines (the server lists names in lower case).
  std::sort(out.begin(), out.end(),
            [](const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
  return out;
}

// The first entry equal to `name` without regard to case, spelled as in `names`; empty when none
// matches.
QString FindName(const QStringList& names, const QString& name) {
  for (const QString& n : names)
    if (n.compare(name, Qt::CaseInsensitive) == 0) return n;
  return {};
}

QString ServerTypeOfKind(TColumnKind kind) {
  switch (kind) {
    case TColumnKind::Integer:
    // Booleans are stored as integers, so they copy into the same bigint type as numbers.
    case TColumnKind::Boolean: return QStringLiteral("bigint");
    case TColumnKind::Float: return QStringLiteral("double precision");
    case TColumnKind::Binary: return QStringLiteral("bytea");
    case TColumnKind::Date:
    case TColumnKind::Time:
    // Dates and times stay text, as DateToSQL writes them.
    case TColumnKind::DateTime: return QStringLiteral("text");
    case TColumnKind::Text: break;
  }
  // Text columns need the citext extension on the server, which CreateServerSchema creates.
  return QStringLiteral("citext");
}

// A table the receiving database lacks, made from the source's columns.
void CreateLike(const QString& from, const QString& to, const QString& table) {
  const SqlBackend source = BackendOf(from), target = BackendOf(to);
  QStringList cols;
  // Columns and types come from the source's catalogue: SQLite's table_info, otherwise the
  // server's information_schema.
  if (source == SqlBackend::SQLite) {
    QSqlQuery q = FetchSQL(QStringLiteral("SELECT name, type FROM pragma_table_info(?) ORDER BY cid"), {table}, from);
    while (q.next()) {
      const QString name = q.value(0).toString(), type = q.value(1).toString();
      // To a file, only the first word of the type is kept, with spaces replaced by "_":
      // "VARCHAR(40)" gives VARCHAR and "double precision" gives double_precision. An empty type
      // gives ANY.
      cols << (target == SqlBackend::PostgreSQL
                   ? ServerName(name) + QLatin1Char(' ') + ServerTypeOfKind(ColumnKindOf(type.toStdString()))
                   : QLatin1Char('"') + SqlIdentifier(name) + QStringLiteral("\" ") +
                         SqlIdentifier(type.isEmpty() ? QStringLiteral("ANY")
                                                      : type.section(QLatin1Char('('), 0, 0)
                                                            .trimmed()
                                                            .replace(QLatin1Char(' '), QLatin1Char('_'))));
    }
  } else {
    QSqlQuery q =
        FetchSQL(QStringLiteral("SELECT column_name, data_type FROM information_schema.columns WHERE "
                                "table_schema = current_schema() AND table_name = ? ORDER BY ordinal_position"),
                 {table}, from);
    while (q.next()) {
      const QString name = q.value(0).toString(), type = q.value(1).toString();
      // From the server to a file: integer types become INTEGER, double and real become DOUBLE,
      // bytea becomes BLOB, and everything else becomes TEXT.
      QString declared = QStringLiteral("TEXT");
      if (type == QLatin1String("bigint") || type == QLatin1String("integer") || type == QLatin1String("smallint"))
        declared = QStringLiteral("INTEGER");
      else if (type == QLatin1String("double precision") || type == QLatin1String("real"))
        declared = QStringLiteral("DOUBLE");
      else if (type == QLatin1String("bytea"))
        declared = QStringLiteral("BLOB");
      // Between servers the reported data_type is used unchanged.
      cols << (target == SqlBackend::PostgreSQL
                   ? ServerName(name) + QLatin1Char(' ') + type
                   : QLatin1Char('"') + SqlIdentifier(name) + QStringLiteral("\" ") + declared);
    }
  }
  // A table that is missing in the source lists no columns and ends up here.
  if (cols.isEmpty()) throw EDatabaseError(QStringLiteral("The table %1 has no columns").arg(table));
  const QString name =
      target == SqlBackend::PostgreSQL ? ServerName(table) : QLatin1Char('"') + SqlIdentifier(table) + QLatin1Char('"');
  ExecSQL(QStringLiteral("CREATE TABLE ") + name + QStringLiteral(" (") + cols.join(QStringLiteral(", ")) +
              QLatin1Char(')'),
          {}, to);
}

// ---- writing rows ------------------------------------------------------------------------------

// One value in COPY's text form.
void AppendCopyValue(QByteArray& line, const QVariant& v) {
  if (v.isNull() || !v.isValid()) {
    // COPY's text form writes null as \N.
    line += "\\N";
    return;
  }
  switch (v.typeId()) {
    // COPY reads "\\" as one backslash, so the server receives bytea hex input: bytes 01 AB are
    // written as \\x01ab.
    case QMetaType::QByteArray: line += "\\\\x" + v.toByteArray().toHex(); return;
    case QMetaType::Bool: line += v.toBool() ? "1" : "0"; return;
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::LongLong:
    case QMetaType::ULongLong: line += QByteArray::number(v.toLongLong()); return;
    case QMetaType::Double:
    case QMetaType::Float: {
      const double d = v.toDouble();
      if (std::isnan(d))
        line += "NaN";
      else if (std::isinf(d))
        line += d > 0 ? "Infinity" : "-Infinity";
      else
        line += QByteArray::number(d, 'g', 17);
      return;
    }
    default: break;
  }
  // Other values go as UTF-8 text. Backslash, newline, CR and tab are escaped because they delimit
  // values and rows in COPY text.
  const QByteArray text = v.toString().toUtf8();
  for (const char c : text) {
    switch (c) {
      case '\\': line += "\\\\"; break;
      case '\n': line += "\\n"; break;
      case '\r': line += "\\r"; break;
      case '\t': line += "\\t"; break;
      default: line += c;
    }
  }
}

[[noreturn]] void CopyFailed(PGconn* pg, const QString& table) {
  // Uses libpq's last error message for the session.
  throw EDatabaseError(
      QStringLiteral("Copying %1 failed: %2").arg(table, QString::fromUtf8(PQerrorMessage(pg)).trimmed()));
}

// Rows into a server table through COPY on the connection's own session.
class ServerRowSink {
public:
  // `label`: the table's name for messages, as the source spells it.
  ServerRowSink(const QString& connection, const QString& table, const QStringList& columns, const QString& label)
      : pg_(ServerHandle(connection)), table_(label) {
    QStringList cols;
    for (const QString& c : columns) cols << ServerName(c);
    const QByteArray sql = (QStringLiteral("COPY ") + ServerName(table) + QStringLiteral(" (") +
                            cols.join(QStringLiteral(", ")) + QStringLiteral(") FROM STDIN"))
                               .toUtf8();
    // Starts COPY on the session; anything other than the COPY_IN state throws before any row is
    // written.
    PGresult* r = PQexec(pg_, sql.constData());
    const bool ok = PQresultStatus(r) == PGRES_COPY_IN;
    PQclear(r);
    if (!ok) CopyFailed(pg_, table_);
  }
  ~ServerRowSink() {
    // Reached when Finish was not, for example after an exception. Ending the copy with an error
    // message makes the server abort it, and draining its results leaves the session usable.
    if (!done_) PQputCopyEnd(pg_, "abandoned"), Drain();
  }
  void Put(const QVariantList& values) {
    for (qsizetype i = 0; i < values.size(); ++i) {
      if (i) buffer_ += '\t';
      AppendCopyValue(buffer_, values[i]);
    }
    buffer_ += '\n';
    // Sent in chunks once the buffer passes 1 MiB (1 << 20 = 1048576 bytes).
    if (buffer_.size() > (1 << 20)) Flush();
  }
  // The columns `columns` of SQLite's current row, written as they are stored.
  void PutRow(sqlite3_stmt* s, const std::vector<int>& columns) {
    static constexpr char kHex[] = "0123456789abcdef";
    // Large enough for any int64 and for the shortest round-trip form of a double.
    char number[40];
    for (size_t k = 0; k < columns.size(); ++k) {
      if (k) buffer_ += '\t';
      const int i = columns[k];
      switch (sqlite3_column_type(s, i)) {
        case SQLITE_NULL: buffer_ += "\\N"; break;
        case SQLITE_INTEGER: {
          // Integers are written in decimal with no locale formatting.
          const auto r = std::to_chars(number, number + sizeof number, sqlite3_column_int64(s, i));
          buffer_.append(number, r.ptr - number);
          break;
        }
        case SQLITE_FLOAT: {
          const double d = sqlite3_column_double(s, i);
          if (std::isnan(d)) {
            buffer_ += "NaN";
          } else if (std::isinf(d)) {
            buffer_ += d > 0 ? "Infinity" : "-Infinity";
          } else {
            const auto r = std::to_chars(number, number + sizeof number, d);
            buffer_.append(number, r.ptr - number);
          }
          break;
        }
        case SQLITE_BLOB: {
          const auto* p = static_cast<const unsigned char*>(sqlite3_column_blob(s, i));
          const int n = sqlite3_column_bytes(s, i);
          buffer_ += "\\\\x";
          const qsizetype at = buffer_.size();
          // Grown once to two characters per byte, then filled in place with lowercase hex: byte
          // 0xAB becomes "ab".
          buffer_.resize(at + 2 * qsizetype(n));
          char* out = buffer_.data() + at;
          for (int b = 0; b < n; ++b) *out++ = kHex[p[b] >> 4], *out++ = kHex[p[b] & 15];
          break;
        }
        // Text values are copied byte for byte as stored, escaping only COPY's delimiters and the
        // backslash.
        default: {
          const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(s, i));
          const int n = sqlite3_column_bytes(s, i);
          for (int b = 0; b < n; ++b) {
            switch (p[b]) {
              case '\\': buffer_ += "\\\\"; break;
              case '\n': buffer_ += "\\n"; break;
              case '\r': buffer_ += "\\r"; break;
              case '\t': buffer_ += "\\t"; break;
              default: buffer_ += p[b];
            }
          }
        }
      }
    }
    buffer_ += '\n';
    if (buffer_.size() > (1 << 20)) Flush();
  }
  void Finish() {
    Flush();
    // Set before ending the copy, so a failure below is not followed by a second end in the
    // destructor.
    done_ = true;
    if (PQputCopyEnd(pg_, nullptr) != 1) CopyFailed(pg_, table_);
    if (!Drain()) CopyFailed(pg_, table_);
  }

private:
  void Flush() {
    // An empty buffer is not sent.
    if (!buffer_.isEmpty() && PQputCopyData(pg_, buffer_.constData(), int(buffer_.size())) != 1)
      CopyFailed(pg_, table_);
    buffer_.clear();
  }
  bool Drain() {
    bool ok = true;
    // Reads results until libpq returns none; any result other than COMMAND_OK marks the copy
    // failed.
    while (PGresult* r = PQgetResult(pg_)) {
      if (PQresultStatus(r) != PGRES_COMMAND_OK) ok = false;
      PQclear(r);
    }
    return ok;
  }
  PGconn* pg_;
  QString table_;
  QByteArray buffer_;
  bool done_ = false;
};

// Rows into a file's table through one prepared insert.
class FileRowSink {
public:
  FileRowSink(const QString& connection, const QString& table, const QStringList& columns)
      : insert_(SqliteHandle(connection), Sql(table, columns).toStdString(), true) {}
  // One prepared insert is reused for every row; values bind in the order of `columns`.
  void Put(const QVariantList& values) {
    insert_.start().bindValues(values);
    insert_.run();
  }

private:
  static QString Sql(const QString& table, const QStringList& columns) {
    QStringList cols, marks;
    for (const QString& c : columns)
      cols << QLatin1Char('"') + SqlIdentifier(c) + QLatin1Char('"'), marks << QStringLiteral("?");
    return QStringLiteral("INSERT INTO \"") + SqlIdentifier(table) + QStringLiteral("\" (") +
           cols.join(QStringLiteral(", ")) + QStringLiteral(") VALUES (") + marks.join(QStringLiteral(", ")) +
           QLatin1Char(')');
  }
  Statement insert_;
};

int64_t MapCount(const QString& connection) {
  // The Maps table is found without regard to case; a database without one counts as holding no
  // maps.
  const QString maps = FindName(TableNames(connection), QStringLiteral("Maps"));
  if (maps.isEmpty()) return 0;
  return FetchValue(QStringLiteral("SELECT COUNT(*) FROM ") + SqlIdentifier(maps), {}, connection).toLongLong();
}

}  // namespace

std::vector<TTableDef> MappingTableDefinitions() {
  QFile f(SchemaDirectory() + QStringLiteral("/Mapping.ddf"));
  if (!f.open(QIODevice::ReadOnly))
    throw EDatabaseError(QStringLiteral("Cannot read the definition %1: %2").arg(f.fileName(), f.errorString()));
  // The whole file is read as UTF-8 and handed to the parser line by line.
  return ParseDefinition(QString::fromUtf8(f.readAll()).split(QLatin1Char('\n')));
}

QStringList CreateServerSchema(const QString& connection, const std::vector<TTableDef>& tables) {
  // The extensions are made outside the transaction: a failed statement would end it.
  ExecSQL(QStringLiteral("CREATE EXTENSION IF NOT EXISTS citext"), {}, connection);
  // PostGIS is used only when the server offers it; otherwise the bounds index falls back to the
  // built-in box type.
  const bool postgis =
      FetchValue(QStringLiteral("SELECT 1 FROM pg_available_extensions WHERE name = 'postgis'"), {}, connection)
          .isValid();
  if (postgis) ExecSQL(QStringLiteral("CREATE EXTENSION IF NOT EXISTS postgis"), {}, connection);

  QStringList created;
  // Tables created below commit together. Tables that already exist are skipped and are not in the
  // returned list.
  TTransaction transaction(connection);
  for (const TTableDef& t : tables) {
    if (TableExists(t.Name, connection)) continue;
    QStringList cols;
    for (const TFieldDef& f : t.Fields)
      cols << ServerName(f.Name) + QLatin1Char(' ') + ServerColumnType(f) +
                  (f.Required ? QStringLiteral(" NOT NULL") : QString());
    for (const TIndexDef& i : t.Indexes) {
      // The first index marked P becomes the primary key; any later P index is ignored.
      if (!i.Options.contains(QLatin1Char('P'), Qt::CaseInsensitive)) continue;
      QStringList key;
      for (const QString& k : i.Fields.split(QLatin1Char(';'), Qt::SkipEmptyParts)) key << ServerName(k.trimmed());
      cols << QStringLiteral("PRIMARY KEY (") + key.join(QStringLiteral(", ")) + QLatin1Char(')');
      break;
    }
    ExecSQL(QStringLiteral("CREATE TABLE ") + ServerName(t.Name) + QStringLiteral(" (") +
                cols.join(QStringLiteral(", ")) + QLatin1Char(')'),
            {}, connection);
    for (const TIndexDef& i : t.Indexes) {
      // P indexes are already the primary key, and E indexes are not created on the server.
      if (i.Options.contains(QLatin1Char('P'), Qt::CaseInsensitive) ||
          i.Options.contains(QLatin1Char('E'), Qt::CaseInsensitive))
        continue;
      QStringList key;
      // Fields are separated by ";". D makes every field of the index descending.
      for (const QString& k : i.Fields.split(QLatin1Char(';'), Qt::SkipEmptyParts))
        key << ServerName(k.trimmed()) +
                   (i.Options.contains(QLatin1Char('D'), Qt::CaseInsensitive) ? QStringLiteral(" DESC") : QString());
      // Index names are shared by every table of the schema on the server: the table's name comes first.
      ExecSQL(QStringLiteral("CREATE ") +
                  (i.Options.contains(QLatin1Char('U'), Qt::CaseInsensitive) ? QStringLiteral("UNIQUE ") : QString()) +
                  QStringLiteral("INDEX ") + ServerName(t.Name + QLatin1Char('_') + i.Name) + QStringLiteral(" ON ") +
                  ServerName(t.Name) + QStringLiteral(" (") + key.join(QStringLiteral(", ")) + QLatin1Char(')'),
              {}, connection);
    }
    // A GiST index on the bounds box of each object. least and greatest order swapped bounds, and
    // missing ones widen to ±1e300.
    if (t.Name.compare(QLatin1String("Objects"), Qt::CaseInsensitive) == 0) {
      // An object without usable bounds is indexed with the whole plane, so a search never loses it.
      const QString w = QStringLiteral("coalesce(west, -1e300)"), e = QStringLiteral("coalesce(east, 1e300)");
      const QString s = QStringLiteral("coalesce(south, -1e300)"), n = QStringLiteral("coalesce(north, 1e300)");
      const QString box =
          postgis ? QStringLiteral("ST_MakeEnvelope(least(%1, %2), least(%3, %4), greatest(%1, %2), greatest(%3, %4))")
                        .arg(w, e, s, n)
                  : QStringLiteral("box(point(%1, %3), point(%2, %4))").arg(w, e, s, n);
      ExecSQL(QStringLiteral("CREATE INDEX objects_bounds ON objects USING gist ((") + box + QStringLiteral("))"), {},
              connection);
    }
    created << t.Name;
  }
  transaction.Commit();
  return created;
}

std::vector<TCopiedTable> CopyDatabase(const QString& from, const QString& to, Progress& progress) {
  // Checked before anything is written, so a refused copy leaves both databases untouched.
  if (const int64_t maps = MapCount(to); maps > 0)
    throw EDatabaseError(
        QStringLiteral("The receiving database already holds %1 map(s): copy into a new, empty database").arg(maps));
  // Every table is read from one snapshot of the source, whatever other sessions save meanwhile.
  TTransaction snapshot(from);
  // Must be the first statement after BEGIN for the server to accept the isolation level.
  if (BackendOf(from) == SqlBackend::PostgreSQL)
    ExecSQL(QStringLiteral("SET TRANSACTION ISOLATION LEVEL REPEATABLE READ, READ ONLY"), {}, from);
  const SqlBackend source = BackendOf(from), target = BackendOf(to);
  const QStringList tables = CopiedTables(from);
  int64_t total = 0;
  // The row total is counted inside the snapshot, so it matches the rows copied and drives the
  // progress bar.
  for (const QString& t : tables)
    total += FetchValue(QStringLiteral("SELECT COUNT(*) FROM ") + SqlIdentifier(t), {}, from).toLongLong();

  std::vector<TCopiedTable> copied;
  TTransaction transaction(to);
  RunWithProgress(progress, QStringLiteral("Copying tables"), {}, total, QStringLiteral("Copy"),
                  [&](ProgressStep& step) {
    int64_t done = 0;
    for (const QString& table : tables) {
      step.setInformation(table);
      // The name is looked up again after CreateLike because the receiving engine may store it in
      // another case.
      QString name = FindName(TableNames(to), table);
      if (name.isEmpty()) {
        CreateLike(from, to, table);
        name = FindName(TableNames(to), table);
      }
      const QStringList targetColumns = TableColumns(name, to);
      // Existing target rows are deleted inside the target transaction, so a failed copy restores
      // them.
      DeleteRows(name, {}, {}, to);
      // Named as the file spells it.
      TCopiedTable result{target == SqlBackend::SQLite ? name : table, 0};
      if (source == SqlBackend::SQLite && target == SqlBackend::PostgreSQL) {
        // The bulk direction: SQLite's values go into COPY's text as they are stored.
        Statement rows(SqliteHandle(from), "SELECT * FROM \"" + SqlIdentifier(table).toStdString() + "\"");
        std::vector<int> sourceColumn;
        QStringList columns;
        for (int i = 0; i < rows.columnCount(); ++i) {
          // Source columns the target lacks are skipped. Target columns the source lacks get their
          // default or null.
          const QString c = FindName(targetColumns, QString::fromStdString(rows.columnName(i)));
          if (c.isEmpty()) continue;
          sourceColumn.push_back(i);
          columns << c;
        }
        ServerRowSink sink(to, name, columns, table);
        while (rows.step()) {
          sink.PutRow(rows.handle(), sourceColumn);
          ++result.Rows;
          step.report(++done);
        }
        // Finish must run before the sink leaves scope; otherwise the destructor aborts the COPY.
        sink.Finish();
        copied.push_back(result);
        continue;
      }
      QSqlQuery rows = FetchSQL(QStringLiteral("SELECT * FROM ") + SqlIdentifier(table), {}, from);
      const QSqlRecord record = rows.record();
      std::vector<int> sourceColumn;
      QStringList columns;
      for (int i = 0; i < record.count(); ++i) {
        const QString c = FindName(targetColumns, record.fieldName(i));
        if (c.isEmpty()) continue;
        sourceColumn.push_back(i);
        columns << c;
      }
      QVariantList values;
      // A generic lambda, so both sink types share one row loop.
      auto copyRows = [&](auto& sink) {
        while (rows.next()) {
          values.clear();
          for (const int i : sourceColumn) values << rows.value(i);
          sink.Put(values);
          ++result.Rows;
          step.report(++done);
        }
      };
      if (target == SqlBackend::PostgreSQL) {
        ServerRowSink sink(to, name, columns, table);
        copyRows(sink);
        sink.Finish();
      } else {
        FileRowSink sink(to, name, columns);
        copyRows(sink);
      }
      copied.push_back(result);
    }
    // For a file target, the spatial index is rebuilt from the copied rows when EnsureSpatialIndex
    // reports false.
    if (target == SqlBackend::SQLite && !EnsureSpatialIndex(SqliteHandle(to))) RebuildSpatialIndex(SqliteHandle(to));
  });
  // Reached only when every table copied; an exception leaves this scope and the transaction rolls
  // back.
  transaction.Commit();
  return copied;
}

}  // namespace trevanix
