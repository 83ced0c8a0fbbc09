#pragma once
// Stored palettes (table MapPalettes) and palette files (.tvp, the palette's text form).
// Storing a palette is SavePalette (SchemaDefinition.h), which the data fixes use too.

#include "store/db/Database.h"
#include "store/model/MapPalette.h"

#include <QString>
#include <cstdint>
#include <optional>
#include <vector>

namespace trevanix {

struct TPaletteRow {
  int32_t PaletteID = 0;
  QString Description;
  bool Hidden = false;
};

// Every stored palette, by identifier.
std::vector<TPaletteRow> ListPalettes(const QString& connection = dbnames::MappingLocal);
// The palette stored under a name (any letter case; the first of that name), nullopt when none.
std::optional<TMapPalette> LoadPalette(const QString& name, const QString& connection = dbnames::MappingLocal);
// Deletes the palettes of a name (any letter case); the number of rows deleted.
int DeletePalette(const QString& name, const QString& connection = dbnames::MappingLocal);

// Reads a palette file (Windows-1252 text) and gives the text stored for it: the palette it
// holds, in the standard text form. nullopt when the file cannot be read.
std::optional<QString> ReadPaletteFile(const QString& path);
// Writes a palette file; EMapError naming the file when it cannot be written.
void WritePaletteFile(const QString& path, const TMapPalette& palette);

// The folder of the palette files shipped with the program:
// <program folder>/../share/trevanix/palettes when it exists, else data/palettes of the
// source tree.
QString PaletteFileFolder();

// The one-off data fixes with the palette import connected.
void RunDataFixesWithPalettes(const QString& connection);

}  // namespace trevanix
