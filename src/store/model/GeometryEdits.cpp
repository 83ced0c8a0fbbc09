/*
 * Edits map geometry in several ways: it picks lines and polygons for vertex reduction, finds
 * label points, moves and turns objects inside a rectangle, sets a circle's radius, totals layer
 * areas, deletes objects by extent and thins out vertices or point objects. GroundGrid turns
 * geographic vertices into metres in one grid zone, and back again, so that offsets, radii and
 * rotations are in ground units. TRelocation keeps each object's original positions. Every Apply
 * starts again from those positions, and Cancel writes them back.
 */
#include "store/model/GeometryEdits.h"

#include "base/Errors.h"
#include "geo/GeometryTools.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace trevanix {

namespace {

constexpr double kPi = 3.14159265358979323846;

// Keeps only X and Y of each vertex, in vertex order, so indexes match the object's own point
// indexes.
std::vector<TMapXY> PlanePoints(TMapObject& o) {
  std::vector<TMapXY> out;
  out.reserve(size_t(o.PointCount()));
  for (const TMapPoint& p : o.Points()) out.push_back({p.X, p.Y});
  return out;
}

// An object with no map uses DefaultCoordSystem().
int SystemOf(const TMapObject& o) { return o.Map() ? o.Map()->CoordSystem() : DefaultCoordSystem(); }

// Metres on the ground for vertices of a system: geographic vertices are taken into one zone
// of the grid on their own datum's ellipsoid; grid and plain systems are metres already.
class GroundGrid {
public:
  // Only geographic systems are converted; for any other system both directions return the input
  // unchanged.
  GroundGrid(int system, int zone) : system_(system), zone_(zone), projected_(IsGeogCoordSystem(system)) {}
  bool Projected() const { return projected_; }
  void ToGrid(std::span<const TMapXY> in, std::vector<TMapXY>& out) const {
    out.resize(in.size());
    if (!projected_) {
      std::copy(in.begin(), in.end(), out.begin());
      return;
    }
    // The coordinate system is selected before converting, so the conversions use this system's
    // ellipsoid.
    SetCoordSystem(system_);
    for (size_t i = 0; i < in.size(); ++i) GeoToGridInZone(out[i].X, out[i].Y, in[i].X, in[i].Y, zone_);
  }
  // This does not select the coordinate system itself, so callers run Begin (or ToGrid) first.
  TMapXY FromGrid(const TMapXY& g) const {
    if (!projected_) return g;
    TMapXY out;
    GridToGeo(out.X, out.Y, g.X, g.Y, zone_);
    return out;
  }
  // FromGrid for many positions (selects the ellipsoid once).
  void Begin() const {
    if (projected_) SetCoordSystem(system_);
  }

private:
  int system_, zone_;
  bool projected_;
};

// Circles, map sections and rectangles are only shifted by Apply, never turned.
bool Rotates(const TMapObject& o) {
  const int32_t t = o.ObjectType();
  return t != otCircle && t != otMapSection && t != otRectangle;
}

}  // namespace

// ---- excess vertices ---------------------------------------------------------------------------

std::vector<TMapObject*> ExcessPointCandidates(TMapObject* selected, const std::vector<TMapLayer*>& layers,
                                               const std::optional<TMapRect>& extent) {
  std::vector<TMapObject*> out;
  // A selected object is checked and returned alone. Anything that fails the type or vertex
  // minimum throws instead of being skipped.
  if (selected) {
    const int32_t t = selected->ObjectType();
    if (t != otPolygon && t != otLine)
      throw EMapError(QStringLiteral("This function only works with lines and polygons."));
    if (t == otLine && selected->PointCount() < 3)
      throw EMapError(QStringLiteral("A line must have at least 3 points for this\rfunction to work."));
    if (t == otPolygon && selected->PointCount() < 4)
      throw EMapError(QStringLiteral("A polygon must have at least 4 points for\rthis function to work."));
    out.push_back(selected);
    return out;
  }
  for (TMapLayer* layer : layers) {
    layer->EnsureLoaded();
    for (TMapObject* o : layer->Objects()) {
      const int32_t t = o->ObjectType();
      if (t != otPolygon && t != otLine) continue;
      if (extent && !RectInside(o->Bounds(), *extent)) continue;
      // This uses the same minimums as the selected path (more than 2 for lines, more than 3 for
      // polygons), but objects below them are skipped quietly.
      if (o->PointCount() > (t == otLine ? 2 : 3)) out.push_back(o);
    }
  }
  if (out.empty())
    throw EMapError(
        QStringLiteral("There are no polygon or line objects visible to\rwhich this function can be applied."));
  return out;
}

// ---- labels ------------------------------------------------------------------------------------

TMapXY LabelPoint(TMapObject& object) {
  const TMapRect& b = object.Bounds();
  const TMapXY middle{(b.West + b.East) / 2, (b.North + b.South) / 2};
  // The bounds' centre is used for non-polygons, for polygons with fewer than 3 vertices and
  // whenever the centre falls inside the polygon. Otherwise InteriorPoint searches the rings and
  // falls back to the centre.
  if (object.ObjectType() != otPolygon || object.PointCount() < 3 || object.Contains(middle.X, middle.Y)) return middle;
  const std::vector<TMapXY> plane = PlanePoints(object);
  std::vector<std::span<const TMapXY>> rings;
  for (int r = 0; r < object.RingCount(); ++r) {
    const auto [first, end] = object.RingRange(r);
    rings.push_back(std::span<const TMapXY>(plane).subspan(size_t(first), size_t(end - first)));
  }
  return InteriorPoint(rings).value_or(middle);
}

// The indexes of the vertices the reduction keeps, ring by ring.
std::vector<std::vector<size_t>> ReducedIndexes(TMapObject& object, double tolerance) {
  const std::vector<TMapXY> plane = PlanePoints(object);
  const bool polygon = object.ObjectType() == otPolygon;
  // A line is one ring over all its vertices; a line with no vertices gives no rings.
  const int rings = polygon ? object.RingCount() : (plane.empty() ? 0 : 1);
  std::vector<std::vector<size_t>> out;
  for (int r = 0; r < rings; ++r) {
    const auto [first, end] = polygon ? object.RingRange(r) : std::pair<int, int>(0, int(plane.size()));
    std::vector<size_t> kept =
        ReducedVertices(std::span<const TMapXY>(plane).subspan(size_t(first), size_t(end - first)), polygon, tolerance);
    // ReducedVertices indexes within the ring's span, so each index is shifted to an object-wide
    // one. For example, a ring starting at 10 with local 0 and 4 kept gives 10 and 14.
    for (size_t& i : kept) i += size_t(first);
    out.push_back(std::move(kept));
  }
  return out;
}

std::vector<std::vector<TMapPoint>> ReducedPoints(TMapObject& object, double tolerance) {
  std::vector<std::vector<TMapPoint>> out;
  for (const std::vector<size_t>& ring : ReducedIndexes(object, tolerance)) {
    out.emplace_back();
    for (size_t i : ring) out.back().push_back(object.Point(int(i)));
  }
  return out;
}

int RemoveExcessPoints(TMapObject& object, double tolerance) {
  const size_t count = size_t(object.PointCount());
  // From the end, so that the indexes still to go stay valid; texts and values go with their
  // vertices. The model refuses to take a ring below the minimum of the type.
  std::vector<bool> keep(count, false);
  for (const std::vector<size_t>& ring : ReducedIndexes(object, tolerance))
    for (size_t i : ring) keep[i] = true;
  int removed = 0;
  // DeletePoint can refuse, so removed counts only deletions that took place.
  for (size_t i = count; i-- > 0;)
    if (!keep[i] && object.DeletePoint(int(i))) ++removed;
  // Bounds are recalculated only when a vertex actually went.
  if (removed > 0) object.RecalcBounds();
  return removed;
}

// ---- relocation --------------------------------------------------------------------------------

std::vector<TMapObject*> RelocationTargets(TMapObject* rectangle, const std::vector<TMapLayer*>& layers) {
  if (!rectangle) throw EMapError(QStringLiteral("You need to select an object first..."));
  if (rectangle->ObjectType() != otRectangle) throw EMapError(QStringLiteral("Selected object is not a rectangle!?"));
  const TMapRect box = rectangle->Bounds();
  std::vector<TMapObject*> out;
  for (TMapLayer* layer : layers) {
    for (TMapObject* o : layer->Objects()) {
      // The rectangle itself, objects not in memory and objects without loaded vertices are never
      // relocated.
      if (o == rectangle || !o->InMemory() || o->LoadedPoints().empty()) continue;
      // A point is tested by its first vertex; any other object needs its whole bounds inside the
      // box.
      const bool inside = o->ObjectType() == otPoint
                              ? PointInRect({o->LoadedPoints()[0].X, o->LoadedPoints()[0].Y}, box)
                              : RectInside(o->Bounds(), box);
      if (inside) out.push_back(o);
    }
  }
  if (out.empty()) throw EMapError(QStringLiteral("No objects within rectangle!"));
  return out;
}

// Stores each object's map positions, then their grid positions in the zone LowestMgaZone picks
// over every vertex of every object.
TRelocation::TRelocation(std::vector<TMapObject*> objects) : objects_(std::move(objects)) {
  if (objects_.empty()) throw EMapError(QStringLiteral("No objects within rectangle!"));
  system_ = SystemOf(*objects_.front());
  std::vector<TMapXY> all;
  for (TMapObject* o : objects_) {
    Original orig{o, PlanePoints(*o), {}};
    all.insert(all.end(), orig.map.begin(), orig.map.end());
    originals_.push_back(std::move(orig));
  }
  projected_ = IsGeogCoordSystem(system_);
  zone_ = projected_ ? LowestMgaZone(system_, all) : 0;
  const GroundGrid grid(system_, zone_);
  bool first = true;
  for (Original& orig : originals_) {
    grid.ToGrid(orig.map, orig.grid);
    for (const TMapXY& g : orig.grid)
      if (first || g.X < centre_.X) centre_ = g, first = false;
  }
}

// Works from the stored grid positions every time, so calls do not add up. Apply(100,0,0) then
// Apply(200,0,0) leaves objects 200 m east of where they began, not 300.
void TRelocation::Apply(double east, double north, double degrees) {
  const GroundGrid grid(system_, zone_);
  // Negated so that positive degrees turn the objects clockwise.
  const double turn = -degrees * kPi / 180;  // clockwise
  grid.Begin();
  for (Original& orig : originals_) {
    TMapObject& o = *orig.object;
    const bool rotates = Rotates(o) && degrees != 0;
    // Bounded by PointCount as well, so an object with fewer vertices than were stored is not
    // written past its end.
    for (size_t i = 0; i < orig.grid.size() && int(i) < o.PointCount(); ++i) {
      TMapXY g = rotates ? RotatePoint(centre_, orig.grid[i], turn) : orig.grid[i];
      g.X += east, g.Y += north;
      const TMapXY m = grid.FromGrid(g);
      o.SetPointXY(int(i), m.X, m.Y);
    }
    o.RecalcBounds();
  }
}

// Writes back the map positions captured by the constructor, with the same PointCount bound as
// Apply.
void TRelocation::Cancel() {
  for (Original& orig : originals_) {
    TMapObject& o = *orig.object;
    for (size_t i = 0; i < orig.map.size() && int(i) < o.PointCount(); ++i)
      o.SetPointXY(int(i), orig.map[i].X, orig.map[i].Y);
    o.RecalcBounds();
  }
}

// ---- circles -----------------------------------------------------------------------------------

namespace {

// The circle's corners in the grid zone of its first corner (or as they are on grid maps).
struct CircleInGrid {
  GroundGrid grid;
  TMapXY a, b;
};

// The zone comes from the first corner alone, and both corners are converted in it. CheckCircle
// must run first, since two vertices are read.
CircleInGrid CircleCorners(TMapObject& circle) {
  const int system = SystemOf(circle);
  const std::vector<TMapXY> pts = PlanePoints(circle);
  const int zone = IsGeogCoordSystem(system) ? LowestMgaZone(system, std::span(pts).first(1)) : 0;
  CircleInGrid c{GroundGrid(system, zone), {}, {}};
  std::vector<TMapXY> g;
  c.grid.ToGrid(std::span(pts).first(2), g);
  c.a = g[0], c.b = g[1];
  return c;
}

void CheckCircle(TMapObject* circle) {
  if (!circle || circle->ObjectType() != otCircle)
    throw EMapError(QStringLiteral("You need to select a circle object first..."));
  if (circle->PointCount() < 2) throw EMapError(QStringLiteral("The object is not completely drawn"));
}

}  // namespace

double CircleRadiusOf(TMapObject& circle) {
  CheckCircle(&circle);
  const CircleInGrid c = CircleCorners(circle);
  // The radius is half the east-west grid distance between the corners. Corners at X 1000 and 1400
  // give 200.
  return std::fabs(c.b.X - c.a.X) / 2;
}

void SetCircleRadius(TMapObject* circle, double radius) {
  CheckCircle(circle);
  // A NaN radius also fails here, because !(NaN > 0) is true.
  if (!(radius > 0) || !std::isfinite(radius)) throw EMapError(QStringLiteral("The radius must be above 0"));
  const CircleInGrid c = CircleCorners(*circle);
  // The new corners form a square around the old corners' midpoint. A midpoint of (500,800) with
  // radius 50 gives NW (450,850) and SE (550,750).
  const TMapXY mid{(c.a.X + c.b.X) / 2, (c.a.Y + c.b.Y) / 2};
  c.grid.Begin();
  const TMapXY nw = c.grid.FromGrid({mid.X - radius, mid.Y + radius});
  const TMapXY se = c.grid.FromGrid({mid.X + radius, mid.Y - radius});
  circle->SetPointXY(0, nw.X, nw.Y);
  circle->SetPointXY(1, se.X, se.Y);
  circle->RecalcBounds();
}

// ---- areas -------------------------------------------------------------------------------------

std::vector<TLayerArea> LayerAreas(const std::vector<TMapLayer*>& layers, const std::optional<TMapRect>& within) {
  std::vector<TLayerArea> out;
  for (TMapLayer* layer : layers) {
    layer->EnsureLoaded();
    double sum = 0;
    for (TMapObject* o : layer->Objects()) {
      const int32_t t = o->ObjectType();
      if (t != otPolygon && t != otCircle && t != otRectangle) continue;
      if (within && !RectInside(o->Bounds(), *within)) continue;
      o->EnsureLoaded();
      sum += o->Area();
    }
    // Layers whose qualifying areas add up to zero are left out of the result.
    if (sum > 0) out.push_back({layer, sum});
  }
  return out;
}

// ---- deleting layer objects --------------------------------------------------------------------

TDeleteResult DeleteLayerObjects(const std::vector<TMapLayer*>& layers, const TMapRect& extent, TDeleteScope scope,
                                 bool removeEmptyLayers) {
  TDeleteResult result;
  for (TMapLayer* layer : layers) {
    // Manually loaded, work, unloaded and empty layers are never touched.
    if (layer->HasFlag(TMapLayer::lfManualLoad) || layer->Work() || !layer->InMemory() || layer->ObjectCount() == 0)
      continue;
    if (scope != TDeleteScope::All && !RectsIntersect(layer->Bounds(), extent)) continue;
    // Objects are collected before any is destroyed, so the layer's object list is not changed
    // while it is being walked.
    std::vector<TMapObject*> doomed;
    for (TMapObject* o : layer->Objects()) {
      const bool go = scope == TDeleteScope::All                      ? true
                      : scope == TDeleteScope::VisibleIncludingPartly ? RectsIntersect(o->Bounds(), extent)
                                                                      : RectInside(o->Bounds(), extent);
      if (go) doomed.push_back(o);
    }
    for (TMapObject* o : doomed) o->Destroy();
    result.objects += int(doomed.size());
  }
  // This pass covers every given layer, including ones skipped above, but never removes a work
  // layer or one not in memory.
  if (removeEmptyLayers) {
    for (TMapLayer* layer : layers)
      if (layer->InMemory() && layer->ObjectCount() == 0 && !layer->Work()) layer->Destroy(), ++result.layers;
  }
  return result;
}

// ---- sub-sampling ------------------------------------------------------------------------------

int SubSampleObject(TMapObject& object, int percent) {
  const int32_t t = object.ObjectType();
  if ((t != otPolygon && t != otLine) || !object.InMemory()) return 0;
  // Ring by ring from the last: a hole left too small goes as a whole, an outline takes the
  // object with it. Within a ring the vertices go from the end, so that the positions still
  // to go stay where they were; texts and values go with them.
  const size_t least = t == otPolygon ? 3 : 2;
  int removed = 0;
  // For a line this loop runs once, over all its vertices.
  for (int r = t == otPolygon ? object.RingCount() : 1; r-- > 0;) {
    const auto [first, end] = t == otPolygon ? object.RingRange(r) : std::pair<int, int>(0, object.PointCount());
    const size_t count = size_t(end - first);
    const std::vector<size_t> gone = SubSampleObjectPositions(count, percent);
    if (gone.empty()) continue;
    // A hole left too small is removed with every vertex it had. A 5-vertex hole losing 3 would
    // keep 2, so all 5 are counted. An outer ring left too small destroys the object, and the
    // count returned includes the positions that would have gone.
    if (count - gone.size() < least) {
      if (r == 0) {
        object.Destroy();
        return removed + int(gone.size());
      }
      object.DeleteRing(r);
      removed += int(count);
      continue;
    }
    for (size_t k = gone.size(); k-- > 0;) object.DeletePoint(first + int(gone[k]));
    removed += int(gone.size());
  }
  if (removed == 0) return 0;
  // Thinning can leave an object IsValid rejects; such an object is destroyed rather than kept.
  if (!object.IsValid()) {
    object.Destroy();
  } else {
    object.RecalcBounds();
  }
  return removed;
}

// Only point objects in memory take part. The positions returned index into that list, and the
// count destroyed is returned.
int SubSampleLayer(TMapLayer& layer, int percent) {
  std::vector<TMapObject*> points;
  for (TMapObject* o : layer.Objects())
    if (o->ObjectType() == otPoint && o->InMemory()) points.push_back(o);
  const std::vector<size_t> gone = SubSampleLayerPositions(points.size(), percent);
  for (size_t i : gone) points[i]->Destroy();
  return int(gone.size());
}

}  // namespace trevanix
