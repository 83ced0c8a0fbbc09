#pragma once
// The GPS panel: a dock beside the map with the tracking tool bar (shape buttons, follow
// buttons, waypoint, zoom, path, the options menu, Add Point and the status line) and the
// navigation panel (the route's name and the waypoint list). It shows and drives a
// TGPSControls; after every action it asks the controls again what to show.

#include <QDockWidget>

#include <functional>

class QAction;
class QLabel;
class QListWidget;
class QMenu;
class QToolButton;

namespace trevanix {
class TGPSControls;
}

namespace trevanix::ui {

class GPSPanel : public QDockWidget {
  Q_OBJECT
public:
  // zoom: +1 zooms the view in, -1 out; stop: the Stop button (ends tracking and the panel).
  GPSPanel(TGPSControls& controls, std::function<void(int)> zoom, std::function<void()> stop,
           QWidget* parent = nullptr);

  // Shows what the controls say now: the shape button down, checks, enabled items, sizes,
  // the status line and the waypoint list.
  void Refresh();
  // Presses (or releases) the navigation toggle and shows (hides) the navigation panel.
  void SetNavigationShown(bool on);
  // Asks for a route when the navigation toggle goes down with none chosen.
  std::function<void()> ChooseRoute;

  QToolButton *NavigationButton, *LineButton, *PolygonButton, *NoneButton, *StopButton;
  QToolButton *CentreButton, *ZoomShapeButton, *ZoomPathButton, *WaypointButton, *ZoomInButton, *ZoomOutButton;
  QToolButton *PathButton, *OptionsButton, *AddPointButton;
  QLabel* StatusLabel;
  QWidget* NavigationPanel;
  QToolButton* NavigationCloseButton;  // hides the panel and releases the toggle
  QLabel* RouteLabel;
  QListWidget* WaypointList;
  QMenu* OptionsMenu;
  QAction *AutomaticItem, *ManualItem, *BeepItem, *HighlightItem, *ShowPathItem, *ShowPositionItem, *ShowLabelItem,
      *LimitPathItem, *NameWaypointsItem, *NameObjectsItem, *SmallItem, *LargeItem, *LineStyleItem, *PolygonStyleItem;

private:
  void Run(const std::function<void()>& action);

  TGPSControls& controls_;
  bool refreshing_ = false;
};

}  // namespace trevanix::ui
