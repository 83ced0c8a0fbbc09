// trevanix-cli layer: the layer manager's changes to the groups and layers of a map.
#include "app/cli/Cli.h"
#include "app/cli/CliArgs.h"
#include "app/cli/CliSession.h"
#include "app/cli/Commands.h"
#include "base/Errors.h"
#include "render/LayerBarModel.h"
#include "store/model/StandardLayers.h"

namespace trevanix::cli {

namespace {

// The layer is looked up by name in the whole map; when there is no such layer, the error names
// both the layer and the map's Description.
TMapLayer* LayerNamed(TMap& map, const QString& name) {
  TMapLayer* layer = map.FindLayerByName(name);
  if (!layer) throw EMapError(QStringLiteral("no layer called \"%1\" in the map \"%2\"").arg(name, map.Description));
  return layer;
}

TMapLayerGroup* GroupNamed(TMap& map, const QString& name) {
  TMapLayerGroup* group = map.FindLayerGroupByName(name);
  if (!group)
    throw EMapError(QStringLiteral("no layer group called \"%1\" in the map \"%2\"").arg(name, map.Description));
  return group;
}

// The result is true when the group itself is fixed or any of its layers is; once it is true, the
// || skips the remaining HasFlag calls.
bool HoldsStandardLayers(const TMapLayerGroup& g) {
  bool fixed = g.HasFlag(TMapLayerGroup::gfFixed);
  for (TMapLayer* l : g.Layers()) fixed = fixed || l->HasFlag(TMapLayer::lfFixed);
  return fixed;
}

}  // namespace

// The command takes exactly one action option, whose value is the layer or group name. The option
// each action needs is checked before the session opens; every action that succeeds marks the
// map's structure changed, saves the map and prints one tab-separated line.
int RunLayer(const CliContext& ctx) {
  const QStringList actions{"add-group", "rename", "rename-group", "delete", "delete-group", "move", "merge"};
  QList<OptionSpec> options{{QStringLiteral("map"), true},
                            {QStringLiteral("to"), true},
                            {QStringLiteral("group"), true},
                            {QStringLiteral("into"), true}};
  // Each action name is also an option that takes a value.
  for (const QString& a : actions) options.push_back({a, true});
  CliArgs args(ctx.args, options);
  args.expectPositional(0, 0);
  QString action;
  // Actions are taken in list order, so giving --merge together with --rename reports "--rename
  // and --merge".
  for (const QString& a : actions)
    if (args.has(a)) {
      if (!action.isEmpty()) throw UsageError(QStringLiteral("--%1 and --%2 cannot be given together").arg(action, a));
      action = a;
    }
  if (action.isEmpty())
    throw UsageError(QStringLiteral("one of --%1 is needed").arg(actions.join(QStringLiteral(", --"))));
  // The name is trimmed, so " Roads " looks for "Roads".
  const QString name = args.value(action).trimmed();
  const QString mapName = args.required(QStringLiteral("map"));
  // What goes with each action, checked before the database is opened.
  const QString extra = action == "rename" || action == "rename-group" ? QStringLiteral("to")
                        : action == "move"                             ? QStringLiteral("group")
                        : action == "merge"                            ? QStringLiteral("into")
                                                                       : QString();
  // add-group, delete and delete-group need no second option, so for them extra is empty.
  if (!extra.isEmpty() && !args.has(extra)) throw UsageError(QStringLiteral("--%1 needs --%2").arg(action, extra));
  CliMessageSession s(ctx);
  TMap* map = s.db.findMap(mapName);
  if (!map) throw EMapError(QStringLiteral("no map called \"%1\"").arg(mapName));
  QString result;
  if (action == "add-group") {
    // The third argument is nullptr for a new group, where the renames pass the layer or group
    // being renamed.
    CheckGroupName(*map, name, nullptr);
    map->AddLayerGroup(name);
    result = QStringLiteral("added group\t") + name;
  } else if (action == "rename") {
    TMapLayer* l = LayerNamed(*map, name);
    const QString to = args.value(QStringLiteral("to")).trimmed();
    CheckLayerName(*map, to, l);
    l->SetName(to);
    result = QStringLiteral("renamed layer\t") + name + QLatin1Char('\t') + to;
  } else if (action == "rename-group") {
    TMapLayerGroup* g = GroupNamed(*map, name);
    const QString to = args.value(QStringLiteral("to")).trimmed();
    CheckGroupName(*map, to, g);
    g->SetName(to);
    result = QStringLiteral("renamed group\t") + name + QLatin1Char('\t') + to;
  } else if (action == "delete") {
    TMapLayer* l = LayerNamed(*map, name);
    if (l->HasFlag(TMapLayer::lfFixed))
      throw EMapError(QStringLiteral("\"%1\" is a standard layer, which cannot be deleted").arg(l->Name()));
    l->Destroy();
    result = QStringLiteral("deleted layer\t") + name;
  } else if (action == "delete-group") {
    TMapLayerGroup* g = GroupNamed(*map, name);
    if (HoldsStandardLayers(*g))
      throw EMapError(
          QStringLiteral("Layer Group \"%1\" contains standard layers, which cannot be deleted").arg(g->Name()));
    // The layer count is read before Destroy, because the printed line reports it after the group
    // is gone.
    const int layers = g->Layers().Count();
    g->Destroy();
    result = QStringLiteral("deleted group\t%1\t%2 layers").arg(name).arg(layers);
  } else if (action == "move") {
    TMapLayer* l = LayerNamed(*map, name);
    TMapLayerGroup* g = GroupNamed(*map, args.value(QStringLiteral("group")));
    // Moving a layer into the group it is already in changes nothing but still prints the "moved
    // layer" line.
    if (l->Group() != g) l->SetGroup(g);
    result = QStringLiteral("moved layer\t") + name + QLatin1Char('\t') + g->Name();
  } else {
    TMapLayer* l = LayerNamed(*map, name);
    TMapLayer* into = LayerNamed(*map, args.value(QStringLiteral("into")));
    // Only the source layer is destroyed, so into stays valid for the Name() call in the result
    // line.
    if (l == into) throw EMapError(QStringLiteral("a layer cannot be merged into itself"));
    const int moved = MoveLayerObjects(*l, *into);
    l->Destroy();
    result = QStringLiteral("merged\t%1\t%2\t%3 objects").arg(name, into->Name()).arg(moved);
  }
  // The flag is set for every action, just before the save.
  map->StructureChanged = 1;
  map->Save();
  Out(result);
  return 0;
}

}  // namespace trevanix::cli
