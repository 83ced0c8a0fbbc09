// trevanix-cli copy: every table of the mapping database to another database, or from one.
#include "app/cli/Cli.h"
#include "app/cli/CliArgs.h"
#include "app/cli/CliSession.h"
#include "app/cli/Commands.h"
#include "base/Errors.h"
#include "store/db/Database.h"
#include "store/db/DatabaseCopy.h"
#include "store/db/SchemaDefinition.h"
#include "store/db/SqlDialect.h"

#include <QDir>
#include <QFileInfo>

namespace trevanix::cli {

const char* const kCopyHelp =
    "Copies every table of the current database (--db, else the alias \"Mapping\", else the user's file)\n"
    "to the database DB (--to), or every table of DB into the current database (--from). DB is a file or\n"
    "a PostgreSQL server: a postgresql:// URI or a libpq connection string such as\n"
    "'host=/run/postgresql dbname=farm'. The password never goes on the command line: libpq takes it\n"
    "from ~/.pgpass or PGPASSWORD, or the server knows the user (peer authentication).\n"
    "The receiving database gets the current schema first (a missing file is created; a server database\n"
    "gets the tables it lacks) and must hold no maps yet: the copy never overwrites someone's maps. The\n"
    "whole copy is one transaction there: an error or Ctrl-C leaves it as it was.\n"
    "Prints 'table<TAB>rows' per table copied.";

namespace {

// Connection name for the database named by --to or --from; the current database uses
// dbnames::MappingLocal.
const QString kOther = QStringLiteral("MappingCopy");
// Connection name for the table definitions read while a file side is opened.
const QString kDefinitions = QStringLiteral("MappingCopyDDF");

// Server strings are only trimmed; file paths are made absolute, so "./farm.db" and the same
// file's full path compare equal in the self-copy check.
QString Target(const QString& target) {
  return IsServerTarget(target) ? target.trimmed() : QFileInfo(target).absoluteFilePath();
}

// Opens one side of the copy; the receiving side gets the current schema.
void OpenSide(const QString& connection, const QString& target, bool receiving) {
  // A server side is opened here and never goes through the file steps below.
  if (IsServerTarget(target)) {
    OpenConnection(connection, target);
    if (receiving) {
      // Only the receiving server gets schema work; a sending server must already have a Maps
      // table.
      CreateServerSchema(connection, MappingTableDefinitions());
    } else if (!TableExists(QStringLiteral("Maps"), connection)) {
      throw EMapError(QStringLiteral("The PostgreSQL database holds no mapping database to copy"));
    }
    return;
  }
  // A missing file is an error when it is the source; as the target it is created, but only inside
  // a folder that already exists.
  if (!QFileInfo::exists(target)) {
    if (!receiving) throw EMapError(QStringLiteral("No database at %1").arg(target));
    if (!QFileInfo(target).dir().exists())
      throw EDatabaseError(QStringLiteral("the folder of %1 does not exist").arg(target));
    TMDBUtil::CreateDatabase(target);
  }
  OpenConnection(connection, target);
  // Every file side, sending or receiving, has the definitions processed against it through the
  // definition connection.
  OpenDefinitionDatabase(kDefinitions);
  ProcessDDF(kDefinitions, dbnames::Mapping, connection, false);
}

}  // namespace

int RunCopy(const CliContext& ctx) {
  CliArgs args(ctx.args, {{QStringLiteral("to"), true}, {QStringLiteral("from"), true}});
  args.expectPositional(0, 0);
  // Equal answers mean both or neither were given; exactly one is accepted.
  if (args.has(QStringLiteral("to")) == args.has(QStringLiteral("from")))
    throw UsageError(QStringLiteral("copy: give one of --to DB and --from DB"));
  const bool to = args.has(QStringLiteral("to"));
  // Both sides go through Target before the comparison, so the self-copy check compares like with
  // like.
  const QString current = Target(ctx.dbPath.isEmpty() ? MappingDatabasePath() : ctx.dbPath);
  const QString other = Target(args.value(to ? QStringLiteral("to") : QStringLiteral("from")));
  if (other == current) throw EMapError(QStringLiteral("A database cannot be copied onto itself"));

  CliPrompts prompts;
  ScopedPrompts scoped(prompts);
  // The destructor closes every connection on any way out of the function, including errors thrown
  // by OpenSide or the copy.
  struct Closer {
    ~Closer() { CloseAllConnections(); }
  } closer;
  // The current database receives when --from is given and sends when --to is given.
  OpenSide(dbnames::MappingLocal, current, !to);
  OpenSide(kOther, other, to);
  const std::unique_ptr<Progress> progress = MakeCliProgress();
  // The direction only swaps source and destination connection names.
  const std::vector<TCopiedTable> copied = to ? CopyDatabase(dbnames::MappingLocal, kOther, *progress)
                                              : CopyDatabase(kOther, dbnames::MappingLocal, *progress);
  // Printed only once the whole copy has returned, so a failed copy writes no partial table.
  Out(QStringLiteral("table\trows"));
  for (const TCopiedTable& t : copied) Out(QStringLiteral("%1\t%2").arg(t.Name).arg(t.Rows));
  return 0;
}

}  // namespace trevanix::cli
