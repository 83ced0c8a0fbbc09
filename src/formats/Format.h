#pragma once
// What every exchange format offers: an importer that reads a file into a map and an
// exporter that writes layers of a map. A fresh object is made for each run, so nothing read
// by one import is left over for the next. Formats ask their questions through UserPrompts
// and report progress through Progress; they never open a window.

#include "base/Progress.h"
#include "base/UserPrompts.h"
#include "base/Version.h"
#include "store/model/MapLayers.h"

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

namespace trevanix {

// Captions and prompts of the importers' questions; the command line answers them by these.
inline const QString kCoordSelectorCaption = QStringLiteral("Coordinate Selector");
inline const QString kZonePrompt = QStringLiteral("Zone:");
inline const QString kLabelFieldsCaption = QStringLiteral("Import ESRI Mapping Data");

// Where an import goes.
struct ImportTarget {
  TMap* map = nullptr;
  // The name of the new layer group, for formats that read into a new group; empty: a name
  // made from the file's name.
  QString groupName;
  // Called now and then between records by importers of large files, when every object made
  // so far is complete: a caller may save them and let their vertices go.
  std::function<void()> checkpoint;
  // The table fields that become labels, chosen beforehand (the command line): no question is
  // asked, and an empty list means no labels, even where a table has one text field only.
  std::optional<QStringList> labelFields;
  // Asks which of a table's fields become labels, showing a sample value of each (the desktop's
  // form); nothing when cancelled, an empty list for no labels. Unset: the prompts' list.
  struct LabelField {
    QString name;
    QString sample;  // the first value that is not blank
    bool text = true;
  };
  std::function<std::optional<QStringList>(const QString& table, const std::vector<LabelField>& fields)>
      chooseLabelFields;
  // Asks the grid system and zone of data that is not geographic (the desktop's form),
  // offering a zone; nothing when cancelled. Unset: the prompts' list, then the zone.
  std::function<std::optional<std::pair<int, int>>(int offeredZone)> chooseCoordSystem;
};

struct ImportSummary {
  std::vector<TMapLayer*> layers;  // the layers created, in order
  int objects = 0;                 // objects kept
  QString message;                 // the completion text a window would show
};

class Importer {
public:
  virtual ~Importer() = default;
  // Reads one file. Errors are raised as exceptions naming the file; a cancel raises SilentAbort.
  virtual ImportSummary read(const QString& path, ImportTarget& into, UserPrompts& ask, Progress& progress) = 0;
};

// What an export writes.
struct ExportRequest {
  TMap* map = nullptr;
  // The layers to write, in order (the visible ones, or the ones the user named).
  std::vector<TMapLayer*> layers;
  // When set, only objects whose bounds meet this rectangle (includePartial) or lie strictly
  // inside it are written.
  std::optional<TMapRect> restrictTo;
  bool includePartial = false;
  QString product = QStringLiteral("Trevanix");
  QString version = QString::fromLatin1(kProgramVersion);
  // The time written into files.
  QDateTime now = QDateTime::currentDateTime();
};

struct ExportSummary {
  QStringList files;  // every file written, in order
  int objects = 0;
  QString message;
};

class Exporter {
public:
  virtual ~Exporter() = default;
  // path is a file or, for formats that write one file set per layer, a folder.
  virtual ExportSummary write(const QString& path, const ExportRequest& what, Progress& progress) = 0;
};

// ---- helpers shared by the formats ----------------------------------------------------------

// The layers an export of a map takes by default: visible layers whose group and layer are
// not Work or ManualLoad, in group and layer order.
std::vector<TMapLayer*> VisibleExportLayers(TMap& map);
// Object types that travel through exchange files (the map-feature capability).
bool IsExportable(int32_t objectType);
// The restriction test of a request.
bool PassesRestriction(const TMapObject& object, const ExportRequest& what);
// A layer name made safe as one file-name component: path separators, ".." and control
// characters are replaced, so it can never lead outside the chosen folder.
QString SafeFileComponent(const QString& name);
// The file beside path with the same name and another extension, whatever the case of that
// extension on disk ("x.shp" finds "x.DBF"); empty when there is none.
QString FindCompanion(const QString& path, const QString& extension);
// The whole file, or EMapError naming it.
QByteArray ReadWholeFile(const QString& path);
// After an import: the bounds of the new layers become the union of the objects they kept
// (objects made and refused again widened them), and those of their groups and maps the
// union of their layers and groups.
void SettleImportedBounds(const std::vector<TMapLayer*>& layers);

}  // namespace trevanix
