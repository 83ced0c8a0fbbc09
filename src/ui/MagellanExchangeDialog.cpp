/*
 * Exchanges waypoints with a Magellan unit over a serial line, driven from a dialog whose buttons
 * each run their work through RunCommand. start opens the line from the stored configuration,
 * builds an engine and a link driver over it, and starts a 10 ms timer. Each tick calls step,
 * which advances the driver and mirrors status and progress, until the engine stops running and
 * finished closes the line and reports the outcome. busy() is simply whether the timer runs, so
 * the timer is the one marker of a transfer in progress, and done aborts any running transfer
 * before the dialog closes.
 */
#include "ui/MagellanExchangeDialog.h"

#include "base/Errors.h"
#include "base/Format.h"
#include "base/UserPrompts.h"
#include "gps/GPSConfig.h"
#include "gps/GarminWaypoints.h"
#include "ui/GPSSetupDialog.h"
#include "ui/MapView.h"
#include "ui/QtPrompts.h"

#include <QFile>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

namespace trevanix::ui {

// exchange_ is built from the view before the body runs; config_.Load reads the stored line
// settings so that the first start uses them.
MagellanExchangeForm::MagellanExchangeForm(TMapView& view, QWidget* parent) : QDialog(parent), exchange_(view) {
  setWindowTitle(QStringLiteral("Magellan GPS Waypoint Exchange"));
  config_.Load();

  getButton = new QPushButton(QStringLiteral("&Get From GPS"));
  sendButton = new QPushButton(QStringLiteral("Se&nd To GPS"));
  abortButton = new QPushButton(QStringLiteral("&Abort"));
  setupButton = new QPushButton(QStringLiteral("&Setup..."));
  saveButton = new QPushButton(QStringLiteral("Save to File..."));
  closeButton = new QPushButton(QStringLiteral("&Close"));
  waypointsView = new QPlainTextEdit;
  waypointsView->setReadOnly(true);
  auto* pages = new QTabWidget;
  pages->addTab(waypointsView, QStringLiteral("WayPoints"));
  status = new QLabel;
  progress = new QProgressBar;
  progress->setRange(0, 100);
  progress->setValue(0);

  auto* buttons = new QVBoxLayout;
  for (QWidget* w : std::initializer_list<QWidget*>{getButton, sendButton, abortButton, setupButton, saveButton})
    buttons->addWidget(w);
  buttons->addStretch();
  buttons->addWidget(closeButton);
  auto* top = new QHBoxLayout;
  top->addWidget(pages, 1);
  top->addLayout(buttons);
  auto* main = new QVBoxLayout(this);
  main->addLayout(top);
  main->addWidget(status);
  main->addWidget(progress);

  // Abort stays disabled until setBusy(true) marks a transfer in progress.
  abortButton->setEnabled(false);
  connect(getButton, &QPushButton::clicked, this, [this] { RunCommand([this] { getFromGPS(); }); });
  connect(sendButton, &QPushButton::clicked, this, [this] { RunCommand([this] { sendToGPS(); }); });
  connect(abortButton, &QPushButton::clicked, this, [this] { RunCommand([this] { abortTransfer(); }); });
  connect(closeButton, &QPushButton::clicked, this, [this] { RunCommand([this] { close(); }); });
  connect(setupButton, &QPushButton::clicked, this, [this] { RunCommand([this] { runSetup(); }); });
  connect(saveButton, &QPushButton::clicked, this, [this] { RunCommand([this] { saveToFile(); }); });
  // The timer is only set up here and is not started, so busy() stays false until start opens a
  // line.
  timer_.setInterval(10);
  connect(&timer_, &QTimer::timeout, this, [this] { RunCommand([this] { step(); }); });
  refreshText();
}

MagellanExchangeForm::~MagellanExchangeForm() = default;

// Accept, reject and closing the window all end in done, so any way out of the dialog stops a
// running transfer first; that closes the line and restores the cursor.
void MagellanExchangeForm::done(int result) {
  if (busy()) abortTransfer();
  QDialog::done(result);
}

QString MagellanExchangeForm::waypointText() const { return exchange_.WaypointText(); }

void MagellanExchangeForm::refreshText() { waypointsView->setPlainText(waypointText()); }

// setOverrideCursor stacks, so every setBusy(true) in start must be matched by exactly one
// setBusy(false), which only finished makes.
void MagellanExchangeForm::setBusy(bool on) {
  for (QWidget* w : std::initializer_list<QWidget*>{getButton, sendButton, closeButton, setupButton, saveButton})
    w->setEnabled(!on);
  abortButton->setEnabled(on);
  if (on)
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
  else
    QGuiApplication::restoreOverrideCursor();
}

void MagellanExchangeForm::start(TMagellanOperation operation, std::vector<TGarminWaypoint> upload) {
  // A USB configuration is refused, because this exchange works only over a serial line.
  if (config_.USB) {
    Prompts().information(
        QStringLiteral("The GPS is set up as a Garmin unit on USB: choose the Magellan's serial port in Setup."));
    return;
  }
  const TSerialSettings serial = ConfiguredSerialLine(config_, portPath_, config_.Baud);
  line_ = std::make_unique<TQtSerialLine>();
  // When the line cannot be opened it is dropped and no engine or driver is built, so busy() stays
  // false.
  if (!line_->Open(serial)) {
    Prompts().information(QStringLiteral("Cannot open %1: %2").arg(serial.Device, line_->ErrorText()));
    line_.reset();
    return;
  }
  // Each transfer gets a fresh engine and driver; the driver works on the line and the engine it
  // is given, so it is built after both.
  engine_ = std::make_unique<MagellanEngine>(timeoutMs_);
  driver_ = std::make_unique<MagellanLinkDriver>(*line_, *engine_);
  setBusy(true);
  driver_->Start(operation, std::move(upload));
  status->setText(engine_->StatusText());
  timer_.start();
}

void MagellanExchangeForm::step() {
  if (!driver_) return;
  driver_->Step(0);
  status->setText(engine_->StatusText());
  progress->setValue(engine_->Progress());
  // The engine stops when it is done, aborted or timed out; finished then stops the timer, so it
  // runs once per transfer.
  if (!engine_->Running()) finished();
}

void MagellanExchangeForm::finished() {
  // Stopping the timer first turns busy() false before anything is reported.
  timer_.stop();
  if (engine_->Operation() == TMagellanOperation::Upload && engine_->state() == MagellanEngine::State::Done) {
    // What is still queued goes out before the line closes.
    driver_->Run();
  }
  line_->Close();
  setBusy(false);
  status->clear();
  progress->setValue(0);
  const MagellanEngine::State state = engine_->state();
  // A line error is reported ahead of every other outcome and skips the merge.
  if (!driver_->LineError().isEmpty()) {
    Prompts().information(QStringLiteral("The GPS line failed: ") + driver_->LineError());
    return;
  }
  if (state == MagellanEngine::State::Aborted) return;
  if (engine_->Operation() == TMagellanOperation::Upload) {
    if (driver_->AllSent()) Prompts().information(engine_->StatusText());
    return;
  }
  const std::vector<TGarminWaypoint> received = engine_->Waypoints();
  if (received.empty()) {
    Prompts().information(QStringLiteral("No waypoints downloaded...."));
    return;
  }
  // An empty result from Merge ends here without refreshing the text. For example, 12 merged
  // waypoints give "12 waypoints downloaded."; after a timeout the engine's status text follows
  // after "\r\r".
  const std::optional<int> merged = exchange_.Merge(received);
  if (!merged) return;
  refreshText();
  QString text = Format("%d waypoints downloaded.", {*merged});
  if (state == MagellanEngine::State::TimedOut) text += QStringLiteral("\r\r") + engine_->StatusText();
  Prompts().information(text);
}

// Declining the target-layer question ends the command before any line is opened.
void MagellanExchangeForm::getFromGPS() {
  if (busy()) return;
  if (!exchange_.ChooseTarget(QStringLiteral("Place waypoints on Layer '%1'?"))) return;
  start(TMagellanOperation::Download, {});
}

void MagellanExchangeForm::sendToGPS() {
  if (busy()) return;
  std::vector<TGarminWaypoint> upload = exchange_.UploadList();
  if (upload.empty()) {
    Prompts().information(QStringLiteral("No waypoints to send!"));
    return;
  }
  // For 5 waypoints the question reads "Upload 5 waypoints to your GPS?".
  if (!Prompts().confirm(Format("Upload %d waypoints to your GPS?", {int(upload.size())}))) return;
  start(TMagellanOperation::Upload, std::move(upload));
}

// finished runs at once instead of waiting for the next tick, and it stops the timer, so no
// further step happens.
void MagellanExchangeForm::abortTransfer() {
  if (!busy() || !engine_) return;
  engine_->Abort();
  finished();
}

// Closes the line if one is held. The configuration is reloaded only when Setup is accepted, and
// the next start reads it.
void MagellanExchangeForm::runSetup() {
  if (line_) line_->Close();
  GPSSetupForm setup(this);
  if (setup.exec() != QDialog::Accepted) return;
  config_.Load();
}

void MagellanExchangeForm::saveToFile() { exchange_.SaveToFile(); }

void RunMagellanExchange(QWidget* parent, TMapView& view) {
  MagellanExchangeForm form(view, parent);
  form.exec();
}

}  // namespace trevanix::ui
