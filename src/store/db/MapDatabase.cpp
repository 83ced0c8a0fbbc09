#include "store/db/MapDatabase.h"

#include "store/db/MapDatabaseRows.h"

namespace trevanix {

// ---- identifiers ------------------------------------------------------------------------------------

int32_t AllocateID(const QString& key, const QString& connection) {
  // The counter is read and raised by one statement, which takes the row's write lock first:
  // two sessions on a shared server (or two connections to one file) never get the same number.
  static const QString raise = QStringLiteral(
      "UPDATE ID SET ID = COALESCE(ID, 0) + 1 WHERE KeyName = ? AND COALESCE(ID, 0) >= 0 AND "
      "COALESCE(ID, 0) < 2147483647 RETURNING ID");
  TTransaction tx(connection);
  QVariant next = FetchValue(raise, {key}, connection);
  if (!next.isValid()) {
    // No counter row, or one at its end. The row is made unless there is one (a session that
    // makes it at the same moment wins, and this one then raises it); a row that still cannot
    // be raised is at its end.
    ExecSQL(QStringLiteral("INSERT INTO ID (KeyName, ID) SELECT ?, 0 WHERE NOT EXISTS (SELECT 1 FROM ID WHERE "
                           "KeyName = ?) ON CONFLICT DO NOTHING"),
            {key, key}, connection);
    next = FetchValue(raise, {key}, connection);
    if (!next.isValid()) throw EMapError(QStringLiteral("Identifier counter %1 is exhausted").arg(key));
  }
  tx.Commit();
  return int32_t(next.toLongLong());
}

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

Statement& TMapDatabase::Prepare(const std::string& sql) {
  auto it = statements_.find(sql);
  if (it == statements_.end()) it = statements_.emplace(sql, std::make_unique<Statement>(Handle(), sql, true)).first;
  return it->second->start();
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
  while (pt.step()) {
    TMapPointTable t;
    t.PointTableID = int32_t(pt.getInt(0));
    t.TableName = SqlIdentifier(pt.getText(1));
    t.Description = pt.getText(2);
    t.PointType = int32_t(pt.getInt(3));
    try {
      manager.PointTable(t.PointTableID);
    } catch (const Exception&) {
      manager.AddPointTable(t);
    }
  }
  Statement& fonts = Prepare("SELECT FontID, FontName FROM Fonts ORDER BY FontID");
  while (fonts.step()) manager.RegisterFont(int32_t(fonts.getInt(0)), fonts.getText(1));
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
  sel.bindText(key);
  const bool found = sel.step();
  const int64_t stored = found ? sel.getInt(0) : 0;
  sel.start();  // release the read before writing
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
    Prepare("UPDATE ID SET ID=? WHERE KeyName=?").bindInt(next).bindText(key).run();
  else
    Prepare("INSERT INTO ID (KeyName, ID) VALUES (?, ?)").bindText(key).bindInt(next).run();
  return next;
}

void TMapDatabase::WritePendingIDs() {
  for (const auto& [lower, p] : pendingIDs_) {
    if (p.stored)
      Prepare("UPDATE ID SET ID=? WHERE KeyName=?").bindInt(p.next).bindText(p.key).run();
    else
      Prepare("INSERT INTO ID (KeyName, ID) VALUES (?, ?)").bindText(p.key).bindInt(p.next).run();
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
      if (Prepare("UPDATE ID SET ID=? WHERE KeyName=? AND ID<?").bindInt(floor).bindText(key).bindInt(floor).run() == 0)
        Prepare("INSERT INTO ID (KeyName, ID) SELECT ?, ? WHERE NOT EXISTS (SELECT 1 FROM ID WHERE KeyName=?)")
            .bindText(key)
            .bindInt(floor)
            .bindText(key)
            .run();
    } catch (const Exception&) {
      // the in-memory floor still keeps this run from handing the numbers out again
    }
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
