/*
 * Writes database tables into the one-element-per-line XML document and scans such a document back
 * into rows. Writing appends each line to the shared out_ buffer, and Flush hands that buffer to a
 * sink or the file once it passes kFlushAt bytes and at the footer. Each value goes through
 * AppendValueText, which picks its text by column kind and then escapes it. Reading cuts the file
 * into lines in ReadLine, which also records the current tag; FindTables, ReadTable, ReadRow and
 * ReadValue each call it in turn and decide by that tag. A whole document comes from
 * OpenForWriting, WriteHeader, the tables, WriteFooter and CloseFile, in that order.
 */
#include "backup/XMLTable.h"

#include "base/Errors.h"
#include "base/Format.h"
#include "store/db/SchemaDefinition.h"

#include <QDateTime>
#include <charconv>
#include <cmath>
#include <cstring>

namespace trevanix {

namespace {

// Buffered size (64 KiB) at which Line hands the text on; WriteRow appends column lines without
// this check, so the buffer can pass it until the next Line call.
constexpr size_t kFlushAt = 1 << 16;
// The two line breaks ReadLine can record in terminator_.
const QString kCrLf = QStringLiteral("\r\n"), kLf = QStringLiteral("\n");

void AppendInt(std::string& out, int64_t v) {
  char buf[24];
  const auto r = std::to_chars(buf, buf + sizeof buf, v);
  out.append(buf, r.ptr);
}

void AppendFloat(std::string& out, double v) {
  char buf[400];
  std::to_chars_result r;
  const double a = std::fabs(v);
  // Plain decimals in the everyday range (coordinates, bounds, sizes), the exponent form
  // beyond it; either way the shortest text that reads back as the same double.
  if (a == 0 || (a >= 1e-5 && a < 1e16))
    r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed);
  else
    r = std::to_chars(buf, buf + sizeof buf, v);
  out.append(buf, r.ptr);
}

// Only the last two digits are written, the tens taken modulo 10: 7 gives "07" and 123 gives "23".
void Append2(std::string& out, int v) {
  out.push_back(char('0' + v / 10 % 10));
  out.push_back(char('0' + v % 10));
}

// Day first: 5 March 2024 writes "05/03/2024", with the year written as its halves 20 and 24.
void AppendDate(std::string& out, const QDate& d) {
  Append2(out, d.day());
  out.push_back('/');
  Append2(out, d.month());
  out.push_back('/');
  const int y = d.year();
  Append2(out, y / 100);
  Append2(out, y % 100);
}

// The seconds are the last field, so milliseconds are dropped.
void AppendTime(std::string& out, const QTime& t) {
  Append2(out, t.hour());
  out.push_back(':');
  Append2(out, t.minute());
  out.push_back(':');
  Append2(out, t.second());
}

// A stored date-time: ISO-8601 text, or a number of days since 30 December 1899.
QDateTime StoredDateTime(const TCellValue& v) {
  // Numeric values are day counts handed to DaysToDateTime; any type other than integer, float and
  // text gives an invalid date-time, which the writer turns into empty text.
  if (v.type == TCellValue::Integer) return DaysToDateTime(double(v.integer));
  if (v.type == TCellValue::Float) return DaysToDateTime(v.real);
  if (v.type != TCellValue::Text) return {};
  const QString text = QString::fromUtf8(v.bytes.data(), qsizetype(v.bytes.size())).trimmed();
  // Text tries ISO with milliseconds, then the space-separated form, then a bare ISO date taken at
  // the start of that day; if all three fail the result stays invalid.
  QDateTime d = QDateTime::fromString(text, Qt::ISODateWithMs);
  if (!d.isValid()) d = QDateTime::fromString(text, QStringLiteral("yyyy-MM-dd HH:mm:ss"));
  if (!d.isValid()) {
    const QDate day = QDate::fromString(text, Qt::ISODate);
    if (day.isValid()) d = day.startOfDay();
  }
  return d;
}

// Text that is a time alone is parsed as one; any other value, or text that fails both time forms,
// goes through StoredDateTime and keeps only its time of day, or is invalid when that fails too.
QTime StoredTime(const TCellValue& v) {
  if (v.type == TCellValue::Text) {
    const QString text = QString::fromUtf8(v.bytes.data(), qsizetype(v.bytes.size())).trimmed();
    QTime t = QTime::fromString(text, Qt::ISODateWithMs);
    if (!t.isValid()) t = QTime::fromString(text, Qt::ISODate);
    if (t.isValid()) return t;
  }
  const QDateTime d = StoredDateTime(v);
  return d.isValid() ? d.time() : QTime();
}

// Day 0 of the day numbers: a date-time on or before it is written as empty text.
const QDateTime& DayZero() {
  // Built once, on first use, as midnight of day 0.
  static const QDateTime zero(QDate(1899, 12, 30), QTime(0, 0));
  return zero;
}

void AppendBase64(std::string& out, std::string_view bytes) {
  // fromRawData wraps the bytes without copying them; only the base64 result is allocated.
  const QByteArray b = QByteArray::fromRawData(bytes.data(), qsizetype(bytes.size())).toBase64();
  out.append(b.constData(), size_t(b.size()));
}

QString OpenFailure(const QString& fileName) {
  return Format("Unable to open the file named %s", {fileName}) +
         QStringLiteral("\r\nPerhaps it is being used by another application?");
}

}  // namespace

// ---- values -------------------------------------------------------------------------------------

void AppendEscaped(std::string& out, std::string_view text) {
  // One pass gives what the replacements in turn ("&" first) give.
  size_t plain = 0;
  // Runs of plain characters are appended in one piece: for "a<b" the loop appends "a" and "&lt;",
  // and the tail "b" follows after the loop.
  for (size_t i = 0; i < text.size(); ++i) {
    const char* ref = nullptr;
    switch (text[i]) {
      case '&': ref = "&amp;"; break;
      case '<': ref = "&lt;"; break;
      case '>': ref = "&gt;"; break;
      case '"': ref = "&quot;"; break;
      case '\'': ref = "&apos;"; break;
      default: continue;
    }
    out.append(text.data() + plain, i - plain);
    out.append(ref);
    plain = i + 1;
  }
  out.append(text.data() + plain, text.size() - plain);
}

// Text without an ampersand has nothing to decode and comes back untouched; "&amp;" is replaced
// last, so "&amp;lt;" becomes "&lt;" and is not decoded a second time.
QString UnescapeXML(QString text) {
  if (!text.contains(QLatin1Char('&'))) return text;
  text.replace(QLatin1String("&lt;"), QLatin1String("<"));
  text.replace(QLatin1String("&gt;"), QLatin1String(">"));
  text.replace(QLatin1String("&quot;"), QLatin1String("\""));
  text.replace(QLatin1String("&apos;"), QLatin1String("'"));
  text.replace(QLatin1String("&amp;"), QLatin1String("&"));
  return text;
}

void AppendValueText(std::string& out, TColumnKind kind, const TCellValue& v) {
  // Null writes nothing whatever the column kind, so it reads back as an absent column.
  if (v.type == TCellValue::Null) return;
  switch (kind) {
    case TColumnKind::Date:
    case TColumnKind::DateTime: {
      const QDateTime d = StoredDateTime(v);
      // A date at or before day 0, or a value that does not parse, gives empty text rather than a
      // date.
      if (!d.isValid() || d <= DayZero()) return;
      AppendDate(out, d.date());
      if (kind == TColumnKind::DateTime) {
        out.push_back(' ');
        AppendTime(out, d.time());
      }
      return;
    }
    case TColumnKind::Time: {
      const QTime t = StoredTime(v);
      if (t.isValid()) AppendTime(out, t);
      return;
    }
    // Only numeric booleans become True/False; a boolean column holding any other type falls
    // through and is written by its stored type below.
    case TColumnKind::Boolean:
      if (v.type == TCellValue::Integer) return out.append(v.integer != 0 ? "True" : "False"), void();
      if (v.type == TCellValue::Float) return out.append(v.real != 0 ? "True" : "False"), void();
      break;
    default: break;
  }
  switch (v.type) {
    case TCellValue::Integer: AppendInt(out, v.integer); break;
    case TCellValue::Float: AppendFloat(out, v.real); break;
    case TCellValue::Text: AppendEscaped(out, v.bytes); break;
    // Bytes in a text column are written escaped; bytes in any other column are written as base64.
    case TCellValue::Blob:
      if (kind == TColumnKind::Text)
        AppendEscaped(out, v.bytes);  // text stored as bytes
      else
        AppendBase64(out, v.bytes);
      break;
    case TCellValue::Null: break;
  }
}

// ---- the file -----------------------------------------------------------------------------------

TXMLBase::~TXMLBase() {
  try {
    CloseFile();
  } catch (const Exception&) {
    // a destructor cannot report; callers that care close the file themselves
  }
}

// Closing first flushes and releases any earlier file or sink, so nothing of the old document
// reaches the new one.
void TXMLBase::OpenFile(const QString& fileName, QIODevice::OpenMode mode) {
  CloseFile();
  fileName_ = fileName;
  file_.setFileName(fileName);
  if (!file_.open(mode)) throw EMapError(OpenFailure(fileName));
}

// After CloseFile has closed the file its error text is no longer consulted, and the message uses
// the generic phrase instead.
void TXMLBase::IOError() const {
  const QString what = file_.isOpen() ? file_.errorString() : QStringLiteral("the output failed");
  throw EMapError(QStringLiteral("I/O error writing %1: %2").arg(fileName_, what));
}

// A sink takes priority over the file; with neither, the text is dropped but still added to
// written_.
void TXMLBase::Flush() {
  if (out_.empty()) return;
  if (sink_) {
    sink_->Write(out_);
  } else if (file_.isOpen()) {
    if (file_.write(out_.data(), qint64(out_.size())) != qint64(out_.size())) IOError();
  }
  written_ += int64_t(out_.size());
  out_.clear();
}

// The buffer goes out before the sink pointer is cleared, so buffered text reaches the sink; the
// file's flush result and error state are checked after closing, and either failure raises through
// IOError.
void TXMLBase::CloseFile() {
  if (sink_ || file_.isOpen()) {
    Flush();
    sink_ = nullptr;
    if (file_.isOpen()) {
      const bool ok = file_.flush();
      file_.close();
      if (!ok || file_.error() != QFileDevice::NoError) IOError();
    }
  }
}

// ---- writing ------------------------------------------------------------------------------------

void TXMLExportBase::OpenForWriting(const QString& fileName) {
  // OpenFile has already closed the previous target; the buffer and the byte count start over for
  // the new document.
  OpenFile(fileName, QIODevice::WriteOnly | QIODevice::Truncate);
  out_.clear();
  written_ = 0;
}

void TXMLExportBase::OpenForWriting(TByteSink& sink) {
  // Any current file or sink is flushed and closed before the new sink replaces it; the file name
  // is cleared because there is no file for messages to name.
  CloseFile();
  fileName_.clear();
  sink_ = &sink;
  out_.clear();
  written_ = 0;
}

bool TXMLExportBase::IncludeField(const QByteArray&) { return true; }

void TXMLExportBase::WriteRowExtras(TTableRows&) {}

// Every line ends with CR LF, and the flush check runs once the line is complete, so a block
// handed on here always ends at a line break.
void TXMLExportBase::Line(int spaces, std::string_view text) {
  out_.append(size_t(spaces), ' ');
  out_.append(text);
  out_.append("\r\n");
  if (out_.size() >= kFlushAt) Flush();
}

void TXMLExportBase::WriteHeader() {
  Line(0, "<?xml version=\"1.0\"?>");
  Line(0, "<root>");
  Line(2, "<tables>");
}

void TXMLExportBase::WriteFooter() {
  Line(2, "</tables>");
  Line(0, "</root>");
  Flush();
}

// Clearing included_ makes the first WriteRow of this table ask IncludeField about every column
// anew.
void TXMLExportBase::BeginTable(const QString& tableName) {
  table_ = tableName.toUtf8();
  included_.clear();
  // The table name is written as given, without escaping.
  Line(4, "<" + table_.toStdString() + ">");
}

void TXMLExportBase::EndTable() { Line(4, "</" + table_.toStdString() + ">"); }

void TXMLExportBase::WriteRow(TTableRows& rows) {
  const int n = rows.ColumnCount();
  // The columns are decided once per table, and again when a row arrives with a different column
  // count.
  if (included_.size() != size_t(n)) {
    included_.assign(size_t(n), 0);
    for (int i = 0; i < n; ++i) included_[size_t(i)] = IncludeField(rows.ColumnName(i)) ? 1 : 0;
  }
  Line(6, "<record>");
  for (int i = 0; i < n; ++i) {
    // Left-out columns and columns the row lacks write no element at all.
    if (!included_[size_t(i)] || !rows.HasColumn(i)) continue;
    const QByteArray& name = rows.ColumnName(i);
    // Column elements are built straight into the buffer at indent 8, one per line, without going
    // through Line.
    out_.append(8, ' ');
    out_.push_back('<');
    out_.append(name.constData(), size_t(name.size()));
    out_.push_back('>');
    AppendValueText(out_, rows.ColumnKind(i), rows.Value(i));
    out_.append("</");
    out_.append(name.constData(), size_t(name.size()));
    out_.append(">\r\n");
  }
  WriteRowExtras(rows);
  Line(6, "</record>");
}

void TXMLExportBase::WriteTable(const QString& tableName, TTableRows& rows) {
  BeginTable(tableName);
  while (rows.Next()) WriteRow(rows);
  EndTable();
}

// ---- reading ------------------------------------------------------------------------------------

const QString* TTableRecord::Find(const QString& name) const {
  // A linear search; when names repeat, the first field wins.
  for (const TFieldDefinition& f : Fields)
    if (f.Name == name) return &f.Value;
  return nullptr;
}

void TXMLImportBase::OpenForReading(const QString& fileName) {
  // Unbuffered because ReadLine does its own block reads into block_.
  OpenFile(fileName, QIODevice::ReadOnly | QIODevice::Unbuffered);
  blockAt_ = blockLength_ = 0;
  atEnd_ = false;
  line_.clear();
  tag_.clear();
  tagPos_ = -1;
  rows_.clear();
}

void TXMLImportBase::ReadLine() {
  // Reading without an open file acts as an immediate end of file.
  if (!file_.isOpen()) {
    atEnd_ = true;
    return;
  }
  // The file is read in large blocks and cut into lines here: a line costs no allocation,
  // and only a line that runs over the end of a block is copied.
  const char* raw = nullptr;
  qsizetype length = 0;
  raw_.resize(0);
  while (true) {
    if (blockAt_ >= blockLength_) {
      // The block buffer is 1 MiB, allocated on first use and reused for every read.
      if (block_.size() < (1 << 20)) block_.resize(1 << 20);
      const qint64 n = file_.read(block_.data(), block_.size());
      // A read error raises; a read of 0 bytes ends the loop, leaving in raw_ any last line that
      // had no line break.
      if (n < 0) throw EMapError(QStringLiteral("I/O error reading %1: %2").arg(fileName_, file_.errorString()));
      blockAt_ = 0;
      blockLength_ = qsizetype(n);
      if (n == 0) break;
    }
    const char* start = block_.constData() + blockAt_;
    const auto* nl = static_cast<const char*>(std::memchr(start, '\n', size_t(blockLength_ - blockAt_)));
    const qsizetype take = nl ? qsizetype(nl - start) + 1 : blockLength_ - blockAt_;
    blockAt_ += take;
    // When a whole line lies inside the block and nothing is carried over, it is used in place
    // without copying.
    if (nl && raw_.isEmpty()) {
      raw = start;
      length = take;
      break;
    }
    // Otherwise the piece is carried in raw_, and reading continues into the next block until a
    // line break or the end.
    raw_.append(start, take);
    if (nl) break;
  }
  if (!raw) {
    raw = raw_.constData();
    length = raw_.size();
  }
  // Only an empty read with nothing carried over marks the end, so a last line without a break is
  // still returned first.
  if (length == 0) {
    atEnd_ = true;
    return;
  }
  qsizetype cut = length;
  // A '\r' is removed only together with a following '\n': "ab\r\n" (length 4) gives cut 2 and
  // terminator CR LF, "ab\n" gives LF, and a final "ab" with no break gives an empty terminator.
  if (cut > 0 && raw[cut - 1] == '\n') --cut;
  if (cut > 0 && cut < length && raw[cut - 1] == '\r') --cut;
  terminator_ = length - cut == 2 ? kCrLf : length - cut == 1 ? kLf : QString();
  line_.resize(0);
  // Appending the bytes to the QString decodes them as UTF-8; resizing to 0 first keeps line_'s
  // storage.
  line_.append(QByteArray::fromRawData(raw, cut));
  const qsizetype lt = line_.indexOf(QLatin1Char('<'));
  // A line without '<', or without a '>' after it, leaves tag_ and tagPos_ as they were.
  if (lt < 0) return;
  const qsizetype gt = line_.indexOf(QLatin1Char('>'), lt + 1);
  if (gt < 0) return;
  tagPos_ = lt;
  // For "    <record>" the tag is "record" and tagPos_ is 4.
  tag_ = line_.mid(lt + 1, gt - lt - 1);
}

bool TXMLImportBase::FindTables() {
  while (true) {
    ReadLine();
    if (atEnd_) return false;
    if (tag_ == QLatin1String("tables")) return true;
  }
}

bool TXMLImportBase::ReadTable() {
  rows_.clear();
  ReadLine();
  // The first tag after "<tables>" or after a table's closing line names the next table;
  // "</tables>" or the end of the file stops.
  if (atEnd_ || tag_ == QLatin1String("/tables")) return false;
  tableName_ = tag_;
  // With HeaderOnly set only the name is taken, and the caller reads the rows itself.
  if (HeaderOnly) return true;
  const QString closing = QLatin1Char('/') + tableName_;
  while (!atEnd_ && tag_ != closing) ReadRow();
  return true;
}

void TXMLImportBase::ReadRow() {
  ReadLine();
  // The table's closing line adds no row; ReadTable's loop then sees that tag and stops.
  if (atEnd_ || tag_ == QLatin1Char('/') + tableName_) return;
  // This line opens the row, whatever its tag.
  auto row = std::make_unique<TTableRecord>();
  while (true) {
    ReadLine();
    if (atEnd_ || tag_ == QLatin1String("/record")) break;
    ReadValue(*row);
  }
  // A record with no non-empty value is not kept.
  if (row->Count > 0) rows_.push_back(std::move(row));
}

void TXMLImportBase::ReadValue(TTableRecord& row) {
  // Copied because reading further lines overwrites tag_ and tagPos_.
  const QString tag = tag_;
  const qsizetype pos = tagPos_;
  const QString closing = QStringLiteral("</") + tag + QLatin1Char('>');
  QString text = line_;
  bool complete = text.contains(closing);
  while (!complete) {
    const QString lineBreak = terminator_;
    ReadLine();
    if (atEnd_) break;
    // The value goes on over the next line, joined by the line break that ended it.
    text += lineBreak + line_;
    complete = line_.contains(closing);
  }
  line_ = text;
  tag_ = tag;             // the closing line of a long value does not change the element being read
  if (!complete) return;  // the file ended inside the value: it is dropped
  // The slice assumes the text ends with the closing tag: "        <NAME>Bob</NAME>" has pos 8 and
  // a 4-letter tag, so start is 14 and length 24 - 14 - 7 = 3, giving "Bob".
  const qsizetype start = pos + tag.size() + 2;
  const qsizetype length = text.size() - start - (tag.size() + 3);
  value_ = length > 0 ? UnescapeXML(text.mid(start, length)) : QString();
  // An empty value adds no field, which is how null and empty values come back absent.
  if (value_.isEmpty()) return;
  row.Fields.push_back({tag, value_});
  row.Count = int(row.Fields.size());
}

}  // namespace trevanix
