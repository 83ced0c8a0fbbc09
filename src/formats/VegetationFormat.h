#pragma once
// Vegetation management shapefiles: each shape is sorted by the VM_SYMBOL value of its table
// record into one of eight status layers of a new group, with that status's fill colour.

#include "formats/Format.h"

#include <QString>
#include <span>

namespace trevanix {

struct VegetationStatus {
  int symbol;  // VM_SYMBOL; -1 for every other value
  const char* layer;
  uint32_t fillColour;  // Windows colour value
  uint8_t fillStyle;
};
// The eight statuses, "Other" last.
std::span<const VegetationStatus, 8> VegetationStatuses();
// The status of a VM_SYMBOL value ("Other" for any value not listed).
const VegetationStatus& VegetationStatusOf(int symbol);

// path: the shapefile; its .dbf beside it must hold the field VM_SYMBOL.
class VegetationImporter : public Importer {
public:
  ImportSummary read(const QString& path, ImportTarget& into, UserPrompts& ask, Progress& progress) override;
};

}  // namespace trevanix
