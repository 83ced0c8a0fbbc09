#include "ui/MainWindow.h"

#include "base/Errors.h"
#include "base/Format.h"
#include "geo/CoordSystems.h"
#include "render/ViewText.h"
#include "store/ConfigStore.h"
#include "store/Database.h"
#include "store/MapDatabase.h"
#include "store/StandardLayers.h"
#include "formats/Registry.h"
#include "ui/CoordConverterDialog.h"
#include "ui/CoordsDialog.h"
#include "ui/GPSSetupDialog.h"
#include "ui/QtProgress.h"
#include "ui/GeometryDialogs.h"
#include "ui/MapView.h"
#include "ui/QtPrompts.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QCloseEvent>
#include <QFileDialog>
#include <QTimer>
#include <QInputDialog>
#include <QLabel>
#include <QMenuBar>
#include <QSqlQuery>
#include <QStatusBar>

namespace trevanix::ui {

namespace {
// Australia, for a map that has nothing in it yet.
constexpr TMapRect kStartExtent{112.0, -9.0, 155.0, -45.0};
}  // namespace

MainWindow::MainWindow(const QString& databasePath, QWidget* parent)
    : QMainWindow(parent),
      prompts_(std::make_unique<QtPrompts>(this)),
      promptsScope_(std::make_unique<ScopedPrompts>(*prompts_)) {
  setWindowTitle(QStringLiteral("Trevanix"));
  resize(1100, 800);
  manager_ = std::make_unique<TMapManager>();
  loader_ = std::make_unique<TMapDatabase>();

  view_ = new TMapView(manager_.get(), this);
  setCentralWidget(view_);
  position_ = new QLabel(this);
  extent_ = new QLabel(this);
  statusBar()->addWidget(position_, 1);
  statusBar()->addPermanentWidget(extent_);
  view_->State().OnStatistics = [this](TStatisticID id, const void* data) { statistics(int(id), data); };
  view_->State().ShowGrid = true;
  buildMenus();

  RunCommand([&] { openDatabase(databasePath.isEmpty() ? MappingDatabasePath() : databasePath); });
  // After the window first shows: the check of the GPS configuration against the USB units.
  QTimer::singleShot(0, this, [this] {
    if (databaseOpen_) RunCommand([] { CheckGarminUSB(); });
  });
}

MainWindow::~MainWindow() {
  delete view_;  // the view leaves the manager before the manager goes
  view_ = nullptr;
  if (databaseOpen_) {
    manager_.reset();
    loader_.reset();
    ClearConfigLocations();
    CloseAllConnections();
  }
}

void MainWindow::openDatabase(const QString& path) {
  try {
    OpenMappingDatabase(path, *manager_, *loader_);
  } catch (const Exception& e) {
    Prompts().information(QStringLiteral("Database format error - ") + e.message());
    return;
  }
  databaseOpen_ = true;
  view_->State().BackgroundColor = uint32_t(ReadInt(QStringLiteral("MA_BGColor"), 0xFFFFFF));
  view_->State().ShowGrid = ReadBool(QStringLiteral("MA_GridVisible"), true);
  QSqlQuery q = FetchSQL(QStringLiteral("SELECT MapID FROM Maps ORDER BY MapID"), {}, dbnames::MappingLocal);
  TMap* map = nullptr;
  if (q.next()) map = manager_->GetMap(q.value(0).toInt());
  if (!map) {
    map = TMap::Create(*manager_);
    map->Description = QStringLiteral("User Map ") + QString::number(map->MapID());
    AddStandardLayers(*map);
  }
  showMap(map);
}

void MainWindow::showMap(TMap* map) {
  TMapViewState& s = view_->State();
  for (TMap* m : std::vector<TMap*>(s.Maps())) s.RemoveMap(m);
  s.AddMap(map);
  TMapRect r = map->Bounds();
  if (!MapRectIsSet(r)) {
    if (IsGeogCoordSystem(map->CoordSystem()))
      r = kStartExtent;
    else
      r = {0, 1000, 1000, 0};
  }
  s.SetExtent(r.West, r.North, r.East, r.South);
  setWindowTitle(QStringLiteral("Trevanix - ") + map->Description);
  s.Invalidate();
}

void MainWindow::chooseMap() {
  QStringList names;
  QList<int> ids;
  QSqlQuery q = FetchSQL(QStringLiteral("SELECT MapID, Description FROM Maps ORDER BY Description"), {},
                         dbnames::MappingLocal);
  while (q.next()) {
    ids << q.value(0).toInt();
    names << q.value(1).toString();
  }
  if (names.isEmpty()) {
    Prompts().information(QStringLiteral("There are no saved maps in this database."));
    return;
  }
  const auto chosen = Prompts().chooseItems(QStringLiteral("Open Map"), names, false);
  if (!chosen || chosen->isEmpty()) return;
  const int id = ids[names.indexOf(chosen->first())];
  if (view_->State().AskSaveChanges() == Answer::Cancel) return;
  TMap* map = manager_->FindMap(id);
  if (!map) map = manager_->GetMap(id);
  if (map) showMap(map);
}

void MainWindow::goToCoordinates() {
  TMapViewState& s = view_->State();
  if (s.CoordSystem() == mcNone) return;
  double x = (s.Extent().West + s.Extent().East) / 2, y = (s.Extent().North + s.Extent().South) / 2;
  int zone = 0;
  if (!GetCoords(s.CoordSystem(), x, y, zone, this)) return;
  s.CentreOn(x, y);
  s.Invalidate();
}

void MainWindow::importFile(const QString& key) {
  const FormatEntry* format = FindFormat(key);
  if (!format || !format->makeImporter || !view_->State().PrimaryMap()) return;
  const QString folder = ReadDir(QStringLiteral("MA_LastPath"));
  const QStringList files = QFileDialog::getOpenFileNames(
      this, QStringLiteral("Import ") + format->title, folder,
      QtFileFilter(format->filter + QStringLiteral("|All Files (*.*)|*.*")));
  if (files.isEmpty()) return;
  WriteStr(QStringLiteral("MA_LastPath"), QFileInfo(files.first()).absolutePath());
  importFiles(key, files);
}

void MainWindow::importFiles(const QString& key, const QStringList& files) {
  const FormatEntry* format = FindFormat(key);
  TMap* map = view_->State().PrimaryMap();
  if (!format || !format->makeImporter || !map) return;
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
  s.FillViewLayersFromMap(map);
  if (MapRectIsSet(added)) s.SetExtent(added.West, added.North, added.East, added.South);
  s.Invalidate();
  messages.removeDuplicates();
  if (cancelled) messages << QStringLiteral("Import cancelled");
  if (!messages.isEmpty()) Prompts().information(messages.join(QLatin1Char('\n')));
}

void MainWindow::exportMap(const QString& key) {
  const FormatEntry* format = FindFormat(key);
  TMap* map = view_->State().PrimaryMap();
  if (!format || !format->makeExporter || !map) return;
  const QString folder = ReadDir(QStringLiteral("MA_LastPath"));
  const QString path =
      format->exportsToFolder
          ? QFileDialog::getExistingDirectory(this, QStringLiteral("Export ") + format->title, folder)
          : QFileDialog::getSaveFileName(this, QStringLiteral("Export ") + format->title, folder,
                                         QtFileFilter(format->filter));
  if (path.isEmpty()) return;
  ExportRequest request;
  request.map = map;
  request.layers = VisibleExportLayers(*map);
  QtProgress progress(this);
  const ExportSummary summary = format->makeExporter()->write(path, request, progress);
  Prompts().information(summary.message.isEmpty() ? QStringLiteral("%1 files written.").arg(summary.files.size())
                                                  : summary.message);
}

void MainWindow::statistics(int id, const void* data) {
  TMapViewState& s = view_->State();
  if (id == siMousePosition) {
    const bool shift = QApplication::keyboardModifiers().testFlag(Qt::ShiftModifier);
    position_->setText(PositionText(s, *static_cast<const TMapXY*>(data), shift));
  } else if (id == siExtentChanged) {
    extent_->setText(ExtentText(s));
  } else if (id == siEditMode && pan_) {
    pan_->setChecked(s.EditMode() == emDragMap || s.EditMode() == emDraggingMap);
  }
}

void MainWindow::buildMenus() {
  QMenu* file = menuBar()->addMenu(QStringLiteral("&File"));
  file->addAction(QStringLiteral("&Open Map..."), this, [this] { RunCommand([this] { chooseMap(); }); });
  QAction* save = file->addAction(QStringLiteral("&Save Map"), this, [this] {
    RunCommand([this] {
      view_->State().SaveMaps();
      Prompts().information(QStringLiteral("Map saved."));
    });
  });
  save->setShortcut(QKeySequence::Save);
  file->addSeparator();
  QMenu* importMenu = file->addMenu(QStringLiteral("&Import"));
  QMenu* exportMenu = file->addMenu(QStringLiteral("&Export"));
  for (const FormatEntry& f : Formats()) {
    const QString key = f.key;
    if (key == QLatin1String("coords"))  // the conversion tool, which also converts files
      importMenu->addAction(f.title, this, [this] { RunCommand([this] { ConvertCoordinateFile(this, *view_); }); });
    else if (f.makeImporter)
      importMenu->addAction(f.title, this, [this, key] { RunCommand([&] { importFile(key); }); });
    if (f.makeExporter) exportMenu->addAction(f.title, this, [this, key] { RunCommand([&] { exportMap(key); }); });
  }
  file->addSeparator();
  file->addAction(QStringLiteral("E&xit"), this, &QWidget::close);

  QMenu* gps = menuBar()->addMenu(QStringLiteral("&GPS"));
  gps->addAction(QStringLiteral("GPS &Setup..."), this, [this] { RunCommand([this] { RunGPSSetup(this); }); });

  QMenu* viewMenu = menuBar()->addMenu(QStringLiteral("&View"));
  QAction* in = viewMenu->addAction(QStringLiteral("Zoom &In"), this, [this] {
    RunCommand([this] { view_->State().ZoomIn({QApplication::keyboardModifiers().testFlag(Qt::ShiftModifier),
                                              QApplication::keyboardModifiers().testFlag(Qt::ControlModifier)}); });
  });
  in->setShortcut(QKeySequence(Qt::Key_PageUp));
  QAction* out = viewMenu->addAction(QStringLiteral("Zoom &Out"), this, [this] {
    RunCommand([this] { view_->State().ZoomOut({QApplication::keyboardModifiers().testFlag(Qt::ShiftModifier),
                                               QApplication::keyboardModifiers().testFlag(Qt::ControlModifier)}); });
  });
  out->setShortcut(QKeySequence(Qt::Key_PageDown));
  viewMenu->addAction(QStringLiteral("Show &entire map"), this, [this] {
    RunCommand([this] {
      TMap* map = view_->State().PrimaryMap();
      if (!map) return;
      map->RecalcBounds();
      const TMapRect& r = map->Bounds();
      if (MapRectIsSet(r)) view_->State().SetExtent(r.West, r.North, r.East, r.South);
      view_->State().Invalidate();
    });
  });
  pan_ = viewMenu->addAction(QStringLiteral("&Pan"));
  pan_->setCheckable(true);
  connect(pan_, &QAction::toggled, this, [this](bool on) {
    RunCommand([&] {
      TMapViewState& s = view_->State();
      if (on && s.EditMode() != emDragMap && s.EditMode() != emDraggingMap) s.SetEditMode(emDragMap);
      if (!on && (s.EditMode() == emDragMap || s.EditMode() == emDraggingMap)) s.SetEditMode(emSelectObject);
    });
  });
  QAction* grid = viewMenu->addAction(QStringLiteral("&Grid"));
  grid->setCheckable(true);
  grid->setChecked(view_->State().ShowGrid);
  connect(grid, &QAction::toggled, this, [this](bool on) {
    RunCommand([&] {
      view_->State().ShowGrid = on;
      WriteBool(QStringLiteral("MA_GridVisible"), on);
      view_->State().Invalidate();
    });
  });
  viewMenu->addSeparator();
  viewMenu->addAction(QStringLiteral("Go to &Coordinates..."), this,
                      [this] { RunCommand([this] { goToCoordinates(); }); });

  QMenu* tools = menuBar()->addMenu(QStringLiteral("&Tools"));
  const std::pair<const char*, void (*)(QWidget*, TMapView&)> geometry[] = {
      {"Delete Visible Objects...", DeleteLayerObjects}, {"Relocate Map Objects...", RelocateObjects},
      {"Remove Excess Points...", RemoveExcessPoints},   {"Set/Alter Circle Radius...", SetCircleRadius},
      {"Show Polygon Areas Totals...", ShowObjectAreas}, {"Sub Sample...", SubSample},
  };
  for (const auto& [title, run] : geometry)
    tools->addAction(QString::fromLatin1(title), this, [this, run] { RunCommand([&] { run(this, *view_); }); });
}

void MainWindow::closeEvent(QCloseEvent* event) {
  Answer answer = Answer::No;
  const bool ok = RunCommand([&] { answer = view_->State().AskSaveChanges(); });
  if (!ok || answer == Answer::Cancel) {
    event->ignore();
    return;
  }
  event->accept();
}

}  // namespace trevanix::ui
