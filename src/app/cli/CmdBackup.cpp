// trevanix-cli backup: the whole database into a backup archive.
#include "app/cli/Cli.h"
#include "app/cli/CliArgs.h"
#include "app/cli/CliSession.h"
#include "app/cli/Commands.h"
#include "backup/Backup.h"
#include "backup/Volumes.h"
#include "base/Errors.h"

#include <QFileInfo>

namespace trevanix::cli {

const char* const kBackupHelp =
    "Writes every table of the database as the XML table document \"TTI mapping.xml\", the one entry of\n"
    "the ZIP archive FILE.zip (deflate, no folders); another extension is replaced by .zip. The archive\n"
    "is written under a temporary name in its folder, flushed to the disk and only then renamed over an\n"
    "older archive of that name; missing folders are made on the volume that holds the nearest existing\n"
    "one. --verify reads the archive back from the disk and compares it with the database first.\n"
    "The database is read through a read-only connection in one read transaction: a consistent copy.\n"
    "Prints 'archive entry document_bytes archive_bytes verified'. A question about the medium (full,\n"
    "not mounted, write-protected, folder not made) is an error: exit 1, the older archive unchanged.";

// Every check that needs no database (options, absolute path) runs before the session opens, so a
// usage error never creates a missing database file.
int RunBackup(const CliContext& ctx) {
  CliArgs args(ctx.args, {{QStringLiteral("out"), true}, {QStringLiteral("verify"), false}});
  args.expectPositional(0, 0);
  // Made absolute here so that the volume lookup and the archive path both see a full path; a
  // relative --out is taken from the current working directory.
  const QString out = QFileInfo(args.required(QStringLiteral("out"))).absoluteFilePath();
  // Opening the session also creates a missing database with the current schema; its CliPrompts
  // are the prompts handed to the backup below.
  CliMessageSession s(ctx);
  TSystemVolumes volumes;
  // No volume means an error before anything is written.
  const std::optional<TVolume> volume = volumes.VolumeOf(out);
  if (!volume) throw EMapError(QStringLiteral("no mounted volume holds %1").arg(out));
  TBackupOptions options;
  options.ArchivePath = out;
  options.DatabasePath = s.db.path;
  options.VolumeRoot = volume->Root;
  options.VolumeDevice = volume->Device;
  options.Verify = args.has(QStringLiteral("verify"));
  const std::unique_ptr<Progress> progress = MakeCliProgress();
  // The backup gets the same volume list used for the lookup above and the session's prompts for
  // its questions.
  const TBackupResult r = DoXMLZIPBackup(options, volumes, s.prompts, *progress);
  // Code 1 ends the command through SilentAbort with no message of its own; any other nonzero code
  // becomes an EMapError whose text is put on one line.
  if (r.Code == 1) throw SilentAbort();
  if (r.Code != 0) throw EMapError(OneLine(r.Error));
  // The header is printed only after the backup succeeded, so a failed run leaves nothing on
  // stdout.
  Out(QStringLiteral("archive\tentry\tdocument_bytes\tarchive_bytes\tverified"));
  Out(QStringLiteral("%1\t%2\t%3\t%4\t%5")
          .arg(r.ArchivePath, r.EntryName)
          .arg(r.DocumentBytes)
          .arg(r.ArchiveBytes)
          .arg(r.Verified ? QStringLiteral("yes") : QStringLiteral("no")));
  return 0;
}

}  // namespace trevanix::cli
