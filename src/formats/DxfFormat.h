#pragma once
// AutoCAD DXF drawings (ASCII).
//
// Import reads the entities of a drawing into a new layer group, one layer per drawing layer:
// POINT as a Point, LINE, ARC and open polylines (LWPOLYLINE, POLYLINE with its VERTEX
// entities) as Lines, closed polylines and the boundary paths of HATCH entities as Polygons
// (paths inside others become their holes), CIRCLE as a Circle, TEXT and MTEXT as Labels.
// Block references (INSERT) place the entities of their block, moved, scaled and turned.
// Polyline bulges and arcs are followed by short chords. Colours come from the entity, else
// from its layer. The drawing's coordinate system is the one its header comment names (as
// this program writes it); else positions that are all geographic are taken as WGS84, and
// for others the user picks the grid and zone. Every position is converted into the system
// of the map; entities left out are counted in a note.
//
// Export writes an R12 drawing (AC1009) of chosen layers in one coordinate system and zone,
// stated in a comment at the top of the file: Polygons, Lines and Rectangles as POLYLINE
// with VERTEX entities, Points as POINT, Circles as CIRCLE, Labels, Notes and Symbols as TEXT.

#include "formats/Format.h"

#include <cstdint>

namespace trevanix {

class DxfImporter : public Importer {
public:
  ImportSummary read(const QString& path, ImportTarget& into, UserPrompts& ask, Progress& progress) override;
};

class DxfExporter : public Exporter {
public:
  ExportSummary write(const QString& path, const ExportRequest& what, Progress& progress) override;
};

// The colour (0x00BBGGRR) of an AutoCAD colour index: 1 to 255, with 7 (white on a dark
// screen, black on paper) as black; any other index gives black.
uint32_t AciColor(int index);
// The index among 1 to 255 whose colour lies nearest (the sum of the red, green and blue
// differences; the lowest index on ties).
int NearestAci(uint32_t colour);

}  // namespace trevanix
