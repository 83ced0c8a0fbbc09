// Palettes: ramps, colour modes and the text form.
#include "store/model/MapPalette.h"

#include "base/Errors.h"

#include <QRandomGenerator>
#include <QStringList>
#include <QStringView>
#include <algorithm>
#include <cmath>
#include <optional>

namespace trevanix {

namespace {

// Colours are 0x00BBGGRR, so red is the low byte and blue the third, and Channel with shift 0, 8
// or 16 reads red, green or blue.
constexpr uint32_t kBlack = 0x000000, kWhite = 0xFFFFFF, kRed = 0x0000FF, kGreen = 0x00FF00, kBlue = 0xFF0000,
                   kYellow = 0x00FFFF, kMagenta = 0xFF00FF;

uint8_t Channel(uint32_t colour, int shift) { return uint8_t((colour >> shift) & 0xFF); }

// The scattered colours of mode 10: entry 0 white, then a linear congruential sequence.
TMapPalette GeneratorPalette() {
  TMapPalette p;
  p.Entries[0] = {255, 255, 255, 0};
  // The state starts from the same seed on every call, so the palette is the same each time; each
  // entry after 0 takes three draws, red, then green, then blue.
  uint32_t state = 9294703u;
  auto draw = [&state]() -> uint8_t {
    state = state * 134775813u + 1u;  // modulo 2^32 by unsigned wrap-around
    const uint32_t k = uint32_t((uint64_t(state) * 255u) >> 32);
    return uint8_t((k * 255u) & 0xFF);
  };
  for (int i = 1; i < kPaletteSize; ++i) {
    TPaletteEntry& e = p.Entries[size_t(i)];
    e.Red = draw();
    e.Green = draw();
    e.Blue = draw();
    e.Flags = 0;
  }
  return p;
}

TMapPalette RandomPalette() {
  TMapPalette p;
  QRandomGenerator* random = QRandomGenerator::global();
  // Every entry, entry 0 included, takes its three channels from the low three bytes of one 32-bit
  // random value, with flags 0.
  for (TPaletteEntry& e : p.Entries) {
    const uint32_t c = random->generate();
    e = {Channel(c, 0), Channel(c, 8), Channel(c, 16), 0};
  }
  return p;
}

TMapPalette Ramp(uint32_t a, uint32_t b) {
  TMapPalette p;
  SpreadPalette(0, kPaletteSize - 1, p, a, b);
  return p;
}

std::optional<int> FieldValue(QStringView field) {
  bool ok = false;
  // Whitespace is trimmed first, so " 12" reads as 12; an empty or non-numeric field gives
  // nullopt.
  const int v = field.trimmed().toInt(&ok);
  return ok ? std::optional<int>(v) : std::nullopt;
}

}  // namespace

uint32_t PaletteColour(const TMapPalette& palette, int i) {
  // Clamping makes i = 300 read entry 255 and i = -1 read entry 0; the channels pack back as red |
  // green << 8 | blue << 16, so {1, 2, 3} gives 0x030201.
  const TPaletteEntry& e = palette.Entries[size_t(std::clamp(i, 0, kPaletteSize - 1))];
  return uint32_t(e.Red) | uint32_t(e.Green) << 8 | uint32_t(e.Blue) << 16;
}

void SetPaletteColour(TMapPalette& palette, int i, uint32_t colour) {
  if (i < 0 || i >= kPaletteSize) throw EMapError(QStringLiteral("Palette index out of range"));
  palette.Entries[size_t(i)] = {Channel(colour, 0), Channel(colour, 8), Channel(colour, 16), 0};
}

void SpreadPalette(int first, int last, TMapPalette& palette, uint32_t a, uint32_t b) {
  if (first < 0 || last < 0 || first >= kPaletteSize || last >= kPaletteSize)
    throw EMapError(QStringLiteral("PaletteSpread: Size of Palette exceeded"));
  if (last <= first) return;
  const double span = last - first;
  auto spread = [&](int shift, int i) {
    const double from = Channel(a, shift), to = Channel(b, shift);
    // Between the two channel values, so always 0..255.
    return uint8_t(std::trunc(from + (i - first) * (to - from) / span));
  };
  for (int i = first; i <= last; ++i) palette.Entries[size_t(i)] = {spread(0, i), spread(8, i), spread(16, i), 0};
}

TMapPalette BuiltInPalette(int n) {
  TMapPalette p;
  switch (n) {
    case 0:
      // Adjacent spreads share their boundary entries (86 and 171); the later call writes the same
      // colour there again, so the ramp has no gap.
      SpreadPalette(0, 86, p, kBlue, kGreen);
      SpreadPalette(86, 171, p, kGreen, kYellow);
      SpreadPalette(171, 255, p, kYellow, kRed);
      break;
    case 1:
      SpreadPalette(0, 86, p, kRed, kYellow);
      SpreadPalette(86, 171, p, kYellow, kGreen);
      SpreadPalette(171, 255, p, kGreen, kBlue);
      break;
    case 2: SpreadPalette(0, 255, p, kWhite, kBlack); break;
    case 3: SpreadPalette(0, 255, p, kBlack, kWhite); break;
    case 4:
      SpreadPalette(0, 51, p, kBlack, kMagenta);
      SpreadPalette(52, 103, p, kMagenta, kBlue);
      SpreadPalette(104, 155, p, kBlue, kGreen);
      SpreadPalette(156, 207, p, kGreen, kYellow);
      SpreadPalette(208, 255, p, kYellow, kRed);
      break;
    default: throw EMapError(QStringLiteral("Unknown palette"));
  }
  return p;
}

TMapPalette ColourModePalette(int mode) {
  // The ramps of the common modes are built once.
  static const TMapPalette palette0 = BuiltInPalette(0);
  static const TMapPalette palette1 = BuiltInPalette(1);
  switch (mode) {
    case 0:
    // Modes 0 and 8 share ramp 0, and modes 1 and 7 share ramp 1; the single-hue ramps are rebuilt
    // on every call.
    case 8: return palette0;
    case 1:
    case 7: return palette1;
    case 2: return Ramp(kBlack, kWhite);
    case 3: return Ramp(kWhite, kBlack);
    case 4: return Ramp(kBlack, kRed);
    case 5: return Ramp(kBlack, kBlue);
    case 6: return Ramp(kBlack, kGreen);
    case 9: return RandomPalette();
    case 10: return GeneratorPalette();
    default: throw EMapError(QStringLiteral("Unknown ColorMode"));
  }
}

QString PaletteToText(const TMapPalette& palette) {
  static const QString crlf = QStringLiteral("\r\n");
  QString out;
  out.reserve(kPaletteSize * 20 + 48);
  out += QStringLiteral("$TrevanixPalette") + crlf;
  out += QStringLiteral("Version=") + QString::number(palette.Version) + crlf;
  out += QStringLiteral("Size=") + QString::number(kPaletteSize) + crlf;
  for (int i = 0; i < kPaletteSize; ++i) {
    const TPaletteEntry& e = palette.Entries[size_t(i)];
    out += QStringLiteral("RGB=") + QString::number(i) + QLatin1Char(',') + QString::number(e.Red) + QLatin1Char(',') +
           QString::number(e.Green) + QLatin1Char(',') + QString::number(e.Blue) + crlf;
  }
  return out;
}

TMapPalette PaletteFromText(const QString& text) {
  // Entries that no line names keep ramp 0's colours, and Version keeps its default because
  // "Version=" lines are not read.
  TMapPalette p = BuiltInPalette(0);
  for (QStringView line : QStringView(text).tokenize(QLatin1Char('\n'))) {
    // Splitting on LF and chopping a trailing CR reads both CR LF and LF-only text.
    if (line.endsWith(QLatin1Char('\r'))) line.chop(1);
    if (line.size() < 4 || line.left(3).compare(QLatin1String("rgb"), Qt::CaseInsensitive) != 0) continue;
    const QList<QStringView> fields = line.mid(4).split(QLatin1Char(','));
    if (fields.size() != 4) continue;
    int values[4];
    bool good = true;
    for (int f = 0; f < 4 && good; ++f) {
      const std::optional<int> v = FieldValue(fields[f]);
      // One range check serves all four fields, the index included, which matches the 256 entries.
      good = v && *v >= 0 && *v <= 255;
      if (good) values[f] = *v;
    }
    if (!good) continue;
    // Example: "RGB=5,10,20,30" sets entry 5 to red 10, green 20, blue 30, with flag 0; a later
    // line for the same index overwrites it.
    p.Entries[size_t(values[0])] = {uint8_t(values[1]), uint8_t(values[2]), uint8_t(values[3]), 0};
  }
  return p;
}

}  // namespace trevanix
