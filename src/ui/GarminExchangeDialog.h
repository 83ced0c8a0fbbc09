#pragma once
// The dialog "Garmin Interface": waypoints between the map and a Garmin unit on the serial
// line of the stored GPS configuration, or the Garmin USB unit it names. The link engine runs from a timer, so the
// window answers (Abort included) while the unit is being talked to.

#include "gps/GPSConfig.h"
#include "gps/GarminLinkDriver.h"
#include "gps/GarminUsbLink.h"
#include "ui/WaypointExchange.h"

#include <QDialog>
#include <QTimer>

#include <memory>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QTabWidget;

namespace trevanix {
class TMapLayer;
}

namespace trevanix::ui {

class TMapView;

class GarminExchangeForm : public QDialog {
  Q_OBJECT
public:
  // The target layer starts as the view's active layer.
  explicit GarminExchangeForm(TMapView& view, QWidget* parent = nullptr);
  ~GarminExchangeForm() override;

  // The line to open: a device path, instead of the port of the stored configuration.
  void setPortPath(const QString& path) { portPath_ = path; }
  // The USB unit to talk to (an Identifier of GarminUsbDevices()), instead of the stored
  // configuration.
  void setUsbUnit(const QString& identifier) { usbUnit_ = identifier; }
  // "&Get From GPS", "Se&nd To GPS", "&Abort".
  void getFromGPS();
  void sendToGPS();
  void abortTransfer();
  bool busy() const { return timer_.isActive(); }
  TMapLayer* target() const { return exchange_.Target(); }
  // The map's waypoints as "Waypoint,Longitude,Latitude" text.
  QString waypointText() const;
  QString logText() const;
  void done(int result) override;

  QPushButton *getButton, *sendButton, *abortButton, *closeButton, *setupButton, *saveButton, *copyButton;
  QCheckBox* advanced;
  // The unit to talk to: the GPS setup's, or one of the Garmin units on USB (shown while any
  // is attached, kept up to date as they come and go).
  QComboBox* unitBox;
  QGroupBox *formatGroup, *logGroup, *protocolGroup;
  QRadioButton *formatAuto, *formatGeneric, *formatD108, *formatD109, *formatD110;
  QRadioButton *logNone, *logMinimal, *logPackets, *logRaw;
  QRadioButton *oneByte, *twoByte;
  QTabWidget* pages;
  QPlainTextEdit *waypointsView, *logView;
  QProgressBar* progress;

private:
  TGarminSettings settings() const;
  void start(TGarminOperation operation, std::vector<TGarminWaypoint> upload);
  void startUsb(TGarminOperation operation, std::vector<TGarminWaypoint> upload, const QString& identifier);
  void step();
  void finished();
  void setBusy(bool on);
  void refreshText();
  void runSetup();
  void saveToFile();
  void copyLog();
  void showAdvanced();
  void refreshUnits();

  TWaypointExchange exchange_;
  TtlIOConfig config_;
  QString portPath_;
  QString usbUnit_;
  TGarminOperation operation_ = TGarminOperation::Info;
  int uploadCount_ = 0;
  std::unique_ptr<TQtSerialLine> line_;
  std::unique_ptr<GarminEngine> engine_;
  std::unique_ptr<TGarminUsbIo> usb_;
  std::unique_ptr<GarminDriver> driver_;
  QTimer timer_;
  TGarminUsbDevices* devices_;
  int devicesSubscription_ = 0;
};

// Opens the dialog on the view (modal) and returns when it is closed.
void RunGarminExchange(QWidget* parent, TMapView& view);

}  // namespace trevanix::ui
