// A dBase table read on its own: every field inside its record, every record inside the file,
// and the character fields written again by the table writer read back the same.
//
// Input: a choice byte (bit 0: the code page file says UTF-8), then the table.
#include "FuzzSupport.h"

#include "base/Cp1252.h"
#include "base/Errors.h"
#include "formats/DbfTable.h"

#include <QFile>

namespace trevanix::fuzz {

int FuzzDbf(const uint8_t* data, size_t size) {
  constexpr const char* kName = "dbf";
  // Records and fields looked at per input: enough for every seed, few enough to stay fast.
  constexpr int kMaxCells = 4096;
  Input in(data, size);
  const bool utf8 = in.byte() & 1;
  const std::string_view bytes = in.rest();
  const QString path = ScratchDir() + QStringLiteral("/t.dbf");
  WriteFile(path, bytes);
  if (utf8)
    WriteFile(ScratchDir() + QStringLiteral("/t.cpg"), "UTF-8");
  else
    RemoveFile(ScratchDir() + QStringLiteral("/t.cpg"));

  std::unique_ptr<DbfTable> table;
  try {
    table = std::make_unique<DbfTable>(path);
  } catch (const EMapError&) {
    return 0;
  }
  const std::vector<DbfField>& fields = table->fields();
  int next = 1;
  for (const DbfField& f : fields) {
    FUZZ_CHECK(kName, f.offset == next && f.length >= 0 && f.offset + f.length <= table->recordLength(),
               "field " + Text(f.name) + " at " + std::to_string(f.offset) + " of " + std::to_string(f.length) + " bytes");
    next = f.offset + f.length;
    FUZZ_CHECK(kName, table->fieldIndex(f.name) >= 0 && fields[size_t(table->fieldIndex(f.name))].name.compare(f.name, Qt::CaseInsensitive) == 0,
               "field " + Text(f.name) + " is not found by its name");
  }
  FUZZ_CHECK(kName, int64_t(table->recordCount()) * table->recordLength() <= int64_t(bytes.size()),
             std::to_string(table->recordCount()) + " records of " + std::to_string(table->recordLength()) + " bytes");

  const int records = fields.empty() ? 0 : std::min(table->recordCount(), kMaxCells / int(fields.size()) + 1);
  std::vector<int> character;
  std::vector<DbfWriter::Field> columns;
  for (size_t i = 0; i < fields.size(); ++i)
    if (fields[i].type == 'C' && fields[i].length >= 1 && fields[i].length <= 254) {
      character.push_back(int(i));
      columns.push_back({QStringLiteral("F%1").arg(i), fields[i].length});
    }
  std::unique_ptr<DbfWriter> writer = columns.empty() ? nullptr : std::make_unique<DbfWriter>(columns);
  for (int r = 0; r < records; ++r) {
    table->deleted(r);
    for (size_t i = 0; i < fields.size(); ++i) {
      const std::string_view cell = table->fieldBytes(r, int(i));
      FUZZ_CHECK(kName, cell.size() == size_t(fields[i].length), "cell of record " + std::to_string(r));
      table->fieldText(r, int(i));
    }
    if (!writer) continue;
    QStringList values;
    for (int i : character) values << table->decode(table->fieldBytes(r, i));
    writer->addRecord(values);
  }
  if (!writer || utf8) return 0;  // texts in UTF-8 need not fit a Windows-1252 table

  // Written again and read back, every text is what it was (the writer pads with blanks).
  const QByteArray again = writer->bytes(2024, 1, 2);
  const QString copy = ScratchDir() + QStringLiteral("/u.dbf");
  WriteFile(copy, std::string_view(again.constData(), size_t(again.size())));
  const DbfTable back(copy);
  FUZZ_CHECK(kName, back.recordCount() == records && back.fields().size() == character.size(), "the copy's shape");
  for (int r = 0; r < records; ++r)
    for (size_t c = 0; c < character.size(); ++c) {
      QString was = table->decode(table->fieldBytes(r, character[c]));
      QString now = back.decode(back.fieldBytes(r, int(c)));
      while (was.endsWith(QLatin1Char(' '))) was.chop(1);
      while (now.endsWith(QLatin1Char(' '))) now.chop(1);
      FUZZ_CHECK(kName, was == now, "record " + std::to_string(r) + " field " + std::to_string(c) + ": '" + Text(was) +
                                        "' came back as '" + Text(now) + "'");
    }
  return 0;
}

}  // namespace trevanix::fuzz
