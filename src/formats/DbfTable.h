#pragma once
// dBase III tables: the attribute tables of shapefiles. The reader checks the header, the
// field descriptors and the record area against the file's size before anything is read;
// the writer builds a table of character fields.

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <string_view>
#include <vector>

namespace trevanix {

struct DbfField {
  QString name;
  char type = 'C';  // C, N, F, L, D, M, ...
  int offset = 0;   // from the start of the record (byte 0 is the deletion flag)
  int length = 0;
  int decimals = 0;
};

class DbfTable {
public:
  // Reads the file. EMapError naming the file for a header or descriptor that does not fit
  // the file, or a record area that the file is too short for.
  explicit DbfTable(const QString& path);

  const QString& path() const { return path_; }
  const std::vector<DbfField>& fields() const { return fields_; }
  int recordCount() const { return recordCount_; }
  int recordLength() const { return recordLength_; }
  // -1 when no field has the name (compared without case).
  int fieldIndex(const QString& name) const;
  // The names of the character fields, in order.
  QStringList characterFields() const;
  // The names of the fields whose values read as text: character and numeric ones, in order.
  QStringList labelFields() const;
  // The first value of a field that is not blank (empty when there is none).
  QString firstValue(int field) const;

  // Record numbers run from 0; out of range raises EMapError.
  bool deleted(int record) const;
  std::string_view fieldBytes(int record, int field) const;
  // The field's text in the table's code page, trimmed.
  QString fieldText(int record, int field) const;
  QString decode(std::string_view bytes) const;

private:
  QString path_;
  QByteArray data_;
  std::vector<DbfField> fields_;
  int headerLength_ = 0;
  int recordLength_ = 0;
  int recordCount_ = 0;
  bool utf8_ = false;
};

// A table of character fields, written in one go.
class DbfWriter {
public:
  struct Field {
    QString name;  // up to 10 characters
    int length;    // 1 .. 254
  };
  explicit DbfWriter(std::vector<Field> fields);
  // One record; missing values are empty, texts are cut to the field's length in Windows-1252.
  void addRecord(const QStringList& values);
  int recordCount() const { return count_; }
  // The whole file: header with the given date, the records, the end-of-file byte.
  QByteArray bytes(int year, int month, int day) const;

private:
  std::vector<Field> fields_;
  int recordLength_ = 1;
  int count_ = 0;
  QByteArray records_;
};

}  // namespace trevanix
