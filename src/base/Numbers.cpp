/*
 * Converts between doubles, 64-bit and 32-bit integers and text, always with the point as decimal
 * separator. The Try forms return nullopt for non-finite or out-of-range values and for malformed
 * text, and the plain forms wrap them, raising EInvalidOp or EConvertError. The QStringView
 * parsers copy the text into a byte buffer and pass it to the string_view parsers, which trim
 * blanks, accept one leading plus and parse with std::from_chars, which ignores the locale.
 * FloatToStr builds the general form from a 15-digit scientific print, and AppendFixed writes the
 * fixed form that FloatToStrF returns.
 */
#include "base/Numbers.h"

#include "base/Errors.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>

namespace trevanix {

namespace {

// 2^63 as a double: the first value that no longer fits into int64_t.
constexpr double kInt64Limit = 9223372036854775808.0;

// The upper bound is exclusive because 2^63 itself overflows int64_t, while -2^63 is the smallest
// int64_t and fits.
bool FitsInt64(double v) { return v >= -kInt64Limit && v < kInt64Limit; }

// Leading tabs and blanks are stripped, and trailing CR and LF as well, so " 12\r\n" gives "12".
std::string_view TrimBlanks(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n'))
    s.remove_suffix(1);
  return s;
}

// Latin-1 copy of a short text for from_chars; characters beyond Latin-1 make it invalid.
bool ToAscii(QStringView text, std::string& out) {
  out.clear();
  out.reserve(size_t(text.size()));
  for (QChar c : text) {
    // Any code above 0x7f fails the whole text rather than being narrowed to a char.
    if (c.unicode() > 0x7f) return false;
    out.push_back(char(c.unicode()));
  }
  return true;
}

}  // namespace

std::optional<int64_t> TryRound(double value) {
  if (!std::isfinite(value)) return std::nullopt;
  const double r = std::nearbyint(value);  // default rounding mode: halves to even
  // Checked after rounding, so a value just below 2^63 that rounds up to it is refused rather than
  // overflowing the cast.
  if (!FitsInt64(r)) return std::nullopt;
  return int64_t(r);
}

std::optional<int64_t> TryTrunc(double value) {
  if (!std::isfinite(value)) return std::nullopt;
  const double t = std::trunc(value);
  if (!FitsInt64(t)) return std::nullopt;
  return int64_t(t);
}

int64_t Round(double value) {
  if (auto r = TryRound(value)) return *r;
  throw EInvalidOp();
}

int64_t Trunc(double value) {
  if (auto t = TryTrunc(value)) return *t;
  throw EInvalidOp();
}

int RoundInt(double value) {
  const int64_t r = Round(value);
  // Round raises first for NaN or values beyond 64 bits; this check then catches values such as
  // 3e9 that fit 64 bits but not int.
  if (r < std::numeric_limits<int>::min() || r > std::numeric_limits<int>::max()) throw EInvalidOp();
  return int(r);
}

int TruncInt(double value) {
  const int64_t t = Trunc(value);
  if (t < std::numeric_limits<int>::min() || t > std::numeric_limits<int>::max()) throw EInvalidOp();
  return int(t);
}

std::optional<double> TryStrToFloat(std::string_view text) {
  text = TrimBlanks(text);
  if (text.empty()) return std::nullopt;
  if (text.front() == '+') {
    text.remove_prefix(1);
    // from_chars accepts a minus sign, so without this check "+-1" would parse as -1 once the plus
    // is removed.
    if (text.empty() || text.front() == '+' || text.front() == '-') return std::nullopt;
  }
  double v = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v, std::chars_format::general);
  // Text left over is refused: "12abc" stops after 12. An out-of-range value such as "1e999" sets
  // ec and is refused too.
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  if (!std::isfinite(v)) return std::nullopt;  // "inf", "nan" are not numbers of ours
  return v;
}

std::optional<double> TryStrToFloat(QStringView text) {
  std::string buf;
  if (!ToAscii(text, buf)) return std::nullopt;
  return TryStrToFloat(std::string_view(buf));
}

std::optional<int64_t> TryStrToInt(std::string_view text) {
  text = TrimBlanks(text);
  // The plus is removed before the empty check, so "+" alone ends up empty and is refused below.
  if (!text.empty() && text.front() == '+') {
    text.remove_prefix(1);
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) return std::nullopt;
  }
  if (text.empty()) return std::nullopt;
  int64_t v = 0;
  // Base 10 only: "1.5" stops at the point and is refused, and "9223372036854775808" overflows and
  // gives nullopt.
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v, 10);
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return v;
}

std::optional<int64_t> TryStrToInt(QStringView text) {
  std::string buf;
  if (!ToAscii(text, buf)) return std::nullopt;
  return TryStrToInt(std::string_view(buf));
}

double StrToFloat(QStringView text) {
  if (auto v = TryStrToFloat(text)) return *v;
  throw EConvertError(QStringLiteral("'%1' is not a valid floating point value").arg(text.toString()));
}

int64_t StrToInt(QStringView text) {
  if (auto v = TryStrToInt(text)) return *v;
  throw EConvertError(QStringLiteral("'%1' is not a valid integer value").arg(text.toString()));
}

QString FloatToStr(double value) {
  if (std::isnan(value)) return QStringLiteral("NAN");
  if (std::isinf(value)) return value > 0 ? QStringLiteral("INF") : QStringLiteral("-INF");
  if (value == 0) return QStringLiteral("0");
  // 15 significant digits, then the shorter of fixed and scientific forms.
  char buf[64];
  // One digit before the point and 14 after give 15 significant digits: 1234.5 prints
  // "1.23450000000000e+03", giving exponent 3 and digits "12345" once trailing zeros are cut.
  std::snprintf(buf, sizeof buf, "%.14e", value);
  // buf: [-]d.dddddddddddddde[+-]xx
  std::string s(buf);
  const size_t epos = s.find('e');
  const int exponent = std::atoi(s.c_str() + epos + 1);
  std::string digits;
  for (size_t i = 0; i < epos; ++i)
    if (s[i] >= '0' && s[i] <= '9') digits.push_back(s[i]);
  while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
  const bool negative = value < 0;
  std::string out;
  if (negative) out.push_back('-');
  // strtod, not stod: a subnormal value underflows, which stod reports by throwing.
  const double magnitude = std::fabs(std::strtod(buf, nullptr));
  // Values with exponent 15 or more, or below 1e-5, take the scientific form: 1e15 gives "1E15"
  // and 1e-6 gives "1E-6".
  if (exponent < 15 && magnitude >= 0.00001) {
    if (exponent >= 0) {
      // Exponent 3 means 4 integer digits: digits "12345" give "1234.5", and digits "12" are
      // padded to "1200".
      const size_t intDigits = size_t(exponent) + 1;
      if (digits.size() <= intDigits) {
        out += digits;
        out.append(intDigits - digits.size(), '0');
      } else {
        out += digits.substr(0, intDigits);
        out.push_back('.');
        out += digits.substr(intDigits);
      }
    } else {
      out += "0.";
      // Exponent -3 with digits "25" puts two zeros after the point: "0.0025".
      out.append(size_t(-exponent - 1), '0');
      out += digits;
    }
  } else {
    out.push_back(digits[0]);
    if (digits.size() > 1) {
      out.push_back('.');
      out += digits.substr(1);
    }
    out.push_back('E');
    out += std::to_string(exponent);
  }
  return QString::fromLatin1(out.data(), qsizetype(out.size()));
}

void AppendFixed(std::string& out, double value, int decimals) {
  char buf[64];
  // to_chars fails when the text does not fit the 64-byte buffer: 1e100 with 2 decimals needs 104
  // characters.
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, decimals);
  if (ec != std::errc()) {
    // Only values far beyond any coordinate reach this; fall back to the C library.
    const int n = std::snprintf(buf, sizeof buf, "%.*e", decimals, value);
    // A negative return from snprintf appends nothing.
    out.append(buf, size_t(std::max(0, n)));
    return;
  }
  // "-0.00" is written as "0.00"
  std::string_view text(buf, size_t(end - buf));
  // The sign goes only when every other character is '0' or '.', so -0.004 with 2 decimals becomes
  // "0.00" while -0.01 keeps its sign.
  if (text.front() == '-' && text.find_first_not_of("-0.") == std::string_view::npos) text.remove_prefix(1);
  out.append(text);
}

QString FloatToStrF(double value, int decimals) {
  // NaN and infinities are named as FloatToStr names them, before AppendFixed is reached.
  if (std::isnan(value)) return QStringLiteral("NAN");
  if (std::isinf(value)) return value > 0 ? QStringLiteral("INF") : QStringLiteral("-INF");
  std::string out;
  AppendFixed(out, value, decimals);
  return QString::fromLatin1(out.data(), qsizetype(out.size()));
}

}  // namespace trevanix
