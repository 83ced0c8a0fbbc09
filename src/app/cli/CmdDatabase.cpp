// trevanix-cli init, info, maps and layers.
#include "app/cli/Cli.h"
#include "app/cli/CliSession.h"
#include "app/cli/Commands.h"
#include "base/Errors.h"
#include "base/Format.h"
#include "base/UserPrompts.h"
#include "store/db/Database.h"
#include "store/db/MapCatalogue.h"
#include "store/db/MapDatabase.h"
#include "store/db/SchemaDefinition.h"
#include "store/db/VertexBlob.h"
#include "store/model/MapObject.h"

#include <QDir>
#include <QFileInfo>

namespace trevanix::cli {

namespace {

// %g formatting: 150.5 gives "150.5", 0.0000001 gives "1e-07".
QString Number(double v) { return Format("%g", {v}); }

// Declares no options and no positional arguments, so the commands using it take nothing after
// their name.
void NoArguments(const CliContext& ctx) {
  CliArgs args(ctx.args, {});
  args.expectPositional(0, 0);
}

}  // namespace

int RunInit(const CliContext& ctx) {
  NoArguments(ctx);
  // Passing true makes init compare every table, not only when the schema date changed.
  CliMessageSession s(ctx, true);
  if (s.db.created) Out(QStringLiteral("created database ") + s.db.path);
  for (const QString& t : s.db.schema.Created) Out(QStringLiteral("created table ") + t);
  for (const QString& t : s.db.schema.Rebuilt) Out(QStringLiteral("rebuilt table ") + t);
  // Each failed table goes to stderr, and any failure makes the exit code 1.
  for (const QString& f : s.db.schema.Failed) Err(QStringLiteral("trevanix-cli init: could not update ") + OneLine(f));
  // "schema up to date" only when the file existed and nothing was created, rebuilt or failed.
  if (!s.db.created && s.db.schema.Created.isEmpty() && s.db.schema.Rebuilt.isEmpty() && s.db.schema.Failed.isEmpty())
    Out(QStringLiteral("schema up to date"));
  return s.db.schema.Failed.isEmpty() ? 0 : 1;
}

int RunInfo(const CliContext& ctx) {
  NoArguments(ctx);
  CliMessageSession s(ctx);
  // The stored version date is a day count, turned into a date and time for printing.
  const QDateTime date = DaysToDateTime(ReadVersionDate(dbnames::MappingLocal));
  // Every count first, so that a failing query leaves no half table on the output.
  const MapCatalogue::Counts c = MapCatalogue().counts(s.manager());
  Out(QStringLiteral("field\tvalue"));
  Out(QStringLiteral("path\t") + s.db.path);
  Out(QStringLiteral("schema\t") + date.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
  Out(QStringLiteral("maps\t%1").arg(c.maps));
  Out(QStringLiteral("groups\t%1").arg(c.groups));
  Out(QStringLiteral("layers\t%1").arg(c.layers));
  Out(QStringLiteral("objects\t%1").arg(c.objects));
  Out(QStringLiteral("vertices\t%1").arg(c.vertices));
  return 0;
}

int RunMaps(const CliContext& ctx) {
  NoArguments(ctx);
  CliMessageSession s(ctx);
  const std::vector<MapCatalogue::MapEntry> maps = MapCatalogue().maps();
  Out(QStringLiteral("id\tname\tcoordsys\tgroups\tlayers\tobjects"));  // only once the query ran
  for (const MapCatalogue::MapEntry& m : maps)
    Out(QStringLiteral("%1\t%2\t%3\t%4\t%5\t%6")
            .arg(QString::number(m.id), OneLine(m.name), m.coordSystem, QString::number(m.groups),
                 QString::number(m.layers), QString::number(m.objects)));
  return 0;
}

int RunLayers(const CliContext& ctx) {
  CliArgs args(ctx.args, {{QStringLiteral("map"), true}});
  args.expectPositional(0, 0);
  CliMessageSession s(ctx);
  const MapCatalogue catalogue;
  std::optional<QString> mapName;
  if (args.has(QStringLiteral("map"))) {
    mapName = args.value(QStringLiteral("map"));
    // A name is checked first, so an unknown map gives an error rather than an empty listing.
    if (!catalogue.mapNamed(*mapName)) throw EMapError(QStringLiteral("no map called \"%1\"").arg(*mapName));
  }
  const std::vector<MapCatalogue::LayerEntry> layers = catalogue.layers(mapName);
  Out(QStringLiteral("map\tgroup\tlayer\tobjects\twest\tnorth\teast\tsouth"));  // only once the query ran
  for (const MapCatalogue::LayerEntry& l : layers) {
    const TMapRect& r = l.bounds;
    // Unset bounds still fill the four coordinate columns: the format already ends with a tab and
    // three more follow, keeping eight columns on every row.
    const bool set = MapRectIsSet(r);
    Out(QStringLiteral("%1\t%2\t%3\t%4\t")
            .arg(OneLine(l.map), OneLine(l.group), OneLine(l.layer), QString::number(l.objects)) +
        (set ? QStringList{Number(r.West), Number(r.North), Number(r.East), Number(r.South)}.join(QLatin1Char('\t'))
             : QStringLiteral("\t\t\t")));
  }
  return 0;
}

}  // namespace trevanix::cli
