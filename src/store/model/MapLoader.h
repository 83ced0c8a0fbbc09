#pragma once
// The persistence behind the model.

#include <QString>
#include <cstdint>
#include <optional>
#include <span>

namespace trevanix {

class TMapManager;
class TMap;
class TMapLayer;
class TMapObject;
struct TMapRect;

// The persistence behind the model: reads and writes rows of the mapping database.
// Each call reports its own partial-data messages and raises what it cannot handle.
class TMapLoader {
public:
  virtual ~TMapLoader() = default;
  // A database name was chosen: read the point-table descriptors and the fonts into the
  // manager (AddPointTable, RegisterFont). Close is called for the name being left.
  virtual void Open(TMapManager& manager, const QString& databaseName) = 0;
  virtual void Close(const QString& databaseName) = 0;
  // The next identifier of a key (one counter per key).
  virtual int32_t NextID(const QString& key) = 0;
  // Reads the map row with its groups and layers (no objects).
  virtual void LoadMap(TMap& map, int32_t mapID) = 0;
  virtual void SaveMap(TMap& map) = 0;
  // Reads the objects of a layer with their styles and bounds (no vertices).
  virtual void LoadLayerObjects(TMapLayer& layer) = 0;
  // Reads the objects of a layer that can reach `area` when drawn at `unitsPerPixel` map units
  // a pixel and that were not read before (LoadLayerObjects later reads the rest). False when
  // this loader reads whole layers only; the caller then reads the layer whole.
  virtual bool LoadLayerObjectsWithin(TMapLayer& /*layer*/, const TMapRect& /*area*/, double /*unitsPerPixel*/) {
    return false;
  }
  // Reads the vertices of an object (appending them with TMapPoint::Create and friends).
  virtual void LoadObjectPoints(TMapObject& object) = 0;
  // Reads the vertices of several objects, none of them in memory, as LoadObjectPoints does
  // for each; a loader can read them together. On an error the caller drops what was read.
  virtual void LoadPointsOfObjects(std::span<TMapObject* const> objects) {
    for (TMapObject* o : objects) LoadObjectPoints(*o);
  }
  // Owner lookups by identifier, for elements not loaded yet.
  virtual std::optional<int32_t> MapOfLayerGroup(int32_t layerGroupID) = 0;
  virtual std::optional<int32_t> LayerGroupOfLayer(int32_t layerID) = 0;
  virtual std::optional<int32_t> LayerOfObject(int32_t objectID) = 0;
  virtual bool LayerGroupExists(int32_t layerGroupID) = 0;
  virtual bool LayerExists(int32_t layerID) = 0;
  // Appends (FontID, FontName) to the font table.
  virtual void AddFont(int32_t fontID, const QString& name) = 0;
  // Removes the rows of an image (and its file when asked).
  virtual void DeleteImageRows(int32_t imageID, bool deleteFile) = 0;
};

}  // namespace trevanix
