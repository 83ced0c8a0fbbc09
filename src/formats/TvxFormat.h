#pragma once
// The program's own text exchange format (".tvx"): the objects of chosen layers with their
// type, style and points, layer by layer. Reading creates a new layer group in the map with
// one layer per layer section. Positions travel unconverted.

#include "formats/Format.h"

#include <map>

namespace trevanix {

class TvxExporter : public Exporter {
public:
  ExportSummary write(const QString& path, const ExportRequest& what, Progress& progress) override;
};

class TvxImporter : public Importer {
public:
  ImportSummary read(const QString& path, ImportTarget& into, UserPrompts& ask, Progress& progress) override;
};

}  // namespace trevanix
