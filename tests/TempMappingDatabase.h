// A fresh mapping database file opened the way the program opens it (schema, configuration
// store, manager and loader), closed again in the right order: the loader's statements go
// before the connections.
#pragma once

#include "store/db/ConfigStore.h"
#include "store/db/Database.h"
#include "store/db/MapDatabase.h"
#include "store/model/MapManager.h"

#include <QTemporaryDir>
#include <memory>

namespace trevanix::test {

struct TempMappingDatabase {
  QTemporaryDir dir;
  std::unique_ptr<TMapDatabase> loader = std::make_unique<TMapDatabase>();
  std::unique_ptr<TMapManager> manager = std::make_unique<TMapManager>();

  TempMappingDatabase() { OpenMappingDatabase(dir.filePath(QStringLiteral("Mapping.db")), *manager, *loader); }
  ~TempMappingDatabase() {
    manager.reset();
    loader.reset();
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
  TempMappingDatabase(const TempMappingDatabase&) = delete;
  TempMappingDatabase& operator=(const TempMappingDatabase&) = delete;
};

}  // namespace trevanix::test
