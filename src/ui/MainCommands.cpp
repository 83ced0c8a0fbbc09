// The main window's commands: one table of every command of the menus (caption, shortcut,
// what runs), the tool bar, the side bar with the view list, the keyboard rules and the
// commands whose work is done by the window itself.
#include "ui/MainWindow.h"

#include "base/Errors.h"
#include "base/Numbers.h"
#include "base/Progress.h"
#include "base/Version.h"
#include "formats/Registry.h"
#include "geo/CoordSystems.h"
#include "geo/CoordText.h"
#include "render/MapEdit.h"
#include "store/db/ConfigStore.h"
#include "store/db/Database.h"
#include "store/db/MapCatalogue.h"
#include "store/db/ViewStore.h"
#include "store/model/MapManager.h"
#include "ui/BackupDialog.h"
#include "ui/CoordConverterDialog.h"
#include "ui/EditDialogs.h"
#include "ui/ExportToBitmap.h"
#include "ui/GPSSatelliteWindow.h"
#include "ui/GPSSetupDialog.h"
#include "ui/GPSTracking.h"
#include "ui/GarminExchangeDialog.h"
#include "ui/GeometryDialogs.h"
#include "ui/GpsWaypointCommands.h"
#include "ui/HelpWindow.h"
#include "ui/ImageCommands.h"
#include "ui/ImageDigitiser.h"
#include "ui/LayerBar.h"
#include "ui/LayerManagerDialog.h"
#include "ui/MagellanExchangeDialog.h"
#include "ui/MapFileBatchForm.h"
#include "ui/MapView.h"
#include "ui/PrintDesigner.h"
#include "ui/QtPrompts.h"
#include "ui/ScreenSettings.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFrame>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QProgressBar>
#include <QSet>
#include <QSplitter>
#include <QStatusBar>
#include <QTextStream>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <utility>

namespace trevanix::ui {

namespace {

// An import or export entry: runs when the format registry can read (or write) the format.
MainWindow::Command FormatCommand(const char* menu, const char* caption, const char* key, bool import,
                                  const char* pending) {
  // Leaves the key and run function empty. buildMenus sees format set and calls importFile or
  // exportMap with the key, choosing by import. pending is shown only when the registry lacks the
  // needed factory.
  MainWindow::Command c{menu, caption, {}, {}, pending};
  c.format = key;
  c.import = import;
  return c;
}

}  // namespace

// The table is a function-local static built on first call and never changed after that.
// buildMenus keeps pointers to its entries in actions_ and in slot captures, and these stay valid
// for the rest of the run.
const std::vector<MainWindow::Command>& MainWindow::CommandTable() {
  using W = MainWindow;
  static const std::vector<Command> table = [] {
    std::vector<Command> t;
    // Entries are appended in the order of the calls, and that order is the order of the items
    // within each menu.
    auto add = [&t](const char* menu, const char* caption, QKeyCombination key, std::function<void(W&)> run,
                    const char* pending = nullptr) {
      t.push_back(Command{menu, caption, key, std::move(run), pending});
    };
    // A default QKeyCombination means no shortcut; buildMenus compares against it before setting
    // one.
    const QKeyCombination none;
    // ---- File
    add("&File", "&Open Map...", none, [](W& w) { w.chooseMap(); });
    add("&File", "&Save Map", QKeyCombination(Qt::CTRL | Qt::Key_S), [](W& w) { w.saveMaps(); });
    add("&File", "&Revert to Last Save", none, [](W& w) { w.revert(); });
    // A '/' in a menu path names a submenu, which menuAt creates on first use.
    add("&File/&Views", "Open View...", QKeyCombination(Qt::SHIFT | Qt::Key_F8), [](W& w) { w.openView(); });
    add("&File/&Views", "&Update View", QKeyCombination(Qt::SHIFT | Qt::Key_F9), [](W& w) { w.saveView(false); });
    add("&File/&Views", "Save View &As...", QKeyCombination(Qt::SHIFT | Qt::Key_F10), [](W& w) { w.saveView(true); });
    add("&File/&Print Prepare", "Draw Print Rectangle(s)...", none, [](W& w) { w.drawPrintRectangles(); });
    add("&File/&Print Prepare", "Layout via current view...", none,
        [](W& w) { RunPrintDesigner(w.mapView()->State(), PrintDesigner::smCurrentView, &w); });
    add("&File/&Print Prepare", "Layout via \"Print Areas\"...", QKeyCombination(Qt::CTRL | Qt::Key_P),
        [](W& w) { RunPrintDesigner(w.mapView()->State(), PrintDesigner::smPrintAreas, &w); });
    add("&File", "&Grab Screen as Bitmap...", none, [](W& w) { w.grabScreen(); });
    add("&File", "Import Image...", none, [](W& w) { ImportImage(&w, *w.view_); });
    add("&File/&Import", "Aerial Photo Mosaic Import...", none, [](W& w) { ImportImageMosaicCommand(&w, *w.view_); });
    // Format entries carry only a registry key and a direction, and have no run function.
    t.push_back(FormatCommand("&File/&Import", "Autocad (DXF Files)", "dxf", true, "DXF import"));
    t.push_back(FormatCommand("&File/&Import", "ESRI Shape (ArcView / ArcInfo) Files (SHP Files)", "shp", true,
                              "shapefile import"));
    t.push_back(FormatCommand("&File/&Import", "Tallorin (TVX Files)", "tvx", true, "exchange file import"));
    t.push_back(FormatCommand("&File/&Import", "Farmscan (SRC File)", "src", true, "Farmscan files"));
    t.push_back(FormatCommand("&File/&Import", "Fugro South Africa (OPE/PTS/TRK Files)", "fugro", true, "Fugro files"));
    t.push_back(FormatCommand("&File/&Import", "Garmin (GRM/TRK/WPT Files)", "pcx", true, "GPS unit files"));
    t.push_back(
        FormatCommand("&File/&Import", "Garmin MapSource Text (TXT Files)", "mapsource", true, "GPS unit files"));
    t.push_back(FormatCommand("&File/&Import", "Magellan (WPT File)", "mgwpt", true, "GPS unit files"));
    t.push_back(FormatCommand("&File/&Import", "MapInfo (MIF Files)", "mif", true, "MapInfo import"));
    t.push_back(FormatCommand("&File/&Import", "Queensland Vegetation (SHP Files)", "vegetation", true,
                              "vegetation shapefiles"));
    t.push_back(FormatCommand("&File/&Import", "Rinex (LOG/### Files)", "rinex", true, "guidance system files"));
    t.push_back(FormatCommand("&File/&Import", "Skymapper (SKM Files)", "skm", true, "SkyMapper files"));
    t.push_back(FormatCommand("&File/&Import", "SoilTrax (SXE Files)", "soiltrax", true, "SoilTrax files"));
    add("&File/&Import", "Waypoints/General list of coordinates (TXT, CSV Files)", none,
        [](W& w) { ConvertCoordinateFile(&w, *w.view_); });
    add("&File/&Export", "Aerial Photo / Bitmap", none, [](W& w) { ExportKnownImage(&w); });
    // This import entry sits among the export entries, but its menu path sends it to the Import
    // submenu, after the "Waypoints/General list" item added above.
    t.push_back(FormatCommand("&File/&Import", "Windows 3.1 Oakhurst / Harvella Maps", "oldfarm", true,
                              "the older farm map folders"));
    t.push_back(FormatCommand("&File/&Export", "AutoCad (DXF File)", "dxf", false, "DXF export"));
    t.push_back(
        FormatCommand("&File/&Export", "ESRI Shape (ArcView / ArcInfo) (SHP File)", "shp", false, "shapefile export"));
    t.push_back(FormatCommand("&File/&Export", "Tallorin (TVX File)", "tvx", false, "exchange file export"));
    t.push_back(FormatCommand("&File/&Export", "Skymapper (SKM File)", "skm", false, "SkyMapper files"));
    t.push_back(FormatCommand("&File/&Export", "Generic List of Points (CSV File)", "points-csv", false,
                              "the points list export"));
    // Runs only when the view has a primary map; otherwise the command does nothing.
    add("&File/Convert", "Skymapper to ArcInfo", none, [](W& w) {
      if (TMap* map = w.view_->State().PrimaryMap()) RunSkyMapperBatch(*map, &w);
    });
    t.push_back(FormatCommand("&File/TraxNav Projects", "Import TraxNav Project (PRJ/N01 Files)...", "traxnav", true,
                              "guidance system files"));
    t.push_back(FormatCommand("&File/TraxNav Projects", "Import TraxNav Flight Results... ", "flights", true,
                              "guidance system files"));
    t.push_back(FormatCommand("&File/TraxNav Projects", "Import individual TraxNav Ascii Drop Files...", "drop", true,
                              "guidance system files"));
    add("&File", "Scre&en Settings...", none, [](W& w) { w.screenSettings(); });
    add("&File", "Backup Mapping Data...", none, [](W& w) { w.backup(); });
    add("&File", "Restore from Backup...", none, [](W& w) { w.restoreFromBackup(); });
    add("&File", "E&xit", none, [](W& w) { w.close(); });
    // ---- Show
    add("&Show", "&Options...", QKeyCombination(Qt::SHIFT | Qt::Key_F6), [](W& w) { w.showOptions(); });
    // Both Quick Selector entries call layoutQuickBar, which reads both checked states. buildMenus
    // makes these actions checkable, and Qt toggles a checkable action before emitting triggered,
    // so the new state is already in place.
    add("&Show", "&View Quick Selector", QKeyCombination(Qt::SHIFT | Qt::Key_F4), [](W& w) { w.layoutQuickBar(); });
    add("&Show", "&Layer Quick Selector", QKeyCombination(Qt::SHIFT | Qt::Key_F5), [](W& w) { w.layoutQuickBar(); });
    add("&Show", "L&ayer Manager...", QKeyCombination(Qt::Key_F9), [](W& w) { w.layerManager(); });
    add("&Show", "Image Digitiser...", QKeyCombination(Qt::Key_F10), [](W& w) { ImageDigitiserCommand(&w, *w.view_); });
    // ---- Tools
    add("&Tools", "Convert Line to Polygon", none, [](W& w) { w.convertLineToPolygon(); });
    add("&Tools", "Create a Point at a Location...", none, [](W& w) { w.view_->State().Edit().CreatePointAt(); });
    add("&Tools", "Delete Visible Objects...", none, [](W& w) { DeleteLayerObjects(&w, *w.view_); });
    add("&Tools", "Grab Screen to Bitmap...", none, [](W& w) { w.grabScreen(); });
    add("&Tools/Move Object", "To Another Layer...", none, [](W& w) { w.view_->State().Edit().MoveToLayer(); });
    add("&Tools/Move Object", "To Bottom of Layer", none, [](W& w) { w.view_->State().Edit().SendToBack(); });
    add("&Tools/Move Object", "To Front of Layer", none, [](W& w) { w.view_->State().Edit().BringToFront(); });
    add("&Tools", "Relocate Map Objects...", none, [](W& w) { RelocateObjects(&w, *w.view_); });
    add("&Tools", "Remove Excess Points...", none, [](W& w) { RemoveExcessPoints(&w, *w.view_); });
    add("&Tools", "Set/Alter Circle Radius...", none, [](W& w) { w.view_->State().Edit().EditCircleRadius(); });
    add("&Tools", "Show Polygon Areas Totals...", none, [](W& w) { ShowObjectAreas(&w, *w.view_); });
    add("&Tools", "Sub Sample...", none, [](W& w) { SubSample(&w, *w.view_); });
    add("&Tools", "Zoom to Layer Boundary...", none, [](W& w) { w.zoomToLayerBoundary(); });
    // ---- GPS
    add("&GPS", "Start &Tracking", QKeyCombination(Qt::CTRL | Qt::ALT | Qt::Key_T),
        [](W& w) { ToggleGpsTracking(w, *w.view_); });
    add("&GPS", "Satellite &Information...", none, [](W& w) { ShowGpsSatellites(w); });
    add("&GPS", "GPS &Route Manager", none, [](W& w) { ChooseTrackingRoute(w, *w.view_); });
    add("&GPS", "&Convert Points to Waypoints...", none, [](W& w) { ConvertViewToWaypoints(*w.view_, otPoint); });
    add("&GPS", "Create Waypoints at Circle Centres...", none,
        [](W& w) { ConvertViewToWaypoints(*w.view_, otCircle); });
    add("&GPS", "Exchange Waypoints with Garmin GPS...", none, [](W& w) { RunGarminExchange(&w, *w.view_); });
    // Refused while a GPS tracking feed exists, because the serial line is needed for the
    // exchange.
    add("&GPS", "Exchange Waypoints with Magellan GPS...", none, [](W& w) {
      if (GpsTrackingFeed(w)) {
        Prompts().information(
            QStringLiteral("You need to stop Live Tracking before you can exchange waypoints with your Garmin."));
        return;
      }
      RunMagellanExchange(&w, *w.view_);
    });
    add("&GPS", "GPS &Setup...", none, [](W& w) { RunGPSSetup(&w); });
    // ---- Help
    add("&Help", "&Contents", QKeyCombination(Qt::Key_F1), [](W& w) { ShowHelpContext(30000, &w); });
    add("&Help", "About", none, [](W&) {
      Prompts().information(QStringLiteral("Trevanix\n\nVersion: ") + QString::fromLatin1(kProgramVersion));
    });
    // ---- Debug (shown once the Help menu is opened with Shift held)
    add("Debug", "Auto Create Arable Area's", none, [](W& w) { w.autoCreateArable(); });
    add("Debug", "Cull All Data!", none, [](W& w) { w.cullAllData(); });
    add("Debug", "Blah...", none, [](W& w) { w.readObservations(); });
    // Invalidate makes the view redraw at the new extent.
    add("Debug", "Zoom To Visible", none, [](W& w) {
      w.view_->State().ZoomToVisibleObjects();
      w.view_->State().Invalidate();
    });
    add("Debug", "Create NZMG Grid", none, [](W& w) { w.createTestGrid(mcNZMG); });
    add("Debug", "Create MGA94 Grid", none, [](W& w) { w.createTestGrid(mcMGA94); });
    return t;
  }();
  return table;
}

// Searches actions_ linearly, comparing the menu path and caption exactly, '&' included. It
// returns nullptr before buildMenus has run or for a caption not in the table.
QAction* MainWindow::command(const QString& menu, const QString& caption) const {
  for (const auto& [c, action] : actions_)
    if (QString::fromUtf8(c->menu) == menu && QString::fromUtf8(c->caption) == caption) return action;
  return nullptr;
}

// Menus are cached by full path, and parents are created recursively. For example, "&File/&Print
// Prepare" finds its slash at index 5, gets "&File" from the cache, adds "&Print Prepare" under it
// and caches the new menu under the full path. A path with no slash goes on the menu bar, where
// the first request fixes its position.
QMenu* MainWindow::menuAt(const QString& path) {
  if (QMenu* m = menus_.value(path)) return m;
  const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
  QMenu* menu = slash < 0 ? menuBar()->addMenu(path) : menuAt(path.left(slash))->addMenu(path.mid(slash + 1));
  menu->setToolTipsVisible(true);
  menus_.insert(path, menu);
  return menu;
}

void MainWindow::buildMenus() {
  // The top-level menus in their order; the program's own menus (Edit, Layer) between them.
  for (const char* top : {"&File", "&Edit", "&Show", "&Layer", "&Tools", "&GPS", "&Help", "Debug"})
    menuAt(QString::fromUtf8(top));
  // The Edit menu items are built before the table entries.
  buildEditMenus();
  for (const Command& c : CommandTable()) {
    QMenu* menu = menuAt(QString::fromUtf8(c.menu));
    const QString caption = QString::fromUtf8(c.caption);
    QAction* action = menu->addAction(caption);
    // A shortcut is set only for entries whose key is not the empty combination.
    if (c.key != QKeyCombination()) action->setShortcut(QKeySequence(c.key));
    // Format entries are checked against the registry once, when the menus are built. An entry is
    // ready only when the registry has a factory for its direction: makeImporter for imports,
    // makeExporter for exports.
    const FormatEntry* format = c.format ? FindFormat(QString::fromLatin1(c.format)) : nullptr;
    const bool formatReady = format && (c.import ? bool(format->makeImporter) : bool(format->makeExporter));
    // An entry without a run function and without a ready format stays in the menu but disabled.
    // For example, with no DXF importer the tooltip reads "Not available yet: DXF import are still
    // to be built.".
    if (c.run || formatReady) {
      // This points into the static table, so it stays valid in the slot for the rest of the run.
      const Command* command = &c;
      connect(action, &QAction::triggered, this, [this, command, caption] {
        // The caption passed to RunCommand is the menu caption of the entry.
        RunCommand(
            [&] {
          if (!view_) throw SilentAbort();  // a command needs the main view
          if (command->format) {
            const QString key = QString::fromLatin1(command->format);
            command->import ? importFile(key) : exportMap(key);
          } else {
            command->run(*this);
          }
            },
            caption);
      });
    } else {
      action->setEnabled(false);
      const QString why = QStringLiteral("Not available yet: ") + QString::fromUtf8(c.pending) +
                          QStringLiteral(" are still to be built.");
      action->setToolTip(why);
      action->setStatusTip(why);
    }
    // Every table entry is recorded, disabled ones included, so command() finds them all.
    actions_.emplace_back(&c, action);
  }
  // Formats of the registry that the table does not name (the GIS exchange formats) follow in
  // the Import and Export menus.
  QSet<QString> named;
  // A named format is recorded with "<" for import or ">" for export. This way a format that the
  // table names in only one direction still gets its other direction added below. For example,
  // "mgwpt<" is named, so a mgwpt exporter in the registry would still be added to Export.
  for (const Command& c : CommandTable())
    if (c.format) named.insert(QString::fromLatin1(c.format) + (c.import ? QStringLiteral("<") : QStringLiteral(">")));
  // std::exchange returns the old value, so each menu gets one separator, placed before its first
  // added entry.
  bool importSeparated = false, exportSeparated = false;
  for (const FormatEntry& f : Formats()) {
    const QString key = f.key;
    if (key == QLatin1String("coords")) continue;  // the coordinate list entry
    if (f.makeImporter && !named.contains(key + QStringLiteral("<"))) {
      QMenu* m = menuAt(QStringLiteral("&File/&Import"));
      if (!std::exchange(importSeparated, true)) m->addSeparator();
      // The key is captured by value and the registry title becomes the caption.
      m->addAction(f.title, this, [this, key] { RunCommand([&] { importFile(key); }, QStringLiteral("Import")); });
    }
    if (f.makeExporter && !named.contains(key + QStringLiteral(">"))) {
      QMenu* m = menuAt(QStringLiteral("&File/&Export"));
      if (!std::exchange(exportSeparated, true)) m->addSeparator();
      m->addAction(f.title, this, [this, key] { RunCommand([&] { exportMap(key); }, QStringLiteral("Export")); });
    }
  }
  // The program's own commands of the Show menu: zooming, the grid, going to a position.
  QMenu* show = menuAt(QStringLiteral("&Show"));
  // The separator divides the table entries from the zoom and position commands added here.
  show->addSeparator();
  QAction* in =
      show->addAction(QStringLiteral("Zoom &In"), this, [this] { RunCommand([this] { view_->State().ZoomIn(); }); });
  in->setShortcut(QKeySequence(Qt::Key_PageUp));
  QAction* out =
      show->addAction(QStringLiteral("Zoom &Out"), this, [this] { RunCommand([this] { view_->State().ZoomOut(); }); });
  out->setShortcut(QKeySequence(Qt::Key_PageDown));
  show->addAction(QStringLiteral("Show &entire map"), this, [this] { RunCommand([this] { zoomToMap(); }); });
  // toggled also fires when code calls setChecked. Checking enters emDragMap unless a drag mode is
  // already on; unchecking returns to the selector only from a drag mode, so any other mode is
  // left as it is.
  pan_ = show->addAction(QStringLiteral("&Pan"));
  pan_->setCheckable(true);
  connect(pan_, &QAction::toggled, this, [this](bool on) {
    RunCommand([&] {
      TMapViewState& s = view_->State();
      if (on && s.EditMode() != emDragMap && s.EditMode() != emDraggingMap) s.SetEditMode(emDragMap);
      if (!on && (s.EditMode() == emDragMap || s.EditMode() == emDraggingMap)) s.SetEditMode(emSelectObject);
    });
  });
  gridAction_ = show->addAction(QStringLiteral("&Grid"));
  gridAction_->setCheckable(true);
  // view_ is dereferenced here, so buildMenus needs the main view to exist already.
  gridAction_->setChecked(view_->State().ShowGrid);
  connect(gridAction_, &QAction::toggled, this, [this](bool on) {
    RunCommand([&] {
      // The early return skips the setting write and the redraw when the checked state already
      // matches the view, for example when code syncs the action.
      if (view_->State().ShowGrid == on) return;
      view_->State().ShowGrid = on;
      // The new state is saved under MA_GridVisible.
      WriteBool(QStringLiteral("MA_GridVisible"), on);
      view_->State().Invalidate();
    });
  });
  show->addAction(QStringLiteral("Go to &Coordinates..."), this, [this] { RunCommand([this] { goToCoordinates(); }); });
  QMenu* layer = menuAt(QStringLiteral("&Layer"));
  layer->addAction(QStringLiteral("&New Layer..."), this, [this] { RunCommand([this] { newLayer(); }); });
  layer->addAction(QStringLiteral("&Rename..."), this, [this] { RunCommand([this] { renameLayer(); }); });

  // The Quick Selector actions come from the table and become checkable only here. The captions
  // must match the table exactly, or command() returns nullptr and this line fails.
  for (const char* checkable : {"&View Quick Selector", "&Layer Quick Selector"}) {
    QAction* a = command(QStringLiteral("&Show"), QString::fromUtf8(checkable));
    a->setCheckable(true);
    a->setChecked(true);
  }
  QMenu* file = menuAt(QStringLiteral("&File"));
  // Revert is enabled only when the view has unsaved changes, and this is worked out again each
  // time the File menu opens.
  connect(file, &QMenu::aboutToShow, this, [this] {
    if (QAction* revert = command(QStringLiteral("&File"), QStringLiteral("&Revert to Last Save")))
      revert->setEnabled(view_ && view_->State().IsModified());
  });
  // Opening Help with Shift held shows the Debug menu for the rest of the run.
  QMenu* debug = menuAt(QStringLiteral("Debug"));
  // Once shown, the Debug menu is never hidden again during the run.
  debug->menuAction()->setVisible(false);
  connect(menuAt(QStringLiteral("&Help")), &QMenu::aboutToShow, this, [debug] {
    if (QApplication::keyboardModifiers().testFlag(Qt::ShiftModifier)) debug->menuAction()->setVisible(true);
  });
  // Sets the Update View caption and its enabled state from the current view.
  updateViewCommands();
}

void MainWindow::buildToolBar() {
  QToolBar* bar = addToolBar(QStringLiteral("Drawing"));
  bar->setObjectName(QStringLiteral("MapDrawToolBar"));
  bar->setMovable(false);
  // run is copied into the slot, and the hint also serves as the RunCommand caption.
  auto button = [&](const QString& text, const QString& hint, auto&& run) {
    QAction* a = bar->addAction(text);
    a->setToolTip(hint);
    connect(a, &QAction::triggered, this, [this, run, hint] { RunCommand([&] { run(); }, hint); });
    return a;
  };
  button(QStringLiteral("+"), QStringLiteral("Zoom In"), [this] { view_->State().ZoomIn(); });
  button(QStringLiteral("\u2212"), QStringLiteral("Zoom Out"), [this] { view_->State().ZoomOut(); });
  button(QStringLiteral("All"), QStringLiteral("Reset current view"), [this] { resetView(); });
  // Does nothing when nothing is selected.
  button(QStringLiteral("Sel"), QStringLiteral("Zoom to Selected"), [this] {
    TMapViewState& s = view_->State();
    if (!s.SelectedObject) return;
    s.ZoomTo(s.SelectedObject);
    s.Invalidate();
  });
  bar->addSeparator();
  modeGroup_ = new QActionGroup(this);
  // ExclusiveOptional keeps at most one mode button checked, and clicking the checked button
  // unchecks it.
  modeGroup_->setExclusionPolicy(QActionGroup::ExclusionPolicy::ExclusiveOptional);
  for (const auto& [text, hint, mode] :
       {std::tuple{"Drag", "Drag View", int(emDragMap)}, std::tuple{"Select", "Selector", int(emSelectObject)},
        std::tuple{"Measure", "Measure Distance/Area", int(emMeasureDistance)}}) {
    QAction* a = bar->addAction(QString::fromUtf8(text));
    a->setToolTip(QString::fromUtf8(hint));
    a->setCheckable(true);
    // The edit mode is stored as an int in the action's data.
    a->setData(mode);
    modeGroup_->addAction(a);
    connect(a, &QAction::triggered, this,
            [this, mode = mode] { RunCommand([&] { view_->State().SetEditMode(TMapEditMode(mode)); }); });
  }
  bar->addSeparator();
  QAction* drawing = bar->addAction(QStringLiteral("Drawing"));
  drawing->setToolTip(QStringLiteral("To Drawing Toolbar..."));
  connect(drawing, &QAction::triggered, this, [this] { RunCommand([this] { showDrawingTools(); }); });
  bar->addSeparator();
  QAction* layers = bar->addAction(QStringLiteral("Layers"));
  layers->setToolTip(QStringLiteral("To Layer Manager..."));
  connect(layers, &QAction::triggered, this, [this] { RunCommand([this] { pickLayer(); }); });
  bar->addSeparator();
  // The fixed-width panel holds the current-layer label and a progress bar; the bar stays hidden
  // until it is shown elsewhere.
  auto* panel = new QFrame;
  panel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
  panel->setFixedWidth(186);
  auto* stack = new QHBoxLayout(panel);
  stack->setContentsMargins(2, 0, 2, 0);
  currentLayer_ = new QLabel(QStringLiteral("(No layer selected)"));
  progress_ = new QProgressBar;
  progress_->setRange(0, 100);
  progress_->setTextVisible(false);
  progress_->hide();
  stack->addWidget(currentLayer_);
  stack->addWidget(progress_);
  bar->addWidget(panel);
}

void MainWindow::buildSideBar() {
  quickBar_ = new QSplitter(Qt::Vertical);
  // Wraps a body under a highlighted header with a title and a small close button, with no
  // margins, so the two panes line up in the splitter.
  auto titled = [](const QString& title, QWidget* body, QToolButton* close) {
    auto* box = new QWidget;
    auto* v = new QVBoxLayout(box);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(0);
    auto* head = new QFrame;
    head->setAutoFillBackground(true);
    head->setBackgroundRole(QPalette::Highlight);
    head->setForegroundRole(QPalette::HighlightedText);
    auto* h = new QHBoxLayout(head);
    h->setContentsMargins(4, 1, 1, 1);
    auto* label = new QLabel(title);
    label->setForegroundRole(QPalette::HighlightedText);
    h->addWidget(label, 1);
    close->setText(QStringLiteral("\u00d7"));
    close->setAutoRaise(true);
    close->setFixedSize(18, 17);
    h->addWidget(close);
    v->addWidget(head);
    v->addWidget(body, 1);
    return box;
  };
  viewList_ = new QListWidget;
  viewList_->setContextMenuPolicy(Qt::ActionsContextMenu);
  auto* closeViews = new QToolButton;
  viewBar_ = titled(QStringLiteral("Views"), viewList_, closeViews);
  layerGrid_ = new LayerBar;
  layerGrid_->OnChanged = [this] { refreshTitle(); };
  // The layer bar is bound to the view state only when a view exists at build time.
  if (view_) layerGrid_->setView(&view_->State());
  auto* closeLayers = new QToolButton;
  layerBar_ = titled(QStringLiteral("Layers"), layerGrid_, closeLayers);
  quickBar_->addWidget(viewBar_);
  quickBar_->addWidget(layerBar_);
  // The starting heights of the views pane and the layers pane, in pixels.
  quickBar_->setSizes({175, 400});
  // setChecked does not emit triggered, so layoutQuickBar is called here directly after unchecking
  // the Show entry.
  connect(closeViews, &QToolButton::clicked, this, [this] {
    command(QStringLiteral("&Show"), QStringLiteral("&View Quick Selector"))->setChecked(false);
    layoutQuickBar();
  });
  connect(closeLayers, &QToolButton::clicked, this, [this] {
    command(QStringLiteral("&Show"), QStringLiteral("&Layer Quick Selector"))->setChecked(false);
    layoutQuickBar();
  });
  // Asks about unsaved changes first; Cancel keeps the current view. The ViewID is read from the
  // item's UserRole, shownView runs only when LoadView succeeds, and the view commands are
  // refreshed either way.
  auto open = [this](QListWidgetItem* item) {
    RunCommand([&] {
      if (!item || !view_) return;
      TMapViewState& s = view_->State();
      if (s.AskSaveChanges() == Answer::Cancel) return;
      if (LoadView(s, item->data(Qt::UserRole).toInt())) shownView();
      updateViewCommands();
    });
  };
  connect(viewList_, &QListWidget::itemClicked, this, open);
  connect(viewList_, &QListWidget::itemActivated, this, open);
  // The side bar goes left of the map. Its stretch factor of 0 keeps its width while the window
  // resizes, and the map takes the extra space.
  mainSplit_->insertWidget(0, quickBar_);
  mainSplit_->setStretchFactor(0, 0);
  mainSplit_->setStretchFactor(1, 1);
}

void MainWindow::refreshLayerBar() {
  if (layerGrid_) layerGrid_->refresh();
}

void MainWindow::layerManager() {
  TMapViewState& s = view_->State();
  // Any edit in progress is ended before the dialog opens.
  s.SetEditMode(emNone);
  TMapLayer* layer = s.ActiveLayer;
  if (!ChooseLayer(&s, nullptr, 0, layer, this)) return;
  // An invisible or null chosen layer leaves no active layer.
  s.Edit().SetActiveLayer(layer && layer->Visible() ? layer : nullptr);
  refreshLayerBar();
  s.Invalidate();
}

void MainWindow::pickLayer() {
  TMapViewState& s = view_->State();
  TMapLayer* layer = s.ActiveLayer;
  // Unlike layerManager, this leaves the edit mode alone and changes the active layer only for a
  // visible choice. The layer bar and the view are refreshed even when the dialog is cancelled.
  if (ChooseLayer(&s, nullptr, 0, layer, this) && layer && layer->Visible()) s.Edit().SetActiveLayer(layer);
  refreshLayerBar();
  s.Invalidate();
}

void MainWindow::zoomToLayerBoundary() {
  TMapViewState& s = view_->State();
  s.SetEditMode(emNone);
  TMapLayer* layer = s.ActiveLayer;
  if (!ChooseLayer(&s, nullptr, 0, layer, this) || !layer) return;
  // The layer is loaded and its bounds recomputed, so the check below sees its real contents.
  layer->EnsureLoaded();
  layer->RecalcBounds();
  const TMapRect b = layer->Bounds();
  if (!MapRectIsSet(b)) {
    Prompts().information(QStringLiteral("The Layer \"") + layer->Name() +
                          QStringLiteral("\" doesn't appear to contain any objects."));
    return;
  }
  // Shown in the view's entries as well, so that the layer zoomed to is drawn.
  layer->SetVisible(true);
  s.FillViewLayersFromMap(layer->Map());
  // The layer becomes active only when it carries lfEdit; otherwise the active layer is kept.
  if (layer->HasFlag(TMapLayer::lfEdit)) s.Edit().SetActiveLayer(layer);
  // SetExtent takes the edges as west, north, east, south.
  s.SetExtent(b.West, b.North, b.East, b.South);
  refreshLayerBar();
  s.Invalidate();
}

void MainWindow::layoutQuickBar() {
  const bool views = command(QStringLiteral("&Show"), QStringLiteral("&View Quick Selector"))->isChecked();
  const bool layers = command(QStringLiteral("&Show"), QStringLiteral("&Layer Quick Selector"))->isChecked();
  viewBar_->setVisible(views);
  layerBar_->setVisible(layers);
  // The splitter is hidden when both panes are.
  quickBar_->setVisible(views || layers);
}

void MainWindow::fillViewList() {
  if (!viewList_) return;
  // Signals are blocked while the list is cleared and refilled, so the reselection emits nothing.
  // The list stays empty while no database is open.
  const QSignalBlocker quiet(viewList_);
  viewList_->clear();
  if (!databaseOpen_) return;
  for (const TViewListEntry& v : ListViews(vtUserView)) {
    auto* item = new QListWidgetItem(v.Description, viewList_);
    item->setData(Qt::UserRole, v.ViewID);
    // The row of the view now shown is selected, matched by ViewID.
    if (view_ && v.ViewID == view_->State().ViewID) viewList_->setCurrentItem(item);
  }
}

void MainWindow::updateViewCommands() {
  QAction* update = command(QStringLiteral("&File/&Views"), QStringLiteral("&Update View"));
  if (!update || !view_) return;
  const QString name = view_->State().ActiveView;
  // Without a named active view, Update View is disabled and keeps its plain caption; with one,
  // the name is added in quotes.
  update->setEnabled(!name.isEmpty());
  update->setText(name.isEmpty() ? QStringLiteral("&Update View")
                                 : QStringLiteral("&Update View \"") + name + QLatin1Char('"'));
  // Keeps the View Quick Selector check in step with whether the views pane is actually visible in
  // this window.
  if (viewBar_)
    command(QStringLiteral("&Show"), QStringLiteral("&View Quick Selector"))->setChecked(viewBar_->isVisibleTo(this));
}

// ---- commands of the window ---------------------------------------------------------------------

void MainWindow::saveMaps() {
  view_->State().SaveMaps();
  // The title is refreshed before the message so it already shows the saved state.
  refreshTitle();
  Prompts().information(QStringLiteral("Map saved."));
}

void MainWindow::backup() {
  // Unsaved changes first: Cancel keeps the dialog closed.
  if (view_->State().AskSaveChanges() == Answer::Cancel) return;
  // The backup is made from the file of the local mapping database.
  RunBackupDialog(Connection(dbnames::MappingLocal).databaseName(), this);
}

void MainWindow::zoomToMap() {
  TMap* map = view_->State().PrimaryMap();
  if (!map) return;
  map->RecalcBounds();
  // Returns when the map has no set bounds.
  if (!MapRectIsSet(map->Bounds())) return;  // nothing drawn yet: the view stays where it is
  view_->State().ZoomToData(map->Bounds());
  view_->State().Invalidate();
}

void MainWindow::resetView() {
  TMapViewState& s = view_->State();
  // With a stored view, reloading it resets the extent. Without one, or when loading fails, the
  // whole primary map is shown instead.
  if (s.ViewID != UnassignedID && LoadView(s, s.ViewID)) {
    s.Invalidate();
    return;
  }
  zoomToMap();
}

bool MainWindow::confirmRevert() {
  QMessageBox box(QMessageBox::Warning, QStringLiteral("Revert To Last Saved Map?"),
                  QStringLiteral("Reverting to the last saved map will cause any map objects that \nhave been created "
                                 "or edited since you last saved to be lost.\n\nAre you CERTAIN that you want to do "
                                 "this?"),
                  QMessageBox::Yes | QMessageBox::No, this);
  // No is the default, so pressing Enter keeps the changes.
  box.setDefaultButton(QMessageBox::No);
  return box.exec() == QMessageBox::Yes;
}

void MainWindow::revert() {
  if (!confirmRevert()) return;  // only an explicit Yes throws the changes away
  // The path, view ID and shown map IDs are taken before the database closes, because
  // reinitialising replaces what the view holds.
  const QString path = Connection(dbnames::MappingLocal).databaseName();
  const int32_t viewID = view_->State().ViewID;
  std::vector<int32_t> shownMaps;
  for (TMap* m : view_->State().Maps()) shownMaps.push_back(m->MapID());
  // Each failure reports its message and asks to try again; answering no ends the command.
  for (;;) {
    try {
      WaitCursor busy;
      closeDatabase();
      reinitialiseMapping(path);
      TMapViewState& s = view_->State();
      // A stored view is loaded again by its ID; otherwise the first map shown before is looked up
      // by ID in the catalogue.
      if (viewID != UnassignedID) {
        if (LoadView(s, viewID)) shownView();
      } else if (!shownMaps.empty()) {
        // The map shown on its own, read again; a map never saved is gone with the changes.
        for (const auto& [id, name] : MapCatalogue().mapNames())
          if (id == shownMaps.front()) showMap(manager_->GetMap(id));
      }
      refreshLayerBar();
      s.Invalidate();
      return;
    } catch (const Exception& e) {
      // ResetWait clears the wait cursor left by the failed attempt before the question appears.
      ResetWait();
      if (!view_) reinitialiseMapping(path);  // never a window without its view
      if (!Prompts().confirm(QStringLiteral("Reverting failed - ") + e.message() + QStringLiteral("\n\nTry again?")))
        return;
    }
  }
}

void MainWindow::drawPrintRectangles() {
  TMapViewState& s = view_->State();
  // The "Print Areas" layer is found by name. When it is missing, it is created in a "System"
  // group, and that group is created in the primary map if needed. With no primary map the command
  // ends silently.
  TMapLayer* layer = manager_->FindLayerByName(QStringLiteral("Print Areas"));
  if (!layer) {
    TMapLayerGroup* group = manager_->FindLayerGroupByName(QStringLiteral("System"));
    if (!group) {
      TMap* map = s.PrimaryMap();
      if (!map) throw SilentAbort();
      group = map->AddLayerGroup(QStringLiteral("System"));
    }
    layer = group->AddLayer(QStringLiteral("Print Areas"));
    // The view's layer entries are refilled so the new layer has one, and the change is announced
    // as siMapsChanged.
    s.FillViewLayersFromMap(layer->Group()->Map());
    statistics(siMapsChanged, {});
  }
  s.SetLayerVisible(layer, true);
  s.Edit().SetActiveLayer(layer);
  s.Edit().SetCreateType(otRectangle);
  // The style starts from the manager's default and overrides only the line and fill values, then
  // becomes the style for new objects.
  TMapStyle style = manager_->DefaultStyle();
  style.LineColor = 0x0000FF;
  style.LineWidth = 2;
  style.LineStyle = 0;
  style.FillColor = 0x0000FF;
  style.FillStyle = 1;
  s.Edit().CurrentStyle = style;
  // The view is left creating rectangles on "Print Areas", with the drawing tools shown.
  s.SetEditMode(emCreateObject);
  showDrawingTools();
  updateViewCommands();
}

void MainWindow::convertLineToPolygon() {
  TMapViewState& s = view_->State();
  TMapObject* o = s.SelectedObject;
  // Requires a selected line with at least 3 points; a 2-point line is refused with the message.
  if (!o || o->ObjectType() != otLine || o->PointCount() <= 2) {
    Prompts().information(QStringLiteral("You must select a polyline object with\nmore than 2 points to do this."));
    return;
  }
  // Only the type changes: the points stay, and marking the object modified makes the next save
  // include it.
  o->SetObjectType(otPolygon);
  o->SetModified(true);
  s.Invalidate();
  refreshTitle();
}

QImage MainWindow::viewPicture() {
  // Drawing is finished first so the picture holds the complete view.
  view_->FinishDrawing();
  return RenderViewPicture(*view_);
}

void MainWindow::grabScreen() {
  const QImage picture = viewPicture();
  QApplication::clipboard()->setImage(picture);
  SaveScreenGrabCommand(this, *view_, picture);  // the picture stays on the clipboard when cancelled
}

void MainWindow::screenSettings() { RunScreenSettings(this); }

// ---- debug commands ------------------------------------------------------------------------------

void MainWindow::autoCreateArable() {
  // Both layers must exist before anything is asked.
  TMapLayer* paddocks = manager_->FindLayerByName(QStringLiteral("Paddocks"));
  if (!paddocks) throw EMapError(QStringLiteral("Paddocks not found"));
  TMapLayer* arable = manager_->FindLayerByName(QStringLiteral("Arable Areas"));
  if (!arable) throw EMapError(QStringLiteral("Arable Areas not found"));
  const std::optional<QString> answer =
      Prompts().inputText(QStringLiteral("Auto Arables..."),
                          QStringLiteral("What percentage of the Paddock is arable?"), QStringLiteral("95"));
  if (!answer) return;
  // The percentage is checked before anything is erased.
  const std::optional<double> percent = TryStrToFloat(answer->trimmed());
  // The negated comparison also rejects a NaN.
  if (!percent || !(*percent > 0 && *percent <= 100))
    throw EMapError(QStringLiteral("The percentage must be a number above 0 and at most 100."));
  if (!Prompts().confirm(QStringLiteral("This will erase any arable area's you have previously drawn!\n\nContinue?")))
    return;
  TMapViewState& s = view_->State();
  paddocks->EnsureLoaded();
  arable->EnsureLoaded();
  while (arable->ObjectCount() > 0) arable->Objects().Last()->Destroy();
  // Each paddock polygon is copied with every point moved toward the centre of its bounds by the
  // factor. For example, 95 gives 0.95; for bounds from west 0 to east 100 the centre is 50, so a
  // point at x 0 goes to 50 + (0 − 50) × 0.95 = 2.5.
  const double f = *percent / 100;
  s.SetLayerVisible(arable, true);
  for (TMapObject* o : paddocks->Objects()) {
    // Only polygons are copied; every other object type is skipped.
    if (o->ObjectType() != otPolygon) continue;
    const TMapRect& b = o->Bounds();
    const double cx = (b.West + b.East) / 2, cy = (b.North + b.South) / 2;
    TMapObject* copy = TMapObject::Create(arable, otPolygon);
    copy->SetStyle(arable->Style());
    const int count = o->PointCount();
    for (int i = 0; i < count; ++i) {
      const TMapPoint& p = o->Point(i);
      copy->AddPoint(cx + (p.X - cx) * f, cy + (p.Y - cy) * f, p.Z);
    }
    copy->RecalcBounds();
  }
  s.Invalidate();
}

void MainWindow::cullAllData() {
  // Two separate confirmations are needed, and a No at either one leaves the data untouched.
  if (!Prompts().confirm(QStringLiteral("This will empty your entire database!\n\nAre you sure you want to do this?")))
    return;
  if (!Prompts().confirm(QStringLiteral("You won't have any maps after this...\n\nStill want to do it?"))) return;
  CullMapData();
  Prompts().information(QStringLiteral(
      "All data killed from database.  Stuff in memory still exists, exit and restart to flush this also."));
}

void MainWindow::readObservations() {
  TMapViewState& s = view_->State();
  TMapLayer* layer = s.ActiveLayer;
  // The message appears before the layer check, and the command ends without a file prompt when no
  // layer is active.
  Prompts().information(QStringLiteral("Choose the observation file - selected an active layer?"));
  if (!layer) return;
  const std::optional<QString> path =
      Prompts().chooseFile(QStringLiteral("Observation File"), QStringLiteral("Text files (*.txt)|*.txt"),
                           ReadDir(QStringLiteral("MA_LastPath")), false);
  if (!path) return;
  // The destructor zooms to the layer and redraws on every way out after the file is chosen, a
  // thrown error included.
  struct ZoomAtEnd {
    TMapViewState& s;
    TMapLayer* layer;
    ~ZoomAtEnd() {
      s.ZoomTo(layer);
      s.Invalidate();
    }
  } zoom{s, layer};
  QFile file(*path);
  if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) throw EMapError(QStringLiteral("Unable to read ") + *path);
  QTextStream in(&file);
  bool started = false;
  // Lines are ignored until one containing "- start -". Reading stops at a line starting with
  // "+----", at the end of the file, or after 1,000,000 lines.
  for (int guard = 0; guard < 1000000 && !in.atEnd(); ++guard) {
    const QString line = in.readLine();
    if (!started) {
      started = line.contains(QLatin1String("- start -"));
      continue;
    }
    if (line.left(5) == QLatin1String("+----")) break;
    if (line.trimmed().isEmpty()) continue;
    // Fixed columns: the name in 0–11, south in 12–15, east in 17–21, each trimmed.
    const QString name = line.mid(0, 12).trimmed();
    const std::optional<double> south = TryStrToFloat(line.mid(12, 4).trimmed());
    const std::optional<double> east = TryStrToFloat(line.mid(17, 5).trimmed());
    if (!south || !east) continue;  // a line that does not read is left out
    // The values are divided by 100 and south is negated. For example, south "1234" and east
    // "05678" give y −12.34 and x 56.78.
    const double x = *east / 100, y = -*south / 100;
    TMapObject* point = TMapObject::Create(layer, otPoint);
    TMapStyle marker = layer->Style();
    marker.FontEscapement = 1;
    marker.FontOrientation = 5;
    marker.FillColor = 0x0000FF;
    marker.FillStyle = 0;
    point->SetStyle(marker);
    point->AddPoint(x, y, 0);
    point->RecalcBounds();
    // Each observation gets a point and a label, both at the same position, with the label
    // carrying the name.
    TMapObject* label = TMapObject::Create(layer, otLabel);
    TMapStyle text = layer->Style();
    text.FontID = manager_->FontIDOf(QStringLiteral("Verdana"));
    text.FontHeight = 8;
    text.FontUnits = fuPoints;
    text.FontColor = 0;
    label->SetStyle(text);
    TMapPointText t;
    t.X = x;
    t.Y = y;
    t.Text = name;
    label->AddPoint(t);
    label->RecalcBounds();
  }
}

// Draws 200-unit vertical segments, from (e, n) to (e, n − 200) at height 50, each converted from
// the given system to WGS84. For NZMG, e runs from 2801000 to 2808400 (38 columns) and n from
// 6266200 down to 6261000 (27 rows), which makes 1026 lines. Otherwise there are 10 columns from
// 500000 and 10 rows down to 6264400, which makes 100 lines.
void MainWindow::createTestGrid(int system) {
  TMapLayer* layer = view_->State().ActiveLayer;
  if (!layer) {
    Prompts().information(QStringLiteral("Please choose a layer first..."));
    return;
  }
  const bool nz = system == mcNZMG;
  const double eastEnd = nz ? 2808500 : 502000, northEnd = nz ? 6260800 : 6264200;
  for (double e = nz ? 2801000 : 500000; e < eastEnd; e += 200)
    for (double n = 6266200; n > northEnd; n -= 200) {
      TMapObject* line = TMapObject::Create(layer, otLine);
      TMapPoint::CreateConverted(line, e, n, 50, system, mcWGS84);
      TMapPoint::CreateConverted(line, e, n - 200, 50, system, mcWGS84);
      line->RecalcBounds();
    }
}

// ---- keys ----------------------------------------------------------------------------------------

bool MainWindow::gpsTracking() const { return gpsKeys_ && gpsKeys_->tracking(); }

// Only key presses and releases of widgets inside this window are considered. A true result stops
// the key there; everything else passes on.
bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
  // The window sees every key of its own widgets first.
  if (event->type() != QEvent::KeyPress && event->type() != QEvent::KeyRelease) return false;
  auto* widget = qobject_cast<QWidget*>(watched);
  if (!widget || widget->window() != this) return false;
  bool handled = false;
  RunCommand([&] { handled = handleKey(*static_cast<QKeyEvent*>(event)); });
  return handled;
}

// Presses: Ctrl+Shift+F9 purges invalid objects and recomputes all bounds. Delete without
// Ctrl+Shift goes to deleteSelected. +, = and − zoom unless a text or spin input has focus, so
// typing those characters still reaches the field.
bool MainWindow::handleKey(const QKeyEvent& key) {
  if (!view_) return false;
  const Qt::KeyboardModifiers mods = key.modifiers();
  const bool ctrlShift = mods.testFlag(Qt::ControlModifier) && mods.testFlag(Qt::ShiftModifier);
  if (key.type() == QEvent::KeyPress) {
    if (ctrlShift && key.key() == Qt::Key_F9) {
      manager_->PurgeInvalidObjects();
      manager_->RecalcAllBounds();
      Prompts().information(QStringLiteral("All bounds updated!"));
      return true;
    }
    // Shift+Delete deletes without asking. When nothing is deleted the key is passed on.
    if (key.key() == Qt::Key_Delete && !ctrlShift) return deleteSelected(mods.testFlag(Qt::ShiftModifier));
    QWidget* focus = QApplication::focusWidget();
    const bool typing = focus && (focus->inherits("QLineEdit") || focus->inherits("QAbstractSpinBox") ||
                                  focus->inherits("QTextEdit") || focus->inherits("QPlainTextEdit"));
    if (!typing && (key.text() == QLatin1String("+") || key.text() == QLatin1String("="))) {
      view_->State().ZoomIn();
      return true;
    }
    if (!typing && key.text() == QLatin1String("-")) {
      view_->State().ZoomOut();
      return true;
    }
    return false;
  }
  // Key release: the GPS letters, once per press (never on auto-repeat), while tracking.
  if (key.isAutoRepeat() || !gpsTracking() || mods.testFlag(Qt::ControlModifier) || mods.testFlag(Qt::AltModifier))
    return false;
  switch (key.key()) {
    case Qt::Key_A: gpsKeys_->addPoint(); return true;
    case Qt::Key_L: gpsKeys_->shape(GpsKeyTarget::Shape::Line); return true;
    case Qt::Key_P: gpsKeys_->shape(GpsKeyTarget::Shape::Polygon); return true;
    case Qt::Key_N: gpsKeys_->shape(GpsKeyTarget::Shape::None); return true;
    case Qt::Key_W: gpsKeys_->addWaypoint(); return true;
    case Qt::Key_Y: autoLayer(); return true;
    default: return false;
  }
}

// Returns false, so the key goes on to the focused widget, when nothing is selected or while GPS
// tracking runs.
bool MainWindow::deleteSelected(bool withoutAsking) {
  TMapViewState& s = view_->State();
  if (!s.SelectedObject || gpsTracking()) return false;
  // The argument says whether to ask first.
  s.Edit().DeleteSelected(!withoutAsking);  // back to the selector after a deletion
  refreshTitle();
  return true;
}

void MainWindow::autoLayer() {
  TMapViewState& s = view_->State();
  TMapLayer* active = s.ActiveLayer;
  if (!active) {
    Prompts().information(QStringLiteral(
        "To auto create layers using the \"Y\" key, please select a Layer within the Layer Group  that new Layers will "
        "be created in first..."));
    return;
  }
  // The new "$AUTO$" layer goes into the active layer's group and then becomes visible and active.
  TMapLayer* layer = active->Group()->AddLayer(QStringLiteral("$AUTO$"));
  s.SetLayerVisible(layer, true);
  s.Edit().SetActiveLayer(layer);
  statistics(siMapsChanged, {});
}

void MainWindow::setGpsKeyTarget(GpsKeyTarget* target) { gpsKeys_ = target; }

// ---- the GPS status panel -------------------------------------------------------------------------

void MainWindow::gpsStatistics(TStatisticID id, const TStatisticData& data) {
  if (id == siGPSFeedCreated) {
    if (gpsPanel_) return;  // already there: unbalanced events never add a second one
    gpsPanel_ = new QLabel(QStringLiteral("No position data"), this);
    gpsPanel_->setFixedWidth(210);
    gpsPanel_->setAutoFillBackground(true);
    // The GPS panel goes in at index 1 of the status bar, which moves the position panel to index
    // 2; positionPanelIndex follows this.
    statusBar()->insertWidget(1, gpsPanel_);
    gpsPanel_->show();
    return;
  }
  if (id == siGPSFeedDestroyed) {
    delete gpsPanel_;  // only the GPS panel; never the object-information panel
    gpsPanel_ = nullptr;
    return;
  }
  if (!gpsPanel_) return;
  // The fix is present only when the data holds a TGPSPanelFix; other events are ignored.
  const TGPSPanelFix* fix = std::get_if<TGPSPanelFix>(&data);
  if (id == siGPSPosition && fix)
    gpsPanel_->setText(FormatLogPoint(mcWGS84, fix->Source, fix->Position));
  else if (id == siGPSNoPosition)
    gpsPanel_->setText(QStringLiteral("No position data"));
  else
    return;
  // The palette starts from the status bar's own each time, so the red marking lasts only while
  // DGPSLost is set. A no-position update has no fix, so it always returns to normal colours.
  QPalette colours = statusBar()->palette();
  if (fix && fix->DGPSLost) {
    colours.setColor(QPalette::Window, Qt::red);
    colours.setColor(QPalette::WindowText, Qt::white);
  }
  gpsPanel_->setPalette(colours);
}

QString MainWindow::gpsPanelText() const { return gpsPanel_ ? gpsPanel_->text() : QString(); }
// 2 while the GPS panel sits at index 1, and 1 otherwise.
int MainWindow::positionPanelIndex() const { return gpsPanel_ ? 2 : 1; }

}  // namespace trevanix::ui
