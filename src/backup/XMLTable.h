#pragma once
// The XML table document: every table of a database, every row, every column value as text.
//
// The document is laid out one element per line, CR LF after every line, indented by spaces:
//
//   <?xml version="1.0"?>
//   <root>
//     <SourceVersion>5.6.8</SourceVersion>      (documents of backups only)
//     <tables>
//       <TABLE>
//         <record>
//           <COLUMN>value</COLUMN>
//         </record>
//       </TABLE>
//     </tables>
//   </root>
//
// The reader is a line scanner that knows this one shape, not a general XML parser. Text is
// UTF-8. Values are escaped "&" first, then "<", ">", '"' and "'"; table and column names are
// written as the database gives them. Value texts by column kind: date-times as
// "DD/MM/YYYY HH:NN:SS", dates "DD/MM/YYYY", times "HH:NN:SS" (a date or date-time on or
// before 30 December 1899 gives empty text), booleans "True"/"False", numbers with a point
// (floats in their shortest form that reads back to the same double), binary values in
// base64, text as it is (line breaks included, so a value may run over several lines), null
// as empty text. An empty value is read back as a column absent from its row.

#include "store/db/TableSnapshot.h"

#include <QByteArray>
#include <QFile>
#include <QString>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace trevanix {

// Where a document being written goes when it is not a file (an archive entry, a comparison).
class TByteSink {
public:
  virtual ~TByteSink() = default;
  virtual void Write(std::string_view bytes) = 0;
};

// Owns the text file of a document.
class TXMLBase {
public:
  virtual ~TXMLBase();
  // Closes the file if it is open; nothing otherwise. Text still buffered is written first.
  void CloseFile();
  const QString& FileName() const { return fileName_; }

protected:
  // "Unable to open the file named NAME" CR LF "Perhaps it is being used by another
  // application?" when the file cannot be opened.
  void OpenFile(const QString& fileName, QIODevice::OpenMode mode);
  [[noreturn]] void IOError() const;

  QFile file_;
  QString fileName_;
  TByteSink* sink_ = nullptr;
  std::string out_;      // written text not yet handed on
  int64_t written_ = 0;  // handed on
  void Flush();
};

class TXMLExportBase : public TXMLBase {
public:
  // Creates or overwrites the file.
  void OpenForWriting(const QString& fileName);
  // Writes into a sink instead of a file (the sink outlives the writing).
  void OpenForWriting(TByteSink& sink);

  // Whether a column is written: every column here.
  virtual bool IncludeField(const QByteArray& columnName);
  // Called after the last column of each row, before "</record>"; writes nothing here.
  virtual void WriteRowExtras(TTableRows& rows);
  // The table's opening line, every row still to come from `rows`, the closing line.
  virtual void WriteTable(const QString& tableName, TTableRows& rows);
  // The lines down to and including "<tables>".
  virtual void WriteHeader();
  // "</tables>" and "</root>".
  void WriteFooter();

  // WriteTable in steps, for a caller that hands the document on as it grows.
  void BeginTable(const QString& tableName);
  // Writes the current row of `rows` (after a Next() that returned true).
  void WriteRow(TTableRows& rows);
  void EndTable();
  // Hands the text written so far on to the file or sink.
  void FlushText() { Flush(); }
  // Bytes written so far (handed on or buffered).
  int64_t BytesWritten() const { return written_ + int64_t(out_.size()); }

protected:
  void Line(int spaces, std::string_view text);

private:
  QByteArray table_;
  std::vector<char> included_;  // per column of the current table: 1 written, 0 left out; empty: not decided
};

// A column of a row read back.
struct TFieldDefinition {
  QString Name;
  QString Value;
};

// One row read back.
struct TTableRecord {
  int Count = 0;
  std::vector<TFieldDefinition> Fields;
  // The value of a column, or nullptr when the row has none.
  const QString* Find(const QString& name) const;
};

class TXMLImportBase : public TXMLBase {
public:
  void OpenForReading(const QString& fileName);
  // Skips lines until the current tag is "tables"; false at the end of the file.
  virtual bool FindTables();
  // The next table: false at "</tables>" or the end of the file. Unless HeaderOnly is set,
  // its rows are then in Rows().
  bool ReadTable();
  // The next row of the current table, appended to Rows() (nothing at the table's end).
  void ReadRow();
  // The next line; the current tag becomes the text between its first "<" and the first ">"
  // after it (a line without them keeps the tag).
  void ReadLine();

  const QString& TableName() const { return tableName_; }
  const std::vector<std::unique_ptr<TTableRecord>>& Rows() const { return rows_; }
  int RowCount() const { return int(rows_.size()); }
  void ClearRows() { rows_.clear(); }
  bool HeaderOnly = false;
  const QString& CurrentTag() const { return tag_; }
  const QString& CurrentLine() const { return line_; }
  // Bytes of the file read so far.
  int64_t Position() const { return file_.isOpen() ? file_.pos() - (blockLength_ - blockAt_) : 0; }
  // True once a read found no line left.
  bool AtEnd() const { return atEnd_; }

private:
  void ReadValue(TTableRecord& row);

  QString tableName_;
  QByteArray block_;  // the block of the file being cut into lines
  qsizetype blockAt_ = 0, blockLength_ = 0;
  QByteArray raw_;  // a line that ran over the end of a block
  QString line_;
  QString terminator_;  // the line break that ended the current line ("\r\n", "\n" or none)
  QString tag_;
  qsizetype tagPos_ = -1;
  QString value_;
  std::vector<std::unique_ptr<TTableRecord>> rows_;
  bool atEnd_ = false;
};

// The escaping of values, and its reverse (each reference decoded once).
void AppendEscaped(std::string& out, std::string_view text);
QString UnescapeXML(QString text);
// The text of one value as the writer puts it (before escaping).
void AppendValueText(std::string& out, TColumnKind kind, const TCellValue& value);

}  // namespace trevanix
