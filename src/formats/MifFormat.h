#pragma once
// MapInfo Interchange Format drawings (the ".mif" text file; the ".mid" table beside it is
// not read).
//
// Import reads the graphic objects of the data section into one new layer of the layer group
// "MapInfo": regions as Polygons (a ring inside another is its hole), polylines (one or
// several sections) and lines as Lines, points as Points, rectangles as Rectangles, ellipses
// as Circles and texts as Labels, with the pen, brush and font clauses that follow each
// object. The file is read as it is, whatever its line ends; it is never changed. The first
// position decides the coordinate system: WGS84 when it is geographic, a grid the user picks
// when it has an easting of a grid, else the import stops with a message naming it. Every
// position is converted into the system of the map; objects left out are counted in a note.

#include "formats/Format.h"

namespace trevanix {

class MifImporter : public Importer {
public:
  ImportSummary read(const QString& path, ImportTarget& into, UserPrompts& ask, Progress& progress) override;
};

}  // namespace trevanix
