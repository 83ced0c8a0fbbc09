#pragma once
// The line a receiver reads: a serial port, a pseudo-terminal or a log file, behind one
// small interface so the same polling code serves them all.

#include "gps/GPSTypes.h"

#include <QByteArrayView>
#include <QString>

#include <functional>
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
  // Waits until every byte written has left for the device; false when that did not happen
  // within ms (or the line failed). Lines that write at once return true.
  virtual bool Drain(int ms) {
    (void)ms;
    return IsOpen();
  }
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
  bool Drain(int ms) override;

private:
  std::unique_ptr<QSerialPort> port_;
  QString why_;  // why the last open failed
};

// Why a serial device could not be opened, in words a user can act on: no such device,
// permission denied (with the group to join) or busy. error is a QSerialPort error code;
// text the port's own message, used when none of these applies.
QString DescribeOpenFailure(const QString& device, int error, const QString& text);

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

// A recorded log played at the pace it was recorded, for trying tracking without a receiver:
// each read gives the sentences of one fix time (the time field of GGA, RMC and GLL), the
// next time's only once as many seconds have passed as lie between the two (at least 0.1 s,
// at most 5 s). Lines without a time go with the ones before them.
class TPacedFileLine : public TSerialLine {
public:
  // nowMs: a steady clock in milliseconds (the computer's unless given).
  explicit TPacedFileLine(std::function<qint64()> nowMs = {});
  ~TPacedFileLine() override;
  bool Open(const TSerialSettings& settings) override;
  void Close() override;
  bool IsOpen() const override;
  qint64 Read(char* buffer, qint64 maxSize) override;
  qint64 Write(QByteArrayView bytes) override;  // -1
  bool AtEnd() const override;
  QString ErrorText() const override;

  // Longest line taken from the log; longer ones are cut.
  static constexpr qint64 kMaxLine = 4096;

private:
  std::unique_ptr<QFile> file_;
  std::function<qint64()> now_;
  QByteArray held_;       // the first line of the next fix time
  QByteArray out_;        // released and not yet read
  double heldTime_ = -1;  // its time of day in seconds
  double lastTime_ = -1;
  qint64 releaseAt_ = 0;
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
