// trevanix-cli views: lists, saves and deletes saved views.
#include "app/cli/Cli.h"
#include "app/cli/CliArgs.h"
#include "app/cli/CliSession.h"
#include "app/cli/Commands.h"
#include "base/Errors.h"
#include "render/MapViewState.h"
#include "store/db/ViewStore.h"

namespace trevanix::cli {

namespace {

// Maps a view-type code to the word shown in the type column. A code outside the four known ones
// is printed as its number, so type 7 prints "7".
QString TypeName(int32_t type) {
  switch (type) {
    case vtUserView: return QStringLiteral("view");
    case vtPrintLayout: return QStringLiteral("layout");
    case vtEmbeddedView: return QStringLiteral("section");
    case vtSnapshot: return QStringLiteral("snapshot");
  }
  return QString::number(type);
}

// The columns match the four tab-separated fields that PrintView writes. Listing, saving and
// deleting all print this same header row.
void PrintHeader() { Out(QStringLiteral("id\tname\ttype\tmaps")); }

// Writes one tab-separated row per view. The description goes through OneLine before it fills the
// name column.
void PrintView(const TViewListEntry& e) {
  Out(QStringLiteral("%1\t%2\t%3\t%4")
          .arg(QString::number(e.ViewID), OneLine(e.Description), TypeName(e.ViewType), QString::number(e.MapCount)));
}

}  // namespace

// Picks one of three modes from the options. --delete removes a user view and prints it, --save
// builds a view of one map and stores it under a name, and neither lists all saved views. Returns
// 0 on success and 1 when SaveViewAs fails. Option mistakes throw UsageError before any session is
// opened.
int RunViews(const CliContext& ctx) {
  // Each of the four options is declared with true, as the value-taking options are elsewhere,
  // while plain flags use false.
  CliArgs args(ctx.args, {{QStringLiteral("save"), true},
                          {QStringLiteral("delete"), true},
                          {QStringLiteral("map"), true},
                          {QStringLiteral("extent"), true}});
  // The command takes no positional arguments, only the options above.
  args.expectPositional(0, 0);
  const bool save = args.has(QStringLiteral("save")), remove = args.has(QStringLiteral("delete"));
  if (save && remove) throw UsageError(QStringLiteral("give either --save NAME or --delete NAME"));
  if (!save && (args.has(QStringLiteral("map")) || args.has(QStringLiteral("extent"))))
    throw UsageError(QStringLiteral("--map and --extent go with --save"));
  std::optional<TMapRect> extent;
  // The extent is parsed before the session opens, so a malformed W,N,E,S fails without touching
  // the database.
  if (args.has(QStringLiteral("extent"))) extent = ParseExtent(args.value(QStringLiteral("extent")));
  // The save name is trimmed but the delete name is not. The emptiness test below trims both, so "
  // " is refused in either mode while a delete name keeps its spaces for the lookup.
  const QString name = save ? args.value(QStringLiteral("save")).trimmed() : args.value(QStringLiteral("delete"));
  if ((save || remove) && name.trimmed().isEmpty()) throw UsageError(QStringLiteral("the view needs a name"));
  // --map is demanded only in save mode; in the other modes mapName stays empty and is never read.
  const QString mapName = save ? args.required(QStringLiteral("map")) : QString();

  CliMessageSession session(ctx);
  if (remove) {
    // Only vtUserView entries are searched, so a layout, section or snapshot with the same name
    // cannot be deleted here.
    const std::optional<int32_t> id = FindViewID(name, vtUserView);
    if (!id) throw EMapError(QStringLiteral("no view called \"%1\"").arg(name));
    // The entry is read before DeleteView so the deleted view can still be printed after it is
    // gone.
    const std::optional<TViewListEntry> entry = FindViewByID(*id);
    DeleteView(*id);
    PrintHeader();
    PrintView(*entry);
    return 0;
  }
  if (save) {
    TMap* map = session.db.findMap(mapName);
    if (!map) throw EMapError(QStringLiteral("no map called \"%1\"").arg(mapName));
    TMapViewState view(&session.manager());
    view.AddMap(map);
    // A given --extent wins over the map's own bounds.
    TMapRect r = extent ? *extent : map->Bounds();
    // Rejects a rectangle that is not set, for example an empty map with no bounds and no
    // --extent.
    if (!MapRectIsSet(r))
      throw EMapError(QStringLiteral("map \"%1\" has nothing to show; give --extent W,N,E,S").arg(mapName));
    // With --extent the rectangle is applied as given through SetExtent; without it, ZoomToData
    // fits the map's bounds. A false result from either is reported as a missing coordinate
    // system.
    if (!(extent ? view.SetExtent(r.West, r.North, r.East, r.South) : view.ZoomToData(r)))
      throw EMapError(QStringLiteral("map \"%1\" has no coordinate system").arg(mapName));
    // A failure has been shown on stderr ("Error Saving View .. MESSAGE .. aborted").
    if (!SaveViewAs(view, name)) return 1;
    PrintHeader();
    // After SaveViewAs, view.ViewID is used to read the stored entry back, so the printed row
    // shows what the store holds.
    PrintView(*FindViewByID(view.ViewID));
    return 0;
  }
  // Listing mode prints the header, then one row per entry in the order ListViews returns them.
  const std::vector<TViewListEntry> views = ListViews(-1);
  PrintHeader();
  for (const TViewListEntry& e : views) PrintView(e);
  return 0;
}

const char* const kViewsHelp =
    "Without options, lists the saved views of every type: id, name, type (view, layout, section,\n"
    "snapshot) and the number of maps. Names beginning with @@@Z are hidden.\n"
    "--save NAME --map NAME saves a view of the map: every layer as the map keeps it, at --extent\n"
    "W,N,E,S (in the map's coordinates) or, without it, the map's bounds with a margin of 5%. A view of\n"
    "that name (in any letter case) is replaced in the same step. Prints the view saved.\n"
    "--delete NAME deletes the view of that name (in any letter case) and prints it.";

}  // namespace trevanix::cli
