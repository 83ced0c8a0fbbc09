#pragma once
// Text files of field vehicles and survey contractors.
//
// - SoilTrax files (".sxe"): "$paddock:" and "$operation:" directives, then sections of
//   waypoints (WGS84 latitude/longitude), soil samples (WGS84, label in field 3) and
//   boundaries (MGA94 easting, northing and zone, objects closed by "+" lines); read into the
//   group "SoilTrax", every position converted into the map's system.
// - Fugro files (".trk" one track, ".pts" labelled points, ".ope" labelled polygons): a header
//   line, then Y, X, Z in fields 1-3. Positions that read as longitude and latitude are WGS84;
//   others are grid positions whose system and zone the user gives.

#include "formats/Format.h"

namespace trevanix {

class SoilTraxImporter : public Importer {
public:
  ImportSummary read(const QString& path, ImportTarget& into, UserPrompts& ask, Progress& progress) override;
};

class FugroImporter : public Importer {
public:
  ImportSummary read(const QString& path, ImportTarget& into, UserPrompts& ask, Progress& progress) override;
};

}  // namespace trevanix
