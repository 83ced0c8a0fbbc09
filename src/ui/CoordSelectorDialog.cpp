#include "ui/CoordSelectorDialog.h"

#include "formats/Format.h"
#include "geo/CoordSystems.h"
#include "store/db/ConfigStore.h"
#include "ui/CoordsDialog.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

namespace trevanix::ui {

namespace {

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
  const int last = ReadInt(QStringLiteral("MapGridCoordSys"), 1);
  systemBox->setCurrentIndex(last >= 0 && last < systemBox->count() ? last : 1);
  form->addRow(QStringLiteral("Coordinate System:"), systemBox);
  auto* zoneRow = new QHBoxLayout;
  zoneSpin = new QSpinBox;
  zoneSpin->setRange(1, 60);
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
  connect(pickZoneButton, &QPushButton::clicked, this, [this] {
    const int z = PickZone(this);
    if (z > 0) zoneSpin->setValue(z);
  });
  connect(systemBox, &QComboBox::currentIndexChanged, this, [this] { systemChanged(); });
  systemChanged();
}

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
  return {system, CoordSystemHasZone(system) ? zoneSpin->value() : 0};
}

std::optional<std::pair<int, int>> AskCoordSystem(int offeredZone, QWidget* parent) {
  TMapPickCoordsForm1 form(offeredZone, parent);
  if (form.exec() != QDialog::Accepted) return std::nullopt;
  return form.Choice();
}

}  // namespace trevanix::ui
