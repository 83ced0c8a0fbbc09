#pragma once
// Number rules of the whole program: Round halves to even, Trunc toward zero,
// and number texts always with the point as decimal separator.

#include <QString>
#include <QStringView>
#include <cstdint>
#include <optional>

namespace trevanix {

// Round to the nearest integer, halves to the even neighbour (2.5 -> 2, 3.5 -> 4).
// Raises EInvalidOp for NaN, infinities and values outside the 64-bit range.
int64_t Round(double value);
// Toward zero (-2.7 -> -2). Same guards as Round.
int64_t Trunc(double value);
// The same, into a 32-bit int; raises EInvalidOp outside the 32-bit range.
int RoundInt(double value);
int TruncInt(double value);
// Guarded forms for callers with their own fallback: nullopt where the plain forms would raise.
std::optional<int64_t> TryRound(double value);
std::optional<int64_t> TryTrunc(double value);

// Text -> number with the point as decimal separator, whatever the locale.
// Leading and trailing blanks are allowed; anything else makes the text invalid.
std::optional<double> TryStrToFloat(QStringView text);
std::optional<double> TryStrToFloat(std::string_view text);
std::optional<int64_t> TryStrToInt(QStringView text);
std::optional<int64_t> TryStrToInt(std::string_view text);
// Raise EConvertError "'text' is not a valid floating point value" / "... integer value".
double StrToFloat(QStringView text);
int64_t StrToInt(QStringView text);

// Shortest general form with up to 15 significant digits ("%g").
QString FloatToStr(double value);
// Fixed form with the given number of decimals ("%.Nf").
QString FloatToStrF(double value, int decimals);

// Appends the same texts to a byte buffer without allocating (for bulk writers).
void AppendFixed(std::string& out, double value, int decimals);

}  // namespace trevanix
