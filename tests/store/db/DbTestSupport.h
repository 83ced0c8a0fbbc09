#pragma once
// A temporary mapping database per test, opened the way the program opens it.

#include "base/UserPrompts.h"
#include "store/db/ConfigStore.h"
#include "store/db/Database.h"
#include "store/db/MapDatabase.h"
#include "store/db/SchemaDefinition.h"
#include "store/model/MapManager.h"

#include <QSqlQuery>
#include <QSqlRecord>
#include <QStringList>
#include <QTemporaryDir>
#include <memory>

#include <gtest/gtest.h>

namespace trevanix::test {

// Every row of every table as text, for "nothing changed" checks.
inline QStringList DumpDatabase(const QString& connection) {
  QStringList out;
  for (const QString& table : TableNames(connection)) {
    out << QStringLiteral("# ") + table;
    QStringList rows;
    QSqlQuery q = FetchSQL(QStringLiteral("SELECT * FROM \"%1\"").arg(table), {}, connection);
    while (q.next()) {
      QStringList cells;
      for (int i = 0; i < q.record().count(); ++i)
        cells << (q.value(i).isNull() ? QStringLiteral("<null>") : q.value(i).toString());
      rows << cells.join(QLatin1Char('|'));
    }
    rows.sort();
    out << rows;
  }
  return out;
}

inline QString SchemaText(const QString& connection) {
  QStringList sql;
  QSqlQuery q =
      FetchSQL(QStringLiteral("SELECT type || ' ' || name || ' ' || IFNULL(sql, '') FROM sqlite_master ORDER BY name"),
               {}, connection);
  while (q.next()) sql << q.value(0).toString();
  return sql.join(QLatin1Char('\n'));
}

// A fresh database file with the current schema on "MappingLocal", a manager and a loader.
struct DbFixture : ::testing::Test {
  QTemporaryDir dir;
  ScriptedPrompts prompts;
  ScopedPrompts scoped{prompts};
  QString path;
  std::unique_ptr<TMapDatabase> loader = std::make_unique<TMapDatabase>();
  std::unique_ptr<TMapManager> manager = std::make_unique<TMapManager>();

  DbFixture() {
    path = dir.filePath(QStringLiteral("Mapping.db"));
    OpenMappingDatabase(path, *manager, *loader);
  }
  ~DbFixture() override {
    manager.reset();
    loader.reset();  // its statements go before the connection
    ClearConfigLocations();
    CloseAllConnections();
  }

  // A new manager and loader on the same file, as the next run of the program would have.
  void Reopen() {
    manager.reset();
    loader = std::make_unique<TMapDatabase>();
    manager = std::make_unique<TMapManager>();
    manager->SetLoader(loader.get());
    manager->SetDatabaseName(dbnames::MappingLocal);
  }

  int64_t Changes() const { return TotalChanges(dbnames::MappingLocal); }
};

}  // namespace trevanix::test
