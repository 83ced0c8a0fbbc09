#pragma once
// Edits of many objects at once, below any window: removing excess vertices, relocating and
// rotating the objects inside a rectangle, a circle's radius, area totals per layer, deleting
// the objects of layers and sub-sampling. The dialogs and the command line call these.

#include "store/model/MapLayers.h"

#include <optional>
#include <vector>

namespace trevanix {

// ---- labels

// Where the label of an object goes: the middle of its bounds, or, for a polygon whose middle
// lies outside it or in one of its holes, a point well inside its outline and outside every
// hole.
TMapXY LabelPoint(TMapObject& object);

// ---- excess vertices

// The objects the reduction works on: the selected object (a Line of at least 3 vertices or
// a Polygon of at least 4), else every Line of more than 2 and Polygon of more than 3
// vertices on the given layers whose bounds lie strictly inside `extent` (all of them
// without an extent). EMapError with the user's message when there is none or the selected
// object does not qualify.
std::vector<TMapObject*> ExcessPointCandidates(TMapObject* selected, const std::vector<TMapLayer*>& layers,
                                               const std::optional<TMapRect>& extent);
// The object's vertices as the bearing-change reduction leaves them, ring by ring (a line
// has one).
std::vector<std::vector<TMapPoint>> ReducedPoints(TMapObject& object, double tolerance);
// Reduces the object's vertices in place (marking it modified when any go); returns how many went.
int RemoveExcessPoints(TMapObject& object, double tolerance);

// ---- relocation

// The objects a relocation moves: on the given (visible, editable) layers, every object with
// its vertices in memory other than the rectangle itself whose bounds lie strictly inside the
// rectangle's, or, for a Point, whose first vertex does. EMapError "You need to select an
// object first..." without a rectangle, "Selected object is not a rectangle!?" for another
// type, "No objects within rectangle!" when nothing qualifies.
std::vector<TMapObject*> RelocationTargets(TMapObject* rectangle, const std::vector<TMapLayer*>& layers);

// Moves and turns a set of objects in metres on the ground: every vertex is taken into one
// grid zone for the whole set (the lowest zone of any vertex, so that objects keep their
// shape across zone boundaries), shifted, turned clockwise about the westernmost vertex
// (circles, rectangles and map sections are only shifted) and taken back. Every Apply works
// from the original vertices; Cancel puts them back exactly.
class TRelocation {
public:
  explicit TRelocation(std::vector<TMapObject*> objects);
  TRelocation(const TRelocation&) = delete;
  TRelocation& operator=(const TRelocation&) = delete;

  // Offsets east and north in metres, clockwise rotation in degrees, all from the originals.
  void Apply(double east, double north, double degrees);
  void Cancel();
  int ObjectCount() const { return int(objects_.size()); }
  // The centre of rotation, in the working grid.
  TMapXY Centre() const { return centre_; }

private:
  struct Original {
    TMapObject* object;
    std::vector<TMapXY> map;   // the vertices as they were
    std::vector<TMapXY> grid;  // the same in the working grid
  };
  int system_ = 0;
  int zone_ = 0;
  bool projected_ = false;  // geographic vertices go through the grid
  TMapXY centre_;
  std::vector<TMapObject*> objects_;
  std::vector<Original> originals_;
};

// ---- circles

// Gives a circle the radius in metres about its present centre (the corners taken in the grid
// zone of the first corner). EMapError "You need to select a circle object first..." and "The
// object is not completely drawn".
void SetCircleRadius(TMapObject* circle, double radius);
// The radius a circle has now, in metres.
double CircleRadiusOf(TMapObject& circle);

// ---- areas

struct TLayerArea {
  TMapLayer* layer = nullptr;
  double squareMetres = 0;
};
// Per layer, the summed area of its Polygons, Circles and Rectangles (with `within`, only of
// those whose bounds lie strictly inside it); only layers whose total is above 0.
std::vector<TLayerArea> LayerAreas(const std::vector<TMapLayer*>& layers, const std::optional<TMapRect>& within);

// ---- deleting layer objects

enum class TDeleteScope { VisibleIncludingPartly, VisibleOnlyWhole, All };
struct TDeleteResult {
  int objects = 0;
  int layers = 0;
};
// Deletes the objects of the given layers (those read into memory, not manual-load or work
// layers) within the view extent as the scope says, then, with removeEmptyLayers, the given
// layers left without objects.
TDeleteResult DeleteLayerObjects(const std::vector<TMapLayer*>& layers, const TMapRect& extent, TDeleteScope scope,
                                 bool removeEmptyLayers);

// ---- sub-sampling

// Removes vertices of a Line or Polygon to keep about `percent` of them, ring by ring; a hole
// left with too few vertices is removed, an object whose outline is, or one no longer
// valid, is deleted. Returns the vertices removed.
int SubSampleObject(TMapObject& object, int percent);
// Deletes Point objects of the layer to keep about `percent` of them. Returns how many went.
int SubSampleLayer(TMapLayer& layer, int percent);

}  // namespace trevanix
