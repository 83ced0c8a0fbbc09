#pragma once
// The readers of the georeference files. Each places the image or raises the message that
// refuses the file (as the program shows it); the image's readers in MapImage.cpp decide
// what is shown. Shared here: the conversion of corners to the default system and the zone
// question.

#include "images/MapImage.h"

#include <QString>

namespace trevanix {

// How the corners of a georeference are given: a system of the program with its zone, or one
// of the frames the program places through PROJ.
enum class FrameKind {
  Program,        // system and zone as the conversions of the program take them
  UtmNorth,       // transverse Mercator of the WGS84 UTM zones, northern hemisphere
  Gda2020Mga,     // MGA zone on the GDA2020 datum
  Gda2020,        // longitude and latitude on the GDA2020 datum
  NzNorthIsland,  // NZGD49 North Island Grid, in British yards
  NzSouthIsland,  // NZGD49 South Island Grid, in British yards
};

struct Frame {
  FrameKind kind = FrameKind::Program;
  int system = mcWGS84;  // for Program and the grids placed like MGA
  int zone = 0;
  // "GDA94 / MGA zone 55", "WGS84 geographic" ...
  QString name() const;
};

// The corners (West, North) and (East, South) of rect in a frame, converted to the default
// system. Raises ECoordsError when a corner lies outside the valid range of its frame, a
// conversion fails, or the result is not a rectangle with West < East and North > South.
TMapRect PlaceCorners(const Frame& frame, const TMapRect& rect);

// Places the image: Bounds from the corners, CoordSystem the default system, Zone the zone
// the corners were given in.
void PlaceImage(TMapImage& image, const Frame& frame, const TMapRect& rect);

// The zone question of the zone picker, through the prompts: the zone, or -1 when cancelled.
// An answer that is not a whole number raises the conversion error.
int AskZone();
inline const QString kZoneCaption = QStringLiteral("AMG Zone Selection");
inline const QString kZonePromptText = QStringLiteral("Selected Zone:");

// The file beside path with the same base name and another extension, whatever the case of
// the extension on disk; empty when there is none.
QString Companion(const QString& path, const QString& extension);
// The companion to write: the one that exists, whatever its case, else the name with the
// extension in lower case.
QString CompanionToWrite(const QString& path, const QString& extension);

// The readers. Each takes the georeference file's path (the picture's for GeoTIFF).
// A header file whose first line is not the magic raises NotAHeaderFile.
class NotAHeaderFile : public Exception {
public:
  using Exception::Exception;
};
void PlaceFromHeaderFile(TMapImage& image, const QString& tvm);
void PlaceFromGridBitmapFile(TMapImage& image, const QString& gbm);
// Needs the picture's size. A cancelled zone question raises SilentAbort.
void PlaceFromWorldFile(TMapImage& image, const QString& world, GeorefResult& result);
// Raises the message the program shows: "Error reading attached .ERS file : ...".
void PlaceFromERSFile(TMapImage& image, const QString& ers, GeorefResult& result);
// Raises the bare message; the report gets every line, "ERROR: " + message included.
void PlaceFromGeoTIFF(TMapImage& image, const QString& tif, QStringList& report, GeorefResult& result);

}  // namespace trevanix
