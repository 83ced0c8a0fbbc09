/*
 * Runs the receiver's polling loop. SetActive opens either a serial line (from the factory, else
 * Qt SerialPort) or a Garmin USB unit's line, then starts the timer. Each Poll drains the line,
 * logs raw bytes, feeds them to the inherited sentence engine and decides which status to report.
 * The USB unit list comes from the shared device registry. The local-time offset is refreshed
 * every poll unless pinned.
 */
#include "gps/GPS.h"

#include "base/Errors.h"
#include "gps/GarminPvt.h"

#include <QDateTime>
#include <QtGlobal>

namespace trevanix {

TGPS::TGPS(QObject* parent)
    : QObject(parent), readBuffer_(size_t(kReadSize)), usbDevices_(&GarminUsbDevices()) {
  timer_.setInterval(kPollIntervalMs);
  QObject::connect(&timer_, &QTimer::timeout, this, [this] { Poll(); });
  RefreshLocalOffset();
  RefreshUSBDevices();
  // The subscription id is kept so the destructor can unsubscribe before anything else is torn
  // down.
  usbSubscription_ = usbDevices_->Subscribe([this](TUsbChange change) {
    RefreshUSBDevices();
    const auto event = change == TUsbChange::Arrival ? OnUSBDetectArrival : OnUSBDetectRemove;
    if (event) event();
  });
}

TGPS::~TGPS() {
  // No events from here on: their handlers may belong to objects already gone.
  usbDevices_->Unsubscribe(usbSubscription_);
  timer_.stop();
  if (line_) line_->Close();
  if (rawLog_.isOpen()) rawLog_.close();
}

void TGPS::RefreshUSBDevices() {
  usbUnits_ = usbDevices_->Units();
  if (usbUnits_.size() > size_t(TGarminUsbDevices::kMaxUnits)) usbUnits_.resize(TGarminUsbDevices::kMaxUnits);
}

void TGPS::SetLineFactory(LineFactory factory) { factory_ = std::move(factory); }

// Out-of-range values are dropped silently and the previous setting stays.
void TGPS::SetPort(int index) {
  if (index >= cnCOM1 && index <= cnUSB4) port_ = index;
}
void TGPS::SetPortPath(const QString& devicePath) { portPath_ = devicePath; }
void TGPS::SetPortBaud(int baud) {
  if (baud > 0) baud_ = baud;
}
void TGPS::SetPortDatabits(int bits) {
  if (bits >= 5 && bits <= 8) dataBits_ = bits;
}
void TGPS::SetPortParity(TCommParity parity) {
  if (parity >= cpNone && parity <= cpSpace) parity_ = parity;
}
void TGPS::SetPortStopBits(int bits) {
  if (bits == 1 || bits == 2) stopBits_ = bits;
}
void TGPS::SetTimeout(int seconds) {
  if (seconds >= 0) timeout_ = seconds;
}

QString TGPS::DevicePath() const {
  if (!portPath_.isEmpty()) return portPath_;
  return SerialPortPath(port_);  // empty for the USB units: they have no serial device
}

void TGPS::PinLocalOffset(double days) {
  offsetPinned_ = true;
  LocalOffset = days;
}

// offsetFromUtc is in seconds, so UTC+10 gives 36000 / 86400 = 0.4167 days. Once PinLocalOffset
// has run, this never changes the value again.
void TGPS::RefreshLocalOffset() {
  if (!offsetPinned_) LocalOffset = QDateTime::currentDateTime().offsetFromUtc() / 86400.0;
}

bool TGPS::IsActive() const { return line_ && line_->IsOpen(); }

bool TGPS::LineAtEnd() const { return !line_ || line_->AtEnd(); }

// Every call first tears down the timer, the line and the framing state, so SetActive(true) on an
// open line reopens it with the current settings.
void TGPS::SetActive(bool active) {
  timer_.stop();
  if (line_) line_->Close();
  line_.reset();
  ResetFraming();
  if (!active) {
    CurrentStatus = nsPortClosed;
    if (OnStatus) OnStatus(nsPortClosed);
    return;
  }
  // A Garmin unit on USB sends position records, which its line turns into sentences.
  const QString device = DevicePath();
  openError_.clear();
  // A USB unit is opened only when no device path is set; with a path, a USB index opens a serial
  // line on it. The unit number is port_ - cnUSB1, so cnUSB1 + 1 is unit 1 and needs two listed
  // units.
  if (device.isEmpty() && IsUSBDevice()) {
    const size_t unit = size_t(port_ - cnUSB1);
    if (unit < usbUnits_.size()) {
      line_ = std::make_unique<TGarminPvtLine>(*usbDevices_);
      if (!line_->Open({usbUnits_[unit].Identifier})) {
        openError_ = line_->ErrorText();
        line_.reset();
      }
    } else {
      openError_ = QStringLiteral("no Garmin unit %1 is attached on USB").arg(unit + 1);
    }
  } else if (!device.isEmpty()) {
    line_ = factory_ ? factory_() : std::make_unique<TQtSerialLine>();
    if (line_ && !line_->Open({device, baud_, dataBits_, parity_, stopBits_})) {
      openError_ = line_->ErrorText();
      line_.reset();
    }
  } else {
    openError_ = QStringLiteral("no serial device is set for this port");
  }
  if (!line_) {
    CurrentStatus = nsPortClosed;
    if (OnStatus) OnStatus(nsPortClosed);
    return;
  }
  // Both statuses start at nsPortOpen with a report pending, so the first poll announces the open
  // line. The counter baseline stops sentences checked before this opening from counting as new.
  CurrentStatus = ReportedStatus = nsPortOpen;
  ReportPending = true;
  lastReceive_.start();
  lastSentence_.start();
  sentencesAtLastCheck_ = CheckedSentences();
  sentenceSeen_ = false;
  timer_.start();
}

bool TGPS::SendSentence(const QString& text) {
  if (!IsActive()) return false;
  // Returns true only when one Write accepts every byte, CR LF included.
  const QByteArray bytes = text.toLatin1() + "\r\n";
  return line_->Write(bytes) == bytes.size();
}

bool TGPS::StartRawLog(const QString& fileName, qint64 byteLimit) {
  if (rawLog_.isOpen()) rawLog_.close();
  rawLogCount_ = 0;
  // A negative limit becomes 0, and a 0 limit closes the log at the first received bytes without
  // writing any.
  rawLogLimit_ = std::max<qint64>(0, byteLimit);
  rawLog_.setFileName(fileName);
  return rawLog_.open(QIODevice::WriteOnly | QIODevice::Truncate);
}

void TGPS::WriteRawLog(const char* data, qint64 size) {
  if (!rawLog_.isOpen()) return;
  // Only what the limit leaves is written. With limit 100, 90 already written and 30 received, n =
  // 10, the count reaches 100 and the log closes. A short or failed write closes it and reports
  // the file's error.
  const qint64 n = std::min(size, rawLogLimit_ - rawLogCount_);
  const qint64 written = n > 0 ? rawLog_.write(data, n) : 0;
  if (written < n) {
    const QString why = rawLog_.errorString();
    rawLog_.close();
    if (OnRawLogError) OnRawLogError(why);
    return;
  }
  rawLogCount_ += written;
  if (rawLogCount_ >= rawLogLimit_ || n < size) rawLog_.close();
}

void TGPS::Poll() {
  if (!line_) return;
  try {
    RefreshLocalOffset();
    CurrentStatus = nsPortOpen;
    qint64 total = 0;
    bool failed = false;
    // Everything waiting is read, so a fast or chatty receiver never falls behind.
    for (int i = 0; i < kMaxReadsPerPoll; ++i) {
      const qint64 n = line_->Read(readBuffer_.data(), kReadSize);
      // A negative read ends polling: SetActive(false) stops the timer and reports nsPortClosed.
      if (n < 0) {
        failed = true;
        break;
      }
      if (n == 0) break;
      total += n;
      CurrentStatus = nsReceiving;
      lastReceive_.start();
      WriteRawLog(readBuffer_.data(), n);
      Feed(readBuffer_.data(), size_t(n));
    }
    if (failed) {  // the device went away
      SetActive(false);
      return;
    }
    const uint64_t checked = CheckedSentences();
    const bool sentenceNow = checked != sentencesAtLastCheck_;
    if (sentenceNow) {
      sentencesAtLastCheck_ = checked;
      sentenceSeen_ = true;
      lastSentence_.start();
    }
    const qint64 timeoutMs = qint64(timeout_) * 1000;
    // This branch runs when no bytes came this poll and none for longer than the timeout (5 s is
    // 5000 ms). CurrentStatus is then nsPortOpen, and the report, plus any cleared events, repeats
    // at every poll while the silence lasts.
    if (total == 0 && lastReceive_.elapsed() > timeoutMs) {
      if (ClearDataOnNoComm) FireClearedEvents();
      ReportedStatus = CurrentStatus;
      ReportPending = true;
    } else if (total > 0 && !sentenceNow && !ReportPending &&
               (!sentenceSeen_ || lastSentence_.elapsed() > timeoutMs)) {
      // Bytes arrive but no sentence has come through for a while: say so.
      ReportedStatus = nsReceiving;
      ReportPending = true;
    }
    // A pending report is delivered once and cleared; without an OnStatus handler it stays
    // pending.
    if (OnStatus && ReportPending) {
      ReportPending = false;
      OnStatus(ReportedStatus);
    }
  } catch (const Exception& e) {
    // After any error the timer keeps running, so the next poll proceeds as usual.
    if (OnPollError) OnPollError(e.message());
    else qWarning("GPS poll: %s", e.what());
  } catch (const std::exception& e) {
    if (OnPollError) OnPollError(QString::fromUtf8(e.what()));
    else qWarning("GPS poll: %s", e.what());
  }
}

}  // namespace trevanix
