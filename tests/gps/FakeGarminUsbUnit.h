/*
 * Plays a Garmin unit behind the USB endpoint interface. WriteBulk decodes each host packet,
 * records it and queues the unit's answer, which ReadInterrupt and ReadBulk then hand back. The
 * session start is answered on the interrupt queue with the unit id. Product data, the protocol
 * array and a waypoint download go into one bulk buffer, each batch announced by a data-available
 * packet on the interrupt queue. A test sets the public fields before the run to shape the unit
 * and reads them afterwards to see what the host sent; uploaded waypoints are decoded into
 * `received`.
 */
#pragma once
// A Garmin unit on USB played behind the endpoint interface, for the engine's and the
// dialog's tests.

#include "gps/GarminPvt.h"
#include "gps/GarminUsbLink.h"

#include <QtEndian>

#include <chrono>
#include <deque>
#include <thread>

namespace trevanix::testing_support {

// Low byte first, and only the low 16 bits of v are kept: Le16(0x0172) gives 72 01.
inline QByteArray Le16(int v) { return QByteArray(1, char(v & 0xFF)) + QByteArray(1, char((v >> 8) & 0xFF)); }
// Two Le16 halves, low half first: 0x12345678 gives 78 56 34 12.
inline QByteArray Le32(uint32_t v) { return Le16(int(v & 0xFFFF)) + Le16(int(v >> 16)); }

// Answers the session start on the interrupt endpoint, and everything longer through "data
// available" and the bulk endpoint, in reads of `bulkPiece` bytes that cut packets anywhere.
class FakeUsbUnit : public TGarminUsbIo {
public:
  QString productText = QStringLiteral("eTrex Fake Software Version 3.70");
  uint32_t unitId = 3456789012u;
  QStringList protocols{"P000", "L001", "A010", "A100", "D109"};
  // When false, the product request is answered with the product data alone.
  bool sendsProtocols = true;
  // Host packets are still decoded and recorded, but none is answered, not even the session start.
  bool silent = false;
  bool ignoresTransfer = false;  // never answers the command to send its waypoints
  // Most bytes one ReadBulk returns; the bulk buffer is cut at this size whatever the packet
  // boundaries.
  int bulkPiece = 100;
  // Makes every WriteBulk fail before anything is decoded or recorded, and makes ErrorText report
  // it.
  bool failWrites = false;
  std::vector<TGarminWaypoint> held;      // sent on a download
  std::vector<TGarminWaypoint> received;  // read from an upload
  // Count from the host's records packet; -1 until one arrives, or when its data is shorter than
  // two bytes.
  int announcedRecords = -1;
  bool uploadComplete = false;
  int badHostPackets = 0;
  // Type and id of every well-formed host packet, in order, whether answered or not.
  std::vector<std::pair<uint8_t, uint16_t>> hostPackets;
  std::vector<QByteArray> hostCommands;  // the data of each command packet
  // An interrupt read takes one only while sendingPositions is set and nothing else waits on the
  // interrupt queue.
  std::deque<QByteArray> positions;      // position records sent, one a read, once started
  bool sendingPositions = false;
  bool waitWhenEmpty = false;  // an empty interrupt read waits a little, as a real one does

  bool WriteBulk(QByteArrayView bytes) override {
    if (failWrites) return false;
    const TGarminUsbDecoded d = DecodeGarminUsbPacket(bytes);
    // A write must hold exactly one whole packet: a malformed, short or longer write is counted
    // and ignored, yet still returns true.
    if (d.Status != TGarminUsbDecodeStatus::Ok || d.Used != bytes.size()) {
      ++badHostPackets;
      return true;
    }
    const TGarminUsbPacket& p = d.Packet;
    hostPackets.push_back({p.Type, p.Id});
    if (p.Type == kGarminUsbApplication && p.Id == gpCommand) hostCommands.push_back(p.Data);
    // Recording comes before this check, so a silent unit still shows what the host sent.
    if (silent) return true;
    if (p.Type == kGarminUsbProtocolLayer && p.Id == gupStartSession) {
      interrupt_.push_back(EncodeGarminUsbPacket(kGarminUsbProtocolLayer, gupSessionStarted, Le32(unitId)));
      return true;
    }
    if (p.Type != kGarminUsbApplication) return true;
    switch (p.Id) {
      case gpProductRequest: {
        // Product id 111 and software version 370, then the description and its NUL; the protocol
        // array follows in the same bulk batch.
        QByteArray out = EncodeGarminUsbPacket(kGarminUsbApplication, gpProductData,
                                               Le16(111) + Le16(370) + productText.toLatin1() + QByteArray(1, '\0'));
        if (sendsProtocols) {
          QByteArray array;
          // Each entry is its tag letter and a little-endian number: "D109" gives 44 6D 00.
          for (const QString& e : protocols) array += e.left(1).toLatin1() + Le16(e.mid(1).toInt());
          out += EncodeGarminUsbPacket(kGarminUsbApplication, gpProtocolArray, array);
        }
        ToBulk(out);
        break;
      }
      case gpCommand:
        // The PVT start and stop commands only flip sendingPositions; nothing is queued for them.
        if (p.Data == Le16(kGarminStartPvt)) sendingPositions = true;
        if (p.Data == Le16(kGarminStopPvt)) sendingPositions = false;
        if (p.Data == Le16(gcTransferWaypoints) && !ignoresTransfer) {
          // The record type comes from the protocol list, so that list must hold a data type
          // GarminReadType can read.
          const TGarminRecordType type = *GarminReadType(protocols);
          // The whole download is one batch: the count, each held waypoint, then transfer
          // complete, read back in bulkPiece slices.
          QByteArray out = EncodeGarminUsbPacket(kGarminUsbApplication, gpRecords, Le16(int(held.size())));
          for (const TGarminWaypoint& w : held)
            out += EncodeGarminUsbPacket(kGarminUsbApplication, gpWaypoint, EncodeGarminWaypoint(type, w));
          out += EncodeGarminUsbPacket(kGarminUsbApplication, gpTransferComplete, Le16(gcTransferWaypoints));
          ToBulk(out);
        }
        break;
      case gpRecords:
        announcedRecords = p.Data.size() >= 2 ? qFromLittleEndian<quint16>(p.Data.constData()) : -1;
        break;
      case gpWaypoint: {
        int unnamed = 0;
        if (auto w = DecodeGarminWaypoint(*GarminReadType(protocols), p.Data, unnamed)) received.push_back(*w);
        break;
      }
      case gpTransferComplete: uploadComplete = true; break;
      default: break;
    }
    return true;
  }

  // An empty array, not nullopt, is returned when nothing waits.
  std::optional<QByteArray> ReadInterrupt(int) override {
    if (interrupt_.empty() && sendingPositions && !positions.empty()) {
      interrupt_.push_back(EncodeGarminUsbPacket(kGarminUsbApplication, kGarminPvtPacket, positions.front()));
      positions.pop_front();
    }
    if (interrupt_.empty()) {
      if (waitWhenEmpty) std::this_thread::sleep_for(std::chrono::milliseconds(2));
      return QByteArray();
    }
    QByteArray p = interrupt_.front();
    interrupt_.pop_front();
    return p;
  }

  std::optional<QByteArray> ReadBulk(int) override {
    if (bulk_.isEmpty()) return QByteArray();
    const QByteArray piece = bulk_.left(bulkPiece);
    bulk_.remove(0, piece.size());
    return piece;
  }

  QString ErrorText() const override { return failWrites ? QStringLiteral("unplugged") : QString(); }

private:
  // Each batch queues its own data-available notice; two batches before a read leave two notices
  // over one buffer.
  void ToBulk(const QByteArray& packets) {
    bulk_ += packets;
    interrupt_.push_back(EncodeGarminUsbPacket(kGarminUsbProtocolLayer, gupDataAvailable));
  }

  std::deque<QByteArray> interrupt_;
  QByteArray bulk_;
};

}  // namespace trevanix::testing_support
