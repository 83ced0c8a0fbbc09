/*
 * Wraps a text in quotes for an SQL statement without escaping, using the quote character the text
 * lacks, so O'Brien becomes "O'Brien".
 */
#include "store/model/SqlText.h"

#include "base/Errors.h"

namespace trevanix {

QString QuoteSQL(const QString& text) {
  const bool single = text.contains(QLatin1Char('\'')), dbl = text.contains(QLatin1Char('"'));
  if (single && dbl) throw Exception(QStringLiteral("Sorry, but you can't have a ' and \" in your name"));
  return single ? QStringLiteral("\"") + text + QStringLiteral("\"") : QStringLiteral("'") + text + QStringLiteral("'");
}

}  // namespace trevanix
