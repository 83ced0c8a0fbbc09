#pragma once
// Where the store's two database engines differ: the embedded SQLite file, the default that
// needs no setup, and a PostgreSQL server shared by several desktops. What must be said
// differently to the server is said here, so the rest of the store keeps writing the plain
// SQL that both accept.
//
// A database target (an alias's value, --db) is a file path, or a server given as a
// "postgresql://" URI or a libpq connection string ("host=... dbname=..."). A server target
// never carries a password: libpq finds it in ~/.pgpass or PGPASSWORD, or the server knows
// the user by peer authentication.

#include "store/db/Database.h"
#include "store/db/SchemaDefinition.h"

#include <QString>
#include <QStringList>

struct pg_conn;

namespace trevanix {

enum class SqlBackend { SQLite, PostgreSQL };

// True when a target names a PostgreSQL server rather than a file.
bool IsServerTarget(const QString& target);

// The parts of a server target, as libpq reads them.
struct TServerTarget {
  QString Host, Port, Database, User;
  // Every other keyword, "key='value'" words joined by ";" (the form the driver takes).
  QString Options;
};
// EDatabaseError for a target libpq cannot read, and for one that holds a password.
TServerTarget ParseServerTarget(const QString& target);

// The engine behind an open connection.
SqlBackend BackendOf(const QString& connection);
// libpq's handle of an open server connection (bulk work through COPY on the same session).
pg_conn* ServerHandle(const QString& connection);

// Statements of the access layer that read the catalogue, each taking the table name as its
// one bound value where it needs one. Names compare without regard to case on both engines.
QString TableExistsSql(SqlBackend backend);
QString TableNamesSql(SqlBackend backend);
QString TableColumnsSql(SqlBackend backend);

// A table or column name as the server keeps it: folded to lower case and quoted, so that the
// store's unquoted names in plain SQL find it and a name that is a keyword still works.
QString ServerName(const QString& name);
// The server's column type for a field of a definition. Text is case-insensitive (citext),
// as the store's comparisons expect; integers are 64-bit, booleans stay 0/1 integers and dates ISO-8601 text, as
// on SQLite, so that values copy between the engines unchanged.
QString ServerColumnType(const TFieldDef& field);

}  // namespace trevanix
