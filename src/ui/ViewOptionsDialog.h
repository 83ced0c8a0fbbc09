#pragma once
// The options of the map view ("Show Options"): the grid (shown or not, its lines, the
// coordinates of its labels and of the status bar), snapping, the background colour, circle
// centres and flicker-free drawing. OK sets them on the view; the caller stores them.

#include <QDialog>

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QRadioButton;

namespace trevanix {
class TMapViewState;
}

namespace trevanix::ui {

class ViewOptionsForm : public QDialog {
  Q_OBJECT
public:
  ViewOptionsForm(TMapViewState& view, bool flickerFree, QWidget* parent = nullptr);

  // Sets what the form shows on the view.
  void applyTo(TMapViewState& view) const;
  bool flickerFree() const;

  QCheckBox* showGrid = nullptr;
  QButtonGroup* gridLines = nullptr;  // 0 none, 1 full lines, 2 crosses
  QRadioButton* autoCoords = nullptr;
  QRadioButton* latLong = nullptr;
  QComboBox* angleFormat = nullptr;  // as listed: DMS, decimal minutes, decimal degrees
  QRadioButton* eastNorth = nullptr;
  QComboBox* gridName = nullptr;  // MGA94, AMG84, NZMG
  QButtonGroup* snap = nullptr;   // 0 off, 1 fine, 2 medium, 3 coarse
  QCheckBox* showPoints = nullptr;
  QButtonGroup* background = nullptr;  // 0 grey, 1 white, 2 chosen
  QCheckBox* circleCentres = nullptr;
  QCheckBox* smoothBox = nullptr;
  QCheckBox* flickerFreeBox = nullptr;

protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  void chooseColour();
  TMapViewState& view_;
  uint32_t chosenColour_ = 0xFFFFFF;
  int viewSystem_ = 0;
  bool drawBoundingRects_ = false;
};

// Shows the form over the view; true when OK set new options on it.
bool ShowViewOptions(TMapViewState& view, bool& flickerFree, QWidget* parent);

}  // namespace trevanix::ui
