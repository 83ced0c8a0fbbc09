#include "geo/CoordText.h"

#include "base/Errors.h"
#include "base/Format.h"
#include "base/Numbers.h"

#include <cmath>

namespace trevanix {

namespace {
const QString kDeg = QStringLiteral("\u00B0");
}

QString FormatAngle(int Mode, double Value) {
  try {
    if (Mode == 1) return Format("%g", {Value});
    const int64_t D = Trunc(Value);
    if (Mode == 2) return Format(QString("%d" + kDeg + " %g'"), {D, (Value - double(D)) * 60});
    const int64_t M = Trunc((Value - double(D)) * 60);
    const double S = (Value - double(D) - double(M) / 60) * 3600;
    return Format(QString("%d" + kDeg + " %02d' %.03f\""), {D, M, S});
  } catch (const Exception&) {
    return QStringLiteral("<invalid>");
  }
}

QString FormatLatLong(bool IsLongitude, int Mode, double Value) {
  try {
    const QString letter = Value >= 0 ? (IsLongitude ? QStringLiteral("E") : QStringLiteral("N"))
                                      : (IsLongitude ? QStringLiteral("W") : QStringLiteral("S"));
    const double A = std::abs(Value);
    if (Mode == 1) return Format("%g %s", {A, letter});
    const int64_t D = Trunc(A);
    if (Mode == 2) return Format(QString("%d" + kDeg + " %g' %s"), {D, (A - double(D)) * 60, letter});
    const int64_t M = Trunc((A - double(D)) * 60);
    const double S = (A - double(D) - double(M) / 60) * 3600;
    return Format(QString("%d" + kDeg + " %02d' %.03f\"%s"), {D, M, S, letter});
  } catch (const Exception&) {
    return QStringLiteral("<invalid>");
  }
}

}  // namespace trevanix
