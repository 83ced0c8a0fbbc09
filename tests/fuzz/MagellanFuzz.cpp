// A Magellan unit's side of a waypoint download, fed to the engine in random pieces with time
// passing: every waypoint it keeps lies on the earth with a name of at most 55 characters;
// written again as a sentence it reads back as the same waypoint (its name cleaned, its
// position within the rounding of the minutes); the engine stops at END or the time limit and
// writes nothing but its three commands.
//
// Input: a byte that seeds the cutting, then the stream.
#include "FuzzSupport.h"

#include "gps/MagellanLink.h"

#include <cmath>
#include <random>

namespace trevanix::fuzz {

namespace {
constexpr const char* kName = "magellan";
}

int FuzzMagellan(const uint8_t* data, size_t size) {
  Input in(data, size);
  std::mt19937 rng(in.byte());
  const std::string_view stream = in.rest();
  const QByteArrayView bytes(stream.data(), qsizetype(stream.size()));

  MagellanEngine engine;
  engine.Start(TMagellanOperation::Download, 0);
  const QByteArray commands = engine.TakeOutput();
  int64_t now = 0;
  for (qsizetype at = 0; at < bytes.size();) {
    const qsizetype n = std::min<qsizetype>(bytes.size() - at, 1 + qsizetype(rng() % 64));
    engine.Receive(bytes.sliced(at, n), now);
    now += int64_t(rng() % 500);
    at += n;
  }
  FUZZ_CHECK(kName, engine.TakeOutput().isEmpty(), "the engine wrote while downloading");
  FUZZ_CHECK(kName, commands.count("\r\n") == 3, commands.toStdString());
  engine.Tick(now);
  if (now >= MagellanEngine::kDefaultTimeoutMs) FUZZ_CHECK(kName, !engine.Running(), "ran past the time limit");
  FUZZ_CHECK(kName, engine.state() != MagellanEngine::State::Sending && engine.state() != MagellanEngine::State::Idle,
             "a download became something else");
  for (const TGarminWaypoint& w : engine.Waypoints()) {
    FUZZ_CHECK(kName, std::isfinite(w.Latitude) && std::fabs(w.Latitude) <= 90, std::to_string(w.Latitude));
    FUZZ_CHECK(kName, std::isfinite(w.Longitude) && std::fabs(w.Longitude) <= 180, std::to_string(w.Longitude));
    FUZZ_CHECK(kName, w.Name.size() <= 55, w.Name.toStdString());
    const QByteArray sentence = magellan::WaypointSentence(w);
    FUZZ_CHECK(kName, sentence.startsWith("$PMGNWPL,") && sentence.endsWith("\r\n"), sentence.toStdString());
    const QList<QByteArray> fields = sentence.mid(9, sentence.indexOf('*') - 9).split(',');
    FUZZ_CHECK(kName, fields.size() == 9, sentence.toStdString());
    QStringList text;
    for (const QByteArray& f : fields) text << QString::fromLatin1(f);
    const auto back = magellan::ParseWaypoint(text);
    FUZZ_CHECK(kName, back.has_value(), sentence.toStdString());
    FUZZ_CHECK(kName, back->Name == magellan::CleanName(w.Name).left(55), sentence.toStdString());
    FUZZ_CHECK(kName, std::fabs(back->Latitude - w.Latitude) <= 1e-5 && std::fabs(back->Longitude - w.Longitude) <= 1e-5,
               sentence.toStdString());
  }
  return 0;
}

}  // namespace trevanix::fuzz
