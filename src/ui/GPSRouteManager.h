#pragma once
// The "GPS Route Manager": the routes of the database, and the waypoints of the one chosen,
// edited by dragging between "Available Waypoints" (the view's map) and "Selected Waypoints".

#include "gps/GpsRouteList.h"

#include <QDialog>
#include <QTableWidget>

#include <functional>

class QLineEdit;
class QListWidget;
class QPushButton;

namespace trevanix::ui {

class TMapView;

// A grid that takes rows dragged from itself or from its partner.
class RouteGrid : public QTableWidget {
  Q_OBJECT
public:
  RouteGrid(int columns, QWidget* parent = nullptr);
  // source: the grid the row came from; dropRow: the row under the drop, -1 below the last.
  std::function<void(RouteGrid* source, int sourceRow, int dropRow)> OnDrop;

protected:
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragMoveEvent(QDragMoveEvent* event) override;
  void dropEvent(QDropEvent* event) override;
};

class GPSRouteManagerForm : public QDialog {
  Q_OBJECT
public:
  explicit GPSRouteManagerForm(TMapView& view, QWidget* parent = nullptr);

  int SelectedRoute() const { return route_; }
  const GpsRouteList& Selected() const { return selected_; }

  // What the buttons and the drops do.
  void ShowRoute(int row);
  void NewRoute();
  void NameEntered();
  void SaveRoute();
  void DeleteRoute();
  void DropFromAvailable(int availableRow, int dropRow);
  void MoveSelected(int fromRow, int dropRow);
  void RemoveSelected(int row);
  void done(int result) override;

  QListWidget* RouteList;
  QLineEdit* NameEdit;
  QPushButton *NewButton, *DeleteButton, *LoadButton, *SaveButton, *OkButton;
  RouteGrid *AvailableGrid, *SelectedGrid;

private:
  void FillRoutes(int selectRouteID);
  void FillAvailable();
  void ShowSelected();
  bool AskToSave();

  TMapView& view_;
  std::vector<int> routeIDs_;
  std::vector<TRouteListEntry> available_;
  GpsRouteList selected_;
  int route_ = -1;
};

// Opens the manager; the chosen route's number, or -1.
int ChooseGpsRoute(QWidget* parent, TMapView& view);

}  // namespace trevanix::ui
