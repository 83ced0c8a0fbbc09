/*
 * Restores the mapping database from a backup archive. OpenBackup checks the archive and finds its
 * one document entry, and ExtractBackupDocument inflates it into a temporary folder under size and
 * cancel checks. A new database file is created beside the live one and given the schema.
 * FillMDBFromXMLFile then reads the document table by table, turning each field into a column
 * value through ConvertValue. Data fixes and an integrity check run on the new file before
 * ReplaceDatabaseFile swaps it in. Bad values and rows become log lines; damaged structure throws
 * EMapError. Until the swap, a failed or cancelled run deletes the new file.
 */
#include "backup/Restore.h"

#include "backup/XMLTable.h"
#include "base/Errors.h"
#include "base/Format.h"
#include "base/Numbers.h"
#include "base/Progress.h"
#include "store/db/ConfigStore.h"
#include "store/db/Database.h"
#include "store/db/ErrorReport.h"
#include "store/db/PaletteStore.h"
#include "store/db/ReplaceDatabase.h"
#include "store/db/SchemaDefinition.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QStorageInfo>
#include <QTemporaryDir>
#include <cmath>
#include <memory>
#include <vector>
#include <zip.h>

namespace trevanix {

namespace {

const QString kTwoLines = QStringLiteral("\n\n");
// The connection name used while the data fixes run on the new file.
const QString kRestoreConnection = QStringLiteral("MappingSrcTemp");
constexpr int kRowsPerStep = 4096;

QString NotBackup(const QString& path) {
  return QStringLiteral("File ") + path + QStringLiteral(" is not a recognized backup?!");
}

// Turns zip_open's error code into libzip's text for it.
QString ZipOpenMessage(int code) {
  zip_error_t e;
  zip_error_init_with_code(&e, code);
  const QString message = QString::fromUtf8(zip_error_strerror(&e));
  zip_error_fini(&e);
  return message;
}

// A name that would place the entry outside the folder it is extracted into.
bool IsUnsafeEntryName(const QString& name) {
  // Example: "a/../b" and "C:x" are refused, while "a/..b" is allowed. Every entry is checked, not
  // only the document, so one bad name rejects the whole archive.
  if (name.isEmpty() || name.startsWith(QLatin1Char('/')) || name.contains(QLatin1Char('\\'))) return true;
  if (name.size() >= 2 && name[1] == QLatin1Char(':')) return true;  // a drive letter
  for (const QString& part : name.split(QLatin1Char('/')))
    if (part == QLatin1String("..")) return true;
  return false;
}

// Discards the handle when it goes out of scope, including when OpenBackup throws after the open
// succeeded.
struct ZipArchive {
  zip_t* za = nullptr;
  ~ZipArchive() {
    if (za) zip_discard(za);
  }
};

// Opens an archive and finds the document; raises the reason it cannot be restored.
zip_int64_t OpenBackup(const QString& path, ZipArchive& archive) {
  int code = 0;
  archive.za = zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY | ZIP_CHECKCONS, &code);
  if (!archive.za) throw EMapError(NotBackup(path) + kTwoLines + ZipOpenMessage(code));
  const zip_int64_t n = zip_get_num_entries(archive.za, 0);
  zip_int64_t found = -1;
  for (zip_int64_t i = 0; i < n; ++i) {
    const char* raw = zip_get_name(archive.za, zip_uint64_t(i), ZIP_FL_ENC_GUESS);
    if (!raw) throw EMapError(NotBackup(path) + kTwoLines + QString::fromUtf8(zip_strerror(archive.za)));
    const QString name = QString::fromUtf8(raw);
    if (IsUnsafeEntryName(name))
      throw EMapError(NotBackup(path) + kTwoLines +
                      QStringLiteral("It holds an entry named outside its folder: \"%1\".").arg(name));
    if (name.compare(RestoreDocumentName(), Qt::CaseInsensitive) != 0) continue;
    if (found >= 0)
      throw EMapError(NotBackup(path) + kTwoLines + QStringLiteral("It holds the document \"%1\" twice.").arg(name));
    found = i;
  }
  if (found < 0)
    throw EMapError(NotBackup(path) + kTwoLines +
                    QStringLiteral("It holds no document \"%1\".").arg(RestoreDocumentName()));
  return found;
}

// ---- values -------------------------------------------------------------------------------------

// The digits of text[at, at + n) as a number; -1 when they are not all digits.
int Digits(QStringView text, qsizetype at, qsizetype n) {
  // No sign or spaces are accepted, and a range running past the text gives -1. Example: ("12:05",
  // 3, 2) gives 5. Callers read at most four digits, which fit an int.
  if (at + n > text.size()) return -1;
  int v = 0;
  for (qsizetype i = at; i < at + n; ++i) {
    const char16_t c = text[i].unicode();
    if (c < u'0' || c > u'9') return -1;
    v = v * 10 + (c - u'0');
  }
  return v;
}

bool IsDateSeparator(QChar c) { return c == QLatin1Char('/') || c == QLatin1Char('-') || c == QLatin1Char('.'); }

// "D/M/YYYY", day first, with one or two digits for day and month.
std::optional<QDate> DayFirstDate(QStringView text, qsizetype& end) {
  qsizetype at = 0;
  auto number = [&](int maxDigits) -> int {
    qsizetype n = 0;
    while (n < maxDigits && at + n < text.size() && text[at + n].isDigit()) ++n;
    if (n == 0) return -1;
    const int v = Digits(text, at, n);
    at += n;
    return v;
  };
  const int day = number(2);
  if (day < 0 || at >= text.size() || !IsDateSeparator(text[at])) return std::nullopt;
  const QChar separator = text[at++];
  const int month = number(2);
  if (month < 0 || at >= text.size() || text[at] != separator) return std::nullopt;
  ++at;
  const qsizetype yearAt = at;
  const int year = number(4);
  if (year < 0 || at - yearAt != 4) return std::nullopt;
  const QDate d(year, month, day);
  if (!d.isValid()) return std::nullopt;
  end = at;
  return d;
}

std::optional<QTime> ClockTime(QStringView text) {
  // The Digits call at 3 succeeds only with at least five characters, so text[2] is inside the
  // text when it is read. Example: "9:05" fails, because "9:" is not two digits.
  const int h = Digits(text, 0, 2), m = Digits(text, 3, 2);
  if (h < 0 || m < 0 || text[2] != QLatin1Char(':')) return std::nullopt;
  int s = 0;
  if (text.size() > 5) {
    if (text.size() != 8 || text[5] != QLatin1Char(':') || (s = Digits(text, 6, 2)) < 0) return std::nullopt;
  } else if (text.size() != 5) {
    return std::nullopt;
  }
  // QTime refuses out-of-range values such as hour 24 or minute 60.
  const QTime t(h, m, s);
  if (!t.isValid()) return std::nullopt;
  return t;
}

// Text values are stored as their UTF-8 bytes.
void SetText(TFillValue& out, const QString& text) {
  out.type = TFillValue::Text;
  const QByteArray b = text.toUtf8();
  out.bytes.assign(b.constData(), size_t(b.size()));
}

QString Quote(const QString& text) { return QLatin1Char('"') + text + QLatin1Char('"'); }

// ---- the document -------------------------------------------------------------------------------

// The table document of a backup, with the version of the program that wrote it.
class TRestoreXMLImport : public TXMLImportBase {
public:
  QString SourceVersion;
  // Reads lines until the tables tag. The SourceVersion is taken from between the line's first '>'
  // and its last '<': "<SourceVersion>x</SourceVersion>" gives "x". Reaching the end without
  // tables gives false.
  bool FindTables() override {
    while (true) {
      ReadLine();
      if (AtEnd()) return false;
      if (CurrentTag() == QLatin1String("tables")) return true;
      if (CurrentTag() == QLatin1String("SourceVersion")) {
        const QString& line = CurrentLine();
        const qsizetype from = line.indexOf(QLatin1Char('>')) + 1, to = line.lastIndexOf(QLatin1Char('<'));
        if (from > 0 && to >= from) SourceVersion = line.mid(from, to - from);
      }
    }
  }
};

// One log line per row: every field of the row as name = value, then the function name and the
// message.
QString ErrorLine(const QString& table, const TTableRecord& row, const QString& message) {
  QString line = table + QStringLiteral(" : ");
  for (const TFieldDefinition& f : row.Fields) line += f.Name + QStringLiteral(" = ") + f.Value + QStringLiteral(", ");
  return line + QStringLiteral("Function : FillMDBFromXMLFile() ") + message;
}

// Database messages are cut at the first carriage return, so each stays on one log line.
QString FirstLine(const QString& text) {
  const qsizetype cut = text.indexOf(QLatin1Char('\r'));
  return cut < 0 ? text : text.left(cut);
}

}  // namespace

QString RestoreDocumentName() { return QStringLiteral("TTI ") + QStringLiteral("Mapping") + QStringLiteral(".xml"); }

// An empty result means the archive can be restored; otherwise the reason is returned. The
// extension is checked first, in any letter case.
QString CheckBackupArchive(const QString& path) {
  if (!path.endsWith(QLatin1String(".zip"), Qt::CaseInsensitive)) return NotBackup(path);
  try {
    ZipArchive archive;
    OpenBackup(path, archive);
  } catch (const Exception& e) {
    return e.message();
  }
  return {};
}

// A negative maxBytes sets no limit. The stated size is checked before anything is written, and
// the running total is checked again chunk by chunk, so an entry that inflates past its stated
// size or past the room is stopped early. NewOnly refuses an existing target. On any failure the
// partial target is removed.
void ExtractBackupDocument(const QString& path, const QString& target, int64_t maxBytes,
                           const std::function<bool()>& cancelled) {
  ZipArchive archive;
  const zip_int64_t index = OpenBackup(path, archive);
  zip_stat_t st;
  if (zip_stat_index(archive.za, zip_uint64_t(index), 0, &st) != 0 || !(st.valid & ZIP_STAT_SIZE))
    throw EMapError(NotBackup(path) + kTwoLines + QString::fromUtf8(zip_strerror(archive.za)));
  if ((st.valid & ZIP_STAT_ENCRYPTION_METHOD) && st.encryption_method != ZIP_EM_NONE)
    throw EMapError(NotBackup(path) + kTwoLines + QStringLiteral("Its document is encrypted."));
  if (maxBytes >= 0 && st.size > zip_uint64_t(maxBytes))
    throw EMapError(Format("The document of %s would take %d bytes; there is room for %d bytes only.",
                           {path, int64_t(std::min<zip_uint64_t>(st.size, INT64_MAX)), maxBytes}));
  QFile out(target);
  if (!out.open(QIODevice::WriteOnly | QIODevice::NewOnly))
    throw EMapError(Format("Unable to open the file named %s", {target}) + QStringLiteral("\r\n") + out.errorString());
  zip_file_t* file = nullptr;
  try {
    file = zip_fopen_index(archive.za, zip_uint64_t(index), 0);
    if (!file) throw EMapError(NotBackup(path) + kTwoLines + QString::fromUtf8(zip_strerror(archive.za)));
    std::vector<char> buffer(1 << 20);
    zip_uint64_t total = 0;
    while (true) {
      // Cancellation is checked before every 1 MiB chunk.
      if (cancelled && cancelled()) throw SilentAbort();
      const zip_int64_t n = zip_fread(file, buffer.data(), buffer.size());
      if (n < 0)
        throw EMapError(Format("The archive %s is damaged: %s", {path, QString::fromUtf8(zip_file_strerror(file))}));
      if (n == 0) break;
      total += zip_uint64_t(n);
      if (total > st.size || (maxBytes >= 0 && total > zip_uint64_t(maxBytes)))
        throw EMapError(Format("The archive %s is damaged: its document inflates to more than the %d bytes it states.",
                               {path, int64_t(std::min<zip_uint64_t>(st.size, INT64_MAX))}));
      if (out.write(buffer.data(), n) != n)
        throw EMapError(Format("Unable to write %s: %s", {target, out.errorString()}));
    }
    // An entry that ends short of its stated size counts as damaged.
    if (total != st.size)
      throw EMapError(Format("The archive %s is damaged: its document ends after %d of %d bytes.",
                             {path, int64_t(total), int64_t(std::min<zip_uint64_t>(st.size, INT64_MAX))}));
    zip_fclose(file);
    file = nullptr;
    if (!out.flush()) throw EMapError(Format("Unable to write %s: %s", {target, out.errorString()}));
    out.close();
    if (out.error() != QFileDevice::NoError)
      throw EMapError(Format("Unable to write %s: %s", {target, out.errorString()}));
  } catch (...) {
    if (file) zip_fclose(file);
    out.close();
    QFile::remove(target);
    throw;
  }
}

// Returns empty on success, or the reason otherwise. `out` is reset first, so a failure leaves an
// empty value. Text columns keep their value untrimmed; all other kinds are trimmed first.
QString ConvertValue(TColumnKind kind, const QString& text, TFillValue& out) {
  out = TFillValue();
  if (kind == TColumnKind::Text) {
    SetText(out, text);
    return {};
  }
  const QStringView t = QStringView(text).trimmed();
  switch (kind) {
    case TColumnKind::Integer: {
      if (const auto v = TryStrToInt(t)) {
        out.type = TFillValue::Integer, out.integer = *v;
        return {};
      }
      if (t.compare(QLatin1String("True"), Qt::CaseInsensitive) == 0 ||
          t.compare(QLatin1String("False"), Qt::CaseInsensitive) == 0) {
        // "True" has four characters and gives 1; "False" gives 0.
        out.type = TFillValue::Integer, out.integer = t.size() == 4 ? 1 : 0;
        return {};
      }
      // A column that held floating point numbers before: whole numbers still fit.
      if (const auto f = TryStrToFloat(t); f && std::isfinite(*f) && std::trunc(*f) == *f && std::fabs(*f) < 9.2e18) {
        out.type = TFillValue::Integer, out.integer = int64_t(*f);
        return {};
      }
      return Quote(text) + QStringLiteral(" is not a whole number");
    }
    case TColumnKind::Float: {
      std::optional<double> v = TryStrToFloat(t);
      // A decimal comma is accepted only when it is the one comma and there is no dot: "3,5" gives
      // 3.5.
      if (!v && t.count(QLatin1Char(',')) == 1 && !t.contains(QLatin1Char('.')))
        v = TryStrToFloat(t.toString().replace(QLatin1Char(','), QLatin1Char('.')));
      if (!v) return Quote(text) + QStringLiteral(" is not a number");
      out.type = TFillValue::Float, out.real = *v;
      return {};
    }
    case TColumnKind::Boolean: {
      if (t.compare(QLatin1String("True"), Qt::CaseInsensitive) == 0 ||
          t.compare(QLatin1String("Yes"), Qt::CaseInsensitive) == 0) {
        out.type = TFillValue::Integer, out.integer = 1;
      } else if (t.compare(QLatin1String("False"), Qt::CaseInsensitive) == 0 ||
                 t.compare(QLatin1String("No"), Qt::CaseInsensitive) == 0) {
        out.type = TFillValue::Integer, out.integer = 0;
      } else if (const auto f = TryStrToFloat(t)) {
        // Any non-zero number counts as true: "2" gives 1 and "0.0" gives 0.
        out.type = TFillValue::Integer, out.integer = *f != 0 ? 1 : 0;
      } else {
        return Quote(text) + QStringLiteral(" is not True or False");
      }
      return {};
    }
    case TColumnKind::Date:
    case TColumnKind::DateTime: {
      qsizetype end = 0;
      QDateTime d;
      // A day-first date with nothing after it is taken as the start of that day. If a rest
      // follows that is not a clock time, d stays invalid and the value is refused. Whatever was
      // accepted is stored as the database's date text.
      if (const std::optional<QDate> day = DayFirstDate(t, end)) {
        QStringView rest = t.mid(end).trimmed();
        if (rest.isEmpty()) {
          d = day->startOfDay();
        } else if (const std::optional<QTime> time = ClockTime(rest)) {
          d = QDateTime(*day, *time);
        }
      } else {
        d = DateFromSQL(t.toString());  // ISO-8601, as the database keeps it
      }
      if (!d.isValid()) return Quote(text) + QStringLiteral(" is not a date (day/month/year)");
      SetText(out, DateToSQL(d).toString());
      return {};
    }
    case TColumnKind::Time: {
      std::optional<QTime> time = ClockTime(t);
      if (!time) {
        // Accepted as "HH:mm", "HH:mm:ss" or ISO with milliseconds; stored as "HH:mm:ss".
        const QTime iso = QTime::fromString(t.toString(), Qt::ISODateWithMs);
        if (iso.isValid()) time = iso;
      }
      if (!time) return Quote(text) + QStringLiteral(" is not a time of day");
      SetText(out, time->toString(QStringLiteral("HH:mm:ss")));
      return {};
    }
    case TColumnKind::Binary: {
      // Strict base64: any character outside the alphabet fails the value.
      const auto decoded = QByteArray::fromBase64Encoding(
          t.toLatin1(), QByteArray::Base64Encoding | QByteArray::AbortOnBase64DecodingErrors);
      if (!decoded) return QStringLiteral("the value is not binary data in base64");
      out.type = TFillValue::Blob;
      out.bytes.assign(decoded.decoded.constData(), size_t(decoded.decoded.size()));
      return {};
    }
    case TColumnKind::Text: break;
  }
  // Any kind not handled above is stored as text.
  SetText(out, text);
  return {};
}

// ---- the fill -----------------------------------------------------------------------------------

TFillReport FillMDBFromXMLFile(const QString& documentPath, const QString& databasePath, Progress& progress,
                               int64_t maxBytes) {
  TFillReport report;
  progress.setPosition(0);
  if (progress.cancelled()) throw SilentAbort();
  TRestoreXMLImport reader;
  reader.HeaderOnly = true;
  reader.OpenForReading(documentPath);
  // At least 1, so the progress division never divides by zero.
  const int64_t size = std::max<int64_t>(1, QFileInfo(documentPath).size());
  if (!reader.FindTables())
    throw EMapError(QStringLiteral("The document %1 holds no tables.").arg(QFileInfo(documentPath).fileName()));
  report.SourceVersion = reader.SourceVersion;
  // The rows go into the new file through this fill; nothing is committed before the checks at the
  // end pass.
  TTableFill fill(databasePath, maxBytes);
  QStringList filled;
  std::vector<std::pair<QString, int64_t>> counts;
  int64_t rowsSeen = 0;
  auto tick = [&] {
    if (progress.cancelled()) throw SilentAbort();
    // Progress follows the reader's position in the document file, not a row count.
    progress.setPosition(std::min<int64_t>(100, reader.Position() * 100 / size));
  };
  while (reader.ReadTable()) {
    tick();
    const QString name = reader.TableName();
    const QString closing = QLatin1Char('/') + name;
    QString table = fill.FindTable(name);
    QString skipped;
    // A table is skipped when its name starts with 'z' in either case, when it is unknown to the
    // schema, or when it was already filled.
    if (name.startsWith(QLatin1Char('z'), Qt::CaseInsensitive))
      skipped = name + QStringLiteral(" : kept by the schema run, not restored");
    else if (table.isEmpty())
      skipped = name + QStringLiteral(" : not in the current schema, not restored");
    else if (filled.contains(table))
      skipped = name + QStringLiteral(" : appears again in the document, not restored twice");
    if (!skipped.isEmpty()) {
      report.SkippedTables << skipped;
      int64_t rows = 0;
      // A skipped table is consumed line by line up to its closing tag, counting its records for
      // the log.
      while (true) {
        reader.ReadLine();
        if (reader.AtEnd() || reader.CurrentTag() == closing || reader.CurrentTag() == QLatin1String("/tables")) break;
        if (reader.CurrentTag() == QLatin1String("/record")) ++rows;
      }
      if (!name.startsWith(QLatin1Char('z'), Qt::CaseInsensitive) && rows > 0)
        report.ErrorLines << Format("%s : %d rows not restored: the table is not in the current schema.", {name, rows});
      continue;
    }
    fill.BeginTable(table);
    filled << table;
    ++report.Tables;
    int64_t stored = 0, rowNumber = 0;
    // The column of each field name of the document, remembered by the field's place.
    std::vector<std::pair<QString, int>> columnOf;
    QStringList unknown;
    std::vector<TFillValue> values(size_t(fill.ColumnCount()));
    while (true) {
      reader.ClearRows();
      reader.ReadRow();
      if (!reader.Rows().empty()) {
        const TTableRecord& row = *reader.Rows().front();
        ++rowNumber;
        // Every slot is cleared for each row, so a column the row does not mention is stored
        // empty.
        for (TFillValue& v : values) v = TFillValue();
        QStringList problems;
        for (size_t i = 0; i < row.Fields.size(); ++i) {
          const TFieldDefinition& f = row.Fields[i];
          if (columnOf.size() <= i) columnOf.resize(i + 1, {QString(), -1});
          if (columnOf[i].first != f.Name) columnOf[i] = {f.Name, fill.ColumnIndex(f.Name)};
          const int column = columnOf[i].second;
          if (column < 0) {
            if (!unknown.contains(f.Name)) unknown << f.Name;
            continue;
          }
          const QString why = ConvertValue(fill.ColumnKind(column), f.Value, values[size_t(column)]);
          if (!why.isEmpty()) {
            // A value that fails to convert is cleared, and the row is stored without it.
            values[size_t(column)] = TFillValue();
            problems << Format("row %d, column %s: %s", {rowNumber, fill.ColumnName(column), why});
          }
        }
        try {
          fill.StoreRow(values);
          ++stored;
          if (!problems.isEmpty())
            report.ErrorLines << ErrorLine(
                name, row, problems.join(QStringLiteral("; ")) + QStringLiteral(" (stored without the value)"));
        } catch (const EDatabaseError& e) {
          problems << Format("row %d: %s", {rowNumber, FirstLine(e.message())});
          report.ErrorLines << ErrorLine(
              name, row, problems.join(QStringLiteral("; ")) + QStringLiteral(" (the row was not restored)"));
        }
        // Ticks every 4096 rows counted over all tables, which also checks for cancellation.
        if (++rowsSeen % kRowsPerStep == 0) tick();
      }
      // A table ends at its closing tag, at the tables' closing tag, or at the end of the file.
      if (reader.AtEnd() || reader.CurrentTag() == closing || reader.CurrentTag() == QLatin1String("/tables")) break;
    }
    fill.EndTable();
    for (const QString& column : unknown)
      report.ErrorLines << Format("%s : column %s is not in the current schema; its values were not restored.",
                                  {name, column});
    counts.push_back({table, stored});
    report.Records += stored;
    if (reader.AtEnd()) break;
  }
  // Stopping anywhere but at the closing tables tag means the document is truncated.
  if (reader.CurrentTag() != QLatin1String("/tables"))
    throw EMapError(QStringLiteral("The document %1 ends before its last table is complete.")
                        .arg(QFileInfo(documentPath).fileName()));
  for (const auto& [table, stored] : counts) {
    // Each filled table must hold exactly the rows counted as stored; otherwise the fill is
    // refused before the commit.
    const int64_t held = fill.RecordCount(table);
    if (held != stored)
      throw EMapError(
          Format("Table %s holds %d records after the fill; %d were stored from the document.", {table, held, stored}));
  }
  tick();
  fill.Commit();
  reader.CloseFile();
  progress.setPosition(100);
  return report;
}

// ---- the run ------------------------------------------------------------------------------------

void WriteRestoreLog(const QString& path, const QStringList& lines) {
  // An existing log is overwritten. Each line ends with CRLF.
  QFile f(path);
  if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
    throw EMapError(Format("Unable to open the file named %s", {path}) + QStringLiteral("\r\n") + f.errorString());
  for (const QString& line : lines) f.write(line.toUtf8() + "\r\n");
  if (!f.flush()) throw EMapError(Format("Unable to write %s: %s", {path, f.errorString()}));
}

// Each stage runs the test hook and then checks for cancellation. The QTemporaryDir, together with
// the extracted document, is removed when it goes out of scope. A negative MaxDocumentBytes lets
// the document take whatever space the temporary folder's volume has free.
TRestoreResult DoRestore(const TRestoreOptions& options, Progress& progress) {
  TRestoreResult result;
  const QString live = QDir::cleanPath(QFileInfo(options.DatabasePath).absoluteFilePath());
  const QString folder = QFileInfo(live).path();
  QString fresh;  // the new database while this run owns it
  auto stage = [&](const char* name) {
    if (options.AtStage) options.AtStage(QString::fromLatin1(name));
    if (progress.cancelled()) throw SilentAbort();
  };
  progress.begin(QStringLiteral("Preparing to Restore Data from Backup"),
                 QStringLiteral("Preparing Dataset for Restore"), QStringLiteral("Dataset : Mapping database"), 100);
  progress.setPosition(0);
  WaitCursor wait;
  try {
    if (!QFileInfo(folder).isDir()) throw EMapError(QStringLiteral("The folder %1 does not exist").arg(folder));
    const QString temp = options.TempFolder.isEmpty() ? QDir::tempPath() : options.TempFolder;
    QTemporaryDir work(temp + QStringLiteral("/trevanix-restore-XXXXXX"));
    if (!work.isValid())
      throw EMapError(QStringLiteral("Unable to make a temporary folder in %1: %2").arg(temp, work.errorString()));
    const QString document = work.filePath(RestoreDocumentName());
    int64_t room = options.MaxDocumentBytes;
    if (room < 0) room = std::max<int64_t>(0, QStorageInfo(work.path()).bytesAvailable());
    ExtractBackupDocument(options.ArchivePath, document, room, [&] { return progress.cancelled(); });
    stage("extracted");

    progress.setInformation(QStringLiteral("Restoring Data") + QStringLiteral(" ..."));
    // A hidden name beside the live database, with a random suffix; new suffixes are drawn until
    // the name is unused.
    do {
      fresh = folder + QStringLiteral("/.") + QFileInfo(live).fileName() + QStringLiteral(".restore-") +
              QString::number(QRandomGenerator::global()->generate() % 1000000u);
    } while (QFileInfo::exists(fresh));
    // A new, empty file, made by the connection with the program's page size.
    OpenConnection(dbnames::MappingRestore, fresh);
    try {
      // The schema is built on the new file; on failure its connection is closed before
      // rethrowing, and the file is removed in the cleanup below.
      ProcessDDF(dbnames::MappingDDF, dbnames::Mapping, dbnames::MappingRestore, true);
    } catch (...) {
      CloseConnection(dbnames::MappingRestore);
      throw;
    }
    CloseConnection(dbnames::MappingRestore);

    result.Fill = FillMDBFromXMLFile(document, fresh, progress, options.MaxDatabaseBytes);
    stage("filled");

    // The one-off data fixes, on the new file while it is still private to this run.
    OpenConnection(kRestoreConnection, fresh);
    // The configuration reads and writes of the data fixes go to the new file; the locations are
    // cleared on success and on failure alike.
    SetConfigLocation(TConfigLocation::Global, kRestoreConnection);
    SetConfigLocation(TConfigLocation::User, kRestoreConnection);
    try {
      RunDataFixesWithPalettes(kRestoreConnection);
    } catch (...) {
      ClearConfigLocations();
      CloseConnection(kRestoreConnection);
      throw;
    }
    ClearConfigLocations();
    CloseConnection(kRestoreConnection);

    const QString check = IntegrityCheckFile(fresh);
    if (check != QLatin1String("ok"))
      throw EMapError(QStringLiteral("The restored database failed its integrity check: ") + check);
    stage("checked");

    // Every connection is closed before the live file is replaced.
    CloseAllConnections();
    ClearConfigLocations();
    result.BackupPath = ReplaceDatabaseFile(fresh, live, [&] { stage("replacing"); });
    // The new file is now the live database, so the cleanup below must no longer remove it.
    fresh.clear();
    progress.setInformation(QStringLiteral("Process Complete"));
    if (!result.Fill.ErrorLines.isEmpty()) {
      result.LogPath = options.LogPath.isEmpty() ? folder + QStringLiteral("/RestoreLog.txt") : options.LogPath;
      // Setting 0 before writing the log means a failed log write, caught below, leaves the
      // restore counted as done and records the message in Error.
      result.Code = 0;  // the database is restored, whatever becomes of the log
      WriteRestoreLog(result.LogPath, result.Fill.ErrorLines);
    }
    result.Code = 0;
  } catch (const SilentAbort&) {
    result.Code = 1;
  } catch (const Exception& e) {
    // Code is already 0 here only when the log write failed; that result is kept.
    if (result.Code != 0) result.Code = AbortedOnReport(e, QStringLiteral("FillMDBFromXMLFile()")) ? 1 : -1;
    if (result.Code != 1) result.Error = e.message();
  } catch (const std::exception& e) {
    result.Code = AbortedOnReport(e, QStringLiteral("FillMDBFromXMLFile()")) ? 1 : -1;
    if (result.Code < 0) result.Error = QString::fromUtf8(e.what());
  }
  // Reached only before the swap succeeded. Both connections are closed, then the new file and its
  // journal are removed.
  if (!fresh.isEmpty()) {
    CloseConnection(dbnames::MappingRestore);
    CloseConnection(kRestoreConnection);
    QFile::remove(fresh);
    QFile::remove(fresh + QStringLiteral("-journal"));
  }
  progress.setPosition(0);
  progress.end(result.Code == 0);
  return result;
}

}  // namespace trevanix
