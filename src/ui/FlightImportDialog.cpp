/*
 * Sets up a flight results import. The constructor fills the widgets from stored settings, each
 * clamped to its spin box range, and from the time difference the caller gives. folder() gives the
 * trimmed path with '/' separators. options() turns the widget states into FlightOptions. OK goes
 * through tryAccept, which refuses a missing folder and otherwise stores the folder, the point
 * step and the symbol height before the dialog closes.
 */
#include "ui/FlightImportDialog.h"

#include "base/UserPrompts.h"
#include "store/db/ConfigStore.h"
#include "geo/CoordSystems.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include <algorithm>

namespace trevanix::ui {

FlightImportForm::FlightImportForm(int timezoneHours, QWidget* parent) : QDialog(parent) {
  setWindowTitle(QStringLiteral("TraxNav Project Import "));
  // The folder starts from the shared MA_LastPath setting.
  folderEdit = new QLineEdit(ReadDir(QStringLiteral("MA_LastPath")));
  auto* browse = new QPushButton(QStringLiteral("Browse..."));
  connect(browse, &QPushButton::clicked, this, [this] {
    // Browsing starts at the current folder. The result is shown with native separators, and a
    // cancelled browse leaves the box unchanged.
    const QString chosen = QFileDialog::getExistingDirectory(this, QStringLiteral("Select a Folder"), folder());
    if (!chosen.isEmpty()) folderEdit->setText(QDir::toNativeSeparators(chosen));
  });
  auto* folderRow = new QHBoxLayout;
  folderRow->addWidget(folderEdit, 1);
  folderRow->addWidget(browse);
  auto* folderBox = new QGroupBox(QStringLiteral("Select a Folder"));
  folderBox->setLayout(folderRow);

  latLong = new QRadioButton(QStringLiteral("Lat/Long"));
  utm = new QRadioButton(QStringLiteral("UTM - Choose Grid:"));
  grid = new QComboBox;
  // Each item carries its coordinate system value as int data, which options() reads back as
  // utmGrid.
  grid->addItem(CoordSystemName(mcAMG84), int(mcAMG84));
  grid->addItem(CoordSystemName(mcMGA94), int(mcMGA94));
  latLong->setChecked(true);
  // Lat/Long is the default, so the grid combo starts disabled and is enabled only while UTM is
  // checked.
  grid->setEnabled(false);
  connect(utm, &QRadioButton::toggled, grid, &QComboBox::setEnabled);
  auto* coords = new QGroupBox(QStringLiteral("Choose TraxNav Coordinates"));
  auto* coordsLayout = new QVBoxLayout(coords);
  coordsLayout->addWidget(latLong);
  auto* utmRow = new QHBoxLayout;
  utmRow->addWidget(utm);
  utmRow->addWidget(grid, 1);
  coordsLayout->addLayout(utmRow);

  dropIndicator = new QRadioButton(QStringLiteral("Use Flight Path \"Drop\" indicator to create drop symbols."));
  dropFiles = new QRadioButton(QStringLiteral("Read Drop locations from associated \"D*.*\" text files"));
  dropIndicator->setChecked(true);
  auto* drops = new QGroupBox;
  auto* dropsLayout = new QVBoxLayout(drops);
  dropsLayout->addWidget(dropIndicator);
  dropsLayout->addWidget(dropFiles);

  symbolHeight = new QSpinBox;
  symbolHeight->setRange(1, 10000);
  // Stored values are clamped into the spin box ranges. A stored TN_FontHeight of 0 shows as 1,
  // and a stored FlightPoints of 50 shows as 20.
  symbolHeight->setValue(std::clamp(ReadInt(QStringLiteral("TN_FontHeight"), 3), 1, 10000));
  // The CSV choice is never stored, so it starts unchecked each time.
  writeCsv = new QCheckBox(QStringLiteral("Generate CSV Files"));
  everyNth = new QSpinBox;
  everyNth->setRange(1, 20);
  everyNth->setValue(std::clamp(ReadInt(QStringLiteral("FlightPoints"), 1), 1, 20));
  timezone = new QSpinBox;
  timezone->setRange(-12, 12);
  // The given time difference is clamped to whole hours from -12 to 12.
  timezone->setValue(std::clamp(timezoneHours, -12, 12));

  auto* form = new QFormLayout;
  form->addRow(QStringLiteral("Symbol Font Height (metres) "), symbolHeight);
  form->addRow(writeCsv);
  auto* nthRow = new QHBoxLayout;
  nthRow->addWidget(new QLabel(QStringLiteral("Read the 1st then every ")));
  nthRow->addWidget(everyNth);
  nthRow->addWidget(new QLabel(QStringLiteral("th Point")));
  nthRow->addWidget(new QLabel(QStringLiteral("(Recommend 20th for full survey maps )")));
  nthRow->addStretch();
  auto* path = new QGroupBox(QStringLiteral("For the Flight Path..."));
  path->setLayout(nthRow);
  auto* zoneRow = new QHBoxLayout;
  zoneRow->addWidget(new QLabel(QStringLiteral("Apply a timezone difference of")));
  zoneRow->addWidget(timezone);
  zoneRow->addWidget(new QLabel(QStringLiteral("hours")));
  zoneRow->addWidget(new QLabel(QStringLiteral("to GPS time information read from files.")));
  zoneRow->addStretch();

  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
  connect(buttons, &QDialogButtonBox::accepted, this, [this] {
    // OK closes the dialog only when tryAccept passes. Otherwise the message is shown and the
    // dialog stays open.
    if (tryAccept()) accept();
  });
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  auto* main = new QVBoxLayout(this);
  main->addWidget(folderBox);
  main->addWidget(coords);
  main->addWidget(drops);
  main->addLayout(form);
  main->addWidget(path);
  main->addLayout(zoneRow);
  main->addWidget(buttons);
}

// Trimming and '/' separators make the check in tryAccept and the stored MA_LastPath use the same
// form of the path.
QString FlightImportForm::folder() const { return QDir::fromNativeSeparators(folderEdit->text().trimmed()); }

FlightOptions FlightImportForm::options() const {
  FlightOptions o;
  o.timezoneHours = timezone->value();
  o.everyNth = everyNth->value();
  o.writeCsv = writeCsv->isChecked();
  // Drops come from the D*.* files only when that radio button is checked. Otherwise the flight
  // path indicator is used.
  o.dropsFromFiles = dropFiles->isChecked();
  o.symbolHeight = symbolHeight->value();
  // A utmGrid of 0 stands for Lat/Long. With UTM checked it holds the selected combo item's
  // coordinate system value.
  o.utmGrid = utm->isChecked() ? grid->currentData().toInt() : 0;
  return o;
}

bool FlightImportForm::tryAccept() {
  // An empty path and a path that does not exist as a directory are both refused.
  if (folder().isEmpty() || !QDir(folder()).exists()) {
    Prompts().information(QStringLiteral("Choose a folder that holds the flight result files."));
    return false;
  }
  // Only these three choices persist between imports. The coordinates, the drop source, CSV and
  // the time difference do not.
  WriteInt(QStringLiteral("FlightPoints"), everyNth->value());
  WriteInt(QStringLiteral("TN_FontHeight"), symbolHeight->value());
  WriteStr(QStringLiteral("MA_LastPath"), folder());
  return true;
}

}  // namespace trevanix::ui
