/*
 * Drives one Garmin transfer (unit info, waypoint download or waypoint upload) as numbered steps
 * that the caller pushes forward with received data and clock ticks. Start resets the
 * per-operation state and calls Advance, which runs steps until one calls Wait or the operation
 * ends. Serial bytes go through Receive and Accept, which check each frame, answer it with ACK or
 * NAK and queue the packets of interest; USB packets go through ReceivePacket. ProcessQueue hands
 * queued packets to ProcessQueued, and when one ends the wait, Advance resumes. Tick counts
 * silence from timeMark_, and everything meant for the caller piles up in output_, packets_, log_
 * and notices_ until taken.
 */
#include "gps/GarminEngine.h"

#include "base/Format.h"

namespace trevanix {

const char* const kGarminNotResponding =
    "Your Garmin is not responding!\r\n"
    "Ensure that you have :\r\n"
    "  1. Selected the \"Interface\" type on your Garmin to be \"Garmin/Garmin\", \r\n"
    "  2. Chosen the communication speed (it may be different to normal GPS operation), and \r\n"
    "  3. All cables are connected and unit turned on.";

const char* const kGarminNoProtocols =
    "Your Garmin has not reported the protocols it supports.\r\r"
    "Transfer will be attempted, but if it fails, click the Advanced check box, adjust the WayPoint format "
    "manually and retry.";

namespace {

// Lines logged with answering set are pushed right by these 65 spaces, which sets the exchange
// with the unit apart from the host's own progress lines.
const QString kIndent(65, QLatin1Char(' '));

// Ids that go on queue_ for ProcessQueued; any other frame on a serial line is only acknowledged,
// and any other USB packet is ignored.
bool Queued(uint8_t id) {
  switch (id) {
    case gpAck:
    case gpTransferComplete:
    case gpRecords:
    case gpWaypoint:
    case gpProtocolArray:
    case gpProductData: return true;
    default: return false;
  }
}

// If protocols_ names none of these record types after ChooseFormat, the user gets the
// kGarminNoProtocols notice.
const char* const kWaypointTypes[] = {"D100", "D101", "D102", "D103", "D107", "D108",
                                      "D109", "D110", "D151", "D152", "D154", "D155"};

}  // namespace

GarminEngine::GarminEngine(TGarminSettings settings) : settings_(settings) {}

// Drops lines above the configured level, and all lines at glNone: with LogLevel glMinimal (1),
// level 1 lines are kept and glPacketData (2) lines are dropped.
void GarminEngine::Log(int level, const QString& text, bool answering) {
  if (settings_.LogLevel < level || settings_.LogLevel <= glNone) return;
  log_ << (answering ? kIndent + text : text);
}

// Each Take hands over what has piled up and leaves it empty, so the next call returns only what
// came after.
QByteArray GarminEngine::TakeOutput() { return std::exchange(output_, {}); }
std::vector<QByteArray> GarminEngine::TakePackets() { return std::exchange(packets_, {}); }
QStringList GarminEngine::TakeLog() { return std::exchange(log_, {}); }
QStringList GarminEngine::TakeNotices() { return std::exchange(notices_, {}); }

// The sent_, resends_ and naksSent_ counters, lastFrame_, lastId_ and unnamed_ are not reset here,
// so they carry over from earlier operations.
void GarminEngine::Start(TGarminOperation operation, int64_t nowMs, const QDateTime& stamp,
                         std::vector<TGarminWaypoint> upload) {
  operation_ = operation;
  state_ = State::Running;
  error_.clear();
  now_ = nowMs;
  cutter_ = GarminPacketCutter();
  queue_.clear();
  protocols_.clear();
  received_.clear();
  upload_ = std::move(upload);
  uploadIndex_ = 0;
  expected_ = 0;
  progress_ = 0;
  product_ = {};
  packets_.clear();
  unitId_ = 0;
  // On USB the first step starts the session.
  step_ = settings_.Usb ? -1 : 0;
  waiting_ = false;
  if (stamp.isValid())
    Log(glMinimal, QStringLiteral("Recorded at %1, %2")
                       .arg(stamp.toString(QStringLiteral("HH:mm:ss")), stamp.toString(QStringLiteral("dd/MM/yyyy"))));
  if (settings_.Usb)
    Log(glMinimal, QStringLiteral("Link: USB"));
  else
    Log(glMinimal, QStringLiteral("Protocol Bytes: %1").arg(settings_.TwoByteAck ? 2 : 1));
  // Runs the first steps at once; they stop at the first wait, or at step 1 on USB, where waits
  // for an ACK end as soon as they begin.
  Advance();
}

// lastFrame_ is set for every frame, ACK and NAK included, so Resend repeats whatever went out
// last; only other packets update lastId_, which Accept compares incoming ACKs against.
void GarminEngine::Send(uint8_t id, QByteArrayView data) {
  const QByteArray frame =
      settings_.Usb ? EncodeGarminUsbPacket(kGarminUsbApplication, id, data) : EncodeGarminFrame(id, data);
  lastFrame_ = frame;
  if (settings_.Usb)
    packets_.push_back(frame);
  else
    output_ += frame;
  if (id == gpNak) {
    Log(glMinimal, QStringLiteral("Sent NAK"), true);
  } else if (id == gpAck) {
    Log(glMinimal, QStringLiteral("Sent ACK"), true);
  } else {
    lastId_ = id;
    ++sent_;
    Log(glPacketData, Format("Sent PacketID #%d", {int(id)}));
  }
  Log(glPacketData, QStringLiteral("Sent #%1:").arg(sent_) + GarminHexDump(frame));
}

// The command goes low byte first: 0x1234 is sent as 34 12.
void GarminEngine::SendCommand(uint16_t command) {
  const char data[2] = {char(command & 0xFF), char(command >> 8)};
  Send(gpCommand, QByteArrayView(data, 2));
}

// Does nothing before the first frame has been sent.
void GarminEngine::Resend(const QString& why) {
  if (lastFrame_.isEmpty()) return;
  if (settings_.Usb)
    packets_.push_back(lastFrame_);
  else
    output_ += lastFrame_;
  ++resends_;
  Log(glMinimal, why + GarminHexDump(lastFrame_), true);
}

// Mode 0 waits for an ACK and is the only mode in which an ACK ends a wait; mode 3 holds the queue
// until the USB session starts; mode 2 tells Abort that a download is in progress.
void GarminEngine::Wait(int mode, bool failureIgnored) {
  // USB acknowledges nothing: a packet written is a packet delivered.
  if (settings_.Usb && mode == 0) return;
  waiting_ = true;
  mode_ = mode;
  failureIgnored_ = failureIgnored;
  timeMark_ = now_;
  // Silences are counted per wait, which makes kMaxTimeouts the limit for one wait and not for the
  // whole operation.
  timeouts_ = 0;
  Log(glPacketData, QStringLiteral("WaitForPacket Begin"));
}

void GarminEngine::Finish(State state, const QString& error) {
  state_ = state;
  error_ = error;
  waiting_ = false;
  // Progress is zeroed on any end, so a finished or failed operation shows 0.
  if (state != State::Running) progress_ = 0;
}

// The kD109Product product overrides any user choice; otherwise a forced format replaces the list
// the unit reported, and Auto keeps that list. sendType_ is then derived from the resulting list.
void GarminEngine::ChooseFormat() {
  if (product_.ProductID == kD109Product) {
    protocols_ = QStringList{QStringLiteral("D109")};
    Log(glMinimal, QStringLiteral("Protocol Forced to D109"));
  } else {
    switch (settings_.Format) {
      case TGarminFormat::Auto: break;
      case TGarminFormat::Generic:
        protocols_ = QStringList{QStringLiteral("D103")};
        Log(glMinimal, QStringLiteral("Protocol Forced to \"Generic\""));
        break;
      case TGarminFormat::D108:
      case TGarminFormat::D109:
      case TGarminFormat::D110: {
        const QString name = settings_.Format == TGarminFormat::D108   ? QStringLiteral("D108")
                             : settings_.Format == TGarminFormat::D109 ? QStringLiteral("D109")
                                                                       : QStringLiteral("D110");
        protocols_ = QStringList{name};
        Log(glMinimal, QStringLiteral("Protocol Forced to ") + name);
        break;
      }
    }
  }
  bool known = false;
  for (const char* t : kWaypointTypes) known = known || protocols_.contains(QLatin1String(t));
  if (!known) notices_ << QString::fromLatin1(kGarminNoProtocols);
  sendType_ = GarminSendType(protocols_);
}

// Runs the operation's steps until one waits for the unit or the operation ends.
void GarminEngine::Advance() {
  while (state_ == State::Running && !waiting_) {
    // The post-increment leaves step_ on the next step while a case runs, so a case that returns
    // after waiting resumes at the following step, and case 5 decrements to repeat itself.
    switch (step_++) {
      case -1: {
        // The session start goes to the protocol layer and bypasses Send, so it leaves lastId_ and
        // sent_ unchanged; Wait(3) ends only in ReceivePacket.
        const QByteArray start = EncodeGarminUsbPacket(kGarminUsbProtocolLayer, gupStartSession);
        lastFrame_ = start;
        packets_.push_back(start);
        Log(glMinimal, QStringLiteral("Sent Start Session"));
        Log(glPacketData, QStringLiteral("Sent:") + GarminHexDump(start));
        Wait(3);
        break;
      }
      case 0:
        SendCommand(gcAbortTransfer);
        Wait(0);
        break;
      case 1:
        Send(gpProductRequest);
        Wait(0);
        break;
      // Waits for whichever queued packet first ends a mode 1 wait; step 3 then reads product_
      // from it.
      case 2: Wait(1); break;
      case 3:
        // The protocol array may never come, so three silences here move on instead of failing;
        // the kD109Product unit is not waited for at all.
        if (product_.ProductID != kD109Product) Wait(1, true);
        break;
      case 4:
        ChooseFormat();
        if (operation_ == TGarminOperation::Info) {
          Finish(State::Done);
        } else if (operation_ == TGarminOperation::Download) {
          SendCommand(gcTransferWaypoints);
          // Ends when the unit reports zero records or sends Transfer Complete; step 5 then
          // finishes.
          Wait(2);
        } else {
          // The count must fit the 16-bit records packet, so an oversized upload fails before
          // anything is sent.
          if (upload_.size() > kMaxRecords) {
            Finish(State::Failed, QStringLiteral("%1 waypoints are more than one transfer can count (%2)")
                                      .arg(upload_.size())
                                      .arg(kMaxRecords));
            break;
          }
          const uint16_t n = uint16_t(upload_.size());
          // Little-endian count: 300 waypoints go as 2C 01.
          const char data[2] = {char(n & 0xFF), char(n >> 8)};
          Send(gpRecords, QByteArrayView(data, 2));
          Wait(0);
        }
        break;
      case 5:
        if (operation_ == TGarminOperation::Download) {
          Finish(State::Done);
        } else if (uploadIndex_ < upload_.size()) {
          // Progress counts the records already sent: sending the fourth of four shows 3 * 100 / 4
          // = 75.
          progress_ = int(uploadIndex_ * 100 / upload_.size());
          const QByteArray record = EncodeGarminWaypoint(sendType_, upload_[uploadIndex_++]);
          Log(glMinimal, QStringLiteral("Sending %1 WayPoint: %2")
                             .arg(GarminRecordTypeName(sendType_), upload_[uploadIndex_ - 1].Name));
          Send(gpWaypoint, record);
          Wait(0);
          --step_;  // the next waypoint, until all are sent
        } else {
          // After the last waypoint this frame closes the upload, and the next pass reaches the
          // default step and finishes with Done.
          Send(gpTransferComplete);
          Wait(0);
        }
        break;
      default: Finish(State::Done); break;
    }
  }
}

// Returns true when the packet ends the current wait; any other packet is logged and consumed.
bool GarminEngine::ProcessQueued(const Packet& p) {
  Log(glPacketData, Format("  Got Packet ID #%d from queue", {int(p.Id)}));
  switch (p.Id) {
    case gpAck:
      if (mode_ == 0) {
        Log(glMinimal, QStringLiteral("  ACK Received"));
        return true;
      }
      Log(glMinimal, QStringLiteral("  ACK Ignored .. not awaiting confirmation"));
      return false;
    case gpTransferComplete:
      Log(glMinimal, QStringLiteral("  \"Transfer Complete\" received"));
      progress_ = 0;
      return true;
    case gpRecords: {
      // The count arrives little-endian; a payload shorter than two bytes counts as zero.
      expected_ = p.Data.size() >= 2 ? uint8_t(p.Data[0]) | (uint8_t(p.Data[1]) << 8) : 0;
      Log(glMinimal, QStringLiteral("  Records To Come: %1").arg(expected_));
      // Only a zero count ends the wait; otherwise the download keeps waiting through the
      // waypoints until Transfer Complete.
      return expected_ == 0;
    }
    case gpWaypoint: {
      const std::optional<TGarminRecordType> type = GarminReadType(protocols_);
      // A waypoint that cannot be decoded is logged and skipped, and the wait goes on.
      if (!type) {
        Log(glMinimal, protocols_.isEmpty()
                           ? QStringLiteral("  WayPoint Received, but no protocols reported by unit - unable to "
                                            "reliably decode")
                           : QStringLiteral("  WayPoint Received, but protocol not supported"));
        return false;
      }
      const std::optional<TGarminWaypoint> w = DecodeGarminWaypoint(*type, p.Data, unnamed_);
      if (!w) {
        Log(glMinimal, QStringLiteral("  WayPoint Received, but too short for %1").arg(GarminRecordTypeName(*type)));
        return false;
      }
      received_.push_back(*w);
      Log(glMinimal,
          Format("  %s WayPoint: %s %.6f %.6f", {GarminRecordTypeName(*type), w->Name, w->Latitude, w->Longitude}));
      // Progress is received * 100 / expected, capped at 100: 5 of 20 records gives 25.
      if (expected_ > 0) progress_ = int(std::min<int64_t>(100, int64_t(received_.size()) * 100 / expected_));
      return false;
    }
    case gpProtocolArray:
      for (const QString& entry : DecodeGarminProtocols(p.Data)) {
        // Entries are appended to what is already there, so ChooseFormat later sees everything the
        // unit listed.
        protocols_ << entry;
        Log(glMinimal, QStringLiteral("  Unit Supports Protocol ") + entry);
      }
      return true;
    case gpProductData:
      product_ = DecodeGarminProduct(p.Data);
      Log(glMinimal,
          Format("  Product Data: ID %d, Version %d.%d .. %s", {product_.ProductID, product_.SoftwareVersion / 100,
                                                                product_.SoftwareVersion % 100, product_.Description}));
      return true;
    default: Log(glMinimal, QStringLiteral("  Unsupported Packet ID ignored")); return false;
  }
}

void GarminEngine::Accept(const TGarminFrame& frame) {
  // Too short to be a frame (a stray DLE ETX): not worth a NAK.
  if (frame.RawSize < 6) return;
  if (!frame.ChecksumOk) {
    Log(glMinimal, QStringLiteral("Failed Checksum"), true);
    ++naksSent_;
    Send(gpNak);
    return;
  }
  if (settings_.LogLevel >= glPacketData)
    Log(glPacketData, QStringLiteral("Captured:") + GarminHexDump(EncodeGarminFrame(frame.Id, frame.Data)), true);
  if (frame.Id == gpNak) {
    Resend(QStringLiteral("Packet Resent: "));
    return;
  }
  if (frame.Id == gpAck) {
    // An ACK with no payload yields -1, which never equals lastId_, so it is ignored.
    const int acked = frame.Data.isEmpty() ? -1 : uint8_t(frame.Data[0]);
    if (acked != lastId_) {
      Log(glMinimal, Format("ACK Received, but not for last packet (Last=%d, This Ack'd %d)", {int(lastId_), acked}),
          true);
      return;
    }
    Log(glMinimal, QStringLiteral("ACK Received"), true);
    // A matching ACK gets no ACK in return; it is queued so that a mode 0 wait can end.
    queue_.push_back({frame.Id, frame.Data});
    return;
  }
  Log(glMinimal, Format("Packet ID #%d Received", {int(frame.Id)}), true);
  // Every other well-formed frame is acknowledged, queued or not; its id is echoed, and a 0 byte
  // follows when TwoByteAck is set.
  if (Queued(frame.Id)) queue_.push_back({frame.Id, frame.Data});
  const char ack[2] = {char(frame.Id), 0};
  Send(gpAck, QByteArrayView(ack, settings_.TwoByteAck ? 2 : 1));
}

void GarminEngine::Receive(QByteArrayView bytes, int64_t nowMs) {
  now_ = nowMs;
  // The cutter keeps a partial frame across calls, so frames may be split over any number of
  // Receive calls.
  for (const TGarminFrame& f : cutter_.Feed(bytes)) Accept(f);
  ProcessQueue();
}

void GarminEngine::ReceivePacket(const TGarminUsbPacket& packet, int64_t nowMs) {
  now_ = nowMs;
  if (settings_.LogLevel >= glPacketData)
    Log(glPacketData,
        QStringLiteral("Captured:") + GarminHexDump(EncodeGarminUsbPacket(packet.Type, packet.Id, packet.Data)), true);
  if (packet.Type == kGarminUsbProtocolLayer) {
    // Session packets count only while Advance is waiting in mode 3; any other is dropped.
    if (packet.Id != gupSessionStarted || state_ != State::Running || !waiting_ || mode_ != 3) return;
    // The unit id is read little-endian from the first four bytes; a shorter payload gives 0.
    unitId_ = packet.Data.size() >= 4
                  ? uint32_t(uint8_t(packet.Data[0])) | uint32_t(uint8_t(packet.Data[1])) << 8 |
                        uint32_t(uint8_t(packet.Data[2])) << 16 | uint32_t(uint8_t(packet.Data[3])) << 24
                  : 0;
    Log(glMinimal, QStringLiteral("Session Started: Unit ID %1").arg(unitId_), true);
    waiting_ = false;
    Advance();
    return;
  }
  if (packet.Type != kGarminUsbApplication) return;
  // USB has no acknowledgement, so a packet that is not queued is simply dropped.
  if (packet.Id > 0xFF || !Queued(uint8_t(packet.Id))) {
    Log(glMinimal, Format("Packet ID #%d ignored", {int(packet.Id)}), true);
    return;
  }
  Log(glMinimal, Format("Packet ID #%d Received", {int(packet.Id)}), true);
  queue_.push_back({uint8_t(packet.Id), packet.Data});
  ProcessQueue();
}

void GarminEngine::ProcessQueue() {
  // Application packets wait until the USB session has started.
  if (mode_ == 3 && waiting_) return;
  while (state_ == State::Running && waiting_ && !queue_.empty()) {
    const Packet p = queue_.front();
    queue_.pop_front();
    // Every packet taken restarts the silence clock, even one that does not end the wait, so a
    // long download does not time out while records keep coming.
    timeMark_ = now_;
    if (ProcessQueued(p)) {
      waiting_ = false;
      Log(glPacketData, QStringLiteral("WaitForPacket End"));
      // Advance may start a new wait, in which case the loop goes on with the remaining queue
      // under that wait.
      Advance();
    }
  }
}

void GarminEngine::Tick(int64_t nowMs) {
  now_ = nowMs;
  // Silence must be strictly longer than kTimeoutMs. A wait begun at 0 ms resends at 5001 ms and
  // again at about 10002 ms, and the third silence, after about 15003 ms, fails the operation or
  // moves on.
  if (state_ != State::Running || !waiting_ || now_ - timeMark_ <= kTimeoutMs) return;
  ++timeouts_;
  if (timeouts_ >= kMaxTimeouts) {
    if (failureIgnored_) {
      waiting_ = false;
      Advance();
      return;
    }
    Log(glMinimal, QString::fromLatin1(kGarminNotResponding));
    Finish(State::Failed, QString::fromLatin1(kGarminNotResponding));
    return;
  }
  Log(glMinimal, QStringLiteral("  Timeout %1").arg(timeouts_));
  Resend(QStringLiteral("Packet Resent: "));
  timeMark_ = now_;
}

void GarminEngine::Abort() {
  if (state_ != State::Running) return;
  Log(glMinimal, QStringLiteral("  Abort requested by user"));
  // Only a download still in progress also tells the unit to stop sending; Finish then zeroes
  // progress.
  if (waiting_ && mode_ == 2) {
    SendCommand(gcAbortTransfer);
    Log(glMinimal, QStringLiteral("  Abort Transfer Sent"));
  }
  Finish(State::Aborted);
}

}  // namespace trevanix
