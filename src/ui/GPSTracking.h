#pragma once
// Live tracking from the GPS menu: a small dialog chooses the record layer, the point mode,
// its interval and the shape, then a tracker runs the feed on the main view until the
// command is given again. (The dockable GPS panel will drive the feed in its place.)

#include "ui/MainWindow.h"

#include <QDialog>

#include <memory>

class QComboBox;
class QSpinBox;

namespace trevanix {
class TGPSFeed;
class TMapLayer;
}  // namespace trevanix

namespace trevanix::ui {

class TMapView;

// "Start Tracking": the record layer (or none: asked when the first shape or waypoint
// starts), the point mode, its interval and the shape recorded from the start.
class GPSTrackingForm : public QDialog {
  Q_OBJECT
public:
  GPSTrackingForm(TMapView& view, QWidget* parent = nullptr);
  TMapLayer* RecordLayer() const;
  int PointMode() const;  // 0..4 as the feed counts them
  int Interval() const;
  int32_t Shape() const;  // 0 none, otLine, otPolygon

  QComboBox* LayerCombo;
  QComboBox* ModeCombo;
  QSpinBox* IntervalEdit;
  QComboBox* ShapeCombo;

private:
  std::vector<int32_t> layerIDs_;
};

// Starts tracking on the window's main view after the dialog, or stops it when it runs.
// The menu entry reads "Stop &Tracking" while tracking.
void ToggleGpsTracking(MainWindow& window, TMapView& view);
// The running feed of the window, or nullptr.
TGPSFeed* GpsTrackingFeed(MainWindow& window);

}  // namespace trevanix::ui
