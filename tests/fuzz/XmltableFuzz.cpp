// The XML table document read back and filled into a database of the current schema: the
// reader keeps only rows with values, each value comes back through the writer's escaping
// unchanged, every conversion either gives a value or says why not, and the fill either
// stores what it reports (the file whole by SQLite's integrity check) or fails with a message
// and nothing else.
//
// Input: the document.
#include "FuzzSupport.h"

#include "backup/Restore.h"
#include "backup/XMLTable.h"
#include "base/Errors.h"
#include "base/Progress.h"
#include "store/db/Database.h"
#include "store/db/ReplaceDatabase.h"
#include "store/db/SchemaDefinition.h"

#include <QFile>

namespace trevanix::fuzz {

namespace {

// A database with the current schema, made once; each run fills a copy.
const QString& SchemaTemplate() {
  static const QString path = [] {
    const QString p = ScratchDir() + QStringLiteral("/schema.db");
    RemoveFile(p);
    OpenConnection(dbnames::MappingRestore, p);
    ProcessDDF(dbnames::MappingDDF, dbnames::Mapping, dbnames::MappingRestore, true);
    CloseAllConnections();
    return p;
  }();
  return path;
}

}  // namespace

int FuzzXmltable(const uint8_t* data, size_t size) {
  constexpr const char* kName = "xmltable";
  const QString document = ScratchDir() + QStringLiteral("/TTI Mapping.xml");
  WriteFile(document, std::string_view(reinterpret_cast<const char*>(data), size));

  // The reader on its own, whole tables at a time.
  TXMLImportBase reader;
  reader.OpenForReading(document);
  int tables = 0;
  if (reader.FindTables()) {
    while (reader.ReadTable() && ++tables < 10000) {
      for (const auto& row : reader.Rows()) {
        FUZZ_CHECK(kName, row->Count > 0 && row->Count == int(row->Fields.size()), "a row of no values was kept");
        for (const TFieldDefinition& f : row->Fields) {
          FUZZ_CHECK(kName, !f.Value.isEmpty(), "an empty value was kept for " + f.Name.toStdString());
          std::string escaped;
          const QByteArray utf8 = f.Value.toUtf8();
          AppendEscaped(escaped, std::string_view(utf8.constData(), size_t(utf8.size())));
          FUZZ_CHECK(kName, UnescapeXML(QString::fromStdString(escaped)) == f.Value,
                     "the escaping does not come back for " + f.Name.toStdString());
          for (TColumnKind kind : {TColumnKind::Text, TColumnKind::Integer, TColumnKind::Float, TColumnKind::Boolean,
                                   TColumnKind::Date, TColumnKind::Time, TColumnKind::DateTime, TColumnKind::Binary}) {
            TFillValue v;
            const QString why = ConvertValue(kind, f.Value, v);
            FUZZ_CHECK(
                kName, why.isEmpty() != (v.type == TFillValue::Null),
                "a conversion gave " + std::string(why.isEmpty() ? "no value and no reason" : "a value and a reason"));
          }
        }
      }
    }
  }
  reader.CloseFile();

  // The fill into a copy of the schema.
  const QString target = ScratchDir() + QStringLiteral("/fill.db");
  RemoveFile(target);
  FUZZ_CHECK(kName, QFile::copy(SchemaTemplate(), target), "the schema copy failed");
  NullProgress progress;
  try {
    const TFillReport report = FillMDBFromXMLFile(document, target, progress);
    FUZZ_CHECK(kName, report.Records >= 0, "a negative count");
    FUZZ_CHECK(kName, IntegrityCheckFile(target) == QLatin1String("ok"), "the filled file is damaged");
  } catch (const Exception& e) {
    FUZZ_CHECK(kName, !e.message().isEmpty(), "a failure without a message");
  }
  RemoveFile(target);
  RemoveFile(document);
  return 0;
}

}  // namespace trevanix::fuzz
