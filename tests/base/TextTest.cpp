/*
 * Checks the delimited-line splitter used by the importers: how it treats quotes, tabs, runs of
 * blanks and trimming, and its separator, which is set for the whole process and restored by a
 * scope guard. Also checks the Windows-1252 codec: the 0x80–0x9F range, a round trip of all 256
 * bytes, and '?' for characters outside the code page.
 */
#include "base/Cp1252.h"
#include "base/SplitDelimited.h"

#include <gtest/gtest.h>

using namespace trevanix;

namespace {

struct SplitCase {
  QString line;
  bool blankRuns, trim;
  QStringList expected;
};

TEST(SplitDelimited, LinesOfTheImporters) {
  const SplitCase cases[] = {
      {"a,b,c", false, false, {"a", "b", "c"}},
      {"a,,c", false, false, {"a", "", "c"}},                       // empty field in the middle
      {"a,b,", false, false, {"a", "b", ""}},                       // text after the last separator
      {",", false, false, {"", ""}},
      {"\"x,y\",z", false, false, {"x,y", "z"}},                    // separator inside quotes
      {"\"a\tb\",c", false, false, {"a\tb", "c"}},                  // tab inside quotes
      {"\"\",b", false, false, {"", "b"}},                          // a field of two quotes
      {"ab\"c,d\"e,f", false, false, {"ab\"c,d\"e", "f"}},          // quotes inside a field are kept
      {"\"", false, false, {"\""}},                                 // one lone quote stays
      {"a\tb\tc", false, false, {"a", "b", "c"}},                   // tab always separates
      {"a\t,b", false, false, {"a", "", "b"}},
      {"  a , b  ", false, false, {"  a ", " b  "}},                // no trim: blanks stay
      {"  a , b  ", false, true, {"a", "b"}},
      {"   ", false, true, {}},                                     // empty after trim
      {"", false, false, {}},
      {"147.5   -35.25  12", true, false, {"147.5", "-35.25", "12"}},  // a blank run counts once
      {"a b", false, false, {"a b"}},                               // blanks only split with blankRuns
      {"\"a b\" c", true, false, {"a b", "c"}},
      {"x ,y", true, false, {"x", "", "y"}},                        // blank then separator: two ends
      {"  p1  q2", true, true, {"p1", "q2"}},
      {"\" padded \" , b", false, true, {" padded ", "b"}},
  };
  for (const auto& c : cases) {
    // The list starts non-empty, so the check shows that SplitDelimited replaces its contents and
    // returns the new field count.
    QStringList fields{"left over"};
    const int n = SplitDelimited(c.line, fields, c.blankRuns, c.trim);
    EXPECT_EQ(fields, c.expected) << c.line.toStdString();
    EXPECT_EQ(n, c.expected.size()) << c.line.toStdString();
  }
}

TEST(SplitDelimited, SeparatorIsProcessWideAndScoped) {
  QStringList f;
  {
    ScopedDelimitedSeparator semicolon(QLatin1Char(';'));
    EXPECT_EQ(DelimitedSeparator(), QLatin1Char(';'));
    EXPECT_EQ(SplitDelimited("1,5;2,5", f, false, false), 2);
    EXPECT_EQ(f, QStringList({"1,5", "2,5"}));
  }
  EXPECT_EQ(DelimitedSeparator(), QLatin1Char(','));
  // Once the guard is gone the separator is a comma again, so "1;2,3" splits into "1;2" and "3".
  EXPECT_EQ(SplitDelimited("1;2,3", f, false, false), 2);
}

TEST(Cp1252, HighControlRangeDecodesAndRoundTrips) {
  const struct {
    unsigned char byte;
    char16_t ch;
  } table[] = {
      {0x80, 0x20AC}, {0x81, 0x0081}, {0x82, 0x201A}, {0x83, 0x0192}, {0x84, 0x201E}, {0x85, 0x2026}, {0x86, 0x2020},
      {0x87, 0x2021}, {0x88, 0x02C6}, {0x89, 0x2030}, {0x8A, 0x0160}, {0x8B, 0x2039}, {0x8C, 0x0152}, {0x8D, 0x008D},
      {0x8E, 0x017D}, {0x8F, 0x008F}, {0x90, 0x0090}, {0x91, 0x2018}, {0x92, 0x2019}, {0x93, 0x201C}, {0x94, 0x201D},
      {0x95, 0x2022}, {0x96, 0x2013}, {0x97, 0x2014}, {0x98, 0x02DC}, {0x99, 0x2122}, {0x9A, 0x0161}, {0x9B, 0x203A},
      {0x9C, 0x0153}, {0x9D, 0x009D}, {0x9E, 0x017E}, {0x9F, 0x0178},
  };
  // Each byte of the table must decode to its character and encode back to the same single byte.
  for (const auto& t : table) {
    const QByteArray b(1, char(t.byte));
    EXPECT_EQ(DecodeCp1252(b), QString(QChar(t.ch))) << int(t.byte);
    EXPECT_EQ(EncodeCp1252(QString(QChar(t.ch))), b) << int(t.byte);
  }
  // every byte survives decode then encode
  QByteArray all;
  for (int i = 0; i < 256; ++i) all.append(char(i));
  // All 256 bytes survive decoding then encoding, so decoding never maps two bytes to one
  // character.
  EXPECT_EQ(EncodeCp1252(DecodeCp1252(all)), all);
  EXPECT_EQ(DecodeCp1252("caf\xe9"), QStringLiteral("café"));
}

TEST(Cp1252, CharactersOutsideTheCodePageBecomeQuestionMarks) {
  EXPECT_EQ(EncodeCp1252(QStringLiteral("a\u0101b\u4e2d")), QByteArray("a?b?"));
  // The emoji takes two UTF-16 units in a QString, yet it becomes one '?'.
  EXPECT_EQ(EncodeCp1252(QString::fromUtf8("x\xF0\x9F\x98\x80y")), QByteArray("x?y"));  // one '?' per character
}

}  // namespace
