#pragma once
// The line a receiver reads: a serial port, a pseudo-terminal or a log file, behind one
// small interface so the same polling code serves them all.

#include "gps/GPSTypes.h"

#include <QByteArrayView>
#include <QString>

#include <memory>

class QFile;
class QSerialPort;

namespace trevanix {

struct TSerialSettings {
  QString Device;  // device path (or file path for a replay)
  int Baud = 9600;
  int DataBits = 8;
  TCommParity Parity = cpNone;
  int StopBits = 1;
};

class TSerialLine {
public:
  virtual ~TSerialLine() = default;
  virtual bool Open(const TSerialSettings& settings) = 0;
  virtual void Close() = 0;
  virtual bool IsOpen() const = 0;
  // Returns at once with what is waiting (0 when nothing is), -1 when the line failed
  // (the device went away).
  virtual qint64 Read(char* buffer, qint64 maxSize) = 0;
  // Bytes written (queued), -1 on failure.
  virtual qint64 Write(QByteArrayView bytes) = 0;
  // True when the line can deliver nothing more (the end of a replayed file).
  virtual bool AtEnd() const { return false; }
  // Blocks until bytes arrive or ms pass (lines that cannot wait return at once).
  virtual void WaitForData(int ms) { (void)ms; }
  // Text of the last failure, for messages.
  virtual QString ErrorText() const { return {}; }
};

// A serial port or pseudo-terminal through Qt SerialPort; DTR and RTS are set on at open.
class TQtSerialLine : public TSerialLine {
public:
  TQtSerialLine();
  ~TQtSerialLine() override;
  bool Open(const TSerialSettings& settings) override;
  void Close() override;
  bool IsOpen() const override;
  qint64 Read(char* buffer, qint64 maxSize) override;
  qint64 Write(QByteArrayView bytes) override;
  void WaitForData(int ms) override;
  QString ErrorText() const override;

private:
  std::unique_ptr<QSerialPort> port_;
};

// A recorded log played as a line: every read returns the next piece of the file.
class TFileLine : public TSerialLine {
public:
  TFileLine();
  ~TFileLine() override;
  bool Open(const TSerialSettings& settings) override;
  void Close() override;
  bool IsOpen() const override;
  qint64 Read(char* buffer, qint64 maxSize) override;
  qint64 Write(QByteArrayView bytes) override;  // a log takes nothing: -1
  bool AtEnd() const override;
  QString ErrorText() const override;

private:
  std::unique_ptr<QFile> file_;
};

// Device path of a serial line index (0..8, shown as "COM 1".."COM 9"). The first three
// cover the three kinds of port a receiver sits on: COM 1 /dev/ttyUSB0 (USB-serial
// adapters and most GPS pucks), COM 2 /dev/ttyACM0 (USB receivers of the modem class),
// COM 3 /dev/ttyS0 (a built-in port); COM 4..6 and 7..9 are the same kinds numbered 1 and 2.
// Empty for indices outside 0..8.
QString SerialPortPath(int portIndex);
// The same for a name the user typed: "COM 3", "com3" go through the index table; a path
// ("/dev/ttyUSB1", "/dev/pts/4") is taken as it is. Empty when it is neither.
QString SerialPortPath(const QString& nameOrPath);

}  // namespace trevanix
