/*
 * The main window of a Qt mapping program. It opens the mapping database into a map manager and a
 * loader, shows one map view beside a side bar, and routes the view's statistics callbacks into
 * the status-bar labels, the layer bar and the drawing tools. The view, the manager and the loader
 * are torn down together (closeDatabase) and built again together (reinitialiseMapping), and the
 * view is always deleted before the manager it was given. Import, export, view, layer and style
 * commands open dialogs and apply their results to the view state. The side-bar layout and the
 * last view shown are read from the configuration at start and written back on close.
 */
#include "ui/MainWindow.h"

#include "ui/LayerBar.h"

#include "base/Errors.h"
#include "base/Format.h"
#include "base/Version.h"
#include "formats/Registry.h"
#include "geo/CoordSystems.h"
#include "images/MapImage.h"
#include "images/PlaceImage.h"
#include "render/MapEdit.h"
#include "render/ViewText.h"
#include "store/db/ConfigStore.h"
#include "store/db/Database.h"
#include "store/db/MapCatalogue.h"
#include "store/db/MapDatabase.h"
#include "store/db/PaletteStore.h"
#include "store/db/SchemaDefinition.h"
#include "store/db/ViewOptions.h"
#include "store/db/ViewStore.h"
#include "store/model/StandardLayers.h"
#include "ui/BackupDialog.h"
#include "ui/CoordConverterDialog.h"
#include "ui/CoordSelectorDialog.h"
#include "ui/CoordsDialog.h"
#include "ui/EditDialogs.h"
#include "ui/ExportDialog.h"
#include "ui/GPSSetupDialog.h"
#include "ui/FlightImportDialog.h"
#include "ui/GeometryDialogs.h"
#include "ui/HelpWindow.h"
#include "ui/ImportLayersDialog.h"
#include "ui/LabelFieldsDialog.h"
#include "ui/LayerDialogs.h"
#include "ui/MapView.h"
#include "ui/QtProgress.h"
#include "ui/QtPrompts.h"
#include "ui/RestoreDialog.h"
#include "ui/ScreenSettings.h"
#include "ui/StyleDialogs.h"
#include "ui/ViewDialogs.h"
#include "ui/ViewOptionsDialog.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QCloseEvent>
#include <QCursor>
#include <QFileDialog>
#include <QFileInfo>
#include <QInputDialog>
#include <QLabel>
#include <QListWidget>
#include <QMenuBar>
#include <QProgressBar>
#include <QSignalBlocker>
#include <QSplitter>
#include <QStatusBar>
#include <QTimer>
#include <QUndoStack>

namespace trevanix::ui {

namespace {
// Australia, for a map that has nothing in it yet.
constexpr TMapRect kStartExtent{112.0, -9.0, 155.0, -45.0};
}  // namespace

// Delegates to the full constructor with default start options, so no compacting is done.
MainWindow::MainWindow(const QString& databasePath, QWidget* parent)
    : MainWindow(databasePath, StartOptions{}, parent) {}

// promptsScope_ is built from *prompts_, so it relies on prompts_ being constructed first.
MainWindow::MainWindow(const QString& databasePath, const StartOptions& startOptions, QWidget* parent)
    : QMainWindow(parent),
      prompts_(std::make_unique<QtPrompts>(this)),
      promptsScope_(std::make_unique<ScopedPrompts>(*prompts_)) {
  setWindowTitle(QStringLiteral("Trevanix"));
  resize(1100, 800);
  // The manager must exist before createView, which hands manager_.get() to the new view.
  manager_ = std::make_unique<TMapManager>();
  RegisterImagePictures(*manager_);
  loader_ = std::make_unique<TMapDatabase>();

  // Status bar: object information, the cursor read-out, the extent and the scale.
  position_ = new QLabel(this);
  position_->setMinimumWidth(400);
  extent_ = new QLabel(this);
  objectInfo_ = new QLabel(this);
  objectInfo_->setMinimumWidth(200);
  objectInfo_->setAlignment(Qt::AlignCenter);
  statusBar()->addWidget(objectInfo_);
  statusBar()->addWidget(position_, 1);
  statusBar()->addPermanentWidget(extent_);
  scale_ = new QLabel(this);
  statusBar()->addPermanentWidget(scale_);
  // The side bar and the map view side by side.
  mainSplit_ = new QSplitter(Qt::Horizontal, this);
  mainSplit_->setChildrenCollapsible(false);
  setCentralWidget(mainSplit_);
  // createView runs before buildSideBar, so quickBar_ may not exist yet; createView picks the
  // view's splitter index from whether it does.
  createView();
  buildMenus();
  buildToolBar();
  buildSideBar();
  // connectEditing calls its refresh at once, and that refresh dereferences undo_ and redo_, so
  // the menus that create them must already be built.
  connectEditing();
  // The window sees every key of its widgets first.
  qApp->installEventFilter(this);

  // An empty path falls back to the default mapping database.
  const QString path = databasePath.isEmpty() ? MappingDatabasePath() : databasePath;
  // Compacting happens before the file is opened.
  if (startOptions.compact) compactAtStart(path);
  // The lambda captures path by reference; this is safe because RunCommand calls it before
  // returning.
  RunCommand([&] { openDatabase(path); }, QStringLiteral("Opening the mapping database"));
  RunCommand([this] { view_->State().SetEditMode(emSelectObject); });  // the selector is down at start
  // Layout settings are only read from the configuration when the database opened; otherwise the
  // splitter keeps its defaults.
  if (databaseOpen_) {
    RunCommand([this] {
      // The side bar as it was left, and the colour scheme (which may fail without harm).
      command(QStringLiteral("&Show"), QStringLiteral("&View Quick Selector"))
          ->setChecked(ReadBool(QStringLiteral("VB_Visible"), true));
      command(QStringLiteral("&Show"), QStringLiteral("&Layer Quick Selector"))
          ->setChecked(ReadBool(QStringLiteral("LB_Visible"), true));
      layoutQuickBar();
      // The stored width is kept at 20 or more. For example, a stored 10 becomes 20, and in a
      // 1100-wide window the view gets the other 1080, but never less than 100.
      const int width = std::max(20, ReadInt(QStringLiteral("QB_Width"), 154));
      mainSplit_->setSizes({width, std::max(100, this->width() - width)});
      // A stored height of 0, or none at all, leaves the side bar's split as the splitter set it.
      if (const int height = ReadInt(QStringLiteral("VB_Height"), 0); height > 0)
        quickBar_->setSizes({height, std::max(50, quickBar_->height() - height)});
    });
    // Any exception is swallowed, so a missing or bad scheme never stops start-up.
    try {
      ApplyColourScheme(ReadStr(QStringLiteral("ColorSchemeMap"), QStringLiteral("Blue Yonder")), false);
    } catch (...) {
    }
  }
  // The view list and the view commands are filled even when the database stayed closed.
  fillViewList();
  updateViewCommands();
  // After the window first shows: the check of the GPS configuration against the USB units.
  QTimer::singleShot(0, this, [this] {
    if (databaseOpen_) RunCommand([] { CheckGarminUSB(); });
  });
}

// The layer grid is detached first, because it points at the state owned by the view deleted next.
MainWindow::~MainWindow() {
  if (layerGrid_) layerGrid_->setView(nullptr);
  delete view_;  // the view leaves the manager before the manager goes
  view_ = nullptr;
  // When the database never opened, the manager and loader are left to the unique_ptr destructors
  // and the config and connection cleanup is skipped.
  if (databaseOpen_) {
    manager_.reset();
    loader_.reset();
    ClearConfigLocations();
    CloseAllConnections();
  }
}

// Creates a view over the current manager and wires its notifications and the layer grid to it; it
// is called at start and after each reinitialisation.
void MainWindow::createView() {
  view_ = new TMapView(manager_.get(), this);
  // Index 1 keeps the view to the right of the side bar when that already exists.
  mainSplit_->insertWidget(quickBar_ ? 1 : 0, view_);
  mainSplit_->setStretchFactor(mainSplit_->indexOf(view_), 1);
  // About the size it will have once the window is laid out, so that the extent chosen at start
  // has the right shape.
  view_->State().Resize(std::max(320, width() - 170), std::max(240, height() - 90));
  // Every notification from the view passes through statistics(), which updates the labels and the
  // side bar.
  view_->State().OnStatistics = [this](TStatisticID id, const TStatisticData& data) { statistics(id, data); };
  view_->State().ShowGrid = true;
  if (layerGrid_) layerGrid_->setView(&view_->State());
}

// The drawing tools hold view_, and the measuring form's hide handler reaches view_ through this,
// so both are deleted before the view.
void MainWindow::closeDatabase() {
  // The windows that hold the view go with it; the view leaves the manager before the manager
  // goes, and the loader's statements before the connections.
  delete drawingTools_;
  drawingTools_ = nullptr;
  delete measuring_;
  measuring_ = nullptr;
  if (layerGrid_) layerGrid_->setView(nullptr);
  delete view_;
  view_ = nullptr;
  manager_.reset();
  loader_.reset();
  ClearConfigLocations();
  CloseAllConnections();
  // Cleared so that the destructor and closeEvent do not repeat the teardown or ask to save.
  databaseOpen_ = false;
}

// Rebuilds what closeDatabase removed, in the same order as the constructor. connectEditing must
// run again because its callbacks were set on the old view's edit object.
void MainWindow::reinitialiseMapping(const QString& path) {
  manager_ = std::make_unique<TMapManager>();
  RegisterImagePictures(*manager_);
  loader_ = std::make_unique<TMapDatabase>();
  createView();
  connectEditing();
  openDatabase(path);
  view_->State().SetEditMode(emSelectObject);
}

void MainWindow::restoreFromBackup() {
  // Both values are read before closeDatabase, because the connection and the global settings are
  // gone after it.
  const QString path = databaseOpen_ ? Connection(dbnames::MappingLocal).databaseName() : MappingDatabasePath();
  const QString backupDir = databaseOpen_ ? ReadStrGlobal(QStringLiteral("BackupDir")) : QString();
  closeDatabase();
  TRestoreDialogOutcome outcome;
  // If the dialog throws, the mapping is still rebuilt before the exception goes on, so the window
  // is never left without a view.
  try {
    outcome = RunRestoreDialog(path, backupDir, this);
  } catch (...) {
    reinitialiseMapping(path);
    throw;
  }
  // Whatever the dialog did: the model and the view are built again from the file.
  reinitialiseMapping(path);
  // A backup folder chosen in the dialog is stored only when the database opened again.
  if (databaseOpen_ && !outcome.BackupDir.isEmpty()) WriteStrGlobal(QStringLiteral("BackupDir"), outcome.BackupDir);
}

// Opens the database into the manager and then shows a view or map. On failure it informs the user
// and returns with databaseOpen_ still false and the view empty.
void MainWindow::openDatabase(const QString& path) {
  try {
    QtProgress progress(this);
    OpenMappingDatabase(path, *manager_, *loader_, false, &progress);
  } catch (const SilentAbort&) {
    Prompts().information(
        QStringLiteral("The database structure was not brought up to date: the database stays closed."));
    return;
  } catch (const Exception& e) {
    Prompts().information(QStringLiteral("Database format error - ") + e.message());
    return;
  }
  databaseOpen_ = true;
  manager_->WindowedReading = true;
  // The one-off fixes of old data (each says what went wrong and start-up goes on).
  RunDataFixesWithPalettes(dbnames::MappingLocal);
  // The stored view options go into the view state; the flicker-free flag and the grid button are
  // kept in step here as well.
  const ViewOptions options = ViewOptions::Read();
  options.applyTo(view_->State());
  flickerFree_ = options.flickerFree;
  if (gridAction_) gridAction_->setChecked(options.showGrid);
  // The view shown last time, else the view "australia", else the first view.
  if (const std::optional<int32_t> viewID = StartupViewID(ReadInt(QStringLiteral("LastMapViewID"), -1))) {
    TMapViewState& s = view_->State();
    // A view that loads but holds no maps counts as a failure, and a temporary map is shown in its
    // place.
    if (LoadView(s, *viewID) && !s.Maps().empty()) {
      shownView();
      return;
    }
    Prompts().information(QStringLiteral("Unable to find the last viewed \"view\" .. creating a temporary map"));
    showMap(temporaryMap());
    return;
  }
  // No saved views: the first map of the database, else a new one.
  TMap* map = nullptr;
  // FindMap is not tried here; GetMap is asked for the catalogue's first map directly.
  if (const std::optional<int32_t> first = MapCatalogue().firstMap()) map = manager_->GetMap(*first);
  showMap(map ? map : temporaryMap());
}

// Creates a new map with the standard layers, and records its ID and layer count so that
// showsUntouchedTemporaryMap can later tell whether the user has changed it.
TMap* MainWindow::temporaryMap() {
  TMap* map = TMap::Create(*manager_);
  map->Description = QStringLiteral("User Map ") + QString::number(map->MapID());
  AddStandardLayers(*map);
  temporaryMapID_ = map->MapID();
  temporaryLayerCount_ = 0;
  // Counts layers across all groups: two groups of 3 and 4 layers give 7.
  for (TMapLayerGroup* g : map->LayerGroups()) temporaryLayerCount_ += g->Layers().Count();
  return map;
}

// True only when the view shows exactly the temporary map, with its description unchanged, no
// objects in any layer and the same layer count as when it was made. closeEvent then skips the
// save question.
bool MainWindow::showsUntouchedTemporaryMap() {
  const std::vector<TMap*>& maps = view_->State().Maps();
  if (maps.size() != 1 || maps[0]->MapID() != temporaryMapID_) return false;
  TMap* map = maps[0];
  if (map->Description != QStringLiteral("User Map ") + QString::number(temporaryMapID_)) return false;
  int layers = 0;
  for (TMapLayerGroup* g : map->LayerGroups())
    for (TMapLayer* l : g->Layers()) {
      ++layers;
      if (l->ObjectCount() > 0) return false;
    }
  return layers == temporaryLayerCount_;
}

// A missing file is skipped silently. A failure is reported and start-up goes on with the file
// left uncompacted.
void MainWindow::compactAtStart(const QString& path) {
  if (!QFileInfo::exists(path)) return;
  Prompts().information(QStringLiteral("Ready to begin compacting ..."));
  try {
    WaitCursor busy;
    TMDBUtil::Compact(path);
  } catch (const Exception& e) {
    Prompts().information(QStringLiteral("Compacting the database failed - ") + e.message() +
                          QStringLiteral("\n\nThe program starts without compacting it."));
  }
}

// Called after a view is loaded or saved. The ID is remembered only for a view stored in the
// database; an unassigned ID leaves the setting as it was.
void MainWindow::shownView() {
  TMapViewState& s = view_->State();
  if (s.ViewID != UnassignedID) WriteInt(QStringLiteral("LastMapViewID"), s.ViewID);
  refreshTitle();
  fillViewList();
  updateViewCommands();
  refreshLayerBar();
  s.Invalidate();
}

// The view is chosen before the save question, so cancelling the chooser never prompts.
void MainWindow::openView() {
  int32_t id = -1;
  if (!OpenViewDialog(vtUserView, id, this)) return;
  if (view_->State().AskSaveChanges() == Answer::Cancel) return;
  if (LoadView(view_->State(), id)) shownView();
}

// SaveView receives the dialog as its name asker, so the user is asked for a name only when the
// view needs one.
void MainWindow::saveView(bool asNew) {
  TMapViewState& s = view_->State();
  const TViewNameAsker ask = [this](TSavedViewHost& v) { return SaveViewAsDialog(v, this); };
  if (asNew ? SaveViewAs(s, ask) : SaveView(s, ask)) shownView();
}

// The new layer is offered the active layer's group. It is made visible and the layer order is
// synced before the repaint.
void MainWindow::newLayer() {
  TMapViewState& s = view_->State();
  TMap* map = s.PrimaryMap();
  if (!map) return;
  TMapLayer* layer = NewLayerDialog(map, s.ActiveLayer ? s.ActiveLayer->Group() : nullptr, this);
  if (!layer) return;
  s.SetLayerVisible(layer, true);
  s.SyncLayerOrder();
  s.Invalidate();
  refreshLayerBar();
}

// Passing siActiveLayer through statistics() refreshes both the layer bar and the current-layer
// label with the new name.
void MainWindow::renameLayer() {
  TMapLayer* layer = view_->State().ActiveLayer;
  if (!layer) {
    Prompts().information(QStringLiteral("Please choose a layer first..."));
    return;
  }
  if (const std::optional<QString> name = RenameDialog(layer->Name(), this)) {
    layer->SetName(*name);
    statistics(siActiveLayer, layer);
  }
}

// Iterates over a copy, because RemoveMap changes the list being walked.
void MainWindow::showMap(TMap* map) {
  TMapViewState& s = view_->State();
  for (TMap* m : std::vector<TMap*>(s.Maps())) s.RemoveMap(m);
  s.ViewID = UnassignedID;  // a map shown on its own is no saved view
  s.ActiveView.clear();
  s.AddMap(map);
  const TMapRect r = map->Bounds();
  // The extent is taken from the map's data when it has any, from the start extent for geographic
  // systems, and from a 1000 by 1000 square otherwise.
  if (MapRectIsSet(r))
    s.ZoomToData(r);
  else if (IsGeogCoordSystem(map->CoordSystem()))
    s.SetExtent(kStartExtent.West, kStartExtent.North, kStartExtent.East, kStartExtent.South);
  else
    s.SetExtent(0, 1000, 1000, 0);
  refreshTitle();
  refreshLayerBar();
  s.Invalidate();
}

// ids and names are parallel lists built in the catalogue's order, so the chosen name's index
// finds its ID.
void MainWindow::chooseMap() {
  QStringList names;
  QList<int> ids;
  for (const auto& [id, name] : MapCatalogue().mapNames()) {
    ids << id;
    names << name;
  }
  if (names.isEmpty()) {
    Prompts().information(QStringLiteral("There are no saved maps in this database."));
    return;
  }
  const auto chosen = Prompts().chooseItems(QStringLiteral("Open Map"), names, false);
  if (!chosen || chosen->isEmpty()) return;
  const int id = ids[names.indexOf(chosen->first())];
  if (view_->State().AskSaveChanges() == Answer::Cancel) return;
  // A map already held by the manager is reused; only otherwise is it loaded.
  TMap* map = manager_->FindMap(id);
  if (!map) map = manager_->GetMap(id);
  if (map) showMap(map);
}

// The coordinate dialog opens at the centre of the current extent; West 0 and East 1000 give x =
// 500. Without a coordinate system nothing happens.
void MainWindow::goToCoordinates() {
  TMapViewState& s = view_->State();
  if (s.CoordSystem() == mcNone) return;
  double x = (s.Extent().West + s.Extent().East) / 2, y = (s.Extent().North + s.Extent().South) / 2;
  int zone = 0;
  if (TMap* m = s.PrimaryMap()) zone = m->Zone();
  if (!GetCoords(s.CoordSystem(), x, y, zone, this)) return;
  s.CentreOn(x, y);
  s.Invalidate();
  view_->MarkPoint({x, y});
}

// Chooses the source for the import by format key, then hands the chosen paths to importFiles.
// Each branch returns on cancel before anything is read.
void MainWindow::importFile(const QString& key) {
  const FormatEntry* format = FindFormat(key);
  if (!format || !format->makeImporter || !view_->State().PrimaryMap()) return;
  if (key == QLatin1String("tvx")) {
    // The exchange file goes into a new group the user names.
    const std::optional<ImportChoice> choice = ShowImportDialog(*view_->State().PrimaryMap()->Manager(), this);
    if (choice) importFiles(key, {choice->path}, choice->groupName);
    return;
  }
  // The last folder used is where every chooser below starts.
  const QString folder = ReadDir(QStringLiteral("MA_LastPath"));
  if (format->importsFolder) {
    // Flight imports use their own form, which remembers the timezone and other choices in
    // flightChoices_ for the next time.
    if (key == QLatin1String("flights")) {
      FlightImportForm form(flightChoices_.timezoneHours, this);
      if (form.exec() != QDialog::Accepted) return;
      flightChoices_ = form.options();
      importFiles(key, {form.folder()});
      return;
    }
    const QString chosen = QFileDialog::getExistingDirectory(this, QStringLiteral("Select a Folder"), folder);
    if (chosen.isEmpty()) return;
    if (key == QLatin1String("oldfarm")) {
      // A farm folder of the older program, merged into the map shown.
      if (!Prompts().confirm(
              QStringLiteral("This will merge this Oakhurst/Harvella file into your existing map\r\rOK to proceed?")))
        return;
      WriteStr(QStringLiteral("MA_LastPath"), chosen);
      importFiles(key, {chosen});
      return;
    }
    WriteStr(QStringLiteral("MA_LastPath"), chosen);
    importFiles(key, {chosen});
    return;
  }
  // "|All Files (*.*)|*.*" is appended to the format's filter, and QtFileFilter turns the
  // pipe-separated list into a Qt filter.
  const QStringList files =
      QFileDialog::getOpenFileNames(this, QStringLiteral("Import ") + format->title, folder,
                                    QtFileFilter(format->filter + QStringLiteral("|All Files (*.*)|*.*")));
  if (files.isEmpty()) return;
  // The folder of the first chosen file becomes the start folder next time.
  WriteStr(QStringLiteral("MA_LastPath"), QFileInfo(files.first()).absolutePath());
  importFiles(key, files);
}

// Reads each file into the primary map, gathers the bounds of the layers it returns, and after the
// loop refreshes the view once and shows all messages together.
void MainWindow::importFiles(const QString& key, const QStringList& files, const QString& groupName) {
  const FormatEntry* format = FindFormat(key);
  TMap* map = view_->State().PrimaryMap();
  if (!format || !format->makeImporter || !map) return;
  // Starts empty, and it is used for zooming only if some import returned a layer with bounds.
  TMapRect added = EmptyMapRect();
  QStringList messages;
  bool cancelled = false;
  // A file that fails is named and the next one is read; a cancel ends the import. What was
  // read is shown either way.
  for (const QString& file : files) {
    try {
      QtProgress progress(this);
      ImportTarget target;
      target.map = map;
      target.groupName = groupName;
      // Flight numbers run on through every flight import of the session.
      static const std::shared_ptr<int> flightCounter = std::make_shared<int>(0);
      target.flights = flightChoices_;
      target.flights.flightCounter = flightCounter;
      // Returns the layer of the placed picture to the importer.
      target.placePicture = [map](const QString& picture, int zone) {
        return PlaceFarmPicture(*map, picture, zone)->Layer();
      };
      // Both question callbacks use the front progress window as their parent when one is showing,
      // and the main window otherwise.
      target.chooseCoordSystem = [this](int offeredZone) {
        QWidget* owner = QtProgress::Front();
        return AskCoordSystem(offeredZone, owner ? owner : this);
      };
      target.chooseLabelFields = [this](const QString& table, const std::vector<ImportTarget::LabelField>& fields) {
        // Over a progress window, when one is up, so that it never hides the question.
        QWidget* owner = QtProgress::Front();
        return ChooseLabelFields(owner ? owner : this, table, fields);
      };
      // A fresh importer is made for each file.
      const ImportSummary summary = format->makeImporter()->read(file, target, Prompts(), progress);
      for (TMapLayer* layer : summary.layers) UnionMapRect(added, layer->Bounds());
      if (!summary.message.isEmpty()) messages << summary.message;
    } catch (const SilentAbort&) {
      cancelled = true;
      break;
    } catch (const Exception& e) {
      messages << QFileInfo(file).fileName() + QStringLiteral(": ") + e.message();
    }
  }
  TMapViewState& s = view_->State();
  // The view's layers are rebuilt from the map so that new layers appear, even after a cancel.
  s.FillViewLayersFromMap(map);
  if (MapRectIsSet(added)) s.ZoomToData(added);
  s.Invalidate();
  refreshTitle();
  refreshLayerBar();
  // Files that fail the same way leave just one line of message.
  messages.removeDuplicates();
  if (cancelled) messages << QStringLiteral("Import cancelled");
  if (!messages.isEmpty()) Prompts().information(messages.join(QLatin1Char('\n')));
}

// Writes the visible layers of the primary map through the format's exporter. Cancelling the
// export dialog or the coordinate-system question ends the export without writing.
void MainWindow::exportMap(const QString& key) {
  const FormatEntry* format = FindFormat(key);
  TMap* map = view_->State().PrimaryMap();
  if (!format || !format->makeExporter || !map) return;
  // Where to, and which objects: those of the visible layers, all or only those in view.
  const QString extension = format->exportsToFolder || format->extensions.isEmpty()
                                ? QString()
                                : QLatin1Char('.') + format->extensions.first();
  const std::optional<ExportChoice> choice = ShowExportDialog(extension, this);
  if (!choice) return;
  ExportRequest request;
  request.map = map;
  request.layers = VisibleExportLayers(*map);
  // Without this, the whole of each layer is exported rather than only the part in view.
  if (choice->restrictToVisible) request.restrictTo = view_->State().Extent();
  request.includePartial = choice->includePartial;
  if (format->exportChoosesSystem) {
    request.coordSystem = AskExportCoordSystem(map->CoordSystem(), map->Zone(), this);
    if (!request.coordSystem) return;
  }
  const QString path = choice->path;
  QtProgress progress(this);
  const ExportSummary summary = format->makeExporter()->write(path, request, progress);
  // The exporter's own message takes precedence; otherwise the count of files written is shown.
  Prompts().information(summary.message.isEmpty() ? QStringLiteral("%1 files written.").arg(summary.files.size())
                                                  : summary.message);
}

// Dispatches one view notification. Three separate chains run in turn, so one ID such as
// siEditMode can act in all of them. The data variant is read only through get_if, so data of the
// wrong type is ignored.
void MainWindow::statistics(TStatisticID id, const TStatisticData& data) {
  TMapViewState& s = view_->State();
  TMapObject* const* object = std::get_if<TMapObject*>(&data);
  if (id == siObjectInfo) {
    const QString* text = std::get_if<QString>(&data);
    objectInfo_->setText(text ? *text : QString());
  } else if (id == siObjectSelected && object && *object) {
    objectInfo_->setText(ObjectPanelText(**object));
  }
  if (id == siObjectInfo || id == siObjectSelected) {
    // The label only grows, to at least 200, so long text is never cut off.
    objectInfo_->setMinimumWidth(std::max(200, objectInfo_->sizeHint().width()));  // the whole text, not cut
  } else if (id == siActiveLayer) {
    refreshLayerBar();
    TMapLayer* const* told = std::get_if<TMapLayer*>(&data);
    const TMapLayer* layer = told ? *told : nullptr;
    currentLayer_->setText(layer && layer->Group() ? layer->Group()->Name() + QStringLiteral(" - ") + layer->Name()
                                                   : QStringLiteral("(No layer selected)"));
    if (drawingTools_) drawingTools_->setLayerText(currentLayer_->text());
  } else if (id == siEditMode && drawingTools_) {
    drawingTools_->syncWithView();
  } else if (id == siProgressStart) {
    const int32_t* most = std::get_if<int32_t>(&data);
    // A missing or non-positive maximum gives a range of 0 to 100.
    progress_->setRange(0, most && *most > 0 ? *most : 100);
    progress_->setValue(0);
    progress_->show();
    progress_->raise();
    // progressBusy_ keeps BeginWait and EndWait paired, even if a start arrives twice or an end
    // arrives without a start.
    if (!progressBusy_) BeginWait();  // through the busy-cursor counter, once per start
    progressBusy_ = true;
  } else if (id == siProgressStep) {
    if (const int32_t* at = std::get_if<int32_t>(&data)) progress_->setValue(*at);
  } else if (id == siProgressEnd) {
    progress_->setValue(0);
    progress_->hide();
    currentLayer_->clear();
    if (progressBusy_) EndWait();
    progressBusy_ = false;
  } else if (id == siLayerText) {
    if (const QString* text = std::get_if<QString>(&data)) currentLayer_->setText(*text);
  } else if (id == siWindowText) {
    if (const QString* text = std::get_if<QString>(&data)) setWindowTitle(*text);
  } else if (id == siMapsChanged) {
    refreshLayerBar();
  } else if (id == siSnapChanged) {
    updateViewCommands();
  } else if (id == siViewSaved) {
    fillViewList();
  } else if (id >= siGPSFeedCreated && id <= siGPSPosition) {
    gpsStatistics(id, data);
  }
  if (const TMapXY* at = std::get_if<TMapXY>(&data); id == siMousePosition && at) {
    const bool shift = QApplication::keyboardModifiers().testFlag(Qt::ShiftModifier);
    // Holding Shift changes how the position text is written.
    position_->setText(PositionText(s, *at, shift));
  } else if (id == siExtentChanged) {
    refreshStatus();
  } else if (id == siEditMode && pan_) {
    pan_->setChecked(s.EditMode() == emDragMap || s.EditMode() == emDraggingMap);
  }
  // Transient modes are shown on their parent buttons: dragging checks the drag button, and a
  // measure with its first point checks the measure button.
  if (id == siEditMode && modeGroup_) {
    // The mode buttons follow the view: one of them down, or none.
    const int mode = s.EditMode() == emDraggingMap               ? int(emDragMap)
                     : s.EditMode() == emMeasureDistanceGotFirst ? int(emMeasureDistance)
                                                                 : int(s.EditMode());
    for (QAction* a : modeGroup_->actions()) a->setChecked(a->data().toInt() == mode);
  }
}

// When the cursor is outside the view, the position shown is the one under the view's centre.
void MainWindow::refreshStatus() {
  TMapViewState& s = view_->State();
  extent_->setText(ExtentText(s));
  scale_->setText(ScaleText(s, view_->logicalDpiX()));
  QPoint at = view_->mapFromGlobal(QCursor::pos());
  if (!view_->rect().contains(at)) at = view_->rect().center();
  TMapXY p;
  // The position label is left unchanged when the point can't be converted.
  if (s.ScreenToWorld(at.x(), at.y(), p))
    position_->setText(PositionText(s, p, QApplication::keyboardModifiers().testFlag(Qt::ShiftModifier)));
}

void MainWindow::refreshTitle() {
  TMapViewState& s = view_->State();
  TMap* map = s.PrimaryMap();
  // A saved view is named by its own name, a map shown on its own by the map's.
  const QString name = !s.ActiveView.isEmpty() ? s.ActiveView : map ? map->Description : QString();
  // [*] is where Qt shows the modified mark, so setWindowModified below controls whether it
  // appears.
  setWindowTitle(name.isEmpty() ? QStringLiteral("Trevanix")
                                : QStringLiteral("Trevanix - ") + name + QStringLiteral("[*]"));
  setWindowModified(map && s.IsModified());
}

// Writes the options only if the dialog was accepted. The grid button's signals are blocked while
// it is synced, so its handler does not fire again.
void MainWindow::showOptions() {
  TMapViewState& s = view_->State();
  if (!ShowViewOptions(s, flickerFree_, this)) return;
  ViewOptions::Of(s, flickerFree_).write();
  if (gridAction_) {
    const QSignalBlocker quiet(gridAction_);
    gridAction_->setChecked(s.ShowGrid);
  }
  s.Invalidate();
  refreshStatus();
}

QString MainWindow::objectPanelText() const { return objectInfo_->text(); }

QStringList MainWindow::statusTexts() const { return {position_->text(), extent_->text(), scale_->text()}; }
QString MainWindow::layerPanelText() const { return currentLayer_->text(); }

// Connects the view's edit object to the dialogs here and keeps the Undo and Redo commands in step
// with its history. It must run again for every new view.
void MainWindow::connectEditing() {
  TMapEdit& e = view_->State().Edit();
  e.OnChooseObject = [this](const std::vector<TMapObject*>& hits) { return ChooseObject(hits, this); };
  e.OnAskText = [this](const QString& current, bool note) { return AskObjectText(current, note, this); };
  e.OnAskRadius = [this](double current) -> std::optional<double> {
    bool ok = false;
    const double r = QInputDialog::getDouble(this, QStringLiteral("Circle Radius"), QStringLiteral("Radius of Circle:"),
                                             std::round(current * 100) / 100, 1, 30000, 2, &ok);
    return ok ? std::optional<double>(r) : std::nullopt;
  };
  e.OnPickLayer = [this](TMapLayer* current) -> TMapLayer* {
    QStringList names;
    std::vector<TMapLayer*> layers;
    for (const TLayerEntry& entry : view_->State().LayerEntries())
      if (entry.Layer->HasFlag(TMapLayer::lfEdit) && !entry.Layer->Work()) {
        names << entry.Layer->Group()->Name() + QStringLiteral(" - ") + entry.Layer->Name();
        layers.push_back(entry.Layer);
      }
    // When current is not in the list, at equals the list size and the first entry is preselected.
    const int at = int(std::find(layers.begin(), layers.end(), current) - layers.begin());
    bool ok = false;
    const QString name = QInputDialog::getItem(this, QStringLiteral("Move to Layer"), QStringLiteral("Layer:"), names,
                                               at < names.size() ? at : 0, false, &ok);
    // Returns null when the dialog is cancelled.
    return ok && names.indexOf(name) >= 0 ? layers[size_t(names.indexOf(name))] : nullptr;
  };
  e.OnGetCoords = [this](TMapXY& p) {
    int zone = 0;
    if (TMap* m = view_->State().PrimaryMap()) zone = m->Zone();
    return GetCoords(view_->State().CoordSystem(), p.X, p.Y, zone, this);
  };
  e.OnMeasure = [this](const TMapMeasure& m) {
    // Created on first use and kept. Hiding it returns the view from either measure mode to the
    // selector.
    if (!measuring_) {
      measuring_ = new MeasuringForm(this);
      measuring_->onHidden = [this] {
        TMapViewState& s = view_->State();
        if (s.EditMode() == emMeasureDistance || s.EditMode() == emMeasureDistanceGotFirst)
          s.SetEditMode(emSelectObject);
      };
    }
    measuring_->showMeasure(m);
  };
  e.OnEditStyle = [this](TMapObject* o) { return EditObjectStyle(o, view_->State().CoordSystem(), this); };
  e.OnStyleChanged = [this] {
    if (drawingTools_) drawingTools_->styleSample->update();
  };
  QUndoStack& history = e.History();
  // The history belongs to the view's edit object and is captured by reference. Each change in the
  // undo index or clean state updates the command texts and the title's modified mark.
  auto refresh = [this, &history] {
    undo_->setEnabled(history.canUndo());
    redo_->setEnabled(history.canRedo());
    undo_->setText(history.canUndo() ? QStringLiteral("&Undo ") + history.undoText() : QStringLiteral("&Undo"));
    redo_->setText(history.canRedo() ? QStringLiteral("&Redo ") + history.redoText() : QStringLiteral("&Redo"));
    refreshTitle();
  };
  connect(&history, &QUndoStack::indexChanged, this, refresh);
  connect(&history, &QUndoStack::cleanChanged, this, refresh);
  refresh();
}

// The style is copied before editing so that RecordStyle can put the old one on the undo history.
// A result of 0 or less leaves everything untouched.
void MainWindow::editObjectStyle() {
  TMapViewState& s = view_->State();
  TMapObject* o = s.SelectedObject;
  if (!o) {
    Prompts().information(QStringLiteral("Select an object first."));
    return;
  }
  const TMapStyle before = o->Style();
  if (EditObjectStyle(o, s.CoordSystem(), this) <= 0) return;
  s.Edit().RecordStyle(o, before);
  s.Invalidate();
}

void MainWindow::editStyleForType() {
  TMapViewState& s = view_->State();
  TMapEdit& e = s.Edit();
  // With no type chosen yet, the style for polygons is edited.
  const int32_t type = e.CreateType == otNoObjectType ? otPolygon : e.CreateType;
  if (EditStyleForType(e.CurrentStyle, type, s.CoordSystem(), this) <= 0) return;
  // The active layer takes the new style as well.
  if (TMapLayer* l = s.ActiveLayer) l->SetStyle(e.CurrentStyle);
  if (drawingTools_) drawingTools_->styleSample->update();
}

void MainWindow::showDrawingTools() {
  // Created on first use and reused afterwards.
  if (!drawingTools_) drawingTools_ = new DrawingToolsForm(view_, this);
  drawingTools_->show();
  drawingTools_->raise();
  drawingTools_->setLayerText(currentLayer_->text());
  drawingTools_->syncWithView();
}

// Adds a menu command that switches the view's edit mode. Create mode without an active layer
// first opens the drawing tools and asks for one, and the mode is set either way.
QAction* MainWindow::modeAction(QMenu* menu, const QString& text, int mode) {
  return menu->addAction(text, this, [this, mode] {
    RunCommand([&] {
      TMapViewState& s = view_->State();
      if (mode == emCreateObject && !s.ActiveLayer) {
        showDrawingTools();
        drawingTools_->pickLayer();
      }
      s.SetEditMode(TMapEditMode(mode));
    });
  });
}

void MainWindow::buildEditMenus() {
  QMenu* edit = menuAt(QStringLiteral("&Edit"));
  undo_ =
      edit->addAction(QStringLiteral("&Undo"), this, [this] { RunCommand([this] { view_->State().Edit().Undo(); }); });
  undo_->setShortcut(QKeySequence::Undo);
  redo_ =
      edit->addAction(QStringLiteral("&Redo"), this, [this] { RunCommand([this] { view_->State().Edit().Redo(); }); });
  // Redo has two shortcuts, Ctrl+Y and Ctrl+Shift+Z.
  redo_->setShortcuts({QKeySequence(Qt::CTRL | Qt::Key_Y), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z)});
  edit->addSeparator();
  modeAction(edit, QStringLiteral("Object &Selector"), emSelectObject);
  modeAction(edit, QStringLiteral("&Create Object"), emCreateObject);
  modeAction(edit, QStringLiteral("&Insert Points"), emInsertPoint);
  modeAction(edit, QStringLiteral("&Move Points"), emMovePoint);
  modeAction(edit, QStringLiteral("De&lete Points"), emDeletePoint);
  modeAction(edit, QStringLiteral("Measure Distance/Area"), emMeasureDistance);
  edit->addSeparator();
  // After a delete the view goes back to the selector.
  edit->addAction(QStringLiteral("&Delete Object"), this, [this] {
    RunCommand([this] {
      view_->State().Edit().DeleteSelected();
      view_->State().SetEditMode(emSelectObject);
    });
  });
  edit->addAction(QStringLiteral("&Edit Object..."), this,
                  [this] { RunCommand([this] { view_->State().Edit().EditSelected(); }); });
  edit->addAction(QStringLiteral("Object St&yle..."), this, [this] { RunCommand([this] { editObjectStyle(); }); });
  edit->addAction(QStringLiteral("Style for &New Objects..."), this,
                  [this] { RunCommand([this] { editStyleForType(); }); });
  edit->addSeparator();
  QAction* tools = edit->addAction(QStringLiteral("Drawing &Tools..."), this,
                                   [this] { RunCommand([this] { showDrawingTools(); }); });
  tools->setShortcut(QKeySequence(Qt::Key_F11));
}

// Without a view or an open database the window closes at once, with nothing saved.
void MainWindow::closeEvent(QCloseEvent* event) {
  if (!view_ || !databaseOpen_) {
    event->accept();
    return;
  }
  // A save that fails keeps the window open with the changes; the error says why.
  Answer answer = Answer::No;
  // An untouched temporary map closes without a question. ok is false when RunCommand reports a
  // failure.
  const bool ok =
      RunCommand([&] { answer = showsUntouchedTemporaryMap() ? Answer::No : view_->State().AskSaveChanges(); },
                 QStringLiteral("Saving the maps"));
  if (!ok || answer == Answer::Cancel) {
    event->ignore();
    return;
  }
  // The side bar as it is, and the view shown now for the next start (when it is a saved view
  // that still exists).
  RunCommand([this] {
    WriteBool(QStringLiteral("VB_Visible"),
              command(QStringLiteral("&Show"), QStringLiteral("&View Quick Selector"))->isChecked());
    WriteBool(QStringLiteral("LB_Visible"),
              command(QStringLiteral("&Show"), QStringLiteral("&Layer Quick Selector"))->isChecked());
    // The width is kept at 20 or more, the same floor the constructor uses when reading it.
    if (!mainSplit_->sizes().isEmpty()) WriteInt(QStringLiteral("QB_Width"), std::max(20, mainSplit_->sizes().first()));
    if (!quickBar_->sizes().isEmpty()) WriteInt(QStringLiteral("VB_Height"), quickBar_->sizes().first());
    const int32_t id = view_->State().ViewID;
    // The view is looked up in the database, so a view deleted in this session is stored as -1.
    const bool exists =
        id != UnassignedID && FetchValue(QStringLiteral("SELECT ViewID FROM Views WHERE ViewID=?"), {id}).isValid();
    WriteInt(QStringLiteral("LastMapViewID"), exists ? id : -1);
  });
  event->accept();
}

}  // namespace trevanix::ui
