#pragma once
// The dialog "Magellan Interface": waypoints between the map and a Magellan unit on the serial
// line of the stored GPS configuration (port, speed, parity, data and stop bits, read when the
// dialog opens and after Setup). The exchange runs from a timer, so the window answers (Abort
// included) while the unit is being talked to.

#include "gps/GPSSetup.h"
#include "gps/MagellanLink.h"
#include "ui/WaypointExchange.h"

#include <QDialog>
#include <QTimer>

#include <memory>

class QLabel;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;

namespace trevanix {
class TMapLayer;
}

namespace trevanix::ui {

class TMapView;

class MagellanExchangeForm : public QDialog {
  Q_OBJECT
public:
  // The target layer starts as the view's active layer.
  explicit MagellanExchangeForm(TMapView& view, QWidget* parent = nullptr);
  ~MagellanExchangeForm() override;

  // The line to open: a device path, instead of the port of the stored configuration.
  void setPortPath(const QString& path) { portPath_ = path; }
  // A download's time limit (20 seconds unless a test shortens it).
  void setTimeoutMs(int64_t ms) { timeoutMs_ = ms; }
  const TtlIOConfig& lineConfig() const { return config_; }

  void getFromGPS();
  void sendToGPS();
  void abortTransfer();
  bool busy() const { return timer_.isActive(); }
  TMapLayer* target() const { return exchange_.Target(); }
  QString waypointText() const;
  void done(int result) override;

  QPushButton *getButton, *sendButton, *abortButton, *setupButton, *saveButton, *closeButton;
  QPlainTextEdit* waypointsView;
  QLabel* status;
  QProgressBar* progress;

private:
  void start(TMagellanOperation operation, std::vector<TGarminWaypoint> upload);
  void step();
  void finished();
  void setBusy(bool on);
  void refreshText();
  void runSetup();
  void saveToFile();

  TWaypointExchange exchange_;
  TtlIOConfig config_;
  QString portPath_;
  int64_t timeoutMs_ = MagellanEngine::kDefaultTimeoutMs;
  std::unique_ptr<TQtSerialLine> line_;
  std::unique_ptr<MagellanEngine> engine_;
  std::unique_ptr<MagellanLinkDriver> driver_;
  QTimer timer_;
};

// Opens the dialog on the view (modal) and returns when it is closed.
void RunMagellanExchange(QWidget* parent, TMapView& view);

}  // namespace trevanix::ui
