/*
 * A modal dialog that moves waypoints between the map and a Garmin unit reached over a serial line
 * or USB. The constructor builds the widgets and routes every button through RunCommand. start
 * chooses USB or serial, builds an engine from settings() and a driver over the opened line, then
 * starts a 10 ms timer. On each tick, step advances the driver and copies its log and progress.
 * Once the engine stops, finished closes the line, reports the outcome and merges downloaded
 * waypoints through exchange_. busy() is simply whether the timer runs, so the timer is the only
 * busy flag.
 */
#include "ui/GarminExchangeDialog.h"

#include "base/Format.h"
#include "base/UserPrompts.h"
#include "gps/GarminWaypoints.h"
#include "store/db/ConfigStore.h"
#include "ui/GPSSetupDialog.h"
#include "ui/MapView.h"
#include "ui/QtPrompts.h"

#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QFile>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QVBoxLayout>

namespace trevanix::ui {

namespace {

// Settings key for the protocol choice: 0 stands for "1 Byte" and anything else for "2 Byte". It
// is read in the constructor and written back in done.
const QString kProtocolBytes = QStringLiteral("mapping.gps.protocolbytes");

// The buttons are added to the box's layout, which reparents them to the box. Qt makes radio
// buttons with the same parent mutually exclusive, so each group has exactly one choice.
QGroupBox* Group(const QString& title, std::initializer_list<QRadioButton*> buttons) {
  auto* g = new QGroupBox(title);
  auto* l = new QVBoxLayout(g);
  for (QRadioButton* b : buttons) l->addWidget(b);
  return g;
}

}  // namespace

GarminExchangeForm::GarminExchangeForm(TMapView& view, QWidget* parent)
    : QDialog(parent), exchange_(view), devices_(&GarminUsbDevices()) {
  setWindowTitle(QStringLiteral("Garmin Interface"));
  // Loaded before any widget logic runs, because showAdvanced and start both read config_.USB.
  config_.Load();

  getButton = new QPushButton(QStringLiteral("&Get From GPS"));
  sendButton = new QPushButton(QStringLiteral("Se&nd To GPS"));
  abortButton = new QPushButton(QStringLiteral("&Abort"));
  closeButton = new QPushButton(QStringLiteral("&Close"));
  setupButton = new QPushButton(QStringLiteral("&Setup..."));
  saveButton = new QPushButton(QStringLiteral("Save to File..."));
  copyButton = new QPushButton(QStringLiteral("Copy to Clipboard"));
  advanced = new QCheckBox(QStringLiteral("Advanced..."));
  unitBox = new QComboBox;
  formatAuto = new QRadioButton(QStringLiteral("Auto"));
  formatGeneric = new QRadioButton(QStringLiteral("Generic"));
  formatD108 = new QRadioButton(QStringLiteral("D108"));
  formatD109 = new QRadioButton(QStringLiteral("D109"));
  formatD110 = new QRadioButton(QStringLiteral("D110"));
  logNone = new QRadioButton(QStringLiteral("None"));
  logMinimal = new QRadioButton(QStringLiteral("Minimal"));
  logPackets = new QRadioButton(QStringLiteral("Packet Data"));
  logRaw = new QRadioButton(QStringLiteral("All Raw Data"));
  oneByte = new QRadioButton(QStringLiteral("1 Byte"));
  twoByte = new QRadioButton(QStringLiteral("2 Byte"));
  formatGroup =
      Group(QStringLiteral("Waypoint Format"), {formatAuto, formatGeneric, formatD108, formatD109, formatD110});
  logGroup = Group(QStringLiteral("Log Information"), {logNone, logMinimal, logPackets, logRaw});
  protocolGroup = Group(QStringLiteral("Protocol"), {oneByte, twoByte});
  formatAuto->setChecked(true);
  // Defaults are Auto format and Minimal logging; the protocol button comes from the stored key.
  logMinimal->setChecked(true);
  (ReadInt(kProtocolBytes, 1) == 0 ? oneByte : twoByte)->setChecked(true);

  waypointsView = new QPlainTextEdit;
  waypointsView->setReadOnly(true);
  logView = new QPlainTextEdit;
  logView->setReadOnly(true);
  pages = new QTabWidget;
  pages->addTab(waypointsView, QStringLiteral("WayPoints"));
  pages->addTab(logView, QStringLiteral("Log"));
  progress = new QProgressBar;
  progress->setRange(0, 100);
  progress->setValue(0);

  auto* buttons = new QVBoxLayout;
  for (QWidget* w :
       std::initializer_list<QWidget*>{unitBox, getButton, sendButton, abortButton, setupButton, saveButton, copyButton,
                                       advanced, formatGroup, logGroup, protocolGroup})
    buttons->addWidget(w);
  buttons->addStretch();
  buttons->addWidget(closeButton);
  auto* top = new QHBoxLayout;
  top->addWidget(pages, 1);
  top->addLayout(buttons);
  auto* main = new QVBoxLayout(this);
  main->addLayout(top);
  main->addWidget(progress);

  // Abort only makes sense during a transfer; setBusy flips it together with all the other
  // controls.
  abortButton->setEnabled(false);
  connect(getButton, &QPushButton::clicked, this, [this] { RunCommand([this] { getFromGPS(); }); });
  connect(sendButton, &QPushButton::clicked, this, [this] { RunCommand([this] { sendToGPS(); }); });
  connect(abortButton, &QPushButton::clicked, this, [this] { RunCommand([this] { abortTransfer(); }); });
  connect(closeButton, &QPushButton::clicked, this, [this] { RunCommand([this] { close(); }); });
  connect(setupButton, &QPushButton::clicked, this, [this] { RunCommand([this] { runSetup(); }); });
  connect(saveButton, &QPushButton::clicked, this, [this] { RunCommand([this] { saveToFile(); }); });
  connect(copyButton, &QPushButton::clicked, this, [this] { RunCommand([this] { copyLog(); }); });
  connect(advanced, &QCheckBox::toggled, this, [this] { RunCommand([this] { showAdvanced(); }); });
  // toggled fires on both check and uncheck, so switching to or away from None both refresh the
  // Log tab.
  connect(logNone, &QRadioButton::toggled, this, [this] { RunCommand([this] { showAdvanced(); }); });
  // Each 10 ms tick runs one driver step, which keeps the window responsive between steps.
  timer_.setInterval(10);
  connect(&timer_, &QTimer::timeout, this, [this] { RunCommand([this] { step(); }); });
  // Sets the initial visibility, waypoint text and unit list before the form is shown.
  showAdvanced();
  refreshText();
  refreshUnits();
  // The stored handle is what the destructor passes back. Without that, the callback could reach a
  // destroyed form.
  devicesSubscription_ = devices_->Subscribe([this](TUsbChange) { refreshUnits(); });
}

GarminExchangeForm::~GarminExchangeForm() { devices_->Unsubscribe(devicesSubscription_); }

// The combo box is rebuilt from scratch, and the previous choice is restored by identifier rather
// than by index. Example: if the chosen unit is unplugged, findData returns -1 and the box falls
// back to entry 0, the setup's port. The box is shown only when at least one USB unit is listed.
void GarminExchangeForm::refreshUnits() {
  const QString chosen = unitBox->currentData().toString();
  const std::vector<TGarminDeviceItem> units = devices_->Units();
  unitBox->clear();
  unitBox->addItem(QStringLiteral("Port of the GPS Setup"), QString());
  for (size_t k = 0; k < units.size() && k < size_t(TGarminUsbDevices::kMaxUnits); ++k)
    unitBox->addItem(QStringLiteral("USB: ") + units[k].Description, units[k].Identifier);
  const int again = unitBox->findData(chosen);
  unitBox->setCurrentIndex(again < 0 ? 0 : again);
  unitBox->setVisible(unitBox->count() > 1);
}

// Close, Escape and the window's close button all end in done. A running transfer is therefore
// aborted before the dialog goes, and the protocol choice is saved on every exit.
void GarminExchangeForm::done(int result) {
  if (busy()) abortTransfer();
  WriteInt(kProtocolBytes, oneByte->isChecked() ? 0 : 1);
  QDialog::done(result);
}

// With a USB configuration the advanced options do not apply, so the check box is hidden as well.
// The Log tab (index 1) needs both Advanced and a log level other than None.
void GarminExchangeForm::showAdvanced() {
  advanced->setVisible(!config_.USB);
  const bool on = advanced->isChecked() && !config_.USB;
  formatGroup->setVisible(on);
  logGroup->setVisible(on);
  protocolGroup->setVisible(on);
  pages->setTabVisible(1, on && !logNone->isChecked());
}

// Unchecked fallbacks: if no specific format is checked the format is Auto, and any log level not
// listed here maps to Minimal.
TGarminSettings GarminExchangeForm::settings() const {
  TGarminSettings s;
  s.TwoByteAck = !oneByte->isChecked();
  s.Format = formatGeneric->isChecked() ? TGarminFormat::Generic
             : formatD108->isChecked()  ? TGarminFormat::D108
             : formatD109->isChecked()  ? TGarminFormat::D109
             : formatD110->isChecked()  ? TGarminFormat::D110
                                        : TGarminFormat::Auto;
  s.LogLevel = logNone->isChecked()      ? glNone
               : logPackets->isChecked() ? glPacketData
               : logRaw->isChecked()     ? glAllRawData
                                         : glMinimal;
  return s;
}

QString GarminExchangeForm::waypointText() const { return exchange_.WaypointText(); }

QString GarminExchangeForm::logText() const { return logView->toPlainText(); }

void GarminExchangeForm::refreshText() { waypointsView->setPlainText(waypointText()); }

// Called with true from start and with false from finished. The override cursor is a stack in Qt,
// so each true must be matched by a false, or the wait cursor stays.
void GarminExchangeForm::setBusy(bool on) {
  for (QWidget* w :
       std::initializer_list<QWidget*>{unitBox, getButton, sendButton, closeButton, setupButton, saveButton, copyButton,
                                       advanced, formatGroup, logGroup, protocolGroup})
    w->setEnabled(!on);
  abortButton->setEnabled(on);
  if (on)
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
  else
    QGuiApplication::restoreOverrideCursor();
}

void GarminExchangeForm::start(TGarminOperation operation, std::vector<TGarminWaypoint> upload) {
  // A unit set through setUsbUnit wins over the combo box. An empty result means the first combo
  // entry, the serial port.
  const QString usbUnit = usbUnit_.isEmpty() ? unitBox->currentData().toString() : usbUnit_;
  // USB is used when the stored configuration is USB, or when any USB unit was picked.
  if (config_.USB || !usbUnit.isEmpty()) {
    startUsb(operation, std::move(upload), usbUnit);
    return;
  }
  // portPath_, when set, replaces the configured port; the transfer speed is the configuration's
  // TransferBaud.
  const TSerialSettings serial = ConfiguredSerialLine(config_, portPath_, config_.TransferBaud);
  line_ = std::make_unique<TQtSerialLine>();
  // On failure nothing has started: the line is dropped and the form stays idle.
  if (!line_->Open(serial)) {
    Prompts().information(QStringLiteral("Cannot open %1: %2").arg(serial.Device, line_->ErrorText()));
    line_.reset();
    return;
  }
  operation_ = operation;
  logView->clear();
  engine_ = std::make_unique<GarminEngine>(settings());
  // The driver is given references to the line and the engine, so both must exist before it does
  // and stay alive while it does.
  driver_ = std::make_unique<GarminLinkDriver>(*line_, *engine_);
  setBusy(true);
  driver_->Start(operation, std::move(upload));
  // The timer starts last, so the first step already finds the driver in place.
  timer_.start();
}

void GarminExchangeForm::startUsb(TGarminOperation operation, std::vector<TGarminWaypoint> upload,
                                  const QString& identifier) {
  // The unit chosen, else the one the configuration names (USB units 1..4), else the first.
  const std::vector<TGarminDeviceItem> units = devices_->Units();
  if (units.empty()) {
    Prompts().information(QStringLiteral("No Garmin USB devices have been detected on your system at present."));
    return;
  }
  // The configuration's port index counts USB units from kFirstUSBIndex. Example: index
  // kFirstUSBIndex+1 selects the second unit. A matching identifier overrides this, and a value
  // out of range falls back to unit 0.
  int wanted = config_.PortIndex() - kFirstUSBIndex;
  for (size_t i = 0; i < units.size(); ++i)
    if (!identifier.isEmpty() && units[i].Identifier == identifier) wanted = int(i);
  const TGarminDeviceItem& unit = units[wanted >= 0 && size_t(wanted) < units.size() ? size_t(wanted) : 0];
  QString why;
  usb_ = devices_->Open(unit.Identifier, &why);
  if (!usb_) {
    Prompts().information(QStringLiteral("Cannot open the USB device %1: %2").arg(unit.Description, why));
    return;
  }
  operation_ = operation;
  logView->clear();
  TGarminSettings s = settings();
  // The engine needs to know it speaks over USB, which the radio buttons cannot express.
  s.Usb = true;
  engine_ = std::make_unique<GarminEngine>(s);
  driver_ = std::make_unique<GarminUsbDriver>(*usb_, *engine_);
  setBusy(true);
  driver_->Start(operation, std::move(upload));
  timer_.start();
}

// The null check covers ticks that arrive when no transfer has been set up.
void GarminExchangeForm::step() {
  if (!driver_) return;
  driver_->Step(0);
  for (const QString& l : engine_->TakeLog()) logView->appendPlainText(l);
  progress->setValue(engine_->Progress());
  if (!engine_->Running()) finished();
  // Notices are shown only after finished has run, so their message boxes appear once the form is
  // idle.
  for (const QString& n : engine_ ? engine_->TakeNotices() : QStringList()) Prompts().information(n);
}

// The timer is stopped first so that busy() turns false. Any log left in the engine is then
// flushed before the line and the USB device are released.
void GarminExchangeForm::finished() {
  timer_.stop();
  for (const QString& l : engine_->TakeLog()) logView->appendPlainText(l);
  if (line_) line_->Close();
  usb_.reset();
  setBusy(false);
  progress->setValue(0);
  const GarminEngine::State state = engine_->state();
  // An error reported by the line takes precedence over the engine's own error.
  const QString error = driver_->LineError().isEmpty() ? engine_->Error() : driver_->LineError();
  const std::vector<TGarminWaypoint> received = engine_->Waypoints();
  // A user abort with no error ends silently; any other state except Done shows the error.
  if (state == GarminEngine::State::Aborted && error.isEmpty()) return;
  if (state != GarminEngine::State::Done) {
    Prompts().information(error);
    return;
  }
  if (operation_ == TGarminOperation::Upload) {
    // uploadCount_ holds the count because the upload list itself was moved into the driver.
    Prompts().information(QStringLiteral("%1").arg(uploadCount_) + QStringLiteral(" WayPoints sent to your Garmin!"));
    return;
  }
  if (received.empty()) {
    Prompts().information(QStringLiteral("No WayPoints downloaded...."));
    return;
  }
  // Merge can decline and return nothing, in which case the form shows no message and leaves the
  // text unchanged.
  const std::optional<int> merged = exchange_.Merge(received);
  if (!merged) return;
  refreshText();
  Prompts().information(Format("%d waypoints downloaded.", {*merged}));
}

void GarminExchangeForm::getFromGPS() {
  if (busy()) return;
  // Before anything is downloaded, the user confirms which layer will receive the waypoints.
  if (!exchange_.ChooseTarget(QStringLiteral("Place WayPoints on Layer \"%1\"?"))) return;
  start(TGarminOperation::Download, {});
}

void GarminExchangeForm::sendToGPS() {
  if (busy()) return;
  std::vector<TGarminWaypoint> upload = exchange_.UploadList();
  if (upload.empty()) {
    Prompts().information(QStringLiteral("No WayPoints to send!"));
    return;
  }
  if (!Prompts().confirm(QStringLiteral("Upload %1 WayPoints to your GPS?").arg(upload.size()))) return;
  uploadCount_ = int(upload.size());
  start(TGarminOperation::Upload, std::move(upload));
}

void GarminExchangeForm::abortTransfer() {
  if (!busy() || !engine_) return;
  // After the engine is marked aborted, one extra step lets the driver send the abort. finished is
  // then called at once instead of waiting for the next tick.
  engine_->Abort();
  driver_->Step(0);  // writes the abort command
  finished();
}

void GarminExchangeForm::runSetup() {
  // The serial line is closed before the setup form runs. Once setup is accepted, the
  // configuration is reloaded and the advanced controls are re-evaluated, since the USB choice may
  // have changed.
  if (line_) line_->Close();
  GPSSetupForm setup(this);
  if (setup.exec() != QDialog::Accepted) return;
  config_.Load();
  showAdvanced();
}

void GarminExchangeForm::saveToFile() { exchange_.SaveToFile(); }

void GarminExchangeForm::copyLog() {
  QGuiApplication::clipboard()->setText(logText());
  Prompts().information(QStringLiteral("Log now in clipboard..."));
}

void RunGarminExchange(QWidget* parent, TMapView& view) {
  // The form lives on the stack and exec blocks, so the form is destroyed, and unsubscribed, when
  // the dialog closes.
  GarminExchangeForm form(view, parent);
  form.exec();
}

}  // namespace trevanix::ui
