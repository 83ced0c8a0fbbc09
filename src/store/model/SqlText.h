#pragma once
// Texts put into SQL statements and messages about rows.

#include <QString>

namespace trevanix {

// The text between single quotes, or between double quotes when it holds a single quote.
// A text with both quote characters raises "Sorry, but you can't have a ' and " in your name".
QString QuoteSQL(const QString& text);

}  // namespace trevanix
