#include "gps/SerialLine.h"

#include <QFile>
#include <QRegularExpression>
#include <QSerialPort>

namespace trevanix {

namespace {

QSerialPort::DataBits DataBitsOf(int bits) {
  switch (bits) {
    case 5: return QSerialPort::Data5;
    case 6: return QSerialPort::Data6;
    case 7: return QSerialPort::Data7;
    default: return QSerialPort::Data8;
  }
}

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

TQtSerialLine::TQtSerialLine() : port_(std::make_unique<QSerialPort>()) {}
TQtSerialLine::~TQtSerialLine() { Close(); }

bool TQtSerialLine::Open(const TSerialSettings& s) {
  Close();
  port_->setPortName(s.Device);
  if (!port_->open(QIODevice::ReadWrite)) return false;
  // Settings a pseudo-terminal cannot take (modem lines) are not failures of the line.
  port_->setBaudRate(s.Baud);
  port_->setDataBits(DataBitsOf(s.DataBits));
  port_->setParity(ParityOf(s.Parity));
  port_->setStopBits(s.StopBits == 2 ? QSerialPort::TwoStop : QSerialPort::OneStop);
  port_->setFlowControl(QSerialPort::NoFlowControl);
  port_->setDataTerminalReady(true);
  port_->setRequestToSend(true);
  port_->clearError();
  return true;
}

void TQtSerialLine::Close() {
  if (port_->isOpen()) port_->close();
}

bool TQtSerialLine::IsOpen() const { return port_->isOpen(); }

qint64 TQtSerialLine::Read(char* buffer, qint64 maxSize) {
  if (!port_->isOpen()) return -1;
  if (port_->bytesAvailable() == 0) port_->waitForReadyRead(0);  // take what the driver holds
  if (port_->error() == QSerialPort::ResourceError) return -1;
  return port_->read(buffer, maxSize);
}

qint64 TQtSerialLine::Write(QByteArrayView bytes) {
  if (!port_->isOpen()) return -1;
  const qint64 n = port_->write(bytes.data(), bytes.size());
  port_->flush();
  return n;
}

void TQtSerialLine::WaitForData(int ms) {
  if (port_->isOpen() && port_->bytesAvailable() == 0) port_->waitForReadyRead(ms);
}

QString TQtSerialLine::ErrorText() const { return port_->errorString(); }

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
QString TFileLine::ErrorText() const { return file_ ? file_->errorString() : QString(); }

QString SerialPortPath(int portIndex) {
  if (portIndex < 0 || portIndex > 8) return {};
  static const char* const kinds[] = {"/dev/ttyUSB", "/dev/ttyACM", "/dev/ttyS"};
  return QString::fromLatin1(kinds[portIndex % 3]) + QString::number(portIndex / 3);
}

QString SerialPortPath(const QString& nameOrPath) {
  const QString t = nameOrPath.trimmed();
  if (t.startsWith(QLatin1Char('/'))) return t;
  static const QRegularExpression com(QStringLiteral("^COM\\s*([1-9])$"), QRegularExpression::CaseInsensitiveOption);
  if (const auto m = com.match(t); m.hasMatch()) return SerialPortPath(m.captured(1).toInt() - 1);
  return {};
}

}  // namespace trevanix
