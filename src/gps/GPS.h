#pragma once
// TGPS: one GPS line. It polls its serial line (or a Garmin unit on USB, whose position
// records come as sentences: see GarminPvt.h) every 100 ms on the thread's event loop,
// reads everything waiting, logs the raw bytes when asked, and passes the bytes to the
// sentence engine it derives from (TNmeaParser), whose events report the results.
// OnStatus reports the state of the line: closed, open but silent, bytes without
// sentences, sentences it does not parse, parsed sentences.

#include "gps/GarminUsb.h"
#include "gps/NmeaParser.h"
#include "gps/SerialLine.h"

#include <QElapsedTimer>
#include <QFile>
#include <QObject>
#include <QTimer>

#include <functional>
#include <memory>
#include <vector>

namespace trevanix {

class TGPS : public QObject, public TNmeaParser {
public:
  using LineFactory = std::function<std::unique_ptr<TSerialLine>()>;
  static constexpr int kPollIntervalMs = 100;
  // Reads of one poll are capped; at 64 KiB each this is far beyond any serial line.
  static constexpr int kMaxReadsPerPoll = 1024;
  static constexpr qint64 kReadSize = 64 * 1024;

  explicit TGPS(QObject* parent = nullptr);
  ~TGPS() override;

  // Serial lines come from Qt SerialPort unless another factory is given (a log file,
  // a test double). Takes effect at the next SetActive(true).
  void SetLineFactory(LineFactory factory);

  // Settings; they take effect at the next SetActive(true).
  int Port() const { return port_; }
  void SetPort(int index);           // 0..8 serial COM1..COM9, 9..12 Garmin USB units
  QString PortPath() const { return portPath_; }
  void SetPortPath(const QString& devicePath);  // a typed device path; empty: from Port
  QString DevicePath() const;        // what SetActive opens
  int PortBaud() const { return baud_; }
  void SetPortBaud(int baud);
  int PortDatabits() const { return dataBits_; }
  void SetPortDatabits(int bits);    // 5..8; other values are ignored
  TCommParity PortParity() const { return parity_; }
  void SetPortParity(TCommParity parity);
  int PortStopBits() const { return stopBits_; }
  void SetPortStopBits(int bits);    // 1 or 2; other values are ignored
  int Timeout() const { return timeout_; }
  void SetTimeout(int seconds);      // seconds of silence after which the line is silent
  bool ClearDataOnNoComm = false;    // on silence, fire every data event with cleared values
  bool IsUSBDevice() const { return port_ >= cnUSB1 && port_ <= cnUSB4; }
  int GarminGPSPollingInterval = 350;

  // Opens (true) or closes (false) the line. A line that cannot be opened reports
  // nsPortClosed through OnStatus.
  void SetActive(bool active);
  bool IsActive() const;
  // Why the last SetActive(true) failed (empty when it did not).
  const QString& OpenError() const { return openError_; }
  // Writes the text and CR LF to the line (the caller includes "$" and the checksum).
  // False when the line is not open or refused the bytes.
  bool SendSentence(const QString& text);
  // Logs received bytes to the file (created anew) until byteLimit bytes are written.
  // False when the file cannot be created.
  bool StartRawLog(const QString& fileName, qint64 byteLimit);
  bool RawLogOpen() const { return rawLog_.isOpen(); }
  // A write to the raw log failed (the disk is full, the file went); the log is closed.
  std::function<void(const QString& reason)> OnRawLogError;

  // One poll of the line, as the timer runs it. Public for replays that drive the line
  // without the timer.
  void Poll();
  // True when the line can deliver nothing more (a replayed log has been read).
  bool LineAtEnd() const;

  TStatusEvent OnStatus;

  // Garmin units on USB as the installed devices report them (at most four), read when
  // the receiver is made and again at every arrival or removal, before the event fires.
  // The devices of GarminUsbDevices() at construction must outlive the receiver.
  const std::vector<TGarminDeviceItem>& GarminUSBDevicesList() const { return usbUnits_; }
  void RefreshUSBDevices();
  std::function<void()> OnUSBDetectArrival;
  std::function<void()> OnUSBDetectRemove;
  // An error inside a poll (a failing event handler); polling goes on.
  std::function<void(const QString& message)> OnPollError;

  // Local-time offset (days) added to reported times. It follows the system's time zone
  // (checked at every poll) unless pinned here.
  void PinLocalOffset(double days);

private:
  void ReadLine();
  void RefreshLocalOffset();
  void WriteRawLog(const char* data, qint64 size);

  LineFactory factory_;
  std::unique_ptr<TSerialLine> line_;
  QString openError_;
  QTimer timer_;
  QElapsedTimer lastReceive_;
  QElapsedTimer lastSentence_;
  uint64_t sentencesAtLastCheck_ = 0;
  bool sentenceSeen_ = false;
  std::vector<char> readBuffer_;
  QFile rawLog_;
  qint64 rawLogCount_ = 0;
  qint64 rawLogLimit_ = 0;
  bool offsetPinned_ = false;
  TGarminUsbDevices* usbDevices_;
  int usbSubscription_ = 0;
  std::vector<TGarminDeviceItem> usbUnits_;

  int port_ = 0;
  QString portPath_;
  int baud_ = 9600;
  int dataBits_ = 8;
  TCommParity parity_ = cpNone;
  int stopBits_ = 1;
  int timeout_ = 5;
};

}  // namespace trevanix
