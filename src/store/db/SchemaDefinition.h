#pragma once
// The structure of the mapping database, applied from definition texts.
//
// A definition text (data/schema/NAME.ddf) lists the tables of one database with their
// fields, indexes and fixed rows. The definition database holds one text per database name
// in its table `Tables` (`Database`, `Definition`). Applying a definition creates missing
// tables and rebuilds, keeping their rows, the tables whose fields or indexes differ; the
// date of the definition last applied is kept in `ZDDFInfo`.

#include "base/Progress.h"

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>
#include <vector>

namespace trevanix {

struct TFieldDef {
  QString Name;
  QChar Type;  // A B D F G L M N S T
  int Size = 0;
  bool Required = false;
};

struct TIndexDef {
  QString Name;
  QString Fields;   // "A;B"
  QString Options;  // letters of P U D C E
};

struct TTableDef {
  QString Name;
  std::vector<TFieldDef> Fields;
  std::vector<TIndexDef> Indexes;
  std::vector<QStringList> Rows;  // fixed rows, values in field order
};

// What a run did.
struct TSchemaRunResult {
  bool UpToDate = false;  // the stored date was current: nothing was checked
  double DefinitionDate = 0;
  QStringList Created;
  QStringList Rebuilt;
  QStringList Failed;  // "TABLE: message"
};

// The folder of the definition texts shipped with the program.
QString SchemaDirectory();
// Fills the table `Tables` of the connection from the NAME.ddf files of a folder.
void BuildDefinitionDatabase(const QString& connection, const QString& folder);
// Opens the definition database: the file of alias "MappingDDF" when it is set, else a
// database in memory built from SchemaDirectory(). An open connection is used as it is.
void OpenDefinitionDatabase(const QString& connection);

// Applies the definition of databaseName, read from the definition database on
// definitionConnection, to the database on targetConnection. Connections that are not open
// are opened by alias of the same name (and closed again at the end). Errors are raised as
// "ProcessDDF error MESSAGE".
//
// With a progress display the run shows the line it has reached and the table it works on,
// and can be cancelled (SilentAbort). Each table is created or rebuilt in a transaction of
// its own, so a cancelled run leaves every table either as it was or finished, and the
// stored definition date unchanged: the next run takes up what is left.
TSchemaRunResult ProcessDDF(const QString& definitionConnection, const QString& databaseName,
                            const QString& targetConnection, bool force, Progress* progress = nullptr);
// Applies definition lines to a connection.
TSchemaRunResult ApplyDefinition(const QString& targetConnection, const QStringList& lines, bool force,
                                 Progress* progress = nullptr);
// Parses definition lines into tables (EMapError with the structure-file message on a bad
// line); the date goes to *date when given.
std::vector<TTableDef> ParseDefinition(const QStringList& lines, double* date = nullptr);

// The stored date of the definition last applied, in days since 30 December 1899;
// 1 January 1970 when there is none.
double ReadVersionDate(const QString& connection);
void WriteVersionDate(const QString& connection, double date);
double DateTimeToDays(const QDateTime& date);
QDateTime DaysToDateTime(double days);

// The database file utility.
class TMDBUtil {
public:
  // FOLDER/NAME_Compacted.EXT for FOLDER/NAME.EXT (NAME up to the first ".", EXT from the
  // last); EDatabaseError "Unable to derive temporary file name." when there is none.
  static QString CompactTempName(const QString& path);
  // Compacts the file in place: VACUUM INTO the temporary file, then a rename over the
  // original. Connections to the file must be closed first. Errors are raised.
  static void Compact(const QString& path);
  // Creates an empty database file when none exists; true when it was created.
  static bool CreateDatabase(const QString& path);
};

// The one-off data fixes, each guarded by its Global marker. The palette fix needs the
// palette codec: importPalettes (file path -> stored construct text, or nullopt) is given by
// the module that has it; without it that fix stays pending.
using TPaletteFileReader = std::function<std::optional<QString>(const QString& path)>;
void RunDataFixes(const QString& connection, const TPaletteFileReader& importPalettes = {},
                  const QString& paletteFolder = {});

// Stores a palette (its construct text) under a name in `MapPalettes`; the new PaletteID,
// or nullopt when the user kept an existing one.
std::optional<int> SavePalette(const QString& connection, const QString& name, const QString& construct, bool hidden,
                               bool ask);

}  // namespace trevanix
