#pragma once
// The conversation with a Garmin unit on a serial line, as a machine that is fed the bytes
// the line delivered and the passing of time, and answers with bytes to write. It owns no
// port and no timer: the caller reads and writes the line and calls Tick while waiting.
//
// Every packet the host sends (other than ACK and NAK) waits for its answer; a bad checksum is
// answered with NAK, a NAK with the last packet again, and every accepted packet with an ACK.
// A wait that hears nothing for kTimeoutMs resends the last packet; the third silence fails
// the operation with kNotRespondingText.
//
// On USB (TGarminSettings::Usb) the same conversation goes as whole packets: the engine first
// starts a session and waits for the unit's answer, then sends application packets without
// frames; nothing is acknowledged, so a packet that waits only for its ACK on a serial line
// is done once written.

#include "gps/GarminLink.h"
#include "gps/GarminUsbPacket.h"

#include <QDateTime>

#include <deque>

namespace trevanix {

enum class TGarminOperation { Info, Download, Upload };
// The waypoint format: what the unit lists, or one forced by the user.
enum class TGarminFormat { Auto, Generic, D108, D109, D110 };
enum TGarminLogLevel { glNone = 0, glMinimal = 1, glPacketData = 2, glAllRawData = 3 };

struct TGarminSettings {
  bool TwoByteAck = true;  // ACKs carry the id and a 0 byte
  TGarminFormat Format = TGarminFormat::Auto;
  int LogLevel = glMinimal;
  bool Usb = false;  // packets for a USB link: see TakePackets and ReceivePacket
};

extern const char* const kGarminNotResponding;
extern const char* const kGarminNoProtocols;

class GarminEngine {
public:
  static constexpr int64_t kTimeoutMs = 5000;
  static constexpr int kMaxTimeouts = 3;  // the third silence in one wait fails
  // The product that sends no protocol array and speaks D109.
  static constexpr int kD109Product = 173;
  // The records packet counts in 16 bits.
  static constexpr size_t kMaxRecords = 0xFFFF;

  enum class State { Idle, Running, Done, Failed, Aborted };

  explicit GarminEngine(TGarminSettings settings = {});

  // Begins an operation; `upload` is what an upload sends, in order.
  void Start(TGarminOperation operation, int64_t nowMs, const QDateTime& stamp = {},
             std::vector<TGarminWaypoint> upload = {});
  // Bytes the line delivered.
  void Receive(QByteArrayView bytes, int64_t nowMs);
  // A packet the USB link delivered (application or session packets; others are ignored).
  void ReceivePacket(const TGarminUsbPacket& packet, int64_t nowMs);
  // The time now; resends or fails a wait that heard nothing for too long.
  void Tick(int64_t nowMs);
  // The user's abort: a download in progress also tells the unit to stop.
  void Abort();

  // Bytes to write to the line since the last call.
  QByteArray TakeOutput();
  // USB packets to write since the last call, each whole, in order.
  std::vector<QByteArray> TakePackets();
  // Log lines since the last call.
  QStringList TakeLog();
  // Messages for the user since the last call (the unit listed no waypoint format).
  QStringList TakeNotices();

  const TGarminSettings& Settings() const { return settings_; }
  State state() const { return state_; }
  bool Running() const { return state_ == State::Running; }
  QString Error() const { return error_; }
  int Progress() const { return progress_; }

  const TGarminProduct& Product() const { return product_; }
  const QStringList& Protocols() const { return protocols_; }
  const std::vector<TGarminWaypoint>& Waypoints() const { return received_; }
  int ExpectedRecords() const { return expected_; }
  TGarminRecordType SendType() const { return sendType_; }
  int PacketsSent() const { return sent_; }
  int Resends() const { return resends_; }
  int Naks() const { return naksSent_; }
  // The unit id its USB session start reported (0 on a serial line).
  uint32_t UnitId() const { return unitId_; }

private:
  struct Packet {
    uint8_t Id;
    QByteArray Data;
  };

  void Send(uint8_t id, QByteArrayView data = {});
  void SendCommand(uint16_t command);
  void Resend(const QString& why);
  void Wait(int mode, bool failureIgnored = false);
  void Advance();
  bool ProcessQueued(const Packet& p);
  void Accept(const TGarminFrame& frame);
  void ProcessQueue();
  void ChooseFormat();
  void Finish(State state, const QString& error = {});
  void Log(int level, const QString& text, bool answering = false);

  TGarminSettings settings_;
  TGarminOperation operation_ = TGarminOperation::Info;
  State state_ = State::Idle;
  QString error_;
  int64_t now_ = 0;

  GarminPacketCutter cutter_;
  std::deque<Packet> queue_;
  QByteArray output_;
  std::vector<QByteArray> packets_;
  uint32_t unitId_ = 0;
  QStringList log_;
  QStringList notices_;

  int step_ = 0;
  bool waiting_ = false;
  int mode_ = 0;
  bool failureIgnored_ = false;
  int64_t timeMark_ = 0;
  int timeouts_ = 0;

  QByteArray lastFrame_;
  uint8_t lastId_ = 0;
  int sent_ = 0;
  int resends_ = 0;
  int naksSent_ = 0;

  TGarminProduct product_;
  QStringList protocols_;
  std::vector<TGarminWaypoint> received_;
  std::vector<TGarminWaypoint> upload_;
  size_t uploadIndex_ = 0;
  int expected_ = 0;
  int unnamed_ = 0;
  int progress_ = 0;
  TGarminRecordType sendType_ = TGarminRecordType::Generic;
};

}  // namespace trevanix
