// A stream of USB reads from a Garmin unit, read packet by packet and through the reader in
// random pieces: every packet read lies inside the bytes, re-encodes to exactly them and holds
// no more data than any packet may; the reader gives the same packets as reading the whole
// stream up to the first size that no packet may have. The packets are also given to the
// link engine on USB as a unit's answers: everything it writes back is a whole, valid packet.
// Each packet's data read as a position record gives sentences that read back as the record's
// position, or as no position when the record has no fix.
//
// Input: a byte that seeds the cutting, then the stream.
#include "FuzzSupport.h"

#include "gps/GarminEngine.h"
#include "gps/GarminPvt.h"
#include "gps/GarminUsbPacket.h"
#include "gps/NmeaParser.h"

#include <cmath>
#include <random>

namespace trevanix::fuzz {

namespace {

constexpr const char* kName = "garminusb";

std::string Text(const TGarminUsbPacket& p) {
  return std::to_string(p.Type) + "/" + std::to_string(p.Id) + "/" + p.Data.toHex().toStdString();
}

}  // namespace

int FuzzGarminUsb(const uint8_t* data, size_t size) {
  Input in(data, size);
  std::mt19937 rng(in.byte());
  const std::string_view stream = in.rest();
  const QByteArrayView bytes(stream.data(), qsizetype(stream.size()));

  std::vector<TGarminUsbPacket> whole;
  qsizetype at = 0;
  TGarminUsbDecodeStatus last = TGarminUsbDecodeStatus::Short;
  for (;;) {
    const TGarminUsbDecoded d = DecodeGarminUsbPacket(bytes.sliced(at));
    last = d.Status;
    if (d.Status != TGarminUsbDecodeStatus::Ok) {
      FUZZ_CHECK(kName, d.Used == 0, "a refused packet used bytes");
      break;
    }
    FUZZ_CHECK(kName, d.Used == kGarminUsbHeader + d.Packet.Data.size() && at + d.Used <= bytes.size(), Text(d.Packet));
    FUZZ_CHECK(kName, d.Packet.Data.size() <= qsizetype(kGarminUsbMaxData), Text(d.Packet));
    const QByteArray again = EncodeGarminUsbPacket(d.Packet.Type, d.Packet.Id, d.Packet.Data);
    // The reserved bytes are not kept, so compare the fields they lie between.
    FUZZ_CHECK(kName,
               again.size() == d.Used && again.at(0) == bytes[at] && again.mid(4, 2) == bytes.sliced(at + 4, 2) &&
                   again.mid(8) == bytes.sliced(at + 8, d.Used - 8),
               "re-encoded " + Text(d.Packet));
    whole.push_back(d.Packet);
    at += d.Used;
    if (at == bytes.size()) break;
  }

  GarminUsbPacketReader reader;
  std::vector<TGarminUsbPacket> pieces;
  for (qsizetype p = 0; p < bytes.size();) {
    const qsizetype n = std::min<qsizetype>(bytes.size() - p, 1 + qsizetype(rng() % 200));
    for (TGarminUsbPacket& packet : reader.Feed(bytes.sliced(p, n))) pieces.push_back(std::move(packet));
    p += n;
  }
  FUZZ_CHECK(kName, pieces.size() >= whole.size(), "the reader lost packets");
  for (size_t i = 0; i < whole.size(); ++i)
    FUZZ_CHECK(kName, Text(pieces[i]) == Text(whole[i]), Text(pieces[i]) + " against " + Text(whole[i]));
  if (last != TGarminUsbDecodeStatus::Oversized) {
    FUZZ_CHECK(kName, pieces.size() == whole.size(), "the reader made up packets");
    FUZZ_CHECK(kName, reader.Pending() == bytes.size() - at, "the reader kept other bytes");
  }
  FUZZ_CHECK(kName, reader.Pending() < kGarminUsbHeader + qsizetype(kGarminUsbMaxData), "the reader grew unbounded");

  for (const TGarminUsbPacket& p : pieces) {
    const std::optional<TGarminPvt> pvt = DecodeGarminPvt(p.Data);
    if (!pvt) continue;
    TNmeaParser parser;
    int fixes = 0;
    parser.OnFix = [&](const TNmeaFix& f) {
      ++fixes;
      FUZZ_CHECK(kName, f.HasPosition == pvt->HasPosition(), "a position made up or lost");
      if (f.HasPosition)
        FUZZ_CHECK(kName,
                   std::fabs(f.Latitude - pvt->Latitude) < 1e-6 && std::fabs(f.Longitude + pvt->Longitude) < 1e-6,
                   std::to_string(pvt->Latitude) + " " + std::to_string(pvt->Longitude));
    };
    parser.Feed(GarminPvtSentences(*pvt).toStdString());
    FUZZ_CHECK(kName, fixes == 2, "sentences of a record did not read back");
  }

  TGarminSettings settings;
  settings.Usb = true;
  GarminEngine engine(settings);
  engine.Start(rng() % 2 ? TGarminOperation::Download : TGarminOperation::Info, 0);
  int64_t now = 0;
  for (const TGarminUsbPacket& p : pieces) {
    engine.ReceivePacket(p, now);
    now += int64_t(rng() % 3000);
    engine.Tick(now);
  }
  for (const QByteArray& out : engine.TakePackets()) {
    const TGarminUsbDecoded d = DecodeGarminUsbPacket(out);
    FUZZ_CHECK(kName, d.Status == TGarminUsbDecodeStatus::Ok && d.Used == out.size(), out.toHex().toStdString());
  }
  FUZZ_CHECK(kName, engine.TakeOutput().isEmpty(), "serial bytes on a USB link");
  for (const TGarminWaypoint& w : engine.Waypoints())
    FUZZ_CHECK(kName, std::fabs(w.Latitude) <= 180 && std::fabs(w.Longitude) <= 180, w.Name.toStdString());
  return 0;
}

}  // namespace trevanix::fuzz
