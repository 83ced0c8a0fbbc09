// trevanix-cli init, info, maps and layers.
#include "app/cli/Cli.h"
#include "app/cli/CliSession.h"
#include "app/cli/Commands.h"
#include "base/Errors.h"
#include "base/Format.h"
#include "base/UserPrompts.h"
#include "store/db/Database.h"
#include "store/db/MapDatabase.h"
#include "store/db/SchemaDefinition.h"
#include "store/db/VertexBlob.h"
#include "store/model/MapObject.h"

#include <QDir>
#include <QFileInfo>
#include <QSqlQuery>

namespace trevanix::cli {

namespace {

qlonglong Count(const QString& sql, const QVariantList& values = {}) { return FetchValue(sql, values).toLongLong(); }

QString Number(double v) { return Format("%g", {v}); }

void NoArguments(const CliContext& ctx) {
  CliArgs args(ctx.args, {});
  args.expectPositional(0, 0);
}

}  // namespace

int RunInit(const CliContext& ctx) {
  NoArguments(ctx);
  CliMessageSession s(ctx, true);
  if (s.db.created) Out(QStringLiteral("created database ") + s.db.path);
  for (const QString& t : s.db.schema.Created) Out(QStringLiteral("created table ") + t);
  for (const QString& t : s.db.schema.Rebuilt) Out(QStringLiteral("rebuilt table ") + t);
  for (const QString& f : s.db.schema.Failed) Err(QStringLiteral("trevanix-cli init: could not update ") + OneLine(f));
  if (!s.db.created && s.db.schema.Created.isEmpty() && s.db.schema.Rebuilt.isEmpty() && s.db.schema.Failed.isEmpty())
    Out(QStringLiteral("schema up to date"));
  return s.db.schema.Failed.isEmpty() ? 0 : 1;
}

int RunInfo(const CliContext& ctx) {
  NoArguments(ctx);
  CliMessageSession s(ctx);
  qlonglong vertices = 0;
  for (int id = ptPoints3d; id <= ptPoints3dVar20x50; ++id) {
    QString table;
    try {
      table = s.manager().PointTable(id).TableName;
    } catch (const Exception&) {
      continue;
    }
    if (TableExists(table))
      vertices += Count((IsPackedPointTable(id) ? QStringLiteral("SELECT ifnull(SUM(PointCount), 0) FROM ")
                                                : QStringLiteral("SELECT COUNT(*) FROM ")) +
                        SqlIdentifier(table));
  }
  const QDateTime date = DaysToDateTime(ReadVersionDate(dbnames::MappingLocal));
  // Every count first, so that a failing query leaves no half table on the output.
  const auto maps = Count(QStringLiteral("SELECT COUNT(*) FROM Maps"));
  const auto groups = Count(QStringLiteral("SELECT COUNT(*) FROM LayerGroups"));
  const auto layers = Count(QStringLiteral("SELECT COUNT(*) FROM Layers"));
  const auto objects = Count(QStringLiteral("SELECT COUNT(*) FROM Objects"));
  Out(QStringLiteral("field\tvalue"));
  Out(QStringLiteral("path\t") + s.db.path);
  Out(QStringLiteral("schema\t") + date.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
  Out(QStringLiteral("maps\t%1").arg(maps));
  Out(QStringLiteral("groups\t%1").arg(groups));
  Out(QStringLiteral("layers\t%1").arg(layers));
  Out(QStringLiteral("objects\t%1").arg(objects));
  Out(QStringLiteral("vertices\t%1").arg(vertices));
  return 0;
}

int RunMaps(const CliContext& ctx) {
  NoArguments(ctx);
  CliMessageSession s(ctx);
  QSqlQuery q = FetchSQL(QStringLiteral(
      "SELECT m.MapID, m.Description, m.CoordSystem, "
      "(SELECT COUNT(*) FROM LayerGroups g WHERE g.MapID = m.MapID), "
      "(SELECT COUNT(*) FROM Layers l WHERE l.MapID = m.MapID), "
      "(SELECT COUNT(*) FROM Objects o JOIN Layers l ON o.LayerID = l.LayerID WHERE l.MapID = m.MapID) "
      "FROM Maps m ORDER BY m.MapID"));
  Out(QStringLiteral("id\tname\tcoordsys\tgroups\tlayers\tobjects"));  // only once the query ran
  while (q.next())
    Out(QStringLiteral("%1\t%2\t%3\t%4\t%5\t%6")
            .arg(q.value(0).toString(), OneLine(q.value(1).toString()), q.value(2).toString(), q.value(3).toString(),
                 q.value(4).toString(), q.value(5).toString()));
  return 0;
}

int RunLayers(const CliContext& ctx) {
  CliArgs args(ctx.args, {{QStringLiteral("map"), true}});
  args.expectPositional(0, 0);
  CliMessageSession s(ctx);
  QString sql = QStringLiteral(
      "SELECT m.Description, g.Description, l.Description, "
      "(SELECT COUNT(*) FROM Objects o WHERE o.LayerID = l.LayerID), l.West, l.North, l.East, l.South "
      "FROM Layers l JOIN LayerGroups g ON g.LayerGroupID = l.LayerGroupID JOIN Maps m ON m.MapID = l.MapID");
  QVariantList values;
  if (args.has(QStringLiteral("map"))) {
    const QString name = args.value(QStringLiteral("map"));
    if (!FetchValue(QStringLiteral("SELECT 1 FROM Maps WHERE Description = ?"), {name}).isValid())
      throw EMapError(QStringLiteral("no map called \"%1\"").arg(name));
    sql += QStringLiteral(" WHERE m.Description = ?");
    values << name;
  }
  sql += QStringLiteral(" ORDER BY m.MapID, g.LayerGroupID, l.LayerID");
  QSqlQuery q = FetchSQL(sql, values);
  Out(QStringLiteral("map\tgroup\tlayer\tobjects\twest\tnorth\teast\tsouth"));  // only once the query ran
  while (q.next()) {
    const TMapRect r = NormalizeMapRect(TMapRect{q.value(4).isNull() ? MapRectLimit : q.value(4).toDouble(),
                                                 q.value(5).isNull() ? -MapRectLimit : q.value(5).toDouble(),
                                                 q.value(6).isNull() ? -MapRectLimit : q.value(6).toDouble(),
                                                 q.value(7).isNull() ? MapRectLimit : q.value(7).toDouble()});
    const bool set = MapRectIsSet(r);
    Out(QStringLiteral("%1\t%2\t%3\t%4\t").arg(OneLine(q.value(0).toString()), OneLine(q.value(1).toString()),
                                               OneLine(q.value(2).toString()), q.value(3).toString()) +
        (set ? QStringList{Number(r.West), Number(r.North), Number(r.East), Number(r.South)}.join(QLatin1Char('\t'))
             : QStringLiteral("\t\t\t")));
  }
  return 0;
}

}  // namespace trevanix::cli
