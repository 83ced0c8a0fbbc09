// A palette file's text read into a palette: every entry keeps its flag 0, the text form of
// what was read reads back to the same palette, text without any RGB line gives built-in
// palette 0, and an entry differs from palette 0 only where some RGB line names its index.
//
// Input: the file's bytes (Windows-1252).
#include "FuzzSupport.h"

#include "base/Cp1252.h"
#include "store/model/MapPalette.h"

#include <QStringList>
#include <set>

namespace trevanix::fuzz {

namespace {
constexpr const char* kName = "palette";
}

int FuzzPalette(const uint8_t* data, size_t size) {
  const QString text = DecodeCp1252(QByteArrayView(reinterpret_cast<const char*>(data), qsizetype(size)));
  const TMapPalette p = PaletteFromText(text);
  for (const TPaletteEntry& e : p.Entries) FUZZ_CHECK(kName, e.Flags == 0, "an entry with a flag");
  FUZZ_CHECK(kName, p.Version == kPaletteVersion, "version " + std::to_string(p.Version));
  FUZZ_CHECK(kName, PaletteFromText(PaletteToText(p)) == p, "the text form does not read back");

  // The indices RGB lines may name: the first field after the fourth character of each.
  std::set<int> named;
  bool anyRgb = false;
  for (QString line : text.split(QLatin1Char('\n'))) {
    if (!line.left(3).startsWith(QLatin1String("rgb"), Qt::CaseInsensitive)) continue;
    anyRgb = true;
    bool ok = false;
    const int index = line.mid(4).section(QLatin1Char(','), 0, 0).trimmed().toInt(&ok);
    if (ok) named.insert(index);
  }
  const TMapPalette base = BuiltInPalette(0);
  if (!anyRgb) FUZZ_CHECK(kName, p == base, "no RGB line, yet not palette 0");
  for (int i = 0; i < kPaletteSize; ++i)
    if (!(p.Entries[size_t(i)] == base.Entries[size_t(i)]))
      FUZZ_CHECK(kName, named.count(i) == 1, "entry " + std::to_string(i) + " changed without a line naming it");
  return 0;
}

}  // namespace trevanix::fuzz
