/*
 * Splits lines with one process-wide separator kept in gSeparator. ScopedDelimitedSeparator sets
 * it and puts a comma back when destroyed, not the value it found, so after a nested scope ends
 * the separator is "," again. SplitDelimited scans the line once with a quote flag, cuts fields at
 * separators, tabs and blank runs, then removes one pair of surrounding quotes from each field.
 */
#include "base/SplitDelimited.h"

namespace trevanix {

namespace {
QChar gSeparator = QLatin1Char(',');
}

QChar DelimitedSeparator() { return gSeparator; }

ScopedDelimitedSeparator::ScopedDelimitedSeparator(QChar separator) { gSeparator = separator; }
ScopedDelimitedSeparator::~ScopedDelimitedSeparator() { gSeparator = QLatin1Char(','); }

int SplitDelimited(const QString& text, QStringList& fields, bool blankRuns, bool trim) {
  fields.clear();
  const QString line = trim ? text.trimmed() : text;
  if (line.isEmpty()) return 0;

  const QChar sep = gSeparator;
  auto addField = [&](qsizetype from, qsizetype to) {
    QString f = line.mid(from, to - from);
    fields.append(trim ? f.trimmed() : f);
  };

  bool inQuotes = false;
  qsizetype start = 0;
  const qsizetype n = line.size();
  for (qsizetype i = 0; i < n; ++i) {
    const QChar c = line[i];
    // Quotes only toggle the flag and stay in the field until the last pass: "a,b",c gives "a,b"
    // with quotes, then a,b.
    if (c == QLatin1Char('"')) {
      inQuotes = !inQuotes;
      continue;
    }
    if (inQuotes) continue;
    if (c == sep || c == QLatin1Char('\t')) {
      addField(start, i);
      start = i + 1;
    } else if (blankRuns && c == QLatin1Char(' ')) {
      addField(start, i);
      while (i + 1 < n && line[i + 1] == QLatin1Char(' ')) ++i;
      start = i + 1;
    }
  }
  // The last field is always added, so "a," gives "a" and an empty field.
  addField(start, n);

  for (QString& f : fields) {
    if (f.size() >= 2 && f.startsWith(QLatin1Char('"')) && f.endsWith(QLatin1Char('"'))) f = f.mid(1, f.size() - 2);
  }
  return int(fields.size());
}

}  // namespace trevanix
