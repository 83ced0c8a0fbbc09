#pragma once
// The question an import asks when it cannot tell the coordinate system of its data: one of
// the grids (AMG84, MGA94, NZMG) and, for the zoned ones, the zone (typed, stepped or picked
// from the map of zones). The grid offered first is the one chosen last time.

#include <QDialog>
#include <optional>
#include <utility>

class QComboBox;
class QLabel;
class QPushButton;
class QSpinBox;

namespace trevanix::ui {

class TMapPickCoordsForm1 : public QDialog {
  Q_OBJECT
public:
  explicit TMapPickCoordsForm1(int offeredZone, QWidget* parent = nullptr);
  ~TMapPickCoordsForm1() override;  // remembers the grid chosen

  // The grid and its zone (0 for a grid without zones).
  std::pair<int, int> Choice() const;

  QComboBox* systemBox = nullptr;
  QSpinBox* zoneSpin = nullptr;
  QPushButton* pickZoneButton = nullptr;

private:
  void systemChanged();
  QLabel* zoneLabel_ = nullptr;
};

// Shows the form: the grid and zone, nothing when cancelled.
std::optional<std::pair<int, int>> AskCoordSystem(int offeredZone, QWidget* parent);

}  // namespace trevanix::ui
