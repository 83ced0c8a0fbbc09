/*
 * Edits the stored GPS line while a private TGPS receiver tests each setting live, with its status
 * shown in the dialog's status bar. The constructor fills the device list, loads the stored
 * configuration into the controls with their signals blocked, and pushes it to the receiver. Only
 * after that does it turn the live test on and open the line once. Each control change then sets
 * the receiver and restarts it. Typed device paths are kept in paths_ and written, with the
 * configuration, only by tryAccept. A Garmin USB arrival or removal rebuilds the whole page
 * through usbChanged.
 */
#include "ui/GPSSetupDialog.h"

#include "base/Errors.h"
#include "base/Format.h"
#include "base/UserPrompts.h"
#include "gps/GPS.h"
#include "gps/GarminUsb.h"
#include "store/db/ConfigStore.h"
#include "ui/QtPrompts.h"

#include <QAbstractItemView>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileInfo>
#include <QFormLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalBlocker>
#include <QStatusBar>
#include <QStyle>
#include <QTabWidget>
#include <QTime>
#include <QVBoxLayout>

namespace trevanix::ui {

namespace {

// Combo rows follow this order, so RateRow can turn a stored rate into a row.
const QStringList kBaudRates = {QStringLiteral("300"),  QStringLiteral("600"),  QStringLiteral("1200"),
                                QStringLiteral("2400"), QStringLiteral("4800"), QStringLiteral("9600"),
                                QStringLiteral("19200")};

QComboBox* List(const QStringList& items, const QString& name, const QString& hint, QWidget* parent) {
  auto* combo = new QComboBox(parent);
  combo->setObjectName(name);
  combo->addItems(items);
  if (!hint.isEmpty()) combo->setToolTip(hint);
  return combo;
}

// The entry of a rate; the fallback's entry when the rate is not listed.
int RateRow(int rate, const QString& fallback) {
  // Example: a stored rate of 38400 is not listed, so indexOf gives -1 and the fallback "4800"
  // selects row 4.
  const qsizetype row = kBaudRates.indexOf(QString::number(rate));
  return int(row >= 0 ? row : kBaudRates.indexOf(fallback));
}

// The time as the machine's long time format writes it, without a time-zone name.
QString TimeText() {
  // Apostrophes toggle quoting and are kept, so a literal "t" inside quotes survives. Example:
  // "HH:mm:ss t" becomes "HH:mm:ss " and is trimmed to "HH:mm:ss".
  const QString machine = QLocale::system().timeFormat(QLocale::LongFormat);
  QString format;
  bool quoted = false;
  for (QChar c : machine) {
    if (c == QLatin1Char('\'')) quoted = !quoted;
    if (quoted || c != QLatin1Char('t')) format += c;  // "t" outside quotes is the zone
  }
  return QTime::currentTime().toString(format.trimmed());
}

}  // namespace

QString AppTitle() { return QGuiApplication::applicationDisplayName(); }

GPSSetupForm::GPSSetupForm(QWidget* parent)
    : QDialog(parent), gps_(std::make_unique<TGPS>()), devices_(&GarminUsbDevices()) {
  setWindowTitle(QStringLiteral("GPS Device Configuration"));
  pages = new QTabWidget(this);

  auto* setup = new QWidget;
  auto* form = new QFormLayout(setup);
  device = List({}, QStringLiteral("Device"),
                QStringLiteral("Select the GPS device that is connected to your system."), setup);
  // A device path can be typed: pseudo-terminals and links are in no port listing.
  device->setEditable(true);
  // Typed text adds no entry and is not completed to an existing one; the editingFinished handler
  // below decides what it means.
  device->setInsertPolicy(QComboBox::NoInsert);
  device->setCompleter(nullptr);
  baudRate = List(kBaudRates, QStringLiteral("BaudRate"),
                  QStringLiteral("The baud rate to use for communicating with the GPS."), setup);
  parity = List({QStringLiteral("None"), QStringLiteral("Odd"), QStringLiteral("Even"), QStringLiteral("Mark"),
                 QStringLiteral("Space")},
                QStringLiteral("Parity"), QStringLiteral("How many parity bits the GPS unit uses."), setup);
  dataBits = List({QStringLiteral("Seven Bits"), QStringLiteral("Eight Bits")}, QStringLiteral("DataBits"),
                  QStringLiteral("How many data bits the GPS unit sends."), setup);
  stopBits = List({QStringLiteral("One Bit"), QStringLiteral("Two Bits")}, QStringLiteral("StopBits"),
                  QStringLiteral("How many stop bits the GPS unit uses."), setup);
  // Changing this list also goes through baudChanged and restarts the test; its own value is read
  // only when OK is pressed.
  transferBaud = List(kBaudRates, QStringLiteral("TransferBaud"), QString(), setup);
  positionSource = List({QStringLiteral("AutoDetect"), QStringLiteral("GLL (GeoLocation)"),
                         QStringLiteral("GGA (GeoPosition)"), QStringLiteral("RMC (Recommended Minimum)")},
                        QStringLiteral("PositionSource"), QString(), setup);
  autoDetect = new QCheckBox(QStringLiteral("Autodetect Garmin USB devices?"), setup);
  explanation = new QLabel(
      QStringLiteral(" Please select the parameters for your GPS device. The manual you received with your GPS will "
                     "specifiy these") +
          QStringLiteral(" settings. For Serial GPS devices, most often it will be 4800 or 9600 baud, no parity, 8 "
                         "data bits, and 1 stop bit."),
      setup);
  explanation->setWordWrap(true);
  form->addRow(QStringLiteral("Device"), device);
  form->addRow(QStringLiteral("Baud Rate"), baudRate);
  form->addRow(QStringLiteral("Parity"), parity);
  form->addRow(QStringLiteral("Data Bits"), dataBits);
  form->addRow(QStringLiteral("Stop Bits"), stopBits);
  form->addRow(QStringLiteral("Garmin Upload/Download Baud Rate"), transferBaud);
  form->addRow(QStringLiteral("GPS Position Data Source"), positionSource);
  form->addRow(autoDetect);
  form->addRow(explanation);
  pages->addTab(setup, QStringLiteral("GPS Device Configuration"));

  // A page kept for its place in the dialog: the file named here is not used.
  auto* simulation = new QWidget;
  auto* sl = new QHBoxLayout(simulation);
  simulationFile = new QLineEdit(simulation);
  browse = new QPushButton(QStringLiteral("Browse..."), simulation);
  sl->addWidget(simulationFile);
  sl->addWidget(browse);
  pages->addTab(simulation, QStringLiteral("Simulation"));

  statusBar = new QStatusBar(this);
  statusBar->setSizeGripEnabled(false);

  auto* buttons = new QDialogButtonBox(this);
  okButton = buttons->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole);
  cancelButton = buttons->addButton(QStringLiteral("Cancel"), QDialogButtonBox::RejectRole);
  helpButton = buttons->addButton(QStringLiteral("Help"), QDialogButtonBox::HelpRole);
  helpButton->setEnabled(false);  // the program has no help pages yet
  // No button becomes the default, so pressing Return while typing a device path does not press
  // OK.
  for (QPushButton* b : {okButton, cancelButton, helpButton}) b->setAutoDefault(false);
  // OK closes the dialog only when storing succeeded; otherwise the dialog stays open.
  connect(buttons, &QDialogButtonBox::accepted, this, [this] {
    if (tryAccept()) accept();
  });
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(pages);
  layout->addWidget(buttons);
  layout->addWidget(statusBar);

  // The receiver of the live test.
  gps_->OnStatus = [this](TNMEAStatus status) { showStatus(status); };
  gps_->OnUnhandled = [this](const QString& talker, const QString& id, const QStringList& data) {
    // Sentences the receiver does not handle are shown raw until the dialog is closing.
    if (!closed_) statusBar->showMessage(talker + QLatin1Char('.') + id + QLatin1Char('.') + data.join(QLatin1Char('\n')));
  };
  gps_->OnUSBDetectArrival = [this] { usbChanged(); };
  gps_->OnUSBDetectRemove = [this] { usbChanged(); };

  // Each serial index starts with its stored path; edits stay here until accept.
  for (int i = 0; i < kSerialPortCount; ++i) paths_[size_t(i)] = ConfiguredPortPath(i);

  connect(device, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
          [this](int) { RunCommand([this] { deviceChanged(); }); });
  // This acts only when the text differs from the selected entry's text, that is, when something
  // was typed rather than picked.
  connect(device->lineEdit(), &QLineEdit::editingFinished, this, [this] {
    const int row = device->currentIndex();
    const QString text = device->currentText();
    if (row >= 0 && text != device->itemText(row)) RunCommand([&] { deviceTyped(text); });
  });
  connect(baudRate, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
          [this](int) { RunCommand([this] { baudChanged(); }); });
  connect(transferBaud, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
          [this](int) { RunCommand([this] { baudChanged(); }); });
  connect(parity, QOverload<int>::of(&QComboBox::currentIndexChanged), this, [this](int row) {
    RunCommand([&] {
      // The row is cast straight to TCommParity, so the list order None, Odd, Even, Mark, Space
      // must match that enum.
      gps_->SetPortParity(TCommParity(row));
      restart();
    });
  });
  connect(dataBits, QOverload<int>::of(&QComboBox::currentIndexChanged), this, [this](int row) {
    RunCommand([&] {
      gps_->SetPortDatabits(row == 0 ? 7 : 8);
      restart();
    });
  });
  connect(stopBits, QOverload<int>::of(&QComboBox::currentIndexChanged), this, [this](int row) {
    RunCommand([&] {
      gps_->SetPortStopBits(row == 0 ? 1 : 2);
      restart();
    });
  });
  // This setting is written at once, not on OK.
  connect(autoDetect, &QCheckBox::toggled, this,
          [](bool on) { RunCommand([on] { WriteBool(QStringLiteral("AutoDetectUSBGPS"), on); }); });
  connect(browse, &QPushButton::clicked, this, [this] {
    RunCommand([this] {
      const std::optional<QString> file =
          Prompts().chooseFile(QStringLiteral("Simulation"), QStringLiteral("All Files (*.*)|*.*"),
                               QFileInfo(simulationFile->text()).path(), false);
      if (file) simulationFile->setText(*file);
    });
  });

  // Handlers fire nothing while loading because of the blockers, and applyAll's restarts are
  // no-ops while liveTest_ is false. Setting liveTest_ afterwards makes this the single opening of
  // the line.
  fillDeviceList();
  loadControls();
  applyAll();
  liveTest_ = true;
  restart();
}

GPSSetupForm::~GPSSetupForm() {
  // closed_ is set first so that statuses raised while the receiver shuts down touch no control.
  closed_ = true;
  gps_.reset();  // before the controls its events write to
}

QString GPSSetupForm::portPath(int portIndex) const {
  // USB and other out-of-range indices have no path and give an empty string.
  return portIndex >= 0 && portIndex < kSerialPortCount ? paths_[size_t(portIndex)] : QString();
}

void GPSSetupForm::updateDeviceText(int portIndex) {
  const QString& path = paths_[size_t(portIndex)];
  // Example: index 0 with path /dev/ttyS0 reads "COM 1 (/dev/ttyS0)".
  device->setItemText(portIndex, QStringLiteral("COM %1 (%2)").arg(portIndex + 1).arg(path));
  // Which ports exist on this machine: a tick and a tip, the text stays what is typed.
  const bool present = QFileInfo::exists(path);
  device->setItemData(portIndex,
                      present ? QStringLiteral("%1 is present on this machine").arg(path)
                              : QStringLiteral("%1 is not present on this machine").arg(path),
                      Qt::ToolTipRole);
  device->setItemIcon(portIndex, present ? style()->standardIcon(QStyle::SP_DialogApplyButton) : QIcon());
}

void GPSSetupForm::fillDeviceList() {
  // Clearing and refilling would otherwise fire deviceChanged for each change.
  const QSignalBlocker block(device);
  device->clear();
  for (int i = 0; i < kSerialPortCount; ++i) {
    // Item data holds the receiver's port index: serial rows hold 0 to kSerialPortCount-1, and USB
    // rows hold kFirstUSBIndex plus the unit's position.
    device->addItem(QString(), i);
    updateDeviceText(i);
  }
  const std::vector<TGarminDeviceItem>& units = gps_->GarminUSBDevicesList();
  for (size_t k = 0; k < units.size() && k < size_t(TGarminUsbDevices::kMaxUnits); ++k)
    device->addItem(Format("%s USB GPS Device", {units[k].Description}), kFirstUSBIndex + int(k));
  // The drop-down shows the whole of the longest entry.
  int widest = 0;
  for (int row = 0; row < device->count(); ++row)
    widest = std::max(widest, device->fontMetrics().horizontalAdvance(device->itemText(row)));
  // The scroll bar extent and a tenth more are added. Example: a widest text of 200 with an extent
  // of 16 gives 216 + 21 = 237.
  const int width = widest + style()->pixelMetric(QStyle::PM_ScrollBarExtent);
  device->view()->setMinimumWidth(width + width / 10);
  device->setCurrentIndex(0);
}

void GPSSetupForm::loadControls() {
  TtlIOConfig config;
  QString error;
  const bool loaded = config.Load(&error);
  {
    // Signals are blocked, so loading triggers no handler or restart; applyAll pushes the values
    // to the receiver afterwards.
    const QSignalBlocker b1(device), b2(baudRate), b3(parity), b4(dataBits), b5(stopBits), b6(transferBaud),
        b7(autoDetect);
    const int index = config.PortIndex();
    // A stored index outside the list falls back to row 0.
    device->setCurrentIndex(index >= 0 && index <= kLastUSBIndex && index < device->count() ? index : 0);
    parity->setCurrentIndex(config.Parity >= 0 && config.Parity < 5 ? config.Parity : 0);
    // Any stored value other than 7 data bits selects eight, and any value other than 1 stop bit
    // selects two.
    dataBits->setCurrentIndex(config.DataBits == 7 ? 0 : 1);
    stopBits->setCurrentIndex(config.StopBits == 1 ? 0 : 1);
    simulationFile->setText(SimulationFile());
    baudRate->setCurrentIndex(RateRow(config.Baud, QStringLiteral("4800")));
    transferBaud->setCurrentIndex(RateRow(config.TransferBaud, QStringLiteral("9600")));
    autoDetect->setChecked(ReadBool(QStringLiteral("AutoDetectUSBGPS"), true));
  }
  // The controls keep whatever the configuration object held; the failure is only reported.
  if (!loaded) Prompts().information(error + QStringLiteral(" error loading com settings...continuing"));
}

void GPSSetupForm::applyAll() {
  // Both calls end in restart, which does nothing until liveTest_ is set.
  deviceChanged();
  baudChanged();
  gps_->SetPortParity(TCommParity(parity->currentIndex()));
  gps_->SetPortDatabits(dataBits->currentIndex() == 0 ? 7 : 8);
  gps_->SetPortStopBits(stopBits->currentIndex() == 0 ? 1 : 2);
}

void GPSSetupForm::restart() {
  if (!liveTest_ || closed_) return;
  // The stop reports a closed port; restarting_ hides that report so it is not shown as "Could not
  // open". The reopening then reports normally.
  restarting_ = true;
  gps_->SetActive(false);
  restarting_ = false;
  gps_->SetActive(true);
}

void GPSSetupForm::deviceChanged() {
  const int row = device->currentIndex();
  if (row < 0) return;
  // The port index comes from item data, not from the row, because USB rows carry their own
  // indices.
  const int index = device->itemData(row).toInt();
  const bool serial = index >= 0 && index < kSerialPortCount;
  gps_->SetPort(index);
  // A USB unit gets no path, and the serial parameters are disabled for it.
  gps_->SetPortPath(serial ? paths_[size_t(index)] : QString());
  for (QWidget* w : std::initializer_list<QWidget*>{baudRate, parity, dataBits, stopBits, transferBaud})
    w->setEnabled(serial);
  restart();
}

// Both rate lists come here; the receiver takes the first one's rate.
void GPSSetupForm::baudChanged() {
  bool ok = false;
  // Only the first list's rate goes to the receiver; a text that is not a number leaves the
  // receiver's rate unchanged but still restarts.
  const int baud = baudRate->currentText().toInt(&ok);
  if (ok) gps_->SetPortBaud(baud);
  restart();
}

void GPSSetupForm::showStatus(int status) {
  if (restarting_ || closed_) return;
  const QString port = GPSPortText(gps_->Port());
  QString text;
  switch (status) {
    case nsPortClosed:
      text = QStringLiteral("Could not open ") + port + QStringLiteral(".");
      if (!gps_->OpenError().isEmpty()) text += QStringLiteral(" (") + gps_->OpenError() + QStringLiteral(")");
      break;
    case nsPortOpen: text = QStringLiteral("No communication received from ") + port + QStringLiteral("."); break;
    case nsReceiving: text = QStringLiteral("Communication on ") + port + QStringLiteral(", but no NMEA Messages."); break;
    case nsUnparsedSentence: text = QStringLiteral("NMEA messages received on ") + port + QStringLiteral("."); break;
    case nsValidNMEA: text = QStringLiteral("NMEA GPS messages received on ") + port + QStringLiteral("."); break;
    // Other statuses leave the status bar unchanged.
    default: return;
  }
  // Example: "14:05:09  -  NMEA GPS messages received on COM 1."
  statusBar->showMessage(TimeText() + QStringLiteral("  -  ") + text);
}

bool GPSSetupForm::deviceTyped(const QString& typed) {
  const QString text = typed.trimmed();
  for (int row = 0; row < device->count(); ++row) {
    // An entry's full text, in any case, selects that entry first.
    if (device->itemText(row).compare(text, Qt::CaseInsensitive) == 0) {
      device->setCurrentIndex(row);
      device->setEditText(device->itemText(row));
      return true;
    }
  }
  // Only one digit is accepted: "com 3" gives index 2, while "COM 10" does not match.
  static const QRegularExpression com(QStringLiteral("^COM\\s*([1-9])$"), QRegularExpression::CaseInsensitiveOption);
  int index = -1;
  if (const auto m = com.match(text); m.hasMatch()) {
    index = m.captured(1).toInt() - 1;
  } else if (text.startsWith(QLatin1Char('/'))) {
    for (int i = 0; i < kSerialPortCount && index < 0; ++i)
      if (paths_[size_t(i)] == text) index = i;
    if (index < 0) {
      const int current = device->itemData(device->currentIndex()).toInt();
      index = current >= 0 && current < kSerialPortCount ? current : 0;
      paths_[size_t(index)] = text;
      updateDeviceText(index);
      // setCurrentIndex emits nothing when the row is unchanged, so the new path is pushed to the
      // receiver here.
      if (device->currentIndex() == index) deviceChanged();  // same entry, new path
    }
  }
  if (index < 0) {
    // The edit text is put back to the selected entry before the message.
    device->setEditText(device->itemText(device->currentIndex()));
    Prompts().information(
        Format("'%s' is not a serial port: choose COM 1 to COM 9 or type a device path such as /dev/ttyUSB0.", {text}));
    return false;
  }
  // Moving to a different row fires currentIndexChanged, which runs deviceChanged.
  device->setCurrentIndex(index);
  device->setEditText(device->itemText(index));
  return true;
}

bool GPSSetupForm::tryAccept() {
  const int row = device->currentIndex();
  // Text typed but not yet confirmed, for example when OK is clicked straight away, is resolved
  // first; if it cannot be resolved, nothing is stored.
  if (row >= 0 && device->currentText() != device->itemText(row) && !deviceTyped(device->currentText())) return false;
  TtlIOConfig config;
  // The receiver's port index is zero-based and is stored one-based.
  config.Port = gps_->Port() + 1;
  config.USB = gps_->IsUSBDevice();
  config.Parity = gps_->PortParity();
  config.DataBits = gps_->PortDatabits();
  config.StopBits = gps_->PortStopBits();
  config.Baud = gps_->PortBaud();
  bool ok = false;
  const int transfer = transferBaud->currentText().toInt(&ok);
  // A transfer rate that is not a number is stored as 9600.
  config.TransferBaud = ok ? transfer : 9600;
  return RunCommand([&] {
    QString error;
    // A refused save throws before any path, GPS_Pos or simulation file is written.
    if (!config.Save(&error)) throw Exception(error);
    for (int i = 0; i < kSerialPortCount; ++i)
      if (paths_[size_t(i)] != ConfiguredPortPath(i)) StorePortPath(i, paths_[size_t(i)]);
    WriteInt(QStringLiteral("GPS_Pos"), 0);
    StoreSimulationFile(simulationFile->text());
  });
}

void GPSSetupForm::done(int result) {
  // closed_ is set before stopping, so the stop's status writes nothing, and the line is closed
  // before the dialog goes away.
  closed_ = true;
  gps_->SetActive(false);
  QDialog::done(result);
}

void GPSSetupForm::usbChanged() {
  RunCommand([this] {
    if (closed_) return;
    // With liveTest_ off, the refill, load and apply steps restart nothing; the stop is hidden by
    // restarting_ as in restart.
    liveTest_ = false;
    restarting_ = true;
    gps_->SetActive(false);
    restarting_ = false;
    fillDeviceList();
    // The result of the Garmin check replaces the stored device chosen by loadControls; an index
    // outside the list selects row 0.
    const int index = CheckGarminUSBConfig(AppTitle(), *devices_);
    loadControls();
    {
      const QSignalBlocker block(device);
      device->setCurrentIndex(index >= 0 && index < device->count() ? index : 0);
    }
    applyAll();
    liveTest_ = true;
    restart();
  });
}

bool RunGPSSetup(QWidget* parent) {
  // The dialog lives on the stack for the modal run; its destructor stops the receiver.
  GPSSetupForm form(parent);
  return form.exec() == QDialog::Accepted;
}

// The check uses the same device set the dialog reads.
int CheckGarminUSB() { return CheckGarminUSBConfig(AppTitle(), GarminUsbDevices()); }

}  // namespace trevanix::ui
