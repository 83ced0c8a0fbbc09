// A serial stream from a Garmin unit, cut into frames whole and in random pieces: both give
// the same frames; each frame lies inside the stream after the one before it; a frame whose
// checksum holds is exactly what the encoder makes of its id and data; every waypoint record
// in it reads as a position on the earth with a name of bounded length, and reads back the
// same after being written again. The stream is also fed to the link engine as a unit's
// answers: everything the host writes back is a valid frame.
//
// Input: a byte that seeds the cutting, then the stream.
#include "FuzzSupport.h"

#include "gps/GarminEngine.h"
#include "gps/GarminLink.h"

#include <cmath>
#include <random>

namespace trevanix::fuzz {

namespace {

constexpr const char* kName = "garmin";

std::string Frame(const TGarminFrame& f) {
  return std::to_string(f.Offset) + "/" + std::to_string(f.RawSize) + "/" + std::to_string(f.Id) + "/" +
         std::to_string(f.Size) + "/" + f.Data.toHex().toStdString() + "/" + std::to_string(f.ChecksumOk);
}

void CheckRecord(const QByteArray& data) {
  for (const TGarminRecordType t :
       {TGarminRecordType::Generic, TGarminRecordType::D108, TGarminRecordType::D109, TGarminRecordType::D110}) {
    int unnamed = 0;
    const auto w = DecodeGarminWaypoint(t, data, unnamed);
    if (!w) continue;
    FUZZ_CHECK(kName, std::isfinite(w->Latitude) && std::fabs(w->Latitude) <= 180, std::to_string(w->Latitude));
    FUZZ_CHECK(kName, std::isfinite(w->Longitude) && std::fabs(w->Longitude) <= 180, std::to_string(w->Longitude));
    FUZZ_CHECK(kName, w->Name.size() <= kGarminMaxName, w->Name.toStdString());
    const QByteArray again = EncodeGarminWaypoint(t, *w);
    int unnamedAgain = 0;
    const auto back = DecodeGarminWaypoint(t, again, unnamedAgain);
    FUZZ_CHECK(kName, back.has_value(), "a written record does not read");
    FUZZ_CHECK(kName, back->Latitude == w->Latitude && back->Longitude == w->Longitude,
               "position changed writing it again");
  }
}

}  // namespace

int FuzzGarmin(const uint8_t* data, size_t size) {
  Input in(data, size);
  std::mt19937 rng(in.byte());
  const std::string_view stream = in.rest();
  const QByteArrayView bytes(stream.data(), qsizetype(stream.size()));

  GarminPacketCutter whole;
  const std::vector<TGarminFrame> frames = whole.Feed(bytes);
  GarminPacketCutter pieces;
  std::vector<TGarminFrame> cut;
  for (qsizetype at = 0; at < bytes.size();) {
    const qsizetype n = std::min<qsizetype>(bytes.size() - at, 1 + qsizetype(rng() % 64));
    pieces.Feed(bytes.sliced(at, n), cut);
    at += n;
  }
  FUZZ_CHECK(kName, cut.size() == frames.size(), "pieces gave another number of frames");
  int64_t end = 0;
  for (size_t i = 0; i < frames.size(); ++i) {
    const TGarminFrame& f = frames[i];
    FUZZ_CHECK(kName, Frame(f) == Frame(cut[i]), Frame(f) + " against " + Frame(cut[i]));
    FUZZ_CHECK(kName, f.Offset >= end && f.RawSize > 0 && f.Offset + f.RawSize <= bytes.size(), Frame(f));
    FUZZ_CHECK(kName, f.Data.size() <= kGarminMaxData, Frame(f));
    end = f.Offset + f.RawSize;
    if (!f.ChecksumOk) continue;
    FUZZ_CHECK(kName, f.Size == f.Data.size(), Frame(f));
    // The encoder sends no data as one blank, so a frame without data cannot come back.
    if (!f.Data.isEmpty())
      FUZZ_CHECK(kName, EncodeGarminFrame(f.Id, f.Data) == bytes.sliced(f.Offset, f.RawSize), "re-encoded " + Frame(f));
    if (f.Id == gpWaypoint) CheckRecord(f.Data);
    if (f.Id == gpProductData) FUZZ_CHECK(kName, DecodeGarminProduct(f.Data).Description.size() <= 256, Frame(f));
    if (f.Id == gpProtocolArray) FUZZ_CHECK(kName, DecodeGarminProtocols(f.Data).size() <= 85, Frame(f));
  }

  GarminEngine engine;
  engine.Start(TGarminOperation::Download, 0);
  int64_t now = 0;
  for (qsizetype at = 0; at < bytes.size();) {
    const qsizetype n = std::min<qsizetype>(bytes.size() - at, 1 + qsizetype(rng() % 64));
    engine.Receive(bytes.sliced(at, n), now);
    now += int64_t(rng() % 3000);
    engine.Tick(now);
    at += n;
  }
  GarminPacketCutter host;
  for (const TGarminFrame& f : host.Feed(engine.TakeOutput()))
    FUZZ_CHECK(kName, f.ChecksumOk, "host wrote " + Frame(f));
  for (const TGarminWaypoint& w : engine.Waypoints())
    FUZZ_CHECK(kName, std::fabs(w.Latitude) <= 180 && std::fabs(w.Longitude) <= 180, w.Name.toStdString());
  return 0;
}

}  // namespace trevanix::fuzz
