#pragma once

#include "store/model/MapViewListener.h"

#include <QMainWindow>
#include <QStringList>
#include <memory>

class QLabel;
class QAction;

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

// The program's window: the map view in the middle, the position and extent in the status
// bar, the commands in the menus.
class MainWindow : public QMainWindow {
  Q_OBJECT
public:
  // Opens the mapping database at path (empty: the alias "Mapping", else the default file).
  explicit MainWindow(const QString& databasePath = QString(), QWidget* parent = nullptr);
  ~MainWindow() override;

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

protected:
  void closeEvent(QCloseEvent* event) override;

private:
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
};

}  // namespace trevanix::ui
