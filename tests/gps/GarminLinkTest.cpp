// The Garmin link without a port: frames, the cutter, waypoint records and the engine fed
// bytes and clock ticks.
#include "gps/GarminEngine.h"
#include "gps/GarminLink.h"

#include <gtest/gtest.h>

#include <random>

namespace trevanix {
namespace {

// Blanks between bytes are dropped first: "10 03" gives the bytes 0x10 0x03.
QByteArray Hex(const char* text) { return QByteArray::fromHex(QByteArray(text).replace(' ', "")); }

// One stream and the frames a cutter must find in it, in order.
struct CutCase {
  const char* name;
  QByteArray wire;
  std::vector<std::pair<uint8_t, QByteArray>> frames;  // id and data, all with good checksums
};

// Each checksum is the byte that brings id, size and data to a sum of zero modulo 256: 0x23 + 0x03
// + 0x01 + 0x10 + 0x02 = 0x39, so C7. Size, data and checksum bytes equal to DLE are doubled; the
// opening DLE, the id and the closing DLE ETX are not. Empty data goes out as one 0x20 with a size
// of 1.
TEST(GarminFrame, EncoderStuffsSizeDataAndChecksumButNotTheId) {
  const struct {
    uint8_t id;
    QByteArray data;
    QByteArray wire;
  } cases[] = {
      {0x23, Hex("01 10 02"), Hex("10 23 03 01 10 10 02 C7 10 03")},                              // data holding DLE
      {0x23, QByteArray(16, '\0'), Hex("10 23 10 10") + QByteArray(16, '\0') + Hex("CD 10 03")},  // size 0x10
      {0x23, Hex("CC"), Hex("10 23 01 CC 10 10 10 03")},                                          // checksum 0x10
      {0x23, Hex("10 03"), Hex("10 23 02 10 10 03 C8 10 03")},                                    // data "10 03"
      {0x10, Hex("05"), Hex("10 10 01 05 EA 10 03")},  // the id is never doubled
      {0xFE, {}, Hex("10 FE 01 20 E1 10 03")},         // no data: one 0x20
  };
  // Compared as hex text, so a mismatch prints both byte strings.
  for (const auto& c : cases) EXPECT_EQ(EncodeGarminFrame(c.id, c.data).toHex(' '), c.wire.toHex(' '));

  // DLE, id, size 0xFF, 255 doubled DLEs, checksum 0xEE, DLE ETX.
  EXPECT_EQ(EncodeGarminFrame(gpWaypoint, QByteArray(255, '\x10')).size(), 2 + 1 + 510 + 1 + 2);
  // 256 data bytes cannot fit the one-byte size field, so the encoder throws rather than cut them.
  try {
    EncodeGarminFrame(gpWaypoint, QByteArray(256, 'a'));
    FAIL() << "data beyond the size field was accepted";
  } catch (const EGarminError& e) {
    EXPECT_EQ(e.message(), "Size of data packet exceeded...");
  }
}

TEST(GarminFrame, CutterFindsEveryFrameWhateverTheReadsAndTheStuffing) {
  const QByteArray withDle = EncodeGarminFrame(0x23, Hex("01 10 02"));
  const QByteArray size16 = EncodeGarminFrame(0x23, QByteArray(16, '\0'));
  const QByteArray sum16 = EncodeGarminFrame(0x23, Hex("CC"));
  const QByteArray endInData = EncodeGarminFrame(0x23, Hex("10 03"));
  const QByteArray longFrame = EncodeGarminFrame(gpWaypoint, QByteArray(255, '\x10'));
  // With every data byte doubled the frame passes 500 wire bytes, far over the 255 that the size
  // field counts.
  ASSERT_GT(longFrame.size(), 500);
  const std::vector<CutCase> cases = {
      {"data holding DLE", withDle, {{0x23, Hex("01 10 02")}}},
      {"size 0x10", size16, {{0x23, QByteArray(16, '\0')}}},
      {"checksum 0x10", sum16, {{0x23, Hex("CC")}}},
      {"data 10 03", endInData, {{0x23, Hex("10 03")}}},
      {"two frames", withDle + endInData, {{0x23, Hex("01 10 02")}, {0x23, Hex("10 03")}}},
      {"garbage first", Hex("FF 00 41 03") + sum16, {{0x23, Hex("CC")}}},
      {"more than 255 wire bytes", longFrame, {{gpWaypoint, QByteArray(255, '\x10')}}},
  };
  // Each stream is fed in two reads split at every position from 0 to its full length, so a DLE
  // and its double, or the DLE and ETX of a frame's end, fall in different reads.
  for (const CutCase& c : cases) {
    // Whole, then split at every position: the same frames come out.
    for (int split = 0; split <= c.wire.size(); ++split) {
      GarminPacketCutter cutter;
      std::vector<TGarminFrame> got = cutter.Feed(c.wire.left(split));
      // This Feed appends to `got`, so the frames of both reads are counted together.
      cutter.Feed(c.wire.mid(split), got);
      ASSERT_EQ(got.size(), c.frames.size()) << c.name << " split at " << split;
      for (size_t i = 0; i < got.size(); ++i) {
        EXPECT_TRUE(got[i].ChecksumOk) << c.name;
        EXPECT_EQ(got[i].Id, c.frames[i].first) << c.name;
        EXPECT_EQ(got[i].Data.toHex(' '), c.frames[i].second.toHex(' ')) << c.name << " split at " << split;
        // Size is the data length after unstuffing, not the wire length.
        EXPECT_EQ(got[i].Size, c.frames[i].second.size()) << c.name;
      }
    }
  }
  // Offsets count from the stream's start, past skipped garbage.
  GarminPacketCutter cutter;
  // Four garbage bytes with no DLE come first, so the offsets are 4 and 4 plus the first frame's
  // wire length; RawSize is that wire length.
  const auto got = cutter.Feed(Hex("FF 00 41 03") + sum16 + withDle);
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0].Offset, 4);
  EXPECT_EQ(got[1].Offset, 4 + sum16.size());
  EXPECT_EQ(got[0].RawSize, sum16.size());
  EXPECT_EQ(cutter.SkippedBytes(), 4);
}

TEST(GarminFrame, DamagedFramesAreReportedBadAndTheNextOneIsStillFound) {
  QByteArray bad = EncodeGarminFrame(0x23, Hex("01 02 03"));
  // Index 4 is the second data byte (DLE, id, size, 01, 02), and none of those bytes is doubled.
  bad[4] = 0x05;  // a data byte changed: the checksum fails
  const QByteArray good = EncodeGarminFrame(0x24, Hex("07"));
  QByteArray truncated = EncodeGarminFrame(0x23, Hex("01 02 03"));
  truncated.chop(2);  // its DLE ETX lost: the next frame's DLE starts anew
  GarminPacketCutter cutter;
  const auto got =
      cutter.Feed(bad + truncated + good + QByteArray(300, 'x') + Hex("10 23") + QByteArray(300, 'y') + good);
  // Five frames come out: the damaged one, the truncated one, the good one, the unclosed 10 23
  // frame given up as bad, and the last good frame; the run of 'x' gives none.
  ASSERT_EQ(got.size(), 5u);
  EXPECT_FALSE(got[0].ChecksumOk);
  EXPECT_FALSE(got[1].ChecksumOk);
  EXPECT_TRUE(got[2].ChecksumOk);
  EXPECT_EQ(got[2].Id, 0x24);
  EXPECT_FALSE(got[3].ChecksumOk);  // a frame that never ended is dropped once it outgrows any frame
  EXPECT_TRUE(got[4].ChecksumOk);
}

TEST(GarminFrame, RandomPayloadsComeBackThroughEncodeCutDecode) {
  // A fixed seed keeps the payloads and read sizes the same on every run.
  std::mt19937 rng(30);
  std::vector<std::pair<uint8_t, QByteArray>> sent;
  QByteArray wire;
  for (int i = 0; i < 400; ++i) {
    const int size = int(rng() % 256);
    QByteArray data(size, '\0');
    // A quarter of the bytes are DLE and about three in sixteen are ETX, so stuffing and false
    // frame ends come often.
    for (char& c : data) c = char(rng() % 4 == 0 ? 0x10 : rng() % 4 == 0 ? 0x03 : rng() % 256);
    const uint8_t id = uint8_t(rng() % 256);
    // Empty data comes back as the single 0x20 that the encoder sends in its place.
    sent.emplace_back(id, data.isEmpty() ? QByteArray(1, ' ') : data);
    wire += EncodeGarminFrame(id, data);
  }
  GarminPacketCutter cutter;
  std::vector<TGarminFrame> got;
  for (qsizetype at = 0; at < wire.size();) {
    // Reads of 1 to 600 bytes cut frames at random points, and some reads hold several frames.
    const qsizetype n = std::min<qsizetype>(wire.size() - at, 1 + rng() % 600);
    cutter.Feed(QByteArrayView(wire).sliced(at, n), got);
    at += n;
  }
  ASSERT_EQ(got.size(), sent.size());
  for (size_t i = 0; i < got.size(); ++i) {
    EXPECT_TRUE(got[i].ChecksumOk) << i;
    EXPECT_EQ(got[i].Id, sent[i].first) << i;
    EXPECT_EQ(got[i].Data, sent[i].second) << i;
  }
}

// Builds the value from the highest byte down, so bytes 78 56 34 12 give 0x12345678.
uint32_t LE32At(const QByteArray& b, int at) {
  uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = (v << 8) | uint8_t(b[at + i]);
  return v;
}

TEST(GarminRecords, EachTypeHasItsSizeOffsetsAndName) {
  const TGarminWaypoint w{QStringLiteral("dam near the north-east corner of the big paddock x"), -35.5, 149.25};
  // -35.5 degrees in semicircles, truncated toward zero, then compared as the unsigned value of
  // its bytes.
  const uint32_t lat = uint32_t(int32_t(-423531497));
  const uint32_t lon = 1780621858u;
  const struct {
    TGarminRecordType type;
    int size, latAt, nameAt;
    QByteArray name;
  } cases[] = {
      {TGarminRecordType::Generic, 60, 6, 0, "DAM NE"},
      {TGarminRecordType::D108, 48 + 51 + 5, 24, 48, "DAM NEAR THE NORTH-EAST CORNER OF THE BIG PADDOCK "},
      {TGarminRecordType::D109, 152, 24, 52, "DAM NEAR THE NORTH-EAST CORNER OF THE BIG PADDOCK "},
      {TGarminRecordType::D110, 162, 24, 62, "DAM NEAR THE NORTH-EAST CORNER OF THE BIG PADDOCK "},
  };
  // For each type: the record length, both coordinates at latAt and latAt + 4, the upper-cased and
  // cut name at nameAt, and a round trip through the decoder.
  for (const auto& c : cases) {
    const QByteArray r = EncodeGarminWaypoint(c.type, w);
    const std::string type = GarminRecordTypeName(c.type).toStdString();
    ASSERT_EQ(r.size(), c.size) << type;
    EXPECT_EQ(LE32At(r, c.latAt), lat) << type;
    EXPECT_EQ(LE32At(r, c.latAt + 4), lon) << type;
    EXPECT_EQ(r.mid(c.nameAt, c.name.size()), c.name) << type;
    // The generic identifier is fixed-width and has no NUL after it.
    if (c.type != TGarminRecordType::Generic) {
      EXPECT_EQ(r[c.nameAt + c.name.size()], '\0') << type;
    }
    int unnamed = 0;
    const auto back = DecodeGarminWaypoint(c.type, r, unnamed);
    ASSERT_TRUE(back) << type;
    // The decoder trims the trailing blank that the cut left on the name.
    EXPECT_EQ(back->Name, QString::fromLatin1(c.name).trimmed()) << type;
    EXPECT_NEAR(back->Latitude, -35.5, 1e-7) << type;
    EXPECT_NEAR(back->Longitude, 149.25, 1e-7) << type;
    // A south latitude stays negative through its unsigned bytes.
    EXPECT_LT(back->Latitude, 0) << type;
  }
  const QByteArray generic = EncodeGarminWaypoint(TGarminRecordType::Generic, {QStringLiteral("ab"), 0, 0});
  // A short generic name is padded with blanks to six characters.
  EXPECT_EQ(generic.left(6), "AB    ");
  EXPECT_EQ(generic[58], 0);
  EXPECT_EQ(generic[59], 1);
  const QByteArray d109 = EncodeGarminWaypoint(TGarminRecordType::D109, w);
  EXPECT_EQ(d109.left(6).toHex(' '), "01 00 00 70 b3 00");
  const QByteArray d110 = EncodeGarminWaypoint(TGarminRecordType::D110, w);
  // D110 holds ten zero bytes at 52, before its strings start at 62, and keeps the first 52 bytes
  // of D109 unchanged.
  EXPECT_EQ(d110.mid(52, 10), QByteArray(10, '\0'));
  EXPECT_EQ(d110.left(52), d109.left(52));
}

// 90 degrees is 2^30. Both 180 and -180 give INT32_MIN, -2^31, because +2^31 does not fit an
// int32, and INT32_MIN reads back as -180. NaN gives 0.
TEST(GarminRecords, SemicirclesTruncateTowardZeroAndWrapAtTheAntimeridian) {
  EXPECT_EQ(DegreesToSemicircles(-35.5), -423531497);
  EXPECT_EQ(DegreesToSemicircles(90), 1073741824);
  EXPECT_EQ(DegreesToSemicircles(180), INT32_MIN);
  EXPECT_EQ(DegreesToSemicircles(-180), INT32_MIN);
  EXPECT_EQ(DegreesToSemicircles(std::nan("")), 0);
  EXPECT_DOUBLE_EQ(SemicirclesToDegrees(INT32_MIN), -180);
  EXPECT_DOUBLE_EQ(SemicirclesToDegrees(-1073741824), -90);
}

TEST(GarminRecords, StringsStopAtTheEndOfTheRecord) {
  int unnamed = 0;
  // No NUL anywhere: the running "X" names, and nothing is read past the record.
  for (const TGarminRecordType t : {TGarminRecordType::D108, TGarminRecordType::D109, TGarminRecordType::D110}) {
    QByteArray r = EncodeGarminWaypoint(t, {QStringLiteral("x"), 1, 2});
    const int at = t == TGarminRecordType::D108 ? 48 : t == TGarminRecordType::D109 ? 52 : 62;
    // The record is cut where its strings start, and 20 'A' bytes follow with no NUL, so the name
    // would run to the record's end.
    r = r.left(at) + QByteArray(20, 'A');
    auto w = DecodeGarminWaypoint(t, QByteArray(r.constData(), r.size()), unnamed);
    ASSERT_TRUE(w);
    // Compared after the same truncation to semicircles that the encoder applied.
    EXPECT_EQ(w->Latitude, SemicirclesToDegrees(DegreesToSemicircles(1)));
    // Too short for its strings, or for its position: nothing.
    EXPECT_FALSE(DecodeGarminWaypoint(t, r.left(at - 1), unnamed));
    EXPECT_FALSE(DecodeGarminWaypoint(t, r.left(20), unnamed));
  }
  // Each of the three unterminated records counted once as unnamed; the refused decodes added
  // nothing.
  EXPECT_EQ(unnamed, 3);
  // A name longer than the program keeps is cut; blanks around it go.
  QByteArray r = EncodeGarminWaypoint(TGarminRecordType::D109, {});
  // A D109 record whose name is two blanks, 70 'N' bytes and a NUL.
  r = r.left(52) + "  " + QByteArray(70, 'N') + QByteArray(1, '\0');
  const auto w = DecodeGarminWaypoint(TGarminRecordType::D109, r, unnamed);
  ASSERT_TRUE(w);
  // The leading blanks are not counted in the cut, so the name is kGarminMaxName 'N's.
  EXPECT_EQ(w->Name, QString(kGarminMaxName, QChar('N')));
  // Records without a name are told apart, not merged into one.
  const QByteArray blank = EncodeGarminWaypoint(TGarminRecordType::D110, {QStringLiteral("  "), 1, 2});
  // The counter carries over from the calls above: after three unnamed records a blank name
  // becomes X4, and the 14-byte generic record of zeros becomes X5.
  EXPECT_EQ(DecodeGarminWaypoint(TGarminRecordType::D110, blank, unnamed)->Name, "X4");
  EXPECT_EQ(DecodeGarminWaypoint(TGarminRecordType::Generic, QByteArray(14, '\0'), unnamed)->Name, "X5");
  // The generic identifier is six characters, trimmed.
  QByteArray g = EncodeGarminWaypoint(TGarminRecordType::Generic, {QStringLiteral(" ab"), 0, 0});
  EXPECT_EQ(DecodeGarminWaypoint(TGarminRecordType::Generic, g, unnamed)->Name, "AB");
  // 13 bytes are one short of the 14 that a generic record needs.
  EXPECT_FALSE(DecodeGarminWaypoint(TGarminRecordType::Generic, g.left(13), unnamed));
}

TEST(GarminRecords, ProtocolListChoosesReadingAndSendingTypes) {
  const struct {
    QStringList list;
    std::optional<TGarminRecordType> read;
    TGarminRecordType send;
  } cases[] = {
      {{"A100", "D103"}, TGarminRecordType::Generic, TGarminRecordType::Generic},
      {{"A100", "D108"}, TGarminRecordType::D108, TGarminRecordType::D108},
      {{"A100", "D109"}, TGarminRecordType::D109, TGarminRecordType::D109},
      {{"A100", "D110"}, TGarminRecordType::D110, TGarminRecordType::D110},
      {{"A100", "D999"}, std::nullopt, TGarminRecordType::Generic},
  };
  // An unknown data type gives no reading type, and sending falls back to generic.
  for (const auto& c : cases) {
    EXPECT_EQ(GarminReadType(c.list), c.read) << c.list.join(' ').toStdString();
    EXPECT_EQ(GarminSendType(c.list), c.send) << c.list.join(' ').toStdString();
  }
  // Each entry is a tag letter and a little-endian number, so 50 00 00 becomes "P0", not "P000".
  EXPECT_EQ(DecodeGarminProtocols(Hex("50 00 00 41 64 00 44 6D 00")), (QStringList{"P0", "A100", "D109"}));
  // Product id AD 00 is 173 and version 72 01 is 370; the description stops at its NUL, and the
  // bytes after it are ignored.
  const TGarminProduct p = DecodeGarminProduct(Hex("AD 00 72 01") + "eTrex Legend" + QByteArray(1, '\0') + "more");
  EXPECT_EQ(p.ProductID, 173);
  EXPECT_EQ(p.SoftwareVersion, 370);
  EXPECT_EQ(p.Description, "eTrex Legend");
}

// The engine against a unit played in the test, packet by packet.
struct EngineUnit {
  GarminEngine engine;
  int64_t now = 0;
  GarminPacketCutter fromHost;

  explicit EngineUnit(TGarminSettings s = {}) : engine(s) {}
  // TakeOutput drains what the engine wrote, so each call hands the cutter only new bytes and each
  // frame comes out once.
  std::vector<TGarminFrame> HostSent() { return fromHost.Feed(engine.TakeOutput()); }
  // Each unit packet arrives at the test's `now`, which these tests leave at 0.
  void UnitSends(uint8_t id, const QByteArray& data) { engine.Receive(EncodeGarminFrame(id, data), now); }
  // An ACK's data is the acknowledged id followed by a zero byte.
  void Ack(uint8_t id) { UnitSends(gpAck, Hex("00 00").replace(0, 1, QByteArray(1, char(id)))); }
};

TEST(GarminEngine, SilentUnitGetsTwoResendsThenTheNotRespondingMessage) {
  EngineUnit u;
  // Info opens with the abort command, whose data is 00 00.
  u.engine.Start(TGarminOperation::Info, 0);
  const QByteArray first = u.engine.TakeOutput();
  EXPECT_EQ(first, EncodeGarminFrame(gpCommand, Hex("00 00")));
  // Ticks every 100 ms up to 20 s, stopping as soon as the engine ends.
  for (int64_t t = 0; t <= 20000 && u.engine.Running(); t += 100) u.engine.Tick(t);
  EXPECT_EQ(u.engine.state(), GarminEngine::State::Failed);
  EXPECT_EQ(u.engine.Error(), QString::fromLatin1(kGarminNotResponding));
  EXPECT_EQ(u.engine.Resends(), 2);
  // The two resends are the first frame again, byte for byte.
  EXPECT_EQ(u.engine.TakeOutput(), first + first);
  EXPECT_TRUE(u.engine.Error().startsWith("Your Garmin is not responding!\r\nEnsure that you have :\r\n"));
}

TEST(GarminEngine, HandshakeNakChecksumAndProduct173) {
  EngineUnit u;
  u.engine.Start(TGarminOperation::Download, 0);
  u.HostSent();
  u.engine.Receive(Hex("10 03 10 03"), 0);  // stray frame ends: no frame, no NAK
  EXPECT_TRUE(u.HostSent().empty());
  u.UnitSends(gpNak, {});  // the abort command is sent again
  auto sent = u.HostSent();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].Id, gpCommand);
  u.Ack(gpCommand);
  sent = u.HostSent();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].Id, gpProductRequest);
  // The product request carries a single blank, the 0x20 sent for empty data.
  EXPECT_EQ(sent[0].Data, " ");
  u.Ack(gpProductRequest);
  QByteArray damaged = EncodeGarminFrame(gpProductData, Hex("AD 00 72 01 41 00"));
  // A data byte is changed and the checksum is left as it was.
  damaged[5] = 0x42;
  u.engine.Receive(damaged, 0);  // a bad checksum: NAK
  sent = u.HostSent();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].Id, gpNak);
  u.UnitSends(gpProductData, Hex("AD 00 72 01 41 00"));
  // Product 173 sends no protocol array: the host ACKs and asks for the waypoints at once,
  // and reads them as D109.
  sent = u.HostSent();
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[0].Id, gpAck);
  // The ACK carries the product data id, FF, and a zero.
  EXPECT_EQ(sent[0].Data, Hex("FF 00"));
  EXPECT_EQ(sent[1].Id, gpCommand);
  // 07 00 is the waypoint transfer command, the same value that transfer complete carries.
  EXPECT_EQ(sent[1].Data, Hex("07 00"));
  EXPECT_EQ(u.engine.Protocols(), QStringList{"D109"});
  u.UnitSends(gpRecords, Hex("01 00"));
  u.UnitSends(gpWaypoint, EncodeGarminWaypoint(TGarminRecordType::D109, {QStringLiteral("tank"), -30, 150}));
  u.UnitSends(gpTransferComplete, Hex("07 00"));
  EXPECT_EQ(u.engine.state(), GarminEngine::State::Done);
  ASSERT_EQ(u.engine.Waypoints().size(), 1u);
  EXPECT_EQ(u.engine.Waypoints()[0].Name, "TANK");
  // The records, waypoint and transfer complete packets are answered with one ACK each.
  EXPECT_EQ(u.HostSent().size(), 3u);  // each answered with an ACK
}

TEST(GarminEngine, NoRecordsEndsTheDownloadAndAForcedFormatIsUsedForSending) {
  TGarminSettings s;
  s.Format = TGarminFormat::D110;
  // With TwoByteAck off, each ACK carries the id alone.
  s.TwoByteAck = false;
  EngineUnit u(s);
  u.engine.Start(TGarminOperation::Download, 0);
  u.Ack(gpCommand);
  u.Ack(gpProductRequest);
  u.UnitSends(gpProductData, Hex("11 00 64 00 00"));
  // The unit lists A100 and D103, yet the forced D110 is what Protocols reports.
  u.UnitSends(gpProtocolArray, Hex("41 64 00 44 67 00"));
  EXPECT_EQ(u.engine.Protocols(), QStringList{"D110"});
  // A count of zero ends the download without waiting for transfer complete.
  u.UnitSends(gpRecords, Hex("00 00"));
  EXPECT_EQ(u.engine.state(), GarminEngine::State::Done);
  EXPECT_TRUE(u.engine.Waypoints().empty());
  for (const TGarminFrame& f : u.HostSent()) {
    if (f.Id == gpAck) {
      EXPECT_EQ(f.Data.size(), 1);
    }
  }

  EngineUnit up(s);
  up.engine.Start(TGarminOperation::Upload, 0, {}, {{QStringLiteral("a"), 1, 2}, {QStringLiteral("b"), 3, 4}});
  up.Ack(gpCommand);
  up.Ack(gpProductRequest);
  up.UnitSends(gpProductData, Hex("11 00 64 00 00"));
  up.UnitSends(gpProtocolArray, Hex("41 64 00 44 67 00"));
  // The handshake ACKs and the records packet are taken here and not checked.
  up.HostSent();
  up.Ack(gpRecords);
  auto sent = up.HostSent();
  ASSERT_EQ(sent.size(), 1u);
  // 162 bytes is the D110 record size, not that of the D103 the unit listed.
  EXPECT_EQ(sent[0].Data.size(), 162);
  up.Ack(gpWaypoint);
  sent = up.HostSent();
  ASSERT_EQ(sent.size(), 1u);
  int unnamed = 0;
  // The second waypoint follows only after the first is ACKed, and its name is upper-cased.
  EXPECT_EQ(DecodeGarminWaypoint(TGarminRecordType::D110, sent[0].Data, unnamed)->Name, "B");
  up.Ack(gpWaypoint);
  sent = up.HostSent();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].Id, gpTransferComplete);
  up.Ack(gpTransferComplete);
  EXPECT_EQ(up.engine.state(), GarminEngine::State::Done);
}

TEST(GarminEngine, AnUploadTheRecordsPacketCannotCountIsRefused) {
  EngineUnit u;
  // kMaxRecords + 1 default waypoints, one more than a two-byte count can hold.
  u.engine.Start(TGarminOperation::Upload, 0, {}, std::vector<TGarminWaypoint>(GarminEngine::kMaxRecords + 1));
  u.Ack(gpCommand);
  u.Ack(gpProductRequest);
  u.UnitSends(gpProductData, Hex("11 00 64 00 00"));
  u.UnitSends(gpProtocolArray, Hex("41 64 00 44 67 00"));
  EXPECT_EQ(u.engine.state(), GarminEngine::State::Failed);
  // The count is refused once the protocols are known, before any records packet is sent.
  EXPECT_EQ(u.engine.Error(), "65536 waypoints are more than one transfer can count (65535)");
  for (const TGarminFrame& f : u.HostSent()) EXPECT_NE(f.Id, gpRecords);
}

}  // namespace
}  // namespace trevanix
