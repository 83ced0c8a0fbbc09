#pragma once
// Garmin packets on USB: a 12-byte header (packet type, 3 reserved bytes, 16-bit packet id,
// 2 reserved bytes, 32-bit data size, all little-endian) followed by the data. No framing, no
// checksum and no ACK: the USB link delivers packets whole. Pure code: no devices.

#include "gps/GarminLink.h"

#include <QByteArray>
#include <QByteArrayView>

#include <cstdint>
#include <vector>

namespace trevanix {

inline constexpr int kGarminUsbHeader = 12;
// More data than any packet of the conversation carries; a size beyond it is damage.
inline constexpr uint32_t kGarminUsbMaxData = 4096;

// Packet types.
inline constexpr uint8_t kGarminUsbProtocolLayer = 0;
inline constexpr uint8_t kGarminUsbApplication = 20;

// Packet ids of the USB protocol layer.
enum TGarminUsbProtocolId : uint16_t {
  gupDataAvailable = 2,   // the unit has packets waiting on the bulk IN endpoint
  gupStartSession = 5,    // host to unit, no data
  gupSessionStarted = 6,  // unit to host, data: the 32-bit unit id
};

struct TGarminUsbPacket {
  uint8_t Type = 0;
  uint16_t Id = 0;
  QByteArray Data;
};

// The bytes of one packet. Data longer than kGarminUsbMaxData raises EGarminError.
QByteArray EncodeGarminUsbPacket(uint8_t type, uint16_t id, QByteArrayView data = {});

enum class TGarminUsbDecodeStatus {
  Ok,        // a whole packet starts the bytes
  Short,     // the bytes end inside the header or the data
  Oversized  // the size field is beyond kGarminUsbMaxData
};

struct TGarminUsbDecoded {
  TGarminUsbDecodeStatus Status = TGarminUsbDecodeStatus::Short;
  TGarminUsbPacket Packet;  // when Ok
  qsizetype Used = 0;       // bytes of the packet when Ok, otherwise 0
};

// Reads the packet at the start of `bytes`; bytes after it are left for the next call.
TGarminUsbDecoded DecodeGarminUsbPacket(QByteArrayView bytes);

// Collects the packets of a stream of USB reads: a packet may come in several reads and a read
// may hold several packets. A header with an oversized size cannot be stepped over, so what is
// buffered then is dropped and counted.
class GarminUsbPacketReader {
public:
  std::vector<TGarminUsbPacket> Feed(QByteArrayView bytes);
  qsizetype Pending() const { return buffer_.size(); }
  int Dropped() const { return dropped_; }
  void Clear() { buffer_.clear(); }

private:
  QByteArray buffer_;
  int dropped_ = 0;
};

}  // namespace trevanix
