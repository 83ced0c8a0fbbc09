#pragma once
// The one list of exchange formats. The command line's --format names and help, the import
// and export menus and the file-dialog filters all read it.

#include "formats/Format.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <vector>

namespace trevanix {

struct FormatEntry {
  QString key;                                              // the command line's FMT: the usual file extension
  QString title;                                            // shown in menus and help
  QStringList extensions;                                   // the first is the default for saving
  QString filter;                                           // the open-dialog filter, "Title|*.ext"
  bool exportsToFolder;                                     // the export writes one file set per layer into a folder
  std::function<std::unique_ptr<Importer>()> makeImporter;  // empty: cannot read
  std::function<std::unique_ptr<Exporter>()> makeExporter;  // empty: cannot write
  // The export writes positions in a coordinate system the user chooses (ExportRequest::coordSystem).
  bool exportChoosesSystem = false;
  // The import reads a folder, not a file.
  bool importsFolder = false;
};

const std::vector<FormatEntry>& Formats();
// The entry of a key (without case); nullptr when none.
const FormatEntry* FindFormat(const QString& key);
// "key  title" lines of the formats that can import (or export), for help texts.
QString FormatHelp(bool forImport);

}  // namespace trevanix
