#pragma once

#include "formats/Format.h"
#include "store/model/MapViewListener.h"

#include <QHash>
#include <QImage>
#include <QKeyCombination>
#include <QMainWindow>
#include <QStringList>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

class QLabel;
class QAction;
class QActionGroup;
class QKeyEvent;
class QListWidget;
class QMenu;
class QProgressBar;
class QSplitter;

namespace trevanix {
class TMapManager;
class TMapDatabase;
class TMap;
class ScopedPrompts;
}  // namespace trevanix

namespace trevanix::ui {

class TMapView;
class QtPrompts;
class DrawingToolsForm;
class MeasuringForm;
class LayerBar;

// What the GPS panel does for the window's letter keys (A, L, P, N, W) while it tracks.
class GpsKeyTarget {
public:
  enum class Shape { None, Line, Polygon };
  virtual ~GpsKeyTarget() = default;
  virtual bool tracking() const = 0;    // the panel is shown and tracking
  virtual void addPoint() = 0;          // A: the panel adds one only in its manual point mode
  virtual void shape(Shape shape) = 0;  // L, P, N: the panel turns a pressed shape off again
  virtual void addWaypoint() = 0;       // W
};

// How the program was started.
struct StartOptions {
  bool compact = false;  // compact the database file before opening it
};

// The program's window: the map view in the middle, the position and extent in the status
// bar, the commands in the menus.
class MainWindow : public QMainWindow {
  Q_OBJECT
public:
  // Opens the mapping database at path (empty: the alias "Mapping", else the default file).
  explicit MainWindow(const QString& databasePath = QString(), QWidget* parent = nullptr);
  MainWindow(const QString& databasePath, const StartOptions& options, QWidget* parent = nullptr);
  ~MainWindow() override;

  // False when the database could not be opened or its structure brought up to date (the
  // reason was shown): the program then ends without showing the window.
  bool databaseOpen() const { return databaseOpen_; }

  TMapView* mapView() const { return view_; }
  // The floating windows of editing (nullptr until first shown).
  DrawingToolsForm* drawingTools() const { return drawingTools_; }
  MeasuringForm* measuring() const { return measuring_; }
  void showDrawingTools();
  // The style dialog of the selected object, and of the objects to draw.
  void editObjectStyle();
  void editStyleForType();
  QAction* undoAction() const { return undo_; }
  QAction* redoAction() const { return redo_; }
  // The texts of the status bar's object and current-layer panels.
  QString objectPanelText() const;
  QString layerPanelText() const;
  // The position, extent and scale panels.
  QStringList statusTexts() const;
  // Reads files of a format into the shown map, then shows what was read; formats that read
  // into a new group take it from groupName (empty: a name made from the file's).
  void importFiles(const QString& formatKey, const QStringList& files, const QString& groupName = {});

  // One command of the menus: where it is, its caption and shortcut, and what runs. A command
  // whose work is not built yet has no run and names what it waits for; it is shown disabled.
  // Import and export entries name a format of the registry and run when it reads (writes).
  struct Command {
    const char* menu;  // menu captions from the menu bar down, joined by '/'
    const char* caption;
    QKeyCombination key;
    std::function<void(MainWindow&)> run;
    const char* pending = nullptr;
    const char* format = nullptr;
    bool import = true;
  };
  static const std::vector<Command>& CommandTable();
  // The action of a command of the table; nullptr when there is none.
  QAction* command(const QString& menu, const QString& caption) const;
  // The GPS status panel's text (empty without it) and the index of the position panel.
  QString gpsPanelText() const;
  QLabel* gpsPanel() const { return gpsPanel_; }
  int positionPanelIndex() const;
  QLabel* objectPanel() const { return objectInfo_; }
  QProgressBar* progressBar() const { return progress_; }
  QListWidget* viewList() const { return viewList_; }
  LayerBar* layerBar() const { return layerGrid_; }
  // The GPS panel registers itself for the letter keys; nullptr when it goes.
  void setGpsKeyTarget(GpsKeyTarget* target);

protected:
  void closeEvent(QCloseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  // The time difference of the last flight-results import, offered again by the next.
  FlightOptions flightChoices_;  // the last flight import's choices (time difference 8 at first)
  void openDatabase(const QString& path);
  // The main view on the manager, with its notifications (connectEditing adds the editing).
  void createView();
  // Lets go of the database: view, model and every connection (before its file is replaced).
  void closeDatabase();
  // A new model and view, read afresh from the file.
  void reinitialiseMapping(const QString& path);
  // "Restore from Backup...".
  void restoreFromBackup();
  void showMap(TMap* map);
  // A new map "User Map " + its ID with the standard farm layers.
  TMap* temporaryMap();
  // Whether the view shows only the temporary map, as it was made (nothing to save).
  bool showsUntouchedTemporaryMap();
  // Compacts the database file before it is opened; a failure is reported and start-up goes on.
  void compactAtStart(const QString& path);
  // A view was loaded or saved: remembered for the next start, named in the title.
  void shownView();
  void openView();
  void saveView(bool asNew);
  void newLayer();
  void renameLayer();
  void chooseMap();
  void goToCoordinates();
  void importFile(const QString& formatKey);
  void exportMap(const QString& formatKey);
  void statistics(TStatisticID id, const TStatisticData& data);
  // The position, extent and scale panels as the view stands now (the position under the
  // cursor when it is over the view, else at the view's centre).
  void refreshStatus();
  // "Trevanix - MAP" with the modified mark while the shown maps have unsaved changes.
  void refreshTitle();
  void showOptions();
  void buildMenus();
  QMenu* menuAt(const QString& path);
  void buildToolBar();
  void buildSideBar();
  void layoutQuickBar();
  // Refills the layer bar from the shown map.
  void refreshLayerBar();
  // The three layer manager commands: F9, the tool bar's "Layers", "Zoom to Layer Boundary...".
  void layerManager();
  void pickLayer();
  void zoomToLayerBoundary();
  void fillViewList();
  void updateViewCommands();
  void saveMaps();
  void backup();
  void zoomToMap();
  void resetView();
  bool confirmRevert();
  void revert();
  void drawPrintRectangles();
  void convertLineToPolygon();
  QImage viewPicture();
  void grabScreen();
  void screenSettings();
  void autoCreateArable();
  void cullAllData();
  void readObservations();
  void createTestGrid(int system);
  bool gpsTracking() const;
  bool handleKey(const QKeyEvent& key);
  bool deleteSelected(bool withoutAsking);
  void autoLayer();
  void gpsStatistics(TStatisticID id, const TStatisticData& data);
  void buildEditMenus();
  void connectEditing();
  QAction* modeAction(QMenu* menu, const QString& text, int mode);

  std::unique_ptr<QtPrompts> prompts_;
  std::unique_ptr<ScopedPrompts> promptsScope_;
  std::unique_ptr<TMapDatabase> loader_;
  std::unique_ptr<TMapManager> manager_;
  TMapView* view_ = nullptr;
  QLabel* position_ = nullptr;
  QLabel* extent_ = nullptr;
  QLabel* scale_ = nullptr;
  QAction* gridAction_ = nullptr;
  bool flickerFree_ = true;
  QLabel* objectInfo_ = nullptr;
  QLabel* currentLayer_ = nullptr;
  DrawingToolsForm* drawingTools_ = nullptr;
  MeasuringForm* measuring_ = nullptr;
  QAction* undo_ = nullptr;
  QAction* redo_ = nullptr;
  QAction* pan_ = nullptr;
  bool databaseOpen_ = false;
  QSplitter* mainSplit_ = nullptr;
  QSplitter* quickBar_ = nullptr;
  QWidget* viewBar_ = nullptr;
  QWidget* layerBar_ = nullptr;
  QListWidget* viewList_ = nullptr;
  LayerBar* layerGrid_ = nullptr;
  QProgressBar* progress_ = nullptr;
  bool progressBusy_ = false;
  QLabel* gpsPanel_ = nullptr;
  QActionGroup* modeGroup_ = nullptr;
  GpsKeyTarget* gpsKeys_ = nullptr;
  QHash<QString, QMenu*> menus_;
  std::vector<std::pair<const Command*, QAction*>> actions_;
  int32_t temporaryMapID_ = -1;
  int temporaryLayerCount_ = 0;
};

}  // namespace trevanix::ui
