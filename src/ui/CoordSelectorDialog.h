#pragma once
// The question an import asks when it cannot tell the coordinate system of its data: one of
// the grids (AMG84, MGA94, NZMG) and, for the zoned ones, the zone (typed, stepped or picked
// from the map of zones). The grid offered first is the one chosen last time.

#include <QDialog>
#include <optional>
#include <utility>

class QComboBox;
class QRadioButton;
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

// The coordinate system an export writes in: AMG84 or MGA94 with one zone for the whole
// file, or GDA94 or WGS84. A grid map offers its own system and zone, others MGA94 in the
// zone of the middle of what is written (zone 0).
class TMapPickExportCoordsForm : public QDialog {
  Q_OBJECT
public:
  TMapPickExportCoordsForm(int mapSystem, int mapZone, QWidget* parent = nullptr);
  // The system and zone (0: the zone of the middle of what is written; none for geographic systems).
  std::pair<int, int> Choice() const;

  QRadioButton* rbAMG84 = nullptr;
  QRadioButton* rbMGA94 = nullptr;
  QRadioButton* rbGDA94 = nullptr;
  QRadioButton* rbWGS84 = nullptr;
  QSpinBox* zoneSpin = nullptr;
};

// Shows the form ("Pick Coord System"): the system and zone, nothing when cancelled.
std::optional<std::pair<int, int>> AskExportCoordSystem(int mapSystem, int mapZone, QWidget* parent);

}  // namespace trevanix::ui
