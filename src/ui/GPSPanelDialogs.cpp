/*
 * Builds the three small option dialogs of the GPS panel and, on OK, checks their fields and
 * writes them back. The automatic shape settings go to the TGPSControlSettings passed in, the
 * offset to the TGPSFeed passed in, and the prefix to the WayPointPrefix config value. Each
 * constructor reads the current values into its widgets. Each accept() validates first and calls
 * QDialog::accept() only at the end, so a refused field leaves the dialog open.
 */
#include "ui/GPSPanelDialogs.h"

#include "base/Errors.h"
#include "base/Numbers.h"
#include "base/UserPrompts.h"
#include "gps/GPSControls.h"
#include "store/db/ConfigStore.h"
#include "ui/QtPrompts.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QVBoxLayout>

#include <cmath>

namespace trevanix::ui {

namespace {

// Shared OK/Cancel row; Cancel goes straight to reject() with no checks.
QDialogButtonBox* OkCancel(QDialog* d) {
  auto* b = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, d);
  // accept() checks the fields and may raise: the common error handling shows it.
  QObject::connect(b, &QDialogButtonBox::accepted, d, [d] { RunCommand([d] { d->accept(); }); });
  QObject::connect(b, &QDialogButtonBox::rejected, d, &QDialog::reject);
  return b;
}

}  // namespace

AutoShapeSettingsForm::AutoShapeSettingsForm(TGPSControlSettings& settings, QWidget* parent)
    : QDialog(parent), settings_(settings) {
  setWindowTitle(QStringLiteral("GPS Automatic Shape Settings"));
  // The stored settings are read once here; nothing is written back until OK.
  const TAutoShapeSettings s = ReadAutoShape(settings_);
  IntervalEdit = new QLineEdit(QString::number(s.Interval));
  MetresRadio = new QRadioButton(QStringLiteral("metres"));
  SecondsRadio = new QRadioButton(QStringLiteral("seconds"));
  (s.Seconds ? SecondsRadio : MetresRadio)->setChecked(true);
  CourseCheck = new QCheckBox(QStringLiteral("and when my course changes by"));
  CourseCheck->setChecked(s.Course);
  BearingEdit = new QLineEdit(QString::number(s.BearingDelta));
  auto* grid = new QGridLayout;
  grid->addWidget(new QLabel(QStringLiteral("I want a point to be added every")), 0, 0);
  grid->addWidget(IntervalEdit, 0, 1);
  grid->addWidget(MetresRadio, 0, 2);
  grid->addWidget(SecondsRadio, 1, 2);
  grid->addWidget(CourseCheck, 2, 0);
  grid->addWidget(BearingEdit, 2, 1);
  grid->addWidget(new QLabel(QStringLiteral("degrees or more")), 2, 2);
  auto* text = new QLabel(QStringLiteral(
      "Points are added to the shape being recorded as you move; with the course option a point is also added "
      "where you turn."));
  text->setWordWrap(true);
  auto* main = new QVBoxLayout(this);
  main->addLayout(grid);
  main->addWidget(text);
  main->addWidget(OkCancel(this));
}

void AutoShapeSettingsForm::accept() {
  TAutoShapeSettings s;
  // Interval is parsed first, then Bearing. The first field that fails gets the message and the
  // focus, and the method returns before anything is written, so the stored settings stay
  // unchanged.
  for (QLineEdit* e : {IntervalEdit, BearingEdit}) {
    const auto v = ParseAutoShapeNumber(e->text());
    if (!v) {
      Prompts().information(QStringLiteral("Invalid value!"));
      e->setFocus();
      return;
    }
    (e == IntervalEdit ? s.Interval : s.BearingDelta) = *v;
  }
  s.Seconds = SecondsRadio->isChecked();
  s.Course = CourseCheck->isChecked();
  WriteAutoShape(settings_, s);
  QDialog::accept();
}

GPSOffsetForm::GPSOffsetForm(TGPSFeed& feed, QWidget* parent) : QDialog(parent), feed_(feed) {
  setWindowTitle(QStringLiteral("GPS Offset Settings"));
  DistanceEdit = new QLineEdit(QString::number(feed_.OffsetDistance));
  SideCombo = new QComboBox;
  SideCombo->addItems({QStringLiteral("Left"), QStringLiteral("Right")});
  // Any negative direction shows as Left; zero or positive shows as Right.
  SideCombo->setCurrentIndex(feed_.OffsetDirection < 0 ? 0 : 1);
  auto* row = new QHBoxLayout;
  row->addWidget(new QLabel(QStringLiteral("Plot points")));
  row->addWidget(DistanceEdit);
  row->addWidget(new QLabel(QStringLiteral("metres to the ")));
  row->addWidget(SideCombo);
  auto* main = new QVBoxLayout(this);
  main->addLayout(row);
  main->addWidget(new QLabel(QStringLiteral("of the location that the GPS reports.")));
  main->addWidget(OkCancel(this));
}

void GPSOffsetForm::accept() {
  // Spaces at either end are dropped before parsing. An infinite or NaN result is refused just
  // like text that is not a number, and the message quotes the untrimmed text.
  const auto v = TryStrToFloat(QStringView(DistanceEdit->text().trimmed()));
  if (!v || !std::isfinite(*v))
    throw EConvertError(QStringLiteral("'%1' is not a valid floating point value").arg(DistanceEdit->text()));
  feed_.OffsetDistance = *v;
  // Left is stored as -90 and Right as +90, the signs the constructor maps back to the combo.
  feed_.OffsetDirection = SideCombo->currentIndex() == 0 ? -90 : 90;
  QDialog::accept();
}

WaypointPrefixForm::WaypointPrefixForm(QWidget* parent) : QDialog(parent) {
  setWindowTitle(QStringLiteral("Default Waypoint Prefix"));
  QString prefix = ReadStr(QStringLiteral("WayPointPrefix"));
  // An empty stored prefix shows as WPT, so pressing OK without editing stores WPT.
  PrefixEdit = new QLineEdit(prefix.isEmpty() ? QStringLiteral("WPT") : prefix);
  auto* main = new QVBoxLayout(this);
  auto* text = new QLabel(
      QStringLiteral("Waypoints are numbered automatically.  If you want to use a prefix, enter it below..."));
  text->setWordWrap(true);
  main->addWidget(text);
  auto* row = new QHBoxLayout;
  row->addWidget(new QLabel(QStringLiteral("Prefix")));
  row->addWidget(PrefixEdit);
  main->addLayout(row);
  main->addWidget(OkCancel(this));
}

void WaypointPrefixForm::accept() {
  // The trimmed text is written as it is, so a cleared field stores an empty prefix.
  WriteStr(QStringLiteral("WayPointPrefix"), PrefixEdit->text().trimmed());
  QDialog::accept();
}

}  // namespace trevanix::ui
