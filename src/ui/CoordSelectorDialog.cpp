/*
 * Implements the two coordinate system questions and the functions that show them modally.
 * TMapPickCoordsForm1 offers the grids of kSystems in a combo and shows the zone controls only for
 * a zoned grid. When it is destroyed, it stores the chosen combo index in the "MapGridCoordSys"
 * setting. TMapPickExportCoordsForm offers four radio buttons across two group boxes and enables
 * the zone controls only for the two grid choices. Each ask function reads its form's Choice only
 * after exec returns Accepted, and both forms reach PickZone for the map of zones.
 */
#include "ui/CoordSelectorDialog.h"

#include "formats/Format.h"
#include "geo/CoordSystems.h"
#include "store/db/ConfigStore.h"
#include "ui/CoordsDialog.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>

namespace trevanix::ui {

namespace {

// The combo follows this order, and the saved setting is an index into it, so reordering the list
// changes what a stored value selects.
constexpr int kSystems[] = {mcAMG84, mcMGA94, mcNZMG};

}  // namespace

TMapPickCoordsForm1::TMapPickCoordsForm1(int offeredZone, QWidget* parent) : QDialog(parent) {
  setWindowTitle(kCoordSelectorCaption);
  auto* layout = new QVBoxLayout(this);
  auto* text =
      new QLabel(QStringLiteral("Unable to detect the coordinate system of this data.  Please select  from the list"));
  text->setWordWrap(true);
  layout->addWidget(text);
  auto* form = new QFormLayout;
  systemBox = new QComboBox;
  for (int system : kSystems) systemBox->addItem(CoordSystemName(system), system);
  // The stored value is a combo index, and anything outside the list falls back to index 1, the
  // second entry. TMapGetCoordsForm reads and writes the same key for the index in its own grid
  // system list.
  const int last = ReadInt(QStringLiteral("MapGridCoordSys"), 1);
  systemBox->setCurrentIndex(last >= 0 && last < systemBox->count() ? last : 1);
  form->addRow(QStringLiteral("Coordinate System:"), systemBox);
  auto* zoneRow = new QHBoxLayout;
  zoneSpin = new QSpinBox;
  zoneSpin->setRange(1, 60);
  // A zone offered outside 1..60 is replaced by 50.
  zoneSpin->setValue(offeredZone >= 1 && offeredZone <= 60 ? offeredZone : 50);
  pickZoneButton = new QPushButton(QStringLiteral("Pick Zone..."));
  zoneRow->addWidget(zoneSpin);
  zoneRow->addWidget(pickZoneButton);
  zoneLabel_ = new QLabel(QStringLiteral("Zone:"));
  form->addRow(zoneLabel_, zoneRow);
  layout->addLayout(form);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  layout->addWidget(buttons);
  // PickZone returns -1 when cancelled; the check also ignores a picked zone of 0, which lies
  // outside this spin box's range.
  connect(pickZoneButton, &QPushButton::clicked, this, [this] {
    const int z = PickZone(this);
    if (z > 0) zoneSpin->setValue(z);
  });
  connect(systemBox, &QComboBox::currentIndexChanged, this, [this] { systemChanged(); });
  // Called once so the zone controls match the preselected grid before the form is shown.
  systemChanged();
}

// The destructor runs whether the form was accepted or cancelled, so the current index is stored
// either way.
TMapPickCoordsForm1::~TMapPickCoordsForm1() {
  try {
    WriteInt(QStringLiteral("MapGridCoordSys"), systemBox->currentIndex());
  } catch (...) {
    // a setting that cannot be kept costs only the preselection next time
  }
}

void TMapPickCoordsForm1::systemChanged() {
  const bool zoned = CoordSystemHasZone(systemBox->currentData().toInt());
  zoneLabel_->setVisible(zoned);
  zoneSpin->setVisible(zoned);
  pickZoneButton->setVisible(zoned);
}

std::pair<int, int> TMapPickCoordsForm1::Choice() const {
  const int system = systemBox->currentData().toInt();
  // For a grid without zones the spin's value is dropped and the zone is 0, whatever the spin
  // shows.
  return {system, CoordSystemHasZone(system) ? zoneSpin->value() : 0};
}

// The form lives on the stack; Choice is read before the form is destroyed, and its destructor
// then stores the setting.
std::optional<std::pair<int, int>> AskCoordSystem(int offeredZone, QWidget* parent) {
  TMapPickCoordsForm1 form(offeredZone, parent);
  if (form.exec() != QDialog::Accepted) return std::nullopt;
  return form.Choice();
}

TMapPickExportCoordsForm::TMapPickExportCoordsForm(int mapSystem, int mapZone, QWidget* parent) : QDialog(parent) {
  setWindowTitle(QStringLiteral("Pick Coord System"));
  auto* layout = new QVBoxLayout(this);
  auto* heading = new QLabel(QStringLiteral("Coordinate System Selection"));
  QFont bold = heading->font();
  bold.setBold(true);
  heading->setFont(bold);
  layout->addWidget(heading);
  auto* grids = new QGroupBox(QStringLiteral("Grid Systems - Expressed as Eastings & Northings in Metres"));
  auto* gridLayout = new QVBoxLayout(grids);
  rbAMG84 = new QRadioButton(QStringLiteral("AMG84"));
  rbMGA94 = new QRadioButton(QStringLiteral("MGA94"));
  gridLayout->addWidget(rbAMG84);
  gridLayout->addWidget(rbMGA94);
  auto* zoneRow = new QHBoxLayout;
  zoneSpin = new QSpinBox;
  // Zero is allowed here and is shown by the special text, meaning the zone is left to the middle
  // of the data.
  zoneSpin->setRange(0, 60);
  zoneSpin->setSpecialValueText(QStringLiteral("(the zone of the middle of the data)"));
  // The map's zone is used only when its system has zones and the zone lies in 1..60; otherwise
  // the spin starts at 0.
  zoneSpin->setValue(CoordSystemHasZone(mapSystem) && mapZone > 0 && mapZone <= 60 ? mapZone : 0);
  auto* pick = new QPushButton(QStringLiteral("Pick Zone..."));
  zoneRow->addWidget(new QLabel(QStringLiteral("Zone:")));
  zoneRow->addWidget(zoneSpin, 1);
  zoneRow->addWidget(pick);
  gridLayout->addLayout(zoneRow);
  layout->addWidget(grids);
  auto* geographic = new QGroupBox(QStringLiteral("Geographic Systems - Expressed as Longitude & Latitude"));
  auto* geoLayout = new QVBoxLayout(geographic);
  rbGDA94 = new QRadioButton(QStringLiteral("GDA94"));
  rbWGS84 = new QRadioButton(QStringLiteral("WGS84"));
  geoLayout->addWidget(rbGDA94);
  geoLayout->addWidget(rbWGS84);
  layout->addWidget(geographic);
  auto* note = new QLabel(QStringLiteral(
      "For most purposes, MGA94 is the recommended choice.  AMG84 & WGS84 are older (1984) standards.   If "
      "exporting areas wider than 500km (i.e. west to east boundary), then GDA94 is recommended."));
  note->setWordWrap(true);
  layout->addWidget(note);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  layout->addWidget(buttons);
  // One choice among the four, across the two boxes.
  auto* choice = new QButtonGroup(this);
  for (QRadioButton* b : {rbAMG84, rbMGA94, rbGDA94, rbWGS84}) choice->addButton(b);
  // The map's own system when it is one of these, else MGA94.
  QRadioButton* preset = mapSystem == mcAMG84   ? rbAMG84
                         : mapSystem == mcGDA94 ? rbGDA94
                         : mapSystem == mcWGS84 ? rbWGS84
                                                : rbMGA94;
  preset->setChecked(true);
  // Enables the zone spin and the Pick Zone button only while AMG84 or MGA94 is checked. It is
  // connected to every button's toggled signal and is run once at the end so the preset is
  // reflected.
  auto zoned = [this, pick] {
    const bool grid = rbAMG84->isChecked() || rbMGA94->isChecked();
    zoneSpin->setEnabled(grid);
    pick->setEnabled(grid);
  };
  for (QRadioButton* b : {rbAMG84, rbMGA94, rbGDA94, rbWGS84}) connect(b, &QRadioButton::toggled, this, zoned);
  // As in the first form, a cancel (-1) or a zone of 0 from the picker leaves the spin as it was.
  connect(pick, &QPushButton::clicked, this, [this] {
    const int z = PickZone(this);
    if (z > 0) zoneSpin->setValue(z);
  });
  zoned();
}

// The geographic systems always return zone 0. MGA94 is the fall-through, so it would also be the
// result if no button were checked, though the constructor always checks one.
std::pair<int, int> TMapPickExportCoordsForm::Choice() const {
  if (rbAMG84->isChecked()) return {mcAMG84, zoneSpin->value()};
  if (rbGDA94->isChecked()) return {mcGDA94, 0};
  if (rbWGS84->isChecked()) return {mcWGS84, 0};
  return {mcMGA94, zoneSpin->value()};
}

// Returns nothing when the form is cancelled, otherwise the pair from Choice.
std::optional<std::pair<int, int>> AskExportCoordSystem(int mapSystem, int mapZone, QWidget* parent) {
  TMapPickExportCoordsForm form(mapSystem, mapZone, parent);
  if (form.exec() != QDialog::Accepted) return std::nullopt;
  return form.Choice();
}

}  // namespace trevanix::ui
