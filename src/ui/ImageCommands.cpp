/*
 * Brings pictures onto the map in three ways: a single picture, a whole folder as a mosaic, and
 * recovery of pictures whose files have moved. A single picture is optionally copied to the local
 * disk, loaded and saved. If it carries no placement it is georeferenced by hand in the digitiser;
 * in every case it is then put on a layer the user confirms. The File Finder dialog's result codes
 * (0 cancel, 1 new path, 2 delete) pass through LocateMissingFile into the image loaders'
 * missing-file callbacks. Both import commands share one remembered start folder in the config
 * store.
 */
#include "ui/ImageCommands.h"

#include "base/Errors.h"
#include "base/UserPrompts.h"
#include "geo/CoordText.h"
#include "images/MapImage.h"
#include "images/PlaceImage.h"
#include "images/RasterSource.h"
#include "store/db/ConfigStore.h"
#include "store/db/ImageStore.h"
#include "store/model/StandardLayers.h"
#include "ui/HelpWindow.h"
#include "ui/ImageDigitiser.h"
#include "ui/LayerManagerDialog.h"
#include "ui/MapView.h"
#include "ui/QtProgress.h"
#include "ui/QtPrompts.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <set>

namespace trevanix::ui {

namespace {

const QString kFolderKey = QStringLiteral("MPF_Dir");

QString StartFolder() {
  const QString folder = ReadStr(kFolderKey);
  // A remembered folder that no longer exists gives an empty start, so the file dialog falls back
  // to its own default.
  return QFileInfo(folder).isDir() ? folder : QString();
}

// The picture to import; empty when cancelled. A picture on removable, network or optical
// media may be copied into the "Images" folder beside the database first.
QString ImportImageFile(QWidget* parent) {
  const QString path =
      QFileDialog::getOpenFileName(parent, QStringLiteral("Select an Aerial Photo..."), StartFolder(),
                                   QStringLiteral("Image Files (*.bmp *.jpg *.tiff *.tif *.ecw);;All Files (*)"));
  // The folder is remembered only after an existing file was really chosen; a cancel leaves the
  // stored folder unchanged.
  if (path.isEmpty() || !QFileInfo(path).isFile()) return {};
  WriteStr(kFolderKey, QFileInfo(path).absolutePath());
  const MediaKind media = MediaOf(path);
  if (media == MediaKind::Local) return path;
  const QString destination = QDir(LocalImagesFolder()).filePath(QFileInfo(path).fileName());
  const QString question = QStringLiteral(
                               "The file is located on a %1 and may not be available in future sessions...\r\r"
                               "Would you like to copy the file to your hard drive (to \"%2\") ?")
                               .arg(MediaName(media), destination);
  // Only an explicit Yes copies; No and Cancel both return the original path, so the import still
  // goes ahead from the removable location.
  if (Prompts().confirmCancel(question) != Answer::Yes) return path;
  return CopyImageToFolder(path, LocalImagesFolder());
}

// Overviews for a large picture, built once with progress; a picture that cannot take them
// is drawn without (more slowly), and the user is told.
void EnsureOverviews(QWidget* parent, const TMapImage& image) {
  // Pictures that do not want overviews skip the progress window entirely.
  if (!image.WantsOverviews()) return;
  QtProgress progress(parent);
  try {
    BuildOverviews(image.ImagePath, progress);
  } catch (const SilentAbort&) {
    throw;
  } catch (const Exception& e) {
    Prompts().information(e.message());
  }
}

}  // namespace

// Each button records its outcome in result_ before closing the dialog. OK and Locate run through
// RunCommand, so a thrown message is handled by the command wrapper instead of escaping the slot.
FileFinderDialog::FileFinderDialog(const QString& path, bool allowDelete, QWidget* parent) : QDialog(parent) {
  setWindowTitle(QStringLiteral("File Finder"));
  auto* message = new QLabel(QStringLiteral("The file %1 has gone missing - perhaps deleted, moved, or on a network "
                                            "drive that is not available at this time.")
                                 .arg(path));
  message->setWordWrap(true);
  auto* hint =
      new QLabel(QStringLiteral("Type the new path/name in below, or click the Locate button to find the file..."));
  hint->setWordWrap(true);
  PathEdit = new QLineEdit(path);
  LocateButton = new QPushButton(QStringLiteral("&Locate..."));
  OkButton = new QPushButton(QStringLiteral("OK"));
  CancelButton = new QPushButton(QStringLiteral("Cancel"));
  HelpButton = new QPushButton(QStringLiteral("Help"));
  DeleteButton = new QPushButton(QStringLiteral("Delete"));
  // The Delete button is always built and only hidden, so DeleteButton is never null.
  DeleteButton->setVisible(allowDelete);
  OkButton->setDefault(true);
  auto* edit = new QHBoxLayout;
  edit->addWidget(PathEdit, 1);
  edit->addWidget(LocateButton);
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(DeleteButton);
  buttons->addStretch(1);
  buttons->addWidget(OkButton);
  buttons->addWidget(CancelButton);
  buttons->addWidget(HelpButton);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(message);
  layout->addWidget(hint);
  layout->addLayout(edit);
  layout->addLayout(buttons);
  resize(520, sizeHint().height());
  connect(OkButton, &QPushButton::clicked, this, [this] { RunCommand([this] { OkClick(); }); });
  connect(CancelButton, &QPushButton::clicked, this, [this] {
    result_ = 0;
    reject();
  });
  connect(DeleteButton, &QPushButton::clicked, this, [this] {
    result_ = 2;
    accept();
  });
  connect(LocateButton, &QPushButton::clicked, this, [this] { RunCommand([this] { LocateClick(); }); });
  connect(HelpButton, &QPushButton::clicked, this, [this] { ShowHelpContext(30000, this); });
}

// Trimmed, so stray spaces around a typed path do not fail the existence check or end up stored.
QString FileFinderDialog::Path() const { return PathEdit->text().trimmed(); }

void FileFinderDialog::OkClick() {
  // OK closes the dialog only when the typed path names an existing file; otherwise the dialog
  // stays open for another try.
  if (!QFileInfo(Path()).isFile()) {
    Prompts().information(QStringLiteral("The chosen file cannot be found!?"));
    return;
  }
  result_ = 1;
  accept();
}

// Opens in the folder of the current path. Picking a file accepts at once with result 1, without
// OkClick's existence check; cancelling the picker leaves the dialog open.
void FileFinderDialog::LocateClick() {
  const QString chosen = QFileDialog::getOpenFileName(
      this, QStringLiteral("Locate"), QFileInfo(Path()).absolutePath(),
      QStringLiteral("All Files (*);;Text Files (*.TXT *.txt);;Data Files (*.DAT *.dat);;Bitmap Files (*.BMP *.bmp)"));
  if (chosen.isEmpty()) return;
  PathEdit->setText(chosen);
  result_ = 1;
  accept();
}

void FillImageList(QTreeWidget* list, int selectID, bool precisionOnly, int group, int area, int year) {
  TImageListFilter filter;
  filter.Group = group;
  filter.Area = area;
  filter.PrecisionOnly = precisionOnly;
  // Year -1 leaves the filter's own Year untouched; every other argument is copied as given.
  if (year != -1) filter.Year = year;
  const std::vector<TImageRow> rows = ListImageRows(filter);
  list->clear();
  for (const TImageRow& r : rows) {
    QStringList texts{r.Description, r.ImageInMemo ? QStringLiteral("<In DB>") : r.ImagePath};
    // If CoordSystemFromName throws, the row gets "Unknown: " plus the stored name in place of the
    // system, and the corner columns stay empty. A throw from formatting keeps the texts already
    // appended and adds the note after them.
    try {
      const int system = CoordSystemFromName(r.CoordSystem);
      const int zone = int(r.Zone);
      QString x, y;
      texts << r.CoordSystem;
      FormatCoordPair(system, system, r.Bounds.West, r.Bounds.North, zone, 0, x, y);
      texts << x << y;
      FormatCoordPair(system, system, r.Bounds.East, r.Bounds.South, zone, 0, x, y);
      texts << x << y;
    } catch (const Exception&) {
      texts << QStringLiteral("Unknown: ") + r.CoordSystem;
    }
    auto* item = new QTreeWidgetItem(list, texts);
    // The ImageID is kept in column 0's user data, which is how SelectedID and the list handlers
    // recover it.
    item->setData(0, Qt::UserRole, r.ImageID);
    if (r.ImageID == selectID) list->setCurrentItem(item);
  }
}

int LocateMissingFile(QWidget* parent, QString& path, bool allowDelete) {
  FileFinderDialog dialog(path, allowDelete, parent);
  dialog.exec();
  // path is overwritten only on result 1, so after a cancel or delete the caller still holds the
  // old path.
  if (dialog.Result() == 1) path = dialog.Path();
  return dialog.Result();
}

void ImportImage(QWidget* parent, TMapView& view) {
  TMapViewState& state = view.State();
  TMapManager* manager = state.Manager();
  TMap* map = state.PrimaryMap();
  if (!manager || !map) throw EMapError(QStringLiteral("No maps for current view!"));
  const QString path = ImportImageFile(parent);
  if (path.isEmpty()) return;
  auto image = std::make_unique<TMapImage>();
  const GeorefResult r = image->LoadFromFile(*manager, path);
  int32_t id = -1;
  // An unplaced picture is saved first so that it has an ImageID the digitiser can list and load.
  // GeoreferenceImage returns -1 when the user leaves without importing, which ends the command.
  if (!image->IsPlaced()) {
    // No georeference: registered, then placed by hand in the digitiser.
    if (!r.error.isEmpty() && !r.cancelled) Prompts().information(r.error);
    image->Save(*manager);
    id = GeoreferenceImage(parent, *manager, image->ImageID);
    if (id <= 0) return;
  } else {
    // A placed picture gets its overviews built with progress before it is saved and placed.
    EnsureOverviews(parent, *image);
    image->Save(*manager);
    id = image->ImageID;
  }
  PlaceImageOnChosenLayer(parent, view, *map, id);
}

void PlaceImageOnChosenLayer(QWidget* parent, TMapView& view, TMap& map, int32_t imageID) {
  TMapViewState& state = view.State();
  Prompts().information(QStringLiteral("You now need to choose a layer to place this image onto..."));
  TMapLayer* layer = AerialPhotoLayer(map);
  // ChooseLayer may replace the proposed aerial photo layer. Nothing is placed when the choice is
  // cancelled or ends with no layer.
  if (!ChooseLayer(&state, &map, 0, layer, parent) || !layer) return;
  TMapObject* o = PlaceRegisteredImage(
      map, imageID, layer, [parent](QString& p, bool allowDelete) { return LocateMissingFile(parent, p, allowDelete); });
  // The layer is made visible and the view zoomed to the new object, so the picture shows at once.
  state.SetLayerVisible(layer, true);
  state.ZoomTo(o);
  view.Redraw();
}

void ImportImageMosaicCommand(QWidget* parent, TMapView& view) {
  TMapViewState& state = view.State();
  TMap* map = state.PrimaryMap();
  if (!map) throw EMapError(QStringLiteral("No maps for current view!"));
  QString folder =
      QFileDialog::getExistingDirectory(parent, QStringLiteral("Aerial Photo Mosaic Import"), StartFolder());
  if (folder.isEmpty()) return;
  // A trailing '/' is ensured before the folder is remembered and handed to the mosaic import.
  if (!folder.endsWith(QLatin1Char('/'))) folder += QLatin1Char('/');
  WriteStr(kFolderKey, folder);
  QtProgress progress(parent);
  const MosaicResult r = ImportImageMosaic(*map, folder, progress);
  // The layers are shown and the view zoomed only when the import produced a group; the redraw
  // happens either way.
  if (r.group) {
    for (TMapLayer* layer : r.group->Layers()) state.SetLayerVisible(layer, true);
    state.ZoomTo(r.group);
  }
  view.Redraw();
  // The count is reported only when files were left out, together with their names, one per line.
  if (!r.skipped.isEmpty())
    Prompts().information(QStringLiteral("%1 images placed; these files were left out:\r\r").arg(r.placed) +
                          r.skipped.join(QStringLiteral("\r")));
}

void AskAboutMissingImages(QWidget* parent, TMapView& view) {
  // Static, so the set lasts for the whole process: a declined image is not asked about again
  // until the program restarts.
  static std::set<int32_t> declined;  // asked this session and left missing
  bool changed = false;
  for (const int32_t id : TakePendingMissingImages()) {
    if (declined.count(id)) continue;
    int answer = 0;
    TMapImage image;
    // answer stays 0 unless the loader calls back for a missing file; the File Finder's code is
    // both recorded and returned to the loader.
    image.LoadFromDB(id, [&](QString& path, bool allowDelete) {
      answer = LocateMissingFile(parent, path, allowDelete);
      return answer;
    });
    // "Delete" removes the image's references through the manager when there is one. Either way,
    // and also when the file was found, the view is marked for a redraw.
    if (answer == 2) {
      if (TMapManager* manager = view.State().Manager()) manager->DeleteImage(id, false);
      changed = true;
    } else if (image.Loaded) {
      changed = true;
    } else {
      // Only images that are still unloaded after the question are remembered as declined.
      declined.insert(id);
    }
  }
  if (changed) view.Redraw();
}

}  // namespace trevanix::ui
