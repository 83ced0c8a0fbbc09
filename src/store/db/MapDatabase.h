#pragma once
// The mapping database behind the map model: reads maps with their groups and layers, a
// layer's objects on first display and an object's vertices on first use, and saves a map
// back in one transaction.
//
// Saving writes only what changed: objects whose Modified flag is set, and map, group and
// layer rows whose values differ from what was last read or written. Rows are deleted only
// when this loader has read or written them and their element is gone from memory, so a map
// or layer that could be read only in part never loses the rows it did not read.

#include "store/db/RowFeed.h"
#include "store/db/SchemaDefinition.h"
#include "store/model/MapLoader.h"
#include "store/model/MapManager.h"

#include <QDateTime>
#include <QString>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>

struct sqlite3;

namespace trevanix {

class Statement;

// The next identifier of a key straight from the `ID` table of a connection (for modules
// that work without a map manager).
int32_t AllocateID(const QString& key, const QString& connection);

class TMapDatabase : public TMapLoader {
public:
  TMapDatabase();
  ~TMapDatabase() override;
  TMapDatabase(const TMapDatabase&) = delete;
  TMapDatabase& operator=(const TMapDatabase&) = delete;

  void Open(TMapManager& manager, const QString& databaseName) override;
  void Close(const QString& databaseName) override;
  int32_t NextID(const QString& key) override;
  void LoadMap(TMap& map, int32_t mapID) override;
  // Saves the map in one transaction. A failure is shown as "Error during save at stage
  // "STAGE"" with the message, the database stays as it was, the model keeps its unsaved
  // state, and SilentAbort ends the command.
  void SaveMap(TMap& map) override;
  void LoadLayerObjects(TMapLayer& layer) override;
  bool LoadLayerObjectsWithin(TMapLayer& layer, const TMapRect& area, double unitsPerPixel) override;
  void LoadObjectPoints(TMapObject& object) override;
  // Vertices of plain point tables come in ObjectID order, one statement per range of
  // neighbouring objects; other tables are read object by object.
  void LoadPointsOfObjects(std::span<TMapObject* const> objects) override;
  std::optional<int32_t> MapOfLayerGroup(int32_t layerGroupID) override;
  std::optional<int32_t> LayerGroupOfLayer(int32_t layerID) override;
  std::optional<int32_t> LayerOfObject(int32_t objectID) override;
  bool LayerGroupExists(int32_t layerGroupID) override;
  bool LayerExists(int32_t layerID) override;
  void AddFont(int32_t fontID, const QString& name) override;
  void DeleteImageRows(int32_t imageID, bool deleteFile) override;

  const QString& ConnectionName() const { return connection_; }

  // For a command that saves a large import in steps inside one transaction of its own: while
  // a batch is open, saves leave the spatial index alone and remember what they wrote, and
  // EndIndexBatch brings the index up to date at once (packing it again when the batch is
  // large), which must happen before that transaction commits. A loader closed or destroyed
  // with a batch open forgets it: its transaction is rolled back.
  void BeginIndexBatch();
  void EndIndexBatch();

  // For a caller that draws one area and never saves (a render to a file): layers read from
  // now on bring every object except the lines and polygons that cannot reach the area, that
  // is whose bounds, widened by 16 pixels plus twice their pen width at `unitsPerPixel` map
  // units a pixel, stay clear of it. A map read this way cannot be saved.
  void SetReadWindow(const TMapRect& area, double unitsPerPixel);

private:
  class ObjectFeed;
  struct SaveState;
  struct MapRow;
  struct GroupRow;
  struct LayerRow;

  Statement& Prepare(const std::string& sql);
  // The first column of the first row of a query with one identifier parameter.
  std::optional<int32_t> FirstInt(const std::string& sql, int32_t id);
  void ForgetStatements();
  sqlite3* Handle() const;
  void SaveGroup(TMap& map, TMapLayerGroup& group, SaveState& st);
  void SaveLayer(TMap& map, TMapLayer& layer, SaveState& st);
  void SaveObject(TMapObject& object, int32_t layerID, bool withVertices, double order, SaveState& st);
  void SaveVertices(TMapObject& object, SaveState& st);
  void FlushObjects();
  void FlushVertices();
  void DeleteObjectRows(int32_t objectID, int32_t pointTableID);
  void FlushGroups(TMap& map, SaveState& st);
  void FlushLayers(TMap& map, SaveState& st);
  void RestoreIDCounters();
  void WritePendingIDs();
  void ForgetPendingIDs();

  TMapManager* manager_ = nullptr;
  QString connection_;
  sqlite3* db_ = nullptr;
  std::unordered_map<std::string, std::unique_ptr<Statement>> statements_;
  // Rows of new objects waiting to be written.
  std::unique_ptr<ObjectFeed> queuedObjects_;
  // Plain vertices waiting to be written, all for one point table.
  VertexFeed queuedVertices_;
  std::string queuedTable_;
  struct ReadWindow {
    TMapRect area;
    double unitsPerPixel = 0;
  };
  std::optional<ReadWindow> readWindow_;
  // Reads a layer's objects (within a window when one is given); `inParts`: the layer is being
  // read in parts, and the rows read are remembered in partlyRead_.
  void ReadLayerObjects(TMapLayer& layer, const ReadWindow* window, bool inParts);
  // Per layer read in parts, the objects read so far: they are not read again, and while the
  // layer is not read whole only these are deletion candidates of its rows.
  std::unordered_map<int32_t, std::unordered_set<int32_t>> partlyRead_;
  bool hasSpatialIndex_ = false;
  struct IndexBatch;
  std::unique_ptr<IndexBatch> indexBatch_;
  bool groupsHaveManualLoading_ = true;
  bool layersHaveManualLoading_ = true;
  // The highest identifier handed out per key (lower-case): a rolled-back save cannot make
  // the ID table hand out the same number twice.
  std::map<QString, int32_t> idFloor_;
  // While a map is saved, counters are bumped here and written once before the commit.
  struct PendingID {
    QString key;
    bool stored = false;  // the key has a row in the ID table
    int32_t next = 0;
  };
  bool deferIDs_ = false;
  std::map<QString, PendingID> pendingIDs_;
  // The counter asked for last within a save, and its floor: the next call for the same key
  // needs no look-up.
  QString lastPendingKey_;
  PendingID* lastPending_ = nullptr;
  int32_t* lastFloor_ = nullptr;
  // Per layer, ObjectsDropped() of the manager when the layer's rows were last looked through
  // for objects gone from memory.
  std::unordered_map<int32_t, uint64_t> layersChecked_;
  // Rows this loader read or wrote and that still exist (deletion candidates).
  std::unordered_set<int32_t> knownGroups_, knownLayers_;
  // The same for object rows, with the drawing order each row holds (NaN for none: such rows
  // come first, in identifier order).
  std::unordered_map<int32_t, double> knownObjects_;
  // The values of map, group and layer rows as last read or written.
  std::unordered_map<int32_t, std::unique_ptr<MapRow>> mapRows_;
  std::unordered_map<int32_t, std::unique_ptr<GroupRow>> groupRows_;
  std::unordered_map<int32_t, std::unique_ptr<LayerRow>> layerRows_;
};

// Opens the mapping database file on connection "MappingLocal" (created when missing),
// brings its schema up to date from the definition database, points the configuration
// store at it and plugs the loader into the manager. A schema that has to be built or
// rebuilt shows its progress on the display given, where it can be cancelled.
TSchemaRunResult OpenMappingDatabase(const QString& path, TMapManager& manager, TMapDatabase& loader,
                                     bool checkEveryTable = false, Progress* progress = nullptr);
// The reverse: the manager forgets the database and every connection is closed.
void CloseMappingDatabase(TMapManager& manager);

}  // namespace trevanix
