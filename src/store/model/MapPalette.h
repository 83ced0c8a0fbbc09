#pragma once
// 256-colour palettes: the built-in colour ramps, the palettes of the colour modes, and the
// text form palettes are stored and exchanged in.

#include <QString>
#include <array>
#include <cstdint>

namespace trevanix {

constexpr int kPaletteSize = 256;
constexpr uint16_t kPaletteVersion = 768;

struct TPaletteEntry {
  uint8_t Red = 0, Green = 0, Blue = 0, Flags = 0;
  bool operator==(const TPaletteEntry&) const = default;
};

struct TMapPalette {
  uint16_t Version = kPaletteVersion;
  std::array<TPaletteEntry, kPaletteSize> Entries{};
  bool operator==(const TMapPalette&) const = default;
};

// The colour (0x00BBGGRR) of entry i; an index past the end gives the last entry, a
// negative one the first.
uint32_t PaletteColour(const TMapPalette& palette, int i);
// Sets entry i from a colour 0x00BBGGRR (flag 0); indices outside the palette are refused
// with EMapError.
void SetPaletteColour(TMapPalette& palette, int i, uint32_t colour);

// Entries first..last run linearly from colour a at first to colour b at last, each channel
// truncated. EMapError "PaletteSpread: Size of Palette exceeded" when first or last lies
// outside 0..255; nothing happens when last is not above first.
void SpreadPalette(int first, int last, TMapPalette& palette, uint32_t a, uint32_t b);

// The built-in ramps 0..4; EMapError "Unknown palette" for any other number.
TMapPalette BuiltInPalette(int n);

// The palette of a colour mode 0..10; EMapError "Unknown ColorMode" for any other mode.
// Mode 9 is random each call; mode 10 is the same fixed set of scattered colours each call.
TMapPalette ColourModePalette(int mode);

// "$TrevanixPalette", "Version=768", "Size=256", then "RGB=i,r,g,b" for every entry, each
// line ended by CR LF.
QString PaletteToText(const TMapPalette& palette);
// Built-in palette 0 with the entries of the text's "RGB=" lines (any letter case): four
// comma-separated integers index, red, green, blue. A line with another count of fields,
// a field that is not an integer, an index outside 0..255 or a channel outside 0..255 is
// skipped; every other line is ignored.
TMapPalette PaletteFromText(const QString& text);

}  // namespace trevanix
