/*
 * Translates between the store's database targets and its two engines. IsServerTarget tells a
 * server target from a file path. ParseServerTarget then splits a server target through libpq into
 * the fields and option string that a Qt connection takes. For a connection that is already open,
 * BackendOf and ServerHandle tell which engine serves it and reach the libpq session beneath it.
 * The catalogue queries, the server's names and its column types are chosen per engine, so callers
 * bind the same table name on either engine.
 */
#include "store/db/SqlDialect.h"

#include "store/db/Database.h"

#include <QSqlDriver>
#include <libpq-fe.h>

namespace trevanix {

bool IsServerTarget(const QString& target) {
  const QString t = target.trimmed();
  if (t.startsWith(QLatin1String("postgresql://"), Qt::CaseInsensitive) ||
      t.startsWith(QLatin1String("postgres://"), Qt::CaseInsensitive))
    return true;
  // A connection string is key=value words; a file path never starts with a keyword and "=".
  static const char* const keywords[] = {"host=", "hostaddr=", "dbname=", "user=", "port=", "service="};
  for (const char* k : keywords)
    if (t.startsWith(QLatin1String(k), Qt::CaseInsensitive)) return true;
  return false;
}

namespace {

// Backslashes are doubled before quotes are escaped, so the backslash added in front of a quote is
// not doubled again: it's becomes 'it\'s'.
QString QuotedOption(const QString& value) {
  QString v = value;
  v.replace(QLatin1Char('\\'), QLatin1String("\\\\")).replace(QLatin1Char('\''), QLatin1String("\\'"));
  return QLatin1Char('\'') + v + QLatin1Char('\'');
}

}  // namespace

TServerTarget ParseServerTarget(const QString& target) {
  const QByteArray text = target.trimmed().toUtf8();
  char* error = nullptr;
  // libpq reads both the URI form and the keyword form. On failure it may set error, which is null
  // when it ran out of memory.
  PQconninfoOption* options = PQconninfoParse(text.constData(), &error);
  if (!options) {
    const QString message = error ? QString::fromUtf8(error).trimmed() : QStringLiteral("out of memory");
    PQfreemem(error);
    throw EDatabaseError(QStringLiteral("Not a PostgreSQL connection: %1").arg(message));
  }
  TServerTarget t;
  QStringList rest;
  bool password = false;
  // The array ends at an entry with a null keyword. Keywords the target did not give have a null
  // value and are skipped.
  for (const PQconninfoOption* o = options; o->keyword; ++o) {
    if (!o->val) continue;
    const QString key = QString::fromUtf8(o->keyword);
    const QString value = QString::fromUtf8(o->val);
    // The four fields a Qt connection sets directly are taken out, and every other keyword is
    // kept, quoted, for the option string. A password is only noted here, so the array can be
    // freed before anything throws.
    if (key == QLatin1String("password"))
      password = true;
    else if (key == QLatin1String("host"))
      t.Host = value;
    else if (key == QLatin1String("port"))
      t.Port = value;
    else if (key == QLatin1String("dbname"))
      t.Database = value;
    else if (key == QLatin1String("user"))
      t.User = value;
    else
      rest << key + QLatin1Char('=') + QuotedOption(value);
  }
  PQconninfoFree(options);
  // The driver reads ";" in its options as a separator: a value holding one would change.
  for (const QString& word : rest)
    if (word.contains(QLatin1Char(';')))
      throw EDatabaseError(QStringLiteral("A PostgreSQL connection option may not hold \";\": %1")
                               .arg(word.section(QLatin1Char('='), 0, 0)));
  // This check comes after the ";" test, so a target that has both reports the ";" first.
  if (password)
    throw EDatabaseError(QStringLiteral(
        "A PostgreSQL connection may not hold a password: keep it in ~/.pgpass or PGPASSWORD, or use peer "
        "authentication"));
  // The words are joined in the order of libpq's keyword array, not in the order of the target's
  // text; for example, sslmode=require gives "sslmode='require'".
  t.Options = rest.join(QLatin1Char(';'));
  return t;
}

SqlBackend BackendOf(const QString& connection) {
  // Any driver other than PostgreSQL's counts as SQLite.
  return Connection(connection).driver()->dbmsType() == QSqlDriver::PostgreSQL ? SqlBackend::PostgreSQL
                                                                               : SqlBackend::SQLite;
}

pg_conn* ServerHandle(const QString& connection) {
  const QSqlDatabase db = Connection(connection);
  // The driver hands out its native handle inside a QVariant, and the variant's type name shows
  // whether a libpq session is behind it.
  const QVariant v = db.driver()->handle();
  // Qt names the type by the structure libpq's PGconn stands for.
  if (!v.isValid() || (qstrcmp(v.typeName(), "pg_conn*") != 0 && qstrcmp(v.typeName(), "PGconn*") != 0))
    throw EDatabaseError(QStringLiteral("Database \"%1\" is not a PostgreSQL database").arg(connection));
  // The variant holds the pointer itself, so its data is read as a pointer to a PGconn pointer.
  return *static_cast<PGconn* const*>(v.data());
}

QString TableExistsSql(SqlBackend backend) {
  // lower() on both sides makes the match case-insensitive, as COLLATE NOCASE does on SQLite. The
  // one bound value is the table name.
  if (backend == SqlBackend::PostgreSQL)
    return QStringLiteral(
        "SELECT 1 FROM information_schema.tables WHERE table_schema = current_schema() AND "
        "table_type = 'BASE TABLE' AND lower(table_name) = lower(?)");
  return QStringLiteral("SELECT 1 FROM sqlite_master WHERE type='table' AND name=? COLLATE NOCASE");
}

// The server's list leaves out the tables an extension brought (PostGIS's spatial_ref_sys).
QString TableNamesSql(SqlBackend backend) {
  // A pg_depend row of type 'e' marks a table as a member of an extension, and such tables are
  // dropped from the list. Only base tables of the current schema are listed.
  if (backend == SqlBackend::PostgreSQL)
    return QStringLiteral(
        "SELECT t.table_name FROM information_schema.tables t WHERE t.table_schema = current_schema() AND "
        "t.table_type = 'BASE TABLE' AND NOT EXISTS (SELECT 1 FROM pg_depend d WHERE d.deptype = 'e' AND "
        "d.classid = 'pg_class'::regclass AND d.objid = (quote_ident(t.table_schema) || '.' || "
        "quote_ident(t.table_name))::regclass) ORDER BY t.table_name");
  // The underscore is escaped because LIKE reads a bare one as any single character, so only names
  // that begin with sqlite_ are left out.
  return QStringLiteral(
      "SELECT name FROM sqlite_master WHERE type='table' AND name NOT LIKE 'sqlite\\_%' ESCAPE '\\' ORDER BY name");
}

QString TableColumnsSql(SqlBackend backend) {
  if (backend == SqlBackend::PostgreSQL)
    return QStringLiteral(
        "SELECT column_name FROM information_schema.columns WHERE table_schema = current_schema() AND "
        "lower(table_name) = lower(?) ORDER BY ordinal_position");
  return QStringLiteral("SELECT name FROM pragma_table_info(?)");
}

QString ServerName(const QString& name) { return QLatin1Char('"') + SqlIdentifier(name).toLower() + QLatin1Char('"'); }

QString ServerColumnType(const TFieldDef& field) {
  // The type letter is compared in upper case, so a lower-case letter maps the same way.
  switch (field.Type.toUpper().unicode()) {
    // 64 bits for every integer: SQLite does not hold a column to its declared width, so a
    // copied value must never be refused for its size.
    case 'A':
    case 'L':
    case 'B':
    case 'N': return QStringLiteral("bigint");
    case 'F': return QStringLiteral("double precision");
    case 'G': return QStringLiteral("bytea");
    case 'D':
    case 'T': return QStringLiteral("text");
    // Every letter not listed above becomes citext, the case-insensitive text type.
    default: return QStringLiteral("citext");
  }
}

}  // namespace trevanix
