/*
 * Implements the lines behind TSerialLine: a Qt serial port that opens with the given settings and
 * explains open failures in words a user can act on, a log file read as fast as it is asked for,
 * and a log file replayed at its recorded pace. The paced line does all its work in Read: once its
 * released text has been read and the clock has reached the release time, it hands out the held
 * line and reads forward until a line with a new fix time, which it holds back for the next
 * release. The last functions map COM-style names and indices to device paths.
 */
#include "gps/SerialLine.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSerialPort>

#include <QElapsedTimer>

#include <algorithm>
#include <cstring>
#include <unistd.h>

namespace trevanix {

namespace {

// Any count other than 5, 6 or 7 falls back to 8 data bits.
QSerialPort::DataBits DataBitsOf(int bits) {
  switch (bits) {
    case 5: return QSerialPort::Data5;
    case 6: return QSerialPort::Data6;
    case 7: return QSerialPort::Data7;
    default: return QSerialPort::Data8;
  }
}

// cpNone, and any value outside the enum, map to no parity.
QSerialPort::Parity ParityOf(TCommParity p) {
  switch (p) {
    case cpOdd: return QSerialPort::OddParity;
    case cpEven: return QSerialPort::EvenParity;
    case cpMark: return QSerialPort::MarkParity;
    case cpSpace: return QSerialPort::SpaceParity;
    case cpNone: break;
  }
  return QSerialPort::NoParity;
}

}  // namespace

// The checks run in order: a missing device comes first, then access() tells a permission problem
// (no read and write access) from a busy port (access is allowed, yet the open failed). A port
// owned by root or by no group gets the plain "permission denied" without a group to join.
QString DescribeOpenFailure(const QString& device, int error, const QString& text) {
  const QFileInfo info(device);
  if (error == QSerialPort::DeviceNotFoundError || !info.exists())
    return QStringLiteral("no such device (is the receiver plugged in?)");
  if (error == QSerialPort::PermissionError || error == QSerialPort::OpenError) {
    const QByteArray path = QFile::encodeName(device);
    if (::access(path.constData(), R_OK | W_OK) != 0) {
      const QString group = info.group();
      if (group.isEmpty() || group == u"root") return QStringLiteral("permission denied");
      return QStringLiteral(
                 "permission denied: the port belongs to the group \"%1\"; join it "
                 "(sudo usermod -aG %1 $USER) and log in again")
          .arg(group);
    }
    return QStringLiteral("busy: another program has the port open");
  }
  return text;
}

TQtSerialLine::TQtSerialLine() : port_(std::make_unique<QSerialPort>()) {}
TQtSerialLine::~TQtSerialLine() { Close(); }

bool TQtSerialLine::Open(const TSerialSettings& s) {
  // Closes first, so reopening an open line starts fresh. Clearing why_ lets ErrorText fall back
  // to the port's own text after a good open.
  Close();
  port_->setPortName(s.Device);
  why_.clear();
  if (!port_->open(QIODevice::ReadWrite)) {
    why_ = DescribeOpenFailure(s.Device, port_->error(), port_->errorString());
    return false;
  }
  // Settings a pseudo-terminal cannot take (modem lines) are not failures of the line.
  port_->setBaudRate(s.Baud);
  port_->setDataBits(DataBitsOf(s.DataBits));
  port_->setParity(ParityOf(s.Parity));
  port_->setStopBits(s.StopBits == 2 ? QSerialPort::TwoStop : QSerialPort::OneStop);
  port_->setFlowControl(QSerialPort::NoFlowControl);
  port_->setDataTerminalReady(true);
  port_->setRequestToSend(true);
  // Drops errors left by settings the device refused, so Read's ResourceError check only sees
  // later failures.
  port_->clearError();
  return true;
}

void TQtSerialLine::Close() {
  if (port_->isOpen()) port_->close();
}

bool TQtSerialLine::IsOpen() const { return port_->isOpen(); }

qint64 TQtSerialLine::Read(char* buffer, qint64 maxSize) {
  if (!port_->isOpen()) return -1;
  // A zero timeout moves bytes the driver already holds into Qt's buffer without blocking. A
  // ResourceError (the device went away) gives -1, so callers treat the line as failed.
  if (port_->bytesAvailable() == 0) port_->waitForReadyRead(0);  // take what the driver holds
  if (port_->error() == QSerialPort::ResourceError) return -1;
  return port_->read(buffer, maxSize);
}

qint64 TQtSerialLine::Write(QByteArrayView bytes) {
  if (!port_->isOpen()) return -1;
  const qint64 n = port_->write(bytes.data(), bytes.size());
  // The flush pushes the queued bytes on without waiting for them to leave; Drain does the
  // waiting.
  port_->flush();
  return n;
}

void TQtSerialLine::WaitForData(int ms) {
  if (port_->isOpen() && port_->bytesAvailable() == 0) port_->waitForReadyRead(ms);
}

// Each wait gets only the time left: with ms 500 and a first wait of 300 ms, the next may wait 200
// ms. On a timeout it reports whether every byte left anyway.
bool TQtSerialLine::Drain(int ms) {
  if (!port_->isOpen()) return false;
  QElapsedTimer t;
  t.start();
  while (port_->bytesToWrite() > 0) {
    const int left = ms - int(t.elapsed());
    if (left <= 0 || !port_->waitForBytesWritten(left)) return port_->bytesToWrite() == 0;
  }
  return port_->error() != QSerialPort::WriteError && port_->error() != QSerialPort::ResourceError;
}

// why_ is set only by a failed Open, so it takes precedence over the port's text.
QString TQtSerialLine::ErrorText() const { return why_.isEmpty() ? port_->errorString() : why_; }

TFileLine::TFileLine() = default;
TFileLine::~TFileLine() = default;

bool TFileLine::Open(const TSerialSettings& s) {
  file_ = std::make_unique<QFile>(s.Device);
  return file_->open(QIODevice::ReadOnly | QIODevice::Unbuffered);
}

void TFileLine::Close() { file_.reset(); }
bool TFileLine::IsOpen() const { return file_ && file_->isOpen(); }

qint64 TFileLine::Read(char* buffer, qint64 maxSize) {
  if (!IsOpen()) return -1;
  return file_->read(buffer, maxSize);
}

qint64 TFileLine::Write(QByteArrayView) { return -1; }
bool TFileLine::AtEnd() const { return !IsOpen() || file_->atEnd(); }
QString TFileLine::ErrorText() const {
  // "no such file" applies only when the file did not open and its path does not exist.
  if (file_ && !file_->isOpen() && !QFileInfo::exists(file_->fileName())) return QStringLiteral("no such file");
  return file_ ? file_->errorString() : QString();
}

namespace {

// The time of day (seconds) of a GGA, RMC or GLL line, or -1.
double LineTime(const QByteArray& line) {
  // The id is read as characters 3..5, after "$" and a two-letter talker. GGA and RMC carry the
  // time in the first field after the address (split index 1), GLL in the fifth (index 5).
  // Example: "123519.50" gives 12·3600 + 35·60 + 19.5 = 45319.5 s.
  if (line.size() < 7 || line[0] != '$') return -1;
  const QByteArray id = line.mid(3, 3);
  int field = -1;  // the time field's index after the address
  if (id == "GGA" || id == "RMC")
    field = 0;
  else if (id == "GLL")
    field = 4;
  else
    return -1;
  const QList<QByteArray> f = line.split(',');
  if (f.size() <= field + 1) return -1;
  const QByteArray t = f[field + 1];
  if (t.size() < 6) return -1;
  bool ok1 = false, ok2 = false, ok3 = false;
  const int h = t.left(2).toInt(&ok1), m = t.mid(2, 2).toInt(&ok2);
  const double sec = t.mid(4).toDouble(&ok3);
  if (!ok1 || !ok2 || !ok3) return -1;
  return h * 3600.0 + m * 60.0 + sec;
}

}  // namespace

// Without a given clock, a QElapsedTimer started here is shared by every copy of the lambda.
TPacedFileLine::TPacedFileLine(std::function<qint64()> nowMs) : now_(std::move(nowMs)) {
  if (!now_) {
    auto timer = std::make_shared<QElapsedTimer>();
    timer->start();
    now_ = [timer] { return timer->elapsed(); };
  }
}
TPacedFileLine::~TPacedFileLine() = default;

bool TPacedFileLine::Open(const TSerialSettings& s) {
  file_ = std::make_unique<QFile>(s.Device);
  held_.clear();
  out_.clear();
  heldTime_ = lastTime_ = -1;
  // Setting the release time to now lets the first Read release at once.
  releaseAt_ = now_();
  return file_->open(QIODevice::ReadOnly);
}

void TPacedFileLine::Close() { file_.reset(); }
bool TPacedFileLine::IsOpen() const { return file_ && file_->isOpen(); }
qint64 TPacedFileLine::Write(QByteArrayView) { return -1; }
bool TPacedFileLine::AtEnd() const { return !IsOpen() || (file_->atEnd() && held_.isEmpty() && out_.isEmpty()); }
QString TPacedFileLine::ErrorText() const { return file_ ? file_->errorString() : QString(); }

qint64 TPacedFileLine::Read(char* buffer, qint64 maxSize) {
  if (!IsOpen()) return -1;
  // Releases only when the earlier output has been fully read, the release time has come and the
  // file or the held line still has something to give.
  if (out_.isEmpty() && now_() >= releaseAt_ && !(file_->atEnd() && held_.isEmpty())) {
    // Release the held line and everything up to the next fix time.
    out_ = held_;
    // The released line's time becomes the one later lines are compared with.
    if (heldTime_ >= 0) lastTime_ = heldTime_;
    held_.clear();
    heldTime_ = -1;
    while (!file_->atEnd()) {
      const QByteArray line = file_->readLine(kMaxLine);
      const double t = LineTime(line.trimmed());
      // A line ends the batch only when it has a time, an earlier time is known and the two
      // differ. The first timed line of the file therefore joins the first batch, and so do lines
      // with no time or a repeated time.
      if (t >= 0 && lastTime_ >= 0 && t != lastTime_) {
        held_ = line;
        heldTime_ = t;
        double step = t - lastTime_;
        // Example: the last time is 86399 s and the next is 1 s, so the step is −86398 + 86400 = 2
        // s. The clamp turns a step of 0.05 s into 100 ms and one of 30 s into 5000 ms.
        if (step < 0) step += 86400;  // midnight
        releaseAt_ = now_() + qint64(std::clamp(step, 0.1, 5.0) * 1000);
        break;
      }
      if (t >= 0) lastTime_ = t;
      out_ += line;
    }
  }
  // At most maxSize bytes go out and the rest waits for the next Read; while a release is pending,
  // this returns 0.
  const qint64 n = std::min<qint64>(maxSize, out_.size());
  std::memcpy(buffer, out_.constData(), size_t(n));
  out_.remove(0, n);
  return n;
}

// Example: index 4 is kinds[4 % 3] = "/dev/ttyACM" plus 4 / 3 = 1, giving "/dev/ttyACM1".
QString SerialPortPath(int portIndex) {
  if (portIndex < 0 || portIndex > 8) return {};
  static const char* const kinds[] = {"/dev/ttyUSB", "/dev/ttyACM", "/dev/ttyS"};
  return QString::fromLatin1(kinds[portIndex % 3]) + QString::number(portIndex / 3);
}

QString SerialPortPath(const QString& nameOrPath) {
  const QString t = nameOrPath.trimmed();
  if (t.startsWith(QLatin1Char('/'))) return t;
  // Only COM1..COM9 match (one digit from 1 to 9, blanks allowed before it), so "COM10" gives an
  // empty path. Example: "com 3" becomes index 2, "/dev/ttyS0".
  static const QRegularExpression com(QStringLiteral("^COM\\s*([1-9])$"), QRegularExpression::CaseInsensitiveOption);
  if (const auto m = com.match(t); m.hasMatch()) return SerialPortPath(m.captured(1).toInt() - 1);
  return {};
}

}  // namespace trevanix
