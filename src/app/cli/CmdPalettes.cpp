// trevanix-cli palettes: lists, shows, imports, exports and deletes stored palettes.
#include "app/cli/Cli.h"
#include "app/cli/CliArgs.h"
#include "app/cli/CliSession.h"
#include "app/cli/Commands.h"
#include "base/Errors.h"
#include "store/db/PaletteStore.h"
#include "store/db/SchemaDefinition.h"

#include <QFileInfo>

namespace trevanix::cli {

namespace {

// PaletteToText separates lines with CRLF, and empty pieces are not printed.
void PrintText(const TMapPalette& palette) {
  for (const QString& line : PaletteToText(palette).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts)) Out(line);
}

// Any whole number is accepted here; the range is left to the palette functions that receive it.
int NumberOption(const CliArgs& args, const QString& name) {
  bool ok = false;
  const int n = args.value(name).toInt(&ok);
  if (!ok) throw UsageError(QStringLiteral("--%1 takes a number").arg(name));
  return n;
}

}  // namespace

// At most one action may be given, and with none the stored palettes are listed. --builtin and
// --mode are answered without opening the database; every other action first opens a message
// session.
int RunPalettes(const CliContext& ctx) {
  const QString kShow = QStringLiteral("show"), kImport = QStringLiteral("import"), kExport = QStringLiteral("export"),
                kDelete = QStringLiteral("delete"), kBuiltIn = QStringLiteral("builtin"),
                kMode = QStringLiteral("mode"), kName = QStringLiteral("name"), kOut = QStringLiteral("out"),
                kReplace = QStringLiteral("replace");
  CliArgs args(ctx.args, {{kShow, true},
                          {kImport, true},
                          {kExport, true},
                          {kDelete, true},
                          {kBuiltIn, true},
                          {kMode, true},
                          {kName, true},
                          {kOut, true},
                          {kReplace, false}});
  args.expectPositional(0, 0);
  int actions = 0;
  // A count above one is refused, and a count of zero falls through to the listing at the end.
  for (const QString& a : {kShow, kImport, kExport, kDelete, kBuiltIn, kMode}) actions += args.has(a) ? 1 : 0;
  if (actions > 1)
    throw UsageError(QStringLiteral("give one of --show, --import, --export, --delete, --builtin, --mode"));
  if ((args.has(kName) || args.has(kReplace)) && !args.has(kImport))
    throw UsageError(QStringLiteral("--name and --replace go with --import"));
  if (args.has(kOut) && !args.has(kExport) && !args.has(kBuiltIn) && !args.has(kMode))
    throw UsageError(QStringLiteral("--out goes with --export, --builtin or --mode"));
  // --out alone is accepted with --builtin or --mode, which then print the palette instead of
  // writing it.
  if (args.has(kExport) && !args.has(kOut)) throw UsageError(QStringLiteral("--export needs --out FILE"));

  // Palettes that need no database.
  if (args.has(kBuiltIn) || args.has(kMode)) {
    // Only one of --builtin and --mode can be present, because of the action count above.
    const TMapPalette p = args.has(kBuiltIn) ? BuiltInPalette(NumberOption(args, kBuiltIn))
                                             : ColourModePalette(NumberOption(args, kMode));
    if (args.has(kOut)) {
      WritePaletteFile(args.value(kOut), p);
      Out(args.value(kOut));
    } else {
      PrintText(p);
    }
    return 0;
  }

  CliMessageSession session(ctx);
  if (args.has(kShow) || args.has(kExport)) {
    const QString name = args.value(args.has(kShow) ? kShow : kExport);
    const std::optional<TMapPalette> p = LoadPalette(name);
    if (!p) throw EMapError(QStringLiteral("no palette called \"%1\"").arg(name));
    if (args.has(kShow)) {
      PrintText(*p);
    } else {
      WritePaletteFile(args.value(kOut), *p);
      Out(args.value(kOut));
    }
    return 0;
  }
  if (args.has(kDelete)) {
    // DeletePalette returns how many palettes it removed, and removing none is an error.
    const int n = DeletePalette(args.value(kDelete));
    if (n == 0) throw EMapError(QStringLiteral("no palette called \"%1\"").arg(args.value(kDelete)));
    Out(QStringLiteral("deleted\t%1").arg(n));
    return 0;
  }
  if (args.has(kImport)) {
    const QString file = args.value(kImport);
    const std::optional<QString> construct = ReadPaletteFile(file);
    if (!construct) throw EMapError(QStringLiteral("cannot read palette file %1").arg(file));
    // Without --name, "farm.tvp" is stored as "farm"; a --name that is only spaces trims to empty
    // and is refused.
    const QString name = args.has(kName) ? args.value(kName).trimmed() : QFileInfo(file).completeBaseName();
    if (name.isEmpty()) throw UsageError(QStringLiteral("the palette needs a name"));
    if (LoadPalette(name)) {
      if (!args.has(kReplace))
        throw EMapError(QStringLiteral("a palette called \"%1\" exists; give --replace to replace it").arg(name));
      // With --replace, the old palette is deleted before the new one is saved under the same
      // name.
      DeletePalette(name);
    }
    const std::optional<int> id = SavePalette(dbnames::MappingLocal, name, *construct, false, false);
    // When the save gives no id, the command exits with 1 and prints nothing here.
    if (!id) return 1;
    Out(QStringLiteral("id\tname\thidden"));
    Out(QStringLiteral("%1\t%2\t0").arg(QString::number(*id), OneLine(name)));
    return 0;
  }
  // The listing uses the same header as a successful import, with the hidden flag as 1 or 0.
  Out(QStringLiteral("id\tname\thidden"));
  for (const TPaletteRow& r : ListPalettes())
    Out(QStringLiteral("%1\t%2\t%3")
            .arg(QString::number(r.PaletteID), OneLine(r.Description),
                 r.Hidden ? QStringLiteral("1") : QStringLiteral("0")));
  return 0;
}

const char* const kPalettesHelp =
    "Without options, lists the stored palettes: id, name, hidden (1 or 0).\n"
    "--show NAME prints the stored palette of that name (any letter case) in the palette text form:\n"
    "$TrevanixPalette, Version=768, Size=256, then RGB=INDEX,RED,GREEN,BLUE for each of the 256 entries.\n"
    "--import FILE stores a palette file (.tvp) under --name NAME, or the file's name without its\n"
    "extension; a palette of that name is kept unless --replace is given. Lines of the file that are\n"
    "not well-formed RGB= lines are skipped; entries the file does not set come from built-in palette 0.\n"
    "--export NAME --out FILE writes a stored palette as a palette file.\n"
    "--delete NAME deletes the palettes of that name.\n"
    "--builtin N (0 to 4) or --mode N (colour mode 0 to 10) prints a built-in palette, or writes it to\n"
    "--out FILE; these need no database.";

}  // namespace trevanix::cli
