#pragma once
// Copying a whole mapping database between the two engines: a file to a PostgreSQL server so
// that a farm can move its maps there, and a server database back into a file to take a copy
// home.

#include "base/Progress.h"
#include "store/db/SchemaDefinition.h"

#include <QString>
#include <QStringList>
#include <cstdint>
#include <vector>

namespace trevanix {

struct TCopiedTable {
  QString Name;
  int64_t Rows = 0;
};

// The tables of the mapping database as the shipped definition text describes them.
std::vector<TTableDef> MappingTableDefinitions();

// Creates on a server database the definition's tables it lacks, with their keys and
// indexes, and the GiST index of object bounds (PostGIS's when the server has it, else the
// server's own box type); the names of the tables created. Runs in one transaction.
QStringList CreateServerSchema(const QString& connection, const std::vector<TTableDef>& tables);

// Copies every table of the database on `from` into the one on `to` (either engine), in one
// transaction on `to`: the receiving tables lose the rows they held (the fixed rows of the
// schema) and get the source's rows, columns matched by name; a table the receiving database
// lacks is made from the source's columns. A file receiving the copy gets its spatial index
// packed again. Refused, with nothing changed, when the receiving database already holds maps.
// Progress counts rows and can cancel (SilentAbort, nothing changed).
std::vector<TCopiedTable> CopyDatabase(const QString& from, const QString& to, Progress& progress);

}  // namespace trevanix
