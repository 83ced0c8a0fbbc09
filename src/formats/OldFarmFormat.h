#pragma once
// Farm map folders of the maker's earlier mapping program. A farm is a folder F holding
// F.LAY (the farm's objects in fixed-column records), F.BMP (its picture), user layer
// definitions *.USR each with its own .LAY, and further .LAY files. Grid positions are AMG on
// the AGD66 datum in a zone the user gives; they are shifted onto WGS84 and converted into the
// map's own system.
//
// Fixed columns of a .LAY record (1-based, inclusive): easting 1-11, northing 12-23, layer code
// 24-35, colour 36-47, object number 48-59, "POINT!" 67-72, style code 73-83, text 84 on. The
// layouts the files were written with give column 12 to both the easting and the northing and
// column 84 to both the style code and the text; here such a column belongs to the field that
// starts there. A record shorter than its columns reads the missing ones as blank.

#include "formats/Format.h"

#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

namespace trevanix {

struct LayRecord {
  double x = 0, y = 0;  // easting, northing
  int code = 0;         // layer code
  uint32_t colour = 0;  // Windows colour value
  int64_t object = 0;   // object number
  bool point = false;   // "POINT!": a point in a user layer
  int style = 0;        // line width * 10 + fill style
  QString text;
};

// One record; nothing when the easting, northing, layer code or object number does not read as
// a number, or the colour or style code is neither blank nor a number in range.
std::optional<LayRecord> ReadLayRecord(QStringView line);

struct LayFile {
  int count = 0;  // the first line's count (not relied on)
  std::vector<LayRecord> records;
  int skipped = 0;  // lines that did not read
};
// The records of a .LAY file's lines (the first holds the count).
LayFile ReadLayFile(const QStringList& lines);

// A user layer definition (*.USR).
struct UsrLayer {
  int code = 0;
  bool visible = true;
  int32_t type = 1;  // object type: Polygon, Line, Circle or Point
  QString name;
};
struct UsrFile {
  QString group;
  std::vector<UsrLayer> layers;
};
// Reads a definition: the count, the group name, then per layer a line of three integers (code,
// visible flag, type 1 Polygon, 2 Line, 3 Circle, 4 Point, other Polygon) and a line with its
// name. Empty names become "Noname Group "/"Noname Layer " + timeOfDay. EMapError naming the
// line for a count or a layer line that does not read, or a file that ends early.
UsrFile ReadUsrFile(const QStringList& lines, const QString& timeOfDay);

// A farm of a catalogue: its name and folder.
struct OldFarm {
  QString name;
  QString folder;
};
// The farms among the subfolders of each root: a subfolder F holding F.001 whose first line
// contains "back up file" (any case); the name is its second line from character 12 on (the
// whole line when shorter), trimmed. withFolder appends four blanks and the folder to the name.
std::vector<OldFarm> FindOldFarms(const QStringList& roots, bool withFolder = false);

// path: a farm folder. Merged into the target map; a map with a coordinate system asks the AMG
// zone of the farm (kCoordSelectorCaption, kZonePrompt). The picture goes to the target's
// placePicture; without one, or when the picture is missing, the summary says so.
class OldFarmImporter : public Importer {
public:
  ImportSummary read(const QString& path, ImportTarget& into, UserPrompts& ask, Progress& progress) override;
};

}  // namespace trevanix
