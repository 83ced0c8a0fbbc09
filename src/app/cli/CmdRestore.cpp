// trevanix-cli restore: the database rebuilt from a backup archive.
#include "app/cli/Cli.h"
#include "app/cli/CliArgs.h"
#include "app/cli/CliSession.h"
#include "app/cli/Commands.h"
#include "backup/Restore.h"
#include "base/Errors.h"
#include "store/db/Database.h"

#include <QFileInfo>

namespace trevanix::cli {

const char* const kRestoreHelp =
    "Rebuilds the database from the document \"TTI Mapping.xml\" of the backup archive FILE.zip. Only\n"
    "that entry is taken out, into a private temporary folder; an archive with entries named outside\n"
    "their folder, cut short, spread over several disks or without the document is refused. A new\n"
    "database is made beside the live one with the current schema and filled in one transaction:\n"
    "tables the schema does not have are skipped, columns it does not have are left out, values that\n"
    "cannot be stored are logged with their table, column and row. The new file is checked (integrity\n"
    "check, records of every table against the document), flushed and renamed over the live file; the\n"
    "previous file is kept as FILE.bak. Any failure leaves the live database as it was (exit 1).\n"
    "--log FILE: where the log goes (default RestoreLog.txt beside the database); it is written only\n"
    "when something was logged. Prints 'tables records logged log previous'.";

int RunRestore(const CliContext& ctx) {
  CliArgs args(ctx.args, {{QStringLiteral("log"), true}});
  // Exactly one positional argument is allowed: the archive.
  args.expectPositional(1, 1);
  // The archive path is made absolute and checked to exist before any prompt or progress is set
  // up.
  const QString archive = QFileInfo(args.positional().front()).absoluteFilePath();
  if (!QFileInfo::exists(archive)) throw EMapError(QStringLiteral("no file %1").arg(archive));
  CliPrompts prompts;
  // The CLI prompts object stays in use for as long as the scoped guard lives, which spans the
  // whole restore.
  ScopedPrompts scoped(prompts);
  TRestoreOptions options;
  options.ArchivePath = archive;
  // The database is the one given with --db, or the default mapping database, as an absolute path.
  options.DatabasePath = QFileInfo(ctx.dbPath.isEmpty() ? MappingDatabasePath() : ctx.dbPath).absoluteFilePath();
  if (args.has(QStringLiteral("log")))
    options.LogPath = QFileInfo(args.value(QStringLiteral("log"))).absoluteFilePath();
  const std::unique_ptr<Progress> progress = MakeCliProgress();
  const TRestoreResult r = DoRestore(options, *progress);
  // Code 1 ends the command with no further message. Any other non-zero code becomes an error with
  // its text on one line.
  if (r.Code == 1) throw SilentAbort();
  if (r.Code != 0) throw EMapError(OneLine(r.Error));
  // With code 0, a non-empty error text is only a warning on stderr, and the restore still
  // succeeds.
  if (!r.Error.isEmpty()) Err(OneLine(r.Error));
  for (const QString& skipped : r.Fill.SkippedTables) Err(QStringLiteral("skipped: ") + skipped);
  if (!r.Fill.ErrorLines.isEmpty())
    Err(QStringLiteral("%1 problems were logged in %2").arg(r.Fill.ErrorLines.size()).arg(r.LogPath));
  // The header and the single data row are tab-separated for scripts. "log" and "previous" are the
  // paths returned by the restore.
  Out(QStringLiteral("tables\trecords\tlogged\tlog\tprevious"));
  Out(QStringLiteral("%1\t%2\t%3\t%4\t%5")
          .arg(r.Fill.Tables)
          .arg(r.Fill.Records)
          .arg(r.Fill.ErrorLines.size())
          .arg(r.LogPath, r.BackupPath));
  return 0;
}

}  // namespace trevanix::cli
