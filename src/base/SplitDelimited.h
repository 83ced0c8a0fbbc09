#pragma once
// The line splitter of the text importers.

#include <QChar>
#include <QString>
#include <QStringList>

namespace trevanix {

// Splits one line into fields and returns their number; the list is cleared first.
// Outside double quotes the current separator and the tab end a field; with blankRuns
// a run of blanks ends a field too, counted once. With trim the line and each field lose
// their surrounding blanks, and an empty line gives no fields. The text after the last
// separator is the last field. A field that begins and ends with a double quote loses both.
int SplitDelimited(const QString& text, QStringList& fields, bool blankRuns, bool trim);

// The process-wide field separator, "," unless a reader sets another.
QChar DelimitedSeparator();

// Sets the separator for as long as it lives, then puts "," back.
class ScopedDelimitedSeparator {
public:
  explicit ScopedDelimitedSeparator(QChar separator);
  ~ScopedDelimitedSeparator();
  ScopedDelimitedSeparator(const ScopedDelimitedSeparator&) = delete;
  ScopedDelimitedSeparator& operator=(const ScopedDelimitedSeparator&) = delete;
};

}  // namespace trevanix
