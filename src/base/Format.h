#pragma once
// The one formatter of messages, file lines and displays.
//
//   %d       decimal integer; a width pads with blanks on the left ("%02d" pads with blanks too)
//   %.Nd     zero-padded to N digits (also written "%0.Nd")
//   %u %x    unsigned decimal, upper-case hexadecimal (precision zero-pads)
//   %f       two decimals; %.Nf N decimals
//   %n       as %f with thousands separators ","
//   %e       scientific, 15 significant digits unless a precision is given, exponent of 3 digits
//   %g       shortest general form with up to 15 significant digits (%.Ng: N digits)
//   %s       text (a precision cuts it)
//   %%       a percent sign
// Optional parts: an argument index "%1:s", "-" to pad on the right, "*" to take width or
// precision from the arguments. The point is the decimal separator whatever the locale.
// User text is only ever an argument, never the format.

#include <QString>
#include <QStringView>
#include <cstdint>
#include <initializer_list>
#include <variant>

namespace trevanix {

class FormatArg {
public:
  FormatArg(int v) : value_(int64_t(v)) {}
  FormatArg(long v) : value_(int64_t(v)) {}
  FormatArg(long long v) : value_(int64_t(v)) {}
  FormatArg(unsigned v) : value_(int64_t(v)) {}
  FormatArg(unsigned long v) : value_(int64_t(v)) {}
  FormatArg(unsigned long long v) : value_(int64_t(v)) {}
  FormatArg(double v) : value_(v) {}
  FormatArg(float v) : value_(double(v)) {}
  FormatArg(const QString& v) : value_(v) {}
  FormatArg(QStringView v) : value_(v.toString()) {}
  FormatArg(const char* v) : value_(QString::fromUtf8(v)) {}
  FormatArg(bool) = delete;  // say what a flag means in text instead

  const std::variant<int64_t, double, QString>& value() const { return value_; }

private:
  std::variant<int64_t, double, QString> value_;
};

// Raises EConvertError "Format '<fmt>' invalid or incompatible with argument" when a
// specifier does not fit its argument or arguments are missing.
QString Format(QStringView format, std::initializer_list<FormatArg> args);
QString Format(const char* format, std::initializer_list<FormatArg> args);

// Fixed-point text with thousands separators (the "%n" form).
QString FormatThousands(double value, int decimals);

}  // namespace trevanix
