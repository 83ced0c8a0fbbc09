/*
 * Answers questions about maps, layers and row counts with SQL run directly on the connection's
 * SQLite handle, without building the model. Each method prepares its own statement, steps through
 * the result and copies the rows into plain structs or identifiers. `counts` uses the manager only
 * to learn the table name of each known point table. `CullMapData` empties the map tables and most
 * settings inside one transaction.
 */
#include "store/db/MapCatalogue.h"

#include "store/db/Statement.h"
#include "store/db/VertexBlob.h"
#include "store/model/MapManager.h"

namespace trevanix {

namespace {

// Runs a query whose first column of its first row is a number; yields 0 when the query returns no
// row.
int64_t Count(sqlite3* db, const std::string& sql) {
  Statement q(db, sql);
  return q.step() ? q.getInt(0) : 0;
}

// Reads the first row's first column as an identifier; an empty result and a NULL value both give
// nullopt.
std::optional<int32_t> FirstID(Statement& q) {
  if (!q.step() || q.isNull(0)) return std::nullopt;
  return int32_t(q.getInt(0));
}

}  // namespace

std::optional<int32_t> MapCatalogue::firstMap() const {
  Statement q(SqliteHandle(connection_), "SELECT MapID FROM Maps ORDER BY MapID LIMIT 1");
  return FirstID(q);
}

std::optional<int32_t> MapCatalogue::mapNamed(const QString& name) const {
  Statement q(SqliteHandle(connection_), "SELECT MapID FROM Maps WHERE Description = ? ORDER BY MapID LIMIT 1");
  q.bindText(name);
  return FirstID(q);
}

int64_t MapCatalogue::mapCount() const { return Count(SqliteHandle(connection_), "SELECT COUNT(*) FROM Maps"); }

std::vector<std::pair<int32_t, QString>> MapCatalogue::mapNames() const {
  Statement q(SqliteHandle(connection_), "SELECT MapID, Description FROM Maps ORDER BY Description");
  std::vector<std::pair<int32_t, QString>> out;
  while (q.step()) out.emplace_back(int32_t(q.getInt(0)), q.getText(1));
  return out;
}

std::vector<MapCatalogue::MapEntry> MapCatalogue::maps() const {
  // Objects are counted through their layer, since an object row is tied to a map only via Layers.
  Statement q(SqliteHandle(connection_),
              "SELECT m.MapID, m.Description, m.CoordSystem, "
              "(SELECT COUNT(*) FROM LayerGroups g WHERE g.MapID = m.MapID), "
              "(SELECT COUNT(*) FROM Layers l WHERE l.MapID = m.MapID), "
              "(SELECT COUNT(*) FROM Objects o JOIN Layers l ON o.LayerID = l.LayerID WHERE l.MapID = m.MapID) "
              "FROM Maps m ORDER BY m.MapID");
  std::vector<MapEntry> out;
  while (q.step())
    out.push_back({int32_t(q.getInt(0)), q.getText(1), q.getText(2), q.getInt(3), q.getInt(4), q.getInt(5)});
  return out;
}

std::vector<MapCatalogue::LayerEntry> MapCatalogue::layers(const std::optional<QString>& mapName) const {
  std::string sql =
      "SELECT m.Description, g.Description, l.Description, "
      "(SELECT COUNT(*) FROM Objects o WHERE o.LayerID = l.LayerID), l.West, l.North, l.East, l.South "
      "FROM Layers l JOIN LayerGroups g ON g.LayerGroupID = l.LayerGroupID JOIN Maps m ON m.MapID = l.MapID";
  // The placeholder is added only together with its bind below, so the SQL and the bound values
  // always match in count.
  if (mapName) sql += " WHERE m.Description = ?";
  sql += " ORDER BY m.MapID, g.LayerGroupID, l.LayerID";
  Statement q(SqliteHandle(connection_), sql);
  if (mapName) q.bindText(*mapName);
  std::vector<LayerEntry> out;
  while (q.step()) out.push_back({q.getText(0), q.getText(1), q.getText(2), q.getInt(3), q.getRect(4, 5, 6, 7)});
  return out;
}

MapCatalogue::Counts MapCatalogue::counts(const TMapManager& manager) const {
  sqlite3* db = SqliteHandle(connection_);
  Counts c;
  // Point table ids the manager cannot resolve make PointTable throw and are skipped, as are
  // tables missing from this database.
  for (int id = ptPoints3d; id <= ptPoints3dVar20x50; ++id) {
    QString table;
    try {
      table = manager.PointTable(id).TableName;
    } catch (const Exception&) {
      continue;
    }
    if (!TableExists(table, connection_)) continue;
    // A packed table stores several vertices per row with a PointCount, so its counts are summed;
    // ifnull turns the NULL that SUM gives on an empty table into 0.
    c.vertices += Count(db, ((IsPackedPointTable(id) ? QStringLiteral("SELECT ifnull(SUM(PointCount), 0) FROM ")
                                                     : QStringLiteral("SELECT COUNT(*) FROM ")) +
                             SqlIdentifier(table))
                                .toStdString());
  }
  c.maps = Count(db, "SELECT COUNT(*) FROM Maps");
  c.groups = Count(db, "SELECT COUNT(*) FROM LayerGroups");
  c.layers = Count(db, "SELECT COUNT(*) FROM Layers");
  c.objects = Count(db, "SELECT COUNT(*) FROM Objects");
  return c;
}

// Sets a memory-map limit of 1073741824 bytes (1 GiB).
void MapCatalogue::mapFileForReading() const { ExecSqlite(SqliteHandle(connection_), "PRAGMA mmap_size=1073741824"); }

void CullMapData(const QString& connection) {
  TTransaction tx(connection);
  for (const char* table :
       {"Maps", "LayerGroups", "Layers", "Objects", "Points3d", "Points3dText", "Points3dNotes", "Points3dVar10x10",
        "Points3dVar20x10", "Points3dVar10x50", "Points3dVar20x50", "Views", "ViewsMaps", "ViewsLayerGroups",
        "ViewsLayers", "ViewsPrintInfo", "Images", "ImageDigitise"})
    ExecSQL(QStringLiteral("DELETE FROM ") + QString::fromLatin1(table), {}, connection);
  // Keeps only the Config rows whose Domain starts with '$'.
  ExecSQL(QStringLiteral("DELETE FROM Config WHERE Domain NOT LIKE '$%'"), {}, connection);
  tx.Commit();
}

}  // namespace trevanix
