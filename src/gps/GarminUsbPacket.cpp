/*
 * Encodes and decodes Garmin USB packets and reassembles them across reads. Feed appends each read
 * to a buffer and decodes whole packets from its front until one is incomplete. It then keeps only
 * the leftover bytes for the next read.
 */
#include "gps/GarminUsbPacket.h"

namespace trevanix {

namespace {

// Reads n bytes little-endian: the highest byte is shifted in first. For example, bytes 10 00 00
// 00 give 16.
uint32_t Le(QByteArrayView b, qsizetype at, int n) {
  uint32_t v = 0;
  for (int i = n - 1; i >= 0; --i) v = (v << 8) | uint8_t(b[at + i]);
  return v;
}

}  // namespace

QByteArray EncodeGarminUsbPacket(uint8_t type, uint16_t id, QByteArrayView data) {
  if (data.size() > qsizetype(kGarminUsbMaxData))
    throw EGarminError(
        QStringLiteral("A USB packet of %1 bytes is more than %2").arg(data.size()).arg(kGarminUsbMaxData));
  const uint32_t size = uint32_t(data.size());
  // The header starts zeroed, so the reserved bytes 1-3 and 6-7 are sent as zero.
  QByteArray out(kGarminUsbHeader, '\0');
  out[0] = char(type);
  out[4] = char(id & 0xFF);
  out[5] = char(id >> 8);
  for (int i = 0; i < 4; ++i) out[8 + i] = char((size >> (8 * i)) & 0xFF);
  out.append(data.data(), data.size());
  return out;
}

TGarminUsbDecoded DecodeGarminUsbPacket(QByteArrayView bytes) {
  TGarminUsbDecoded r;
  if (bytes.size() < kGarminUsbHeader) return r;
  const uint32_t size = Le(bytes, 8, 4);
  // The size is checked before the bytes are counted. A damaged size would otherwise leave the
  // reader waiting for data that never comes.
  if (size > kGarminUsbMaxData) {
    r.Status = TGarminUsbDecodeStatus::Oversized;
    return r;
  }
  if (bytes.size() - kGarminUsbHeader < qsizetype(size)) return r;
  r.Status = TGarminUsbDecodeStatus::Ok;
  r.Packet.Type = uint8_t(bytes[0]);
  r.Packet.Id = uint16_t(Le(bytes, 4, 2));
  r.Packet.Data = bytes.sliced(kGarminUsbHeader, qsizetype(size)).toByteArray();
  r.Used = kGarminUsbHeader + qsizetype(size);
  return r;
}

std::vector<TGarminUsbPacket> GarminUsbPacketReader::Feed(QByteArrayView bytes) {
  std::vector<TGarminUsbPacket> out;
  buffer_.append(bytes.data(), bytes.size());
  qsizetype at = 0;
  while (at < buffer_.size()) {
    const TGarminUsbDecoded d = DecodeGarminUsbPacket(QByteArrayView(buffer_).sliced(at));
    if (d.Status == TGarminUsbDecodeStatus::Short) break;
    if (d.Status == TGarminUsbDecodeStatus::Oversized) {
      ++dropped_;
      // Everything buffered is dropped, including any packets after the bad header, because where
      // the next header starts is unknown.
      at = buffer_.size();
      break;
    }
    out.push_back(d.Packet);
    at += d.Used;
  }
  buffer_.remove(0, at);
  return out;
}

}  // namespace trevanix
