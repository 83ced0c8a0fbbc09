// A .tvx file imported, exported and imported again: the first import keeps only sound
// objects with bounds that add up, the second import reads the export without complaint, and
// exporting what it read gives the same file again (identifiers renumbered, coordinates within
// the nine decimals the format writes).
//
// Input: a choice byte (bits 0-1: the map's system), then the file.
#include "MapChecks.h"

#include "base/Errors.h"
#include "base/Numbers.h"
#include "base/Progress.h"
#include "formats/TvxFormat.h"

#include <QFile>
#include <cmath>
#include <map>

namespace trevanix::fuzz {

namespace {

constexpr const char* kName = "tvx";

// Writes the layers with a fixed export time, so two exports of the same content differ only where
// the content does. The exporter's count goes to objects, and the file comes back read as Latin-1
// and split at CRLF.
QStringList ExportLines(TMap& map, const std::vector<TMapLayer*>& layers, const QString& path, int& objects) {
  NullProgress progress;
  ExportRequest what;
  what.map = &map;
  what.layers = layers;
  what.now = QDateTime(QDate(2024, 1, 2), QTime(3, 4, 5));
  objects = TvxExporter().write(path, what, progress).objects;
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) Fail(kName, "the export cannot be read back");
  return QString::fromLatin1(f.readAll()).split(QStringLiteral("\r\n"));
}

// Identifiers are handed out afresh by every import: they are numbered by first appearance.
QString Canonical(const QString& line, std::map<QString, int>& ids) {
  // Only the first key found on a line is rewritten, and everything after its "=" is taken as the
  // identifier.
  for (const char* key : {"Old_ID=", "Attached_Object="}) {
    const qsizetype at = line.indexOf(QLatin1String(key));
    if (at < 0) continue;
    const qsizetype value = at + qsizetype(std::strlen(key));
    const QString id = line.mid(value);
    // emplace leaves an existing entry alone, so the first appearance fixes the number:
    // identifiers seen as 17, 4, 17 become #0, #1, #0.
    const auto it = ids.emplace(id, int(ids.size())).first;
    return line.left(value) + QStringLiteral("#%1").arg(it->second);
  }
  return line;
}

bool SameXyz(const QString& a, const QString& b) {
  // mid(4) drops the "XYZ=" prefix after trimming, and both lines must then hold exactly three
  // comma-separated fields.
  const QStringList pa = a.trimmed().mid(4).split(QLatin1Char(',')), pb = b.trimmed().mid(4).split(QLatin1Char(','));
  if (pa.size() != 3 || pb.size() != 3) return false;
  for (int i = 0; i < 3; ++i) {
    const std::optional<double> x = TryStrToFloat(QStringView(pa[i])), y = TryStrToFloat(QStringView(pb[i]));
    // Each pair must parse and agree within 1e-9 plus a relative 1e-15, so "1.0000000001" matches
    // "1.0"; the negated comparison also rejects NaN.
    if (!x || !y || !(std::fabs(*x - *y) <= 1e-9 + std::fabs(*x) * 1e-15)) return false;
  }
  return true;
}

}  // namespace

int FuzzTvx(const uint8_t* data, size_t size) {
  constexpr struct {
    TMapCoordSystem system;
    int zone;
  } kSystems[] = {{mcWGS84, 0}, {mcGDA94, 0}, {mcMGA94, 55}, {mcWGS84, 0}};
  Input in(data, size);
  const auto& sys = kSystems[in.byte() & 3];
  const QString source = ScratchDir() + QStringLiteral("/in.tvx"), copy = ScratchDir() + QStringLiteral("/out.tvx");
  WriteFile(source, in.rest());

  TMapManager& manager = FuzzManager();
  FuzzPrompts prompts;
  ScopedPrompts scoped(prompts);
  NullProgress progress;
  auto newMap = [&] {
    TMap* m = TMap::Create(manager);
    m->SetCoordSystem(sys.system);
    m->SetZone(sys.zone);
    return m;
  };

  TMap* first = newMap();
  ImportTarget target;
  target.map = first;
  ImportSummary s;
  try {
    s = TvxImporter().read(source, target, prompts, progress);
  } catch (const Exception&) {
    first->Destroy();
    return 0;
  }
  FUZZ_CHECK(kName, CheckImportedLayers(kName, *first, s.layers, false) == s.objects,
             "the summary counts " + std::to_string(s.objects) + " objects");
  int written = 0;
  const QStringList a = ExportLines(*first, s.layers, copy, written);
  // The first map is gone before the second import, so the round trip rests on the exported file
  // alone.
  first->Destroy();

  TMap* second = newMap();
  target.map = second;
  ImportSummary again;
  try {
    again = TvxImporter().read(copy, target, prompts, progress);
  } catch (const Exception& e) {
    Fail(kName, "the export does not import: " + Text(e.message()));
  }
  FUZZ_CHECK(kName, again.objects == written,
             std::to_string(written) + " objects written, " + std::to_string(again.objects) + " read back");
  CheckImportedLayers(kName, *second, again.layers, false);
  int rewritten = 0;
  const QStringList b = ExportLines(*second, again.layers, copy, rewritten);
  second->Destroy();

  std::map<QString, int> idsA, idsB;
  // Lines are compared pairwise up to the shorter export, and any pair that still differs after
  // renumbering must be XYZ= lines equal by value. The line counts are checked afterwards, so a
  // differing pair is reported before a length mismatch.
  for (qsizetype i = 0; i < std::min(a.size(), b.size()); ++i) {
    const QString ca = Canonical(a[i], idsA), cb = Canonical(b[i], idsB);
    if (ca == cb) continue;
    FUZZ_CHECK(kName, ca.trimmed().startsWith(QLatin1String("XYZ=")) && SameXyz(ca, cb),
               "line " + std::to_string(i + 1) + " was '" + Text(ca) + "', then '" + Text(cb) + "'");
  }
  FUZZ_CHECK(kName, a.size() == b.size(), std::to_string(a.size()) + " lines written, then " + std::to_string(b.size()));
  return 0;
}

}  // namespace trevanix::fuzz
