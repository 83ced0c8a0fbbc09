/*
 * Builds text from a format string and typed arguments, each specifier having the form
 * "%[index:][-][width][.precision]type", where '*' takes the width or precision from the next
 * integer argument. Format walks the string once, copying plain characters and taking arguments
 * from a cursor that an index can move. The helpers turn a number into fixed, thousands,
 * scientific or general text, and Pad widens the result. A missing argument, a wrong type, an
 * unknown type letter or a cut-off specifier raises EConvertError through Incompatible.
 */
#include "base/Format.h"

#include "base/Errors.h"
#include "base/Numbers.h"

#include <cmath>
#include <cstdio>
#include <vector>

namespace trevanix {

namespace {

[[noreturn]] void Incompatible(QStringView format) {
  throw EConvertError(QStringLiteral("Format '%1' invalid or incompatible with argument").arg(format.toString()));
}

// The width is a minimum; longer text is never cut here.
QString Pad(const QString& text, int width, bool left) {
  if (width <= text.size()) return text;
  const QString blanks(width - text.size(), QLatin1Char(' '));
  return left ? text + blanks : blanks + text;
}

// The zeros go after the sign: "-42" with precision 5 gives "-00042".
QString ZeroPadDigits(QString digits, int precision) {
  const bool negative = digits.startsWith(QLatin1Char('-'));
  if (negative) digits.remove(0, 1);
  if (digits.size() < precision) digits.prepend(QString(precision - digits.size(), QLatin1Char('0')));
  return negative ? QLatin1Char('-') + digits : digits;
}

// Scientific form "-d.ddddE+ddd" with the given number of significant digits.
QString Scientific(double value, int digits) {
  if (!std::isfinite(value)) return FloatToStr(value);
  digits = std::clamp(digits, 1, 18);
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.*E", digits - 1, value);
  QString s = QString::fromLatin1(buf);
  // widen the exponent to three digits
  const qsizetype e = s.indexOf(QLatin1Char('E'));
  if (e >= 0) {
    QString exp = s.mid(e + 2);
    while (exp.size() < 3) exp.prepend(QLatin1Char('0'));
    s = s.left(e + 2) + exp;
  }
  return s;
}

// %g with an explicit number of significant digits.
QString General(double value, int digits) {
  // Zero, negative, or 15 and more digits leave the value unrounded for FloatToStr.
  if (digits <= 0 || digits >= 15) return FloatToStr(value);
  // Round to the wanted digits first, then write that value in the general form.
  char buf[64];
  // 3.14159 with 3 digits prints "3.14e+00", which reads back as 3.14 before it is written.
  std::snprintf(buf, sizeof buf, "%.*e", digits - 1, value);
  return FloatToStr(std::strtod(buf, nullptr));
}

}  // namespace

QString FormatThousands(double value, int decimals) {
  QString fixed = FloatToStrF(value, decimals);
  if (!std::isfinite(value)) return fixed;
  // The sign is taken off first so that it is not counted among the digit groups.
  const bool negative = fixed.startsWith(QLatin1Char('-'));
  if (negative) fixed.remove(0, 1);
  qsizetype dot = fixed.indexOf(QLatin1Char('.'));
  if (dot < 0) dot = fixed.size();
  // Commas go every three digits leftward from the point: "1234567.50" has its point at 7, so
  // commas go in at 4 and then at 1, giving "1,234,567.50".
  for (qsizetype i = dot - 3; i > 0; i -= 3) fixed.insert(i, QLatin1Char(','));
  return negative ? QLatin1Char('-') + fixed : fixed;
}

QString Format(const char* format, std::initializer_list<FormatArg> args) {
  return Format(QStringView(QString::fromUtf8(format)), args);
}

QString Format(QStringView format, std::initializer_list<FormatArg> args) {
  // Pointers to the arguments let an index jump to any one of them.
  const std::vector<const FormatArg*> list = [&] {
    std::vector<const FormatArg*> v;
    for (const auto& a : args) v.push_back(&a);
    return v;
  }();
  size_t next = 0;
  auto take = [&]() -> const FormatArg& {
    if (next >= list.size()) Incompatible(format);
    return *list[next++];
  };
  auto takeInt = [&]() -> int {
    const auto& v = take().value();
    if (!std::holds_alternative<int64_t>(v)) Incompatible(format);
    return int(std::get<int64_t>(v));
  };

  QString out;
  out.reserve(format.size() + 16);
  const qsizetype n = format.size();
  for (qsizetype i = 0; i < n; ++i) {
    const QChar c = format[i];
    if (c != QLatin1Char('%')) {
      out += c;
      continue;
    }
    // A '%' at the very end raises, and "%%" gives a single '%'.
    if (++i >= n) Incompatible(format);
    if (format[i] == QLatin1Char('%')) {
      out += QLatin1Char('%');
      continue;
    }
    auto readNumber = [&](int& value) -> bool {
      bool any = false;
      value = 0;
      while (i < n && format[i].isDigit()) {
        value = value * 10 + (format[i].unicode() - '0');
        // Numbers over 10000 raise, which keeps widths and precisions bounded.
        if (value > 10000) Incompatible(format);
        any = true;
        ++i;
      }
      return any;
    };
    // [index ":"]
    int number = 0;
    const qsizetype start = i;
    // Digits followed by ':' select an argument by zero-based index, and later specifiers continue
    // from there; digits without ':' are read again as the width.
    if (readNumber(number) && i < n && format[i] == QLatin1Char(':')) {
      next = size_t(number);
      ++i;
    } else {
      i = start;
    }
    bool left = false;
    if (i < n && format[i] == QLatin1Char('-')) {
      left = true;
      ++i;
    }
    int width = 0;
    if (i < n && format[i] == QLatin1Char('*')) {
      width = takeInt();
      ++i;
    } else {
      readNumber(width);  // a leading zero is part of the width, not a flag
    }
    int precision = -1;
    if (i < n && format[i] == QLatin1Char('.')) {
      ++i;
      if (i < n && format[i] == QLatin1Char('*')) {
        precision = takeInt();
        ++i;
      } else {
        readNumber(precision);
      }
    }
    if (i >= n) Incompatible(format);
    // Type letters are case-insensitive.
    const char type = char(format[i].toLower().unicode());
    const auto& value = take().value();
    QString text;
    switch (type) {
      case 'd':
      case 'u':
      case 'x': {
        if (!std::holds_alternative<int64_t>(value)) Incompatible(format);
        const int64_t v = std::get<int64_t>(value);
        // The hex and unsigned forms read the 64-bit value as unsigned, so -1 in hex is
        // "FFFFFFFFFFFFFFFF".
        if (type == 'x')
          text = QString::number(quint64(v), 16).toUpper();
        else if (type == 'u')
          text = QString::number(quint64(v));
        else
          text = QString::number(v);
        // For integers the precision is a minimum number of digits.
        if (precision > 0) text = ZeroPadDigits(text, precision);
        break;
      }
      case 'f':
      case 'n':
      case 'e':
      case 'g': {
        double v = 0;
        // Integer arguments are accepted by the float types and converted to double.
        if (std::holds_alternative<double>(value))
          v = std::get<double>(value);
        else if (std::holds_alternative<int64_t>(value))
          v = double(std::get<int64_t>(value));
        else
          Incompatible(format);
        // f and n default to 2 decimals, capped at 18; e and g default to 15 significant digits.
        if (type == 'f')
          text = FloatToStrF(v, precision < 0 ? 2 : std::min(precision, 18));
        else if (type == 'n')
          text = FormatThousands(v, precision < 0 ? 2 : std::min(precision, 18));
        else if (type == 'e')
          text = Scientific(v, precision < 0 ? 15 : precision);
        else
          text = General(v, precision < 0 ? 15 : precision);
        break;
      }
      case 's': {
        if (!std::holds_alternative<QString>(value)) Incompatible(format);
        text = std::get<QString>(value);
        // For strings the precision is a maximum length.
        if (precision >= 0 && text.size() > precision) text.truncate(precision);
        break;
      }
      default:
        Incompatible(format);
    }
    out += Pad(text, width, left);
  }
  return out;
}

}  // namespace trevanix
