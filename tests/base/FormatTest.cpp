/*
 * Checks Format, a printf-like formatter with its own rules for width, precision and argument
 * order, together with its failures and its use of a point whatever the C locale. It also checks
 * the rounding and truncation helpers with their range guards, and the text-to-number readers,
 * including a round trip through FloatToStr.
 */
#include "base/Errors.h"
#include "base/Format.h"
#include "base/Numbers.h"

#include <gtest/gtest.h>

#include <clocale>

using namespace trevanix;

namespace {

struct FormatCase {
  const char* format;
  std::initializer_list<FormatArg> args;
  const char* expected;
};

TEST(Format, HouseRules) {
  // A leading zero only adds to the width; zero padding comes from the precision. Without a
  // precision, %f gives two decimals and drops the sign of a value that rounds to zero, and %.0f
  // rounds 2.5 to 2. %g gives 15 significant digits and switches to E form at 1e15 and below 1e-5.
  // %e always writes a signed three-digit exponent, %n groups thousands with commas, %* takes the
  // width from the next argument, and "1:" picks an argument by index.
  const FormatCase cases[] = {
      {"%d", {42}, "42"},
      {"%d", {-7}, "-7"},
      {"%3d", {5}, "  5"},
      {"%02d", {5}, " 5"},        // a leading zero is part of the width, not zero padding
      {"%02d", {123}, "123"},     // a width never cuts
      {"%.2d", {5}, "05"},
      {"%0.3d", {7}, "007"},
      {"%.3d", {-7}, "-007"},
      {"%5.3d", {7}, "  007"},
      {"%-4d|", {7}, "7   |"},
      {"%f", {3.14159}, "3.14"},  // two decimals without a precision
      {"%f", {2.0}, "2.00"},
      {"%f", {-0.001}, "0.00"},
      {"%.0f", {2.5}, "2"},
      {"%.3f", {1.23456}, "1.235"},
      {"%.9f", {147.0}, "147.000000000"},
      {"%8.2f", {3.14159}, "    3.14"},
      {"%g", {0.1}, "0.1"},
      {"%g", {1.0 / 3.0}, "0.333333333333333"},  // 15 significant digits
      {"%g", {100.0}, "100"},
      {"%g", {-2.5}, "-2.5"},
      {"%g", {0.0}, "0"},
      {"%g", {1e15}, "1E15"},
      {"%g", {999999999999999.0}, "999999999999999"},
      {"%g", {0.00001}, "0.00001"},
      {"%g", {0.000001}, "1E-6"},
      {"%g", {1.5e-7}, "1.5E-7"},
      {"%g", {123456789012345678.0}, "1.23456789012346E17"},
      {"%.3g", {3.14159}, "3.14"},
      {"%e", {1234.5}, "1.23450000000000E+003"},
      {"%.3e", {-0.00012}, "-1.20E-004"},
      {"%n", {1234567.891}, "1,234,567.89"},
      {"%.0n", {-1234.0}, "-1,234"},
      {"%s", {"abc"}, "abc"},
      {"%5s|", {"ab"}, "   ab|"},
      {"%-5s|", {"ab"}, "ab   |"},
      {"%.2s", {"abcdef"}, "ab"},
      {"%x", {255}, "FF"},
      {"%.4x", {255}, "00FF"},
      {"%u", {12}, "12"},
      {"100%%", {}, "100%"},
      {"%*d", {4, 7}, "   7"},
      {"%1:s %0:s", {"a", "b"}, "b a"},
      {"Zone %d: E %.3f N %.3f", {55, 500000.0, 10000000.0}, "Zone 55: E 500000.000 N 10000000.000"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Format(c.format, c.args), QString::fromUtf8(c.expected)) << "format " << c.format;
  }
}

TEST(Format, MismatchesRaise) {
  // EConvertError is raised for a float given to %d, a number given to %s, too few arguments, an
  // unknown letter, or a % at the end.
  EXPECT_THROW(Format("%d", {1.5}), EConvertError);
  EXPECT_THROW(Format("%s", {3}), EConvertError);
  EXPECT_THROW(Format("%d %d", {3}), EConvertError);
  EXPECT_THROW(Format("%q", {3}), EConvertError);
  EXPECT_THROW(Format("50%", {}), EConvertError);
  // A user's text as an argument is never interpreted.
  EXPECT_EQ(Format("%s", {"100% sure %d"}), QStringLiteral("100% sure %d"));
}

TEST(Format, PointWhateverTheLocale) {
  // The name is copied at once, because the string setlocale returns may be overwritten by the
  // next setlocale call.
  const char* old = std::setlocale(LC_ALL, nullptr);
  const std::string saved = old ? old : "C";
  // The checks run only where one of these comma-decimal locales is installed; otherwise nothing
  // is checked.
  if (std::setlocale(LC_ALL, "de_DE.UTF-8") || std::setlocale(LC_ALL, "fr_FR.UTF-8")) {
    EXPECT_EQ(Format("%f %g %.3e", {1.5, 2.25, 1.5}), QStringLiteral("1.50 2.25 1.50E+000"));
    EXPECT_DOUBLE_EQ(StrToFloat(u"1.5"), 1.5);
  }
  std::setlocale(LC_ALL, saved.c_str());
}

// Round takes halves to the even neighbour, so 1.5 and 2.5 both give 2 and -2.5 gives -2. 1e15 +
// 0.5 is held exactly as a double and rounds down to the even 1e15.
TEST(Numbers, RoundHalvesToEvenTruncTowardZero) {
  const struct {
    double v;
    int64_t round, trunc;
  } cases[] = {
      {0.5, 0, 0},   {1.5, 2, 1},     {2.5, 2, 2},   {3.5, 4, 3},     {-0.5, 0, 0},
      {-1.5, -2, -1}, {-2.5, -2, -2}, {2.4999, 2, 2}, {-2.7, -3, -2}, {1e15 + 0.5, 1000000000000000, 1000000000000000},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Round(c.v), c.round) << c.v;
    EXPECT_EQ(Trunc(c.v), c.trunc) << c.v;
  }
}

TEST(Numbers, FloatToIntegerGuards) {
  // Each of these is NaN, infinite, or beyond the int64 range of about 9.22e18.
  for (double bad : {std::nan(""), HUGE_VAL, -HUGE_VAL, 1e19, -1e19}) {
    EXPECT_THROW(Round(bad), EInvalidOp) << bad;
    EXPECT_THROW(Trunc(bad), EInvalidOp) << bad;
    EXPECT_FALSE(TryRound(bad).has_value()) << bad;
  }
  EXPECT_THROW(RoundInt(3e9), EInvalidOp);
  EXPECT_THROW(TruncInt(-3e9), EInvalidOp);
  // -2147483648 is the lowest int and is allowed. It is written as -2147483647 - 1 because the
  // literal 2147483648 does not fit an int.
  EXPECT_EQ(RoundInt(-2147483648.0), -2147483647 - 1);
}

TEST(Numbers, ReadingTexts) {
  const struct {
    const char* text;
    std::optional<double> value;
  } floats[] = {
      {"1.5", 1.5},  {" -147.25 ", -147.25}, {"+2", 2.0},     {"1e3", 1000.0}, {".5", 0.5},
      {"", {}},      {"1,5", {}},            {"1.2.3", {}},   {"abc", {}},     {"12abc", {}},
      {"nan", {}},   {"inf", {}},            {"+-1", {}},     {"--1", {}},
  };
  // Blanks around the number, a plus sign, an exponent and a leading point are accepted. A comma
  // decimal, trailing text, nan, inf and a doubled sign are refused.
  for (const auto& c : floats) EXPECT_EQ(TryStrToFloat(QString::fromUtf8(c.text)), c.value) << c.text;

  EXPECT_EQ(TryStrToInt(u" 42 "), 42);
  EXPECT_EQ(TryStrToInt(u"-7"), -7);
  EXPECT_EQ(TryStrToInt(u"4.2"), std::nullopt);
  EXPECT_EQ(TryStrToInt(u"99999999999999999999"), std::nullopt);
  try {
    StrToFloat(u"12x");
    FAIL() << "no exception";
  } catch (const EConvertError& e) {
    EXPECT_EQ(e.message(), QStringLiteral("'12x' is not a valid floating point value"));
  }
  EXPECT_THROW(StrToInt(u"x"), EConvertError);
}

TEST(Numbers, GeneralFormRoundTripsThroughReading) {
  // Subnormal values too (the least of them, and 1e-320): they underflow on the way back.
  for (double v : {0.1, 147.123456789, -35.5, 6378137.0, 298.257222101, 1e-7, 1.5e20, 4.9406564584124654e-324, -1e-320}) {
    const auto back = TryStrToFloat(FloatToStr(v));
    ASSERT_TRUE(back.has_value()) << v;
    // The tolerance is relative. For the least subnormal it underflows to zero, so that value must
    // come back exactly.
    EXPECT_NEAR(*back, v, std::abs(v) * 1e-14) << v;
  }
}

}  // namespace
