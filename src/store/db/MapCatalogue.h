#pragma once
// What the windows and the command line ask about the maps and layers of a mapping database
// without reading them into the model: which map to open, lists with counts, layers with
// their bounds.

#include "geo/CoordSystems.h"
#include "store/db/Database.h"

#include <QString>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

namespace trevanix {

class TMapManager;

class MapCatalogue {
public:
  struct MapEntry {
    int32_t id = 0;
    QString name;
    QString coordSystem;  // as stored
    int64_t groups = 0, layers = 0, objects = 0;
  };
  struct LayerEntry {
    QString map, group, layer;
    int64_t objects = 0;
    TMapRect bounds;  // not set (MapRectIsSet) when the layer has none
  };
  struct Counts {
    int64_t maps = 0, groups = 0, layers = 0, objects = 0, vertices = 0;
  };

  explicit MapCatalogue(const QString& connection = dbnames::MappingLocal) : connection_(connection) {}

  // The map with the lowest identifier; none in an empty database.
  std::optional<int32_t> firstMap() const;
  // The map of that name (the lowest identifier when several share it).
  std::optional<int32_t> mapNamed(const QString& name) const;
  int64_t mapCount() const;
  // Identifier and name of every map, by name.
  std::vector<std::pair<int32_t, QString>> mapNames() const;
  // Every map with its counts, by identifier.
  std::vector<MapEntry> maps() const;
  // The layers of every map or of the map of that name, in map, group and layer order.
  std::vector<LayerEntry> layers(const std::optional<QString>& mapName = {}) const;
  // Rows of the database; vertices of every point table the manager knows.
  Counts counts(const TMapManager& manager) const;
  // Lets reads take pages straight from the mapped file (for a command that only reads).
  void mapFileForReading() const;

private:
  QString connection_;
};

// Deletes every map-related row (maps, groups, layers, objects and their vertices, views,
// images and the settings other than the one-off fix markers) in one transaction: all of it or
// nothing. The model in memory is not touched.
void CullMapData(const QString& connection = dbnames::MappingLocal);

}  // namespace trevanix
