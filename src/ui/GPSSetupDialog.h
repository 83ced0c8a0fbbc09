#pragma once
// The dialog "GPS Device Configuration": the stored GPS line (device, serial parameters,
// the Garmin transfer rate) edited while its own receiver tests the line live, and the
// check of Garmin USB units the main window runs.

#include "gps/GPSConfig.h"

#include <QDialog>

#include <array>
#include <memory>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QStatusBar;
class QTabWidget;

namespace trevanix {
class TGPS;
class TGarminUsbDevices;
}  // namespace trevanix

namespace trevanix::ui {

class GPSSetupForm : public QDialog {
  Q_OBJECT
public:
  // Reads the stored configuration and starts the live test on it. The Garmin USB units
  // come from GarminUsbDevices(), whose devices must outlive the dialog.
  explicit GPSSetupForm(QWidget* parent = nullptr);
  ~GPSSetupForm() override;

  // OK: stores the configuration, the device paths of the serial ports and GPS_Pos = 0.
  // False (the dialog stays open) when the store refused; the message has been shown.
  bool tryAccept();
  void done(int result) override;

  // The receiver of the live test.
  TGPS& receiver() { return *gps_; }
  // The device path the dialog holds for a serial index (typed or stored).
  QString portPath(int portIndex) const;
  // A device typed into the device list: "COM n", an entry's text, or a device path, which
  // becomes the path of the selected serial port (of COM 1 when a USB unit is selected).
  // False, after saying why, for anything else.
  bool deviceTyped(const QString& text);

  // The controls, for the windows that drive the dialog and for tests.
  QTabWidget* pages;
  QComboBox *device, *baudRate, *parity, *dataBits, *stopBits, *transferBaud, *positionSource;
  QCheckBox* autoDetect;
  QLineEdit* simulationFile;
  QPushButton *browse, *okButton, *cancelButton, *helpButton;
  QLabel* explanation;
  QStatusBar* statusBar;

private:
  void fillDeviceList();
  void loadControls();
  void applyAll();
  void restart();
  void showStatus(int status);
  void deviceChanged();
  void baudChanged();
  void usbChanged();
  void updateDeviceText(int portIndex);

  std::unique_ptr<TGPS> gps_;
  TGarminUsbDevices* devices_;
  std::array<QString, kSerialPortCount> paths_;
  bool liveTest_ = false;
  bool restarting_ = false;
  bool closed_ = false;
};

// The title the program's questions name it by.
QString AppTitle();

// Runs the dialog; true when confirmed (the configuration is stored).
bool RunGPSSetup(QWidget* parent);

// The Garmin USB check with the program's title and devices: the port index to use.
int CheckGarminUSB();

}  // namespace trevanix::ui
