// trevanix-cli areas and simplify.
#include "app/cli/Cli.h"
#include "app/cli/CliArgs.h"
#include "app/cli/CliSession.h"
#include "app/cli/Commands.h"
#include "base/Errors.h"
#include "base/Format.h"
#include "base/Numbers.h"
#include "geo/GeometryTools.h"
#include "store/model/GeometryEdits.h"

namespace trevanix::cli {

namespace {

// Throws instead of returning null, so callers can dereference the result directly.
TMap* RequireMap(CliSession& db, const QString& name) {
  TMap* map = db.findMap(name);
  if (!map) throw EMapError(QStringLiteral("no map called \"%1\"").arg(name));
  return map;
}

TMapLayer* RequireLayer(TMap& map, const QString& name) {
  TMapLayer* layer = map.FindLayerByName(name);
  if (!layer) throw EMapError(QStringLiteral("no layer called \"%1\" in the map \"%2\"").arg(name, map.Description));
  return layer;
}

// The text of the label linked to an object, if any.
QString LinkedLabel(TMapObject& o) {
  // An ExtraID of zero or less means no linked label; without a manager it cannot be looked up.
  if (o.ExtraID() <= 0 || !o.Manager()) return {};
  // The label's layer may not be read yet.
  TMapObject* label = nullptr;
  // A failed lookup counts as no label, so one unreadable label does not stop the whole report.
  try {
    label = o.Manager()->GetObject(o.ExtraID());
  } catch (const Exception&) {
    return {};
  }
  // Only a label object with at least one point gives text, taken from its first point.
  if (!label || label->ObjectType() != otLabel || label->PointCount() == 0) return {};
  return label->PointText(0);
}

}  // namespace

// Prints one row per polygon, circle or rectangle, then a total row for each layer. A layer with
// none of these gets no rows at all, not even a total.
int RunAreas(const CliContext& ctx) {
  CliArgs args(ctx.args, {{QStringLiteral("map"), true}, {QStringLiteral("layer"), true}});
  args.expectPositional(0, 0);
  CliMessageSession s(ctx);
  TMap* map = RequireMap(s.db, args.required(QStringLiteral("map")));
  std::vector<TMapLayer*> layers;
  if (args.has(QStringLiteral("layer"))) {
    layers.push_back(RequireLayer(*map, args.value(QStringLiteral("layer"))));
  } else {
    // Without --layer, every layer of every group is reported, in group order.
    for (TMapLayerGroup* g : map->LayerGroups())
      for (TMapLayer* l : g->Layers()) layers.push_back(l);
  }
  Out(QStringLiteral("layer\tobject\tlabel\tarea_m2\tarea_text"));
  for (TMapLayer* layer : layers) {
    layer->EnsureLoaded();
    std::vector<TMapObject*> measured;
    for (TMapObject* o : layer->Objects()) {
      const int32_t t = o->ObjectType();
      if (t == otPolygon || t == otCircle || t == otRectangle) measured.push_back(o);
    }
    if (measured.empty()) continue;
    // Loads all measured objects of the layer in one batch before Area is read.
    TMapObject::EnsureLoaded(measured);
    double total = 0;
    for (TMapObject* o : measured) {
      const double area = o->Area();
      total += area;
      // OneLine keeps names and labels from breaking the tab-separated row; the area appears both
      // as a two-decimal number and as formatted text.
      Out(QStringList{OneLine(layer->Name()), QString::number(o->ObjectID()), OneLine(LinkedLabel(*o)),
                      FloatToStrF(area, 2), FormatArea(area)}
              .join(QLatin1Char('\t')));
    }
    Out(QStringList{OneLine(layer->Name()), QStringLiteral("total"), QString(), FloatToStrF(total, 2), FormatArea(total)}
            .join(QLatin1Char('\t')));
  }
  return 0;
}

int RunSimplify(const CliContext& ctx) {
  CliArgs args(ctx.args, {{QStringLiteral("map"), true},
                          {QStringLiteral("layer"), true},
                          {QStringLiteral("tolerance"), true},
                          {QStringLiteral("dry-run"), false}});
  args.expectPositional(0, 0);
  const QString toleranceText = args.required(QStringLiteral("tolerance"));
  const std::optional<double> tolerance = TryStrToFloat(toleranceText);
  // The range is inclusive, so both 0 and 360 are accepted.
  if (!tolerance || *tolerance < 0 || *tolerance > 360)
    throw UsageError(QStringLiteral("--tolerance: \"%1\" is not a number of degrees from 0 to 360").arg(toleranceText));
  CliMessageSession s(ctx);
  TMap* map = RequireMap(s.db, args.required(QStringLiteral("map")));
  TMapLayer* layer = RequireLayer(*map, args.required(QStringLiteral("layer")));
  layer->EnsureLoaded();
  std::vector<TMapObject*> candidates;
  for (TMapObject* o : layer->Objects())
    if (o->ObjectType() == otLine || o->ObjectType() == otPolygon) candidates.push_back(o);
  TMapObject::EnsureLoaded(candidates);
  // The candidate list is replaced with ExcessPointCandidates' result, so the object count printed
  // is that list's size, not the number of lines and polygons loaded above.
  candidates = ExcessPointCandidates(nullptr, {layer}, std::nullopt);
  int64_t before = 0, after = 0;
  for (TMapObject* o : candidates) {
    before += o->PointCount();
    // A dry run counts the points ReducedPoints would keep across all rings and leaves the object
    // unchanged; otherwise RemoveExcessPoints edits the object and returns how many points it
    // removed.
    if (args.has(QStringLiteral("dry-run")))
      for (const std::vector<TMapPoint>& ring : ReducedPoints(*o, *tolerance)) after += int64_t(ring.size());
    else
      after += o->PointCount() - RemoveExcessPoints(*o, *tolerance);
  }
  // The map is saved only after a real run that removed at least one point.
  if (!args.has(QStringLiteral("dry-run")) && after != before) map->Save();
  Out(QStringLiteral("objects\tvertices_before\tvertices_after"));
  Out(Format("%d\t%d\t%d", {int64_t(candidates.size()), before, after}));
  return 0;
}

}  // namespace trevanix::cli
