/*
 * Sorts the shapes of a shapefile into eight status layers of a new layer group, by the VM_SYMBOL
 * value in the .dbf table beside it, and gives each shape its status's fill. The shape reader
 * handles the geometry and passes each object with its record number to a callback, which restyles
 * the object and moves it. If anything throws once the group exists, the group is destroyed before
 * the error goes on.
 */
#include "formats/VegetationFormat.h"

#include "base/Errors.h"
#include "base/Numbers.h"
#include "formats/DbfTable.h"
#include "formats/ShapeFormat.h"
#include "store/model/MapManager.h"
#include "store/model/StandardLayers.h"

#include <QFileInfo>
#include <cmath>

namespace trevanix {

namespace {

// Red goes in the low byte and blue in the third, so Rgb(255, 102, 15) is 0x0F66FF.
constexpr uint32_t Rgb(uint32_t r, uint32_t g, uint32_t b) { return r | g << 8 | b << 16; }

// The entries are in layer order, and "Other" must stay at index 7, because VegetationStatusOf
// falls back to that index.
constexpr VegetationStatus kStatuses[8] = {
    {67, "Endangered - Dominant", Rgb(255, 54, 255), 0},
    {65, "Endangered - SubDominant", Rgb(255, 168, 255), 0},
    {117, "Of Concern - Dominant", Rgb(255, 102, 15), 0},
    {115, "Of Concern - SubDominant", Rgb(255, 208, 145), 0},
    {171, "Not Of Concern - Dominant", Rgb(125, 255, 177), 0},
    {249, "Not Of Concern - Plantation forest", Rgb(255, 255, 217), 0},
    {253, "Not Of Concern - Water - Dam or Reservoir", Rgb(230, 255, 255), 0},
    {-1, "Other", 0x000000, 1},
};

}  // namespace

std::span<const VegetationStatus, 8> VegetationStatuses() { return kStatuses; }

const VegetationStatus& VegetationStatusOf(int symbol) {
  for (const VegetationStatus& s : kStatuses)
    if (s.symbol == symbol && symbol >= 0) return s;
  return kStatuses[7];
}

ImportSummary VegetationImporter::read(const QString& path, ImportTarget& into, UserPrompts& ask, Progress& progress) {
  if (!into.map) throw EMapError(QStringLiteral("No map to import into"));
  TMap& map = *into.map;
  TMapManager& manager = *map.Manager();
  const QString tablePath = FindCompanion(path, QStringLiteral("dbf"));
  if (tablePath.isEmpty()) throw EMapError(QStringLiteral("No table (.dbf) beside ") + path);
  const DbfTable table(tablePath);
  const int field = table.fieldIndex(QStringLiteral("VM_SYMBOL"));
  if (field < 0) throw EMapError(tablePath + QStringLiteral(" has no field VM_SYMBOL"));

  TMapLayerGroup* group = map.AddLayerGroup(UniqueGroupName(
      manager, into.groupName.isEmpty() ? QStringLiteral("Vegetation Management Status") : into.groupName));
  ImportSummary s;
  try {
    TMapLayer* layers[8];
    // layers[i] belongs to kStatuses[i]; the callback depends on that pairing.
    for (int i = 0; i < 8; ++i) {
      layers[i] = group->AddLayer(UniqueLayerName(manager, QString::fromLatin1(kStatuses[i].layer)));
      layers[i]->SetVisible(true);
      s.layers.push_back(layers[i]);
    }
    ShapeImporter shapes;
    // Every shape lands here first, and the callback then moves it.
    shapes.targetLayer = layers[0];
    shapes.onObject = [&](TMapObject& o, int record) {
      int symbol = -1;
      // A record beyond the table, unparsable text, a negative value or one above INT32_MAX leaves
      // -1 ("Other"); 67.8 truncates to 67.
      if (record < table.recordCount()) {
        const std::optional<double> v = TryStrToFloat(table.fieldText(record, field));
        const std::optional<int64_t> whole = v ? TryTrunc(*v) : std::nullopt;
        if (whole && *whole >= 0 && *whole <= INT32_MAX) symbol = int(*whole);
      }
      const VegetationStatus& status = VegetationStatusOf(symbol);
      TMapStyle style = o.Style();
      style.FillColor = status.fillColour;
      style.FillStyle = status.fillStyle;
      o.SetStyle(style);
      // status refers into kStatuses, so the pointer difference is its index, 0 to 7.
      o.SetLayer(layers[&status - kStatuses]);
    };
    // This is a copy, so the caller's target keeps its label fields.
    ImportTarget target = into;
    target.labelFields = QStringList();  // the statuses are the layers: no label layers
    const ImportSummary read = shapes.read(path, target, ask, progress);
    s.objects = read.objects;
  } catch (...) {
    group->Destroy();
    throw;
  }
  SettleImportedBounds(s.layers);
  QStringList counts;
  for (TMapLayer* l : s.layers)
    if (!l->Objects().Empty()) counts << QStringLiteral("%1: %2").arg(l->Name()).arg(l->Objects().Count());
  s.message = QStringLiteral("Imported %1 shapes into the group \"%2\"").arg(s.objects).arg(group->Name());
  if (!counts.isEmpty()) s.message += QStringLiteral("\n") + counts.join(QLatin1Char('\n'));
  return s;
}

}  // namespace trevanix
