#pragma once
// Waypoint and track files of hand-held GPS units.
//
// The PCX5 text files of Garmin units (".grm", ".wpt", ".trk": records of blank-separated
// fields, the first character the record type; positions in packed degrees-minutes-seconds,
// degrees and minutes, decimal degrees or UTM as the file's U record says) and Magellan
// waypoint files (".wpt": "WPT" lines with ddmm.mmm positions) are read into a new layer of
// the group "Garmin"; MapSource text exports (".txt", tab-separated, positions in decimal
// degrees, degrees and minutes, degrees, minutes and seconds, or UTM) into a new layer of the
// group "MapSource Text". Waypoints become labelled Points, tracks Lines; every position is
// converted from WGS84 (UTM: the grid of its zone) into the map's system.

#include "formats/Format.h"

namespace trevanix {

class Pcx5Importer : public Importer {
public:
  ImportSummary read(const QString& path, ImportTarget& into, UserPrompts& ask, Progress& progress) override;
};

class MapSourceTextImporter : public Importer {
public:
  ImportSummary read(const QString& path, ImportTarget& into, UserPrompts& ask, Progress& progress) override;
};

}  // namespace trevanix
