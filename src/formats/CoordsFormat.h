#pragma once
// Text files of positions (one "latitude,longitude" or "easting,northing,zone" per line)
// imported as points: a new layer in the layer group "CoordImport", each position converted
// into the map's coordinate system, a third field becoming the point's label. The system of
// the file is asked for, as the coordinate selector asks it.

#include "formats/Format.h"

namespace trevanix {

class CoordsImporter : public Importer {
public:
  // Without a system the importer asks for it (kCoordSelectorCaption, and the zone of grids).
  CoordsImporter() = default;
  CoordsImporter(int system, int zone) : system_(system), zone_(zone) {}
  ImportSummary read(const QString& path, ImportTarget& into, UserPrompts& ask, Progress& progress) override;

private:
  int system_ = 0;
  int zone_ = 0;
};

}  // namespace trevanix
