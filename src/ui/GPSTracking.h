#pragma once
// Live tracking from the GPS menu: "Start Tracking" docks the GPS panel beside the main view
// and starts the feed; the panel (its buttons, options menu and the window's letter keys)
// drives it until the command is given again or the panel's Stop button is pressed. While
// the panel is docked the window's drawing tool bar is hidden.

#include "ui/MainWindow.h"

namespace trevanix {
class TGPSFeed;
class TMapLayer;
}  // namespace trevanix

namespace trevanix::ui {

class TMapView;

// Starts tracking on the window's main view with the panel docked, or stops it and closes the
// panel when it runs. The record layer is the view's edit layer (or asked when the first
// shape starts); the point mode and its settings are the stored ones. The menu entry reads
// "Stop &Tracking" while tracking.
void ToggleGpsTracking(MainWindow& window, TMapView& view);
// The running feed of the window, or nullptr.
TGPSFeed* GpsTrackingFeed(MainWindow& window);
// "GPS Route Manager": chooses a route; while tracking it is loaded into the panel and the
// navigation panel is shown, otherwise it is loaded when tracking next starts.
void ChooseTrackingRoute(MainWindow& window, TMapView& view);

}  // namespace trevanix::ui
