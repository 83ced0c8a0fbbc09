// Palettes: the ramps, the colour-mode palettes and the text form.
#include "base/Errors.h"
#include "store/model/MapPalette.h"

#include <gtest/gtest.h>

#include <random>

using namespace trevanix;

namespace {

// Rgb always leaves the fourth byte of the entry zero, so every expected entry built here compares
// equal only to an entry whose fourth byte is also zero.
TPaletteEntry Rgb(int r, int g, int b) { return {uint8_t(r), uint8_t(g), uint8_t(b), 0}; }

// MessageOf returns the message of the Exception that f throws, or "(no error)" when f returns
// normally. A test can then check an expected error text in one EXPECT_EQ, and a missing throw
// shows as a readable mismatch. Exceptions of other types are not caught and leave the test.
std::string MessageOf(const std::function<void()>& f) {
  try {
    f();
  } catch (const Exception& e) {
    return e.message().toStdString();
  }
  return "(no error)";
}

// RandomPalette draws each of the three channels of every entry uniformly from 0..255. The fourth
// byte stays zero and all other fields keep their defaults. The same seed always gives the same
// sequence of palettes.
TMapPalette RandomPalette(std::mt19937& random) {
  TMapPalette p;
  std::uniform_int_distribution<int> byte(0, 255);
  for (TPaletteEntry& e : p.Entries) e = Rgb(byte(random), byte(random), byte(random));
  return p;
}

// Worked example for palette 0, entry 1, where green climbs from 0 to 255 over 0..86: green is
// trunc(1 * 255 / 86) = trunc(2.97) = 2, and blue is trunc(255 - 2.97) = 252. For palette 2, entry
// 128: trunc(255 - 128 * 255 / 255) = 127.
TEST(Palette, BuiltInEntriesAtTheEndsOfEachRange) {
  // Each channel is trunc(A + (i - first) * (B - A) / (last - first)), worked out by hand.
  struct Case {
    int palette, index;
    TPaletteEntry expected;
  };
  // clang-format off
  const Case cases[] = {
      {0, 0, Rgb(0, 0, 255)},    {0, 1, Rgb(0, 2, 252)},      {0, 85, Rgb(0, 252, 2)},
      {0, 86, Rgb(0, 255, 0)},   {0, 87, Rgb(3, 255, 0)},     {0, 170, Rgb(252, 255, 0)},
      {0, 171, Rgb(255, 255, 0)}, {0, 172, Rgb(255, 251, 0)}, {0, 255, Rgb(255, 0, 0)},
      {1, 0, Rgb(255, 0, 0)},    {1, 86, Rgb(255, 255, 0)},   {1, 171, Rgb(0, 255, 0)},
      {1, 255, Rgb(0, 0, 255)},  {2, 0, Rgb(255, 255, 255)},  {2, 128, Rgb(127, 127, 127)},
      {2, 255, Rgb(0, 0, 0)},    {3, 0, Rgb(0, 0, 0)},        {3, 128, Rgb(128, 128, 128)},
      {3, 255, Rgb(255, 255, 255)},
      // Palette 4's ranges do not overlap: 51 ends one ramp and 52 starts the next.
      {4, 0, Rgb(0, 0, 0)},      {4, 1, Rgb(5, 0, 5)},        {4, 51, Rgb(255, 0, 255)},
      {4, 52, Rgb(255, 0, 255)}, {4, 53, Rgb(250, 0, 255)},   {4, 103, Rgb(0, 0, 255)},
      {4, 104, Rgb(0, 0, 255)},  {4, 155, Rgb(0, 255, 0)},    {4, 156, Rgb(0, 255, 0)},
      {4, 207, Rgb(255, 255, 0)}, {4, 208, Rgb(255, 255, 0)}, {4, 255, Rgb(255, 0, 0)},
  };
  // clang-format on
  for (const Case& c : cases) {
    const TPaletteEntry got = BuiltInPalette(c.palette).Entries[size_t(c.index)];
    // The channels are printed as int because a uint8_t would print as a character.
    EXPECT_EQ(got, c.expected) << "palette " << c.palette << " entry " << c.index << ": " << int(got.Red) << ","
                               << int(got.Green) << "," << int(got.Blue);
  }
  // PaletteToText writes this same Version value in its header; TextLayout sees it as
  // "Version=768" for palette 2.
  EXPECT_EQ(BuiltInPalette(0).Version, 768);
  // Palettes exist only for 0..4, and numbers on either side of that range are refused with the
  // same message.
  EXPECT_EQ(MessageOf([] { BuiltInPalette(5); }), "Unknown palette");
  EXPECT_EQ(MessageOf([] { BuiltInPalette(-1); }), "Unknown palette");
}

TEST(Palette, SpreadRefusesIndicesOutsideThePalette) {
  // The copy kept in before proves that neither the refused spreads nor the empty ones change any
  // entry.
  TMapPalette p = BuiltInPalette(3);
  const TMapPalette before = p;
  for (auto [first, last] : {std::pair{0, 256}, {256, 300}, {-1, 10}, {10, -5}, {1000000, 2000000}})
    EXPECT_EQ(MessageOf([&, first = first, last = last] { SpreadPalette(first, last, p, 0, 0xFFFFFF); }),
              "PaletteSpread: Size of Palette exceeded")
        << first << ".." << last;
  // No exception is thrown here, unlike the loop above where an end lies outside 0..255. The pair
  // 10, -5 shows that a reversed range with an out-of-range end still throws rather than being
  // ignored.
  SpreadPalette(20, 20, p, 0, 0xFFFFFF);  // last not above first: nothing
  SpreadPalette(30, 10, p, 0, 0xFFFFFF);
  EXPECT_EQ(p, before);
  // Only the range is written; the channels of A and B are taken apart (0x00BBGGRR).
  SpreadPalette(10, 12, p, 0x0000FF, 0xFF0000);
  EXPECT_EQ(p.Entries[10], Rgb(255, 0, 0));
  EXPECT_EQ(p.Entries[11], Rgb(127, 0, 127));
  EXPECT_EQ(p.Entries[12], Rgb(0, 0, 255));
  // Entries 9 and 13 are untouched while 10 and 12 are written, so both ends of the range are
  // inclusive.
  EXPECT_EQ(p.Entries[9], before.Entries[9]);
  EXPECT_EQ(p.Entries[13], before.Entries[13]);
}

TEST(Palette, ColourModes) {
  // Modes 0 and 8 share palette 0 and modes 1 and 7 share palette 1. Modes 2 and 3 are crossed
  // over, to palettes 3 and 2.
  EXPECT_EQ(ColourModePalette(0), BuiltInPalette(0));
  EXPECT_EQ(ColourModePalette(8), BuiltInPalette(0));
  EXPECT_EQ(ColourModePalette(1), BuiltInPalette(1));
  EXPECT_EQ(ColourModePalette(7), BuiltInPalette(1));
  EXPECT_EQ(ColourModePalette(2), BuiltInPalette(3));
  EXPECT_EQ(ColourModePalette(3), BuiltInPalette(2));
  struct Ramp {
    int mode;
    TPaletteEntry last, middle;
  };
  // Modes 4 to 6 are single-channel ramps from black. Entry 100 holding 100 and entry 255 holding
  // 255 both fit a channel value equal to the index.
  for (const Ramp& r : {Ramp{4, Rgb(255, 0, 0), Rgb(100, 0, 0)}, Ramp{5, Rgb(0, 0, 255), Rgb(0, 0, 100)},
                        Ramp{6, Rgb(0, 255, 0), Rgb(0, 100, 0)}}) {
    const TMapPalette p = ColourModePalette(r.mode);
    EXPECT_EQ(p.Entries[0], Rgb(0, 0, 0)) << r.mode;
    EXPECT_EQ(p.Entries[100], r.middle) << r.mode;
    EXPECT_EQ(p.Entries[255], r.last) << r.mode;
  }
  // Modes 9 and 10 are valid, as the next test shows, so the accepted range ends at 10.
  for (int mode : {-1, 11, 255, 256}) EXPECT_EQ(MessageOf([mode] { ColourModePalette(mode); }), "Unknown ColorMode");
}

TEST(Palette, GeneratorPaletteFollowsItsRecurrence) {
  // state := state * 134775813 + 1 (mod 2^32) from 9294703; k := (state * 255) >> 32;
  // each channel is (k * 255) & 0xFF, red, green, blue in turn:
  //   927096108 -> k 55 -> 201;  2511765981 -> 149 -> 107;  4268653906 -> 253 -> 3;
  //   1800845979 -> 106 -> 150;  2109837576 -> 125 -> 131;  198178089 -> 11 -> 245.
  const TMapPalette p = ColourModePalette(10);
  // Entry 0 is white and takes no step of the recurrence; the first generated value goes to entry
  // 1.
  EXPECT_EQ(p.Entries[0], Rgb(255, 255, 255));
  EXPECT_EQ(p.Entries[1], Rgb(201, 107, 3));
  EXPECT_EQ(p.Entries[2], Rgb(150, 131, 245));
  // The recurrence restarts from the same seed on every call, so the generated palette never
  // varies.
  EXPECT_EQ(ColourModePalette(10), p);  // the same every time
  // Mode 9 is random: two calls agreeing on all 256 entries would be a broken source.
  EXPECT_NE(ColourModePalette(9), ColourModePalette(9));
}

TEST(Palette, TextRoundTripsRandomPalettes) {
  // A fixed seed makes any failing run reproducible by its run number.
  std::mt19937 random(25);
  for (int run = 0; run < 50; ++run) {
    const TMapPalette p = RandomPalette(random);
    EXPECT_EQ(PaletteFromText(PaletteToText(p)), p) << "run " << run;
  }
  const TMapPalette random9 = ColourModePalette(9);
  // A palette that came from the random colour mode must survive the text form just as the
  // generated ones do.
  EXPECT_EQ(PaletteFromText(PaletteToText(random9)), random9);
}

TEST(Palette, TextLayout) {
  TMapPalette p = BuiltInPalette(2);
  const QString text = PaletteToText(p);
  // Palette 2 starts with white and ends with black, which gives these first and last RGB lines.
  EXPECT_TRUE(text.startsWith(QStringLiteral("$TrevanixPalette\r\nVersion=768\r\nSize=256\r\nRGB=0,255,255,255\r\n")));
  EXPECT_TRUE(text.endsWith(QStringLiteral("\r\nRGB=255,0,0,0\r\n")));
  // The count of 259 is three header lines plus 256 RGB lines, and each line, the last included,
  // ends in CRLF.
  EXPECT_EQ(text.count(QStringLiteral("\r\n")), 259);
}

TEST(Palette, TextParsingIsTolerant) {
  const TMapPalette base = BuiltInPalette(0);
  // Empty text, and a header with no RGB lines, both give palette 0 unchanged, so parsing starts
  // from that palette.
  EXPECT_EQ(PaletteFromText(QString()), base);
  EXPECT_EQ(PaletteFromText(QStringLiteral("$TrevanixPalette\nVersion=768\nSize=256\n")), base);

  // A line is used only when it reads RGB= in any letter case, followed by exactly four integers,
  // with the index in 0..255 and each channel in 0..255. Every other line is skipped without an
  // error.
  const TMapPalette p =
      PaletteFromText(QStringLiteral("$TrevanixPalette\r\n"
                                     "rgb=1,10,20,30\r\n"         // lower case
                                     "Rgb=2, 11 ,21,31\n"         // blanks around numbers, LF only
                                     "RGB=3,12,22\r\n"            // three numbers
                                     "RGB=4,12,22,32,42\r\n"      // five numbers
                                     "RGB=5,1x,22,32\r\n"         // not a number
                                     "RGB=6,1.5,22,32\r\n"        // not an integer
                                     "RGB=256,1,2,3\r\n"          // index past the end
                                     "RGB=-1,1,2,3\r\n"           // negative index
                                     "RGB=99999999999,1,2,3\r\n"  // beyond any integer
                                     "RGB=7,256,0,0\r\n"          // channel out of range
                                     "RGB=8,0,-1,0\r\n"
                                     "RGB=\r\n"
                                     "RG\r\n"
                                     "XRGB=9,1,2,3\r\n"
                                     "RGB=255,7,8,9"));  // last line without an end
  // Only entries 1, 2 and 255 change. Indices 3 to 9 appear only on refused lines and keep palette
  // 0's colours.
  TMapPalette expected = base;
  expected.Entries[1] = Rgb(10, 20, 30);
  expected.Entries[2] = Rgb(11, 21, 31);
  expected.Entries[255] = Rgb(7, 8, 9);
  EXPECT_EQ(p, expected);
}

TEST(Palette, ColourLookup) {
  TMapPalette p = BuiltInPalette(3);
  SetPaletteColour(p, 255, 0x123456);
  // The colour is packed and unpacked with the same byte order, so 0x123456 comes back unchanged.
  EXPECT_EQ(PaletteColour(p, 255), 0x123456u);
  // Any index above 255 reads the last entry.
  EXPECT_EQ(PaletteColour(p, 256), 0x123456u);
  EXPECT_EQ(PaletteColour(p, 100000), 0x123456u);
  // Entry 1 of the grey ramp is 1 in every channel, which gives 0x010101.
  EXPECT_EQ(PaletteColour(p, 1), 0x010101u);
  // A negative index reads 0, but entry 0 of palette 3 is also black, so this line cannot tell a
  // fixed 0 from clamping to entry 0.
  EXPECT_EQ(PaletteColour(p, -3), 0u);
  // Writing is strict where reading is not: any index outside 0..255 throws EMapError.
  EXPECT_THROW(SetPaletteColour(p, 256, 0), EMapError);
  EXPECT_THROW(SetPaletteColour(p, -1, 0), EMapError);
}

}  // namespace
