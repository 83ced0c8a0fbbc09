/*
 * Converts survey "HP" text DDD.MMSSssss to signed decimal degrees, reading the digits after the
 * dot as minutes and seconds.
 */
#pragma once
#include <QString>
#include <QStringList>
#include <cmath>

// "HP notation" DDD.MMSSssss -> decimal degrees.
inline double HpToDegrees(const QString& text) {
  const bool negative = text.trimmed().startsWith('-');
  const QString t = text.trimmed().remove('-');
  const qsizetype dot = t.indexOf('.');
  const double deg = t.left(dot).toDouble();
  // With zero padding, "27.3" reads as 30 minutes, not 3.
  const QString frac = (t.mid(dot + 1) + "0000000000").left(12);
  const double min = frac.left(2).toDouble();
  const double sec = (frac.mid(2, 2) + "." + frac.mid(4)).toDouble();
  const double v = deg + min / 60 + sec / 3600;
  return negative ? -v : v;
}
