/*
 * Gathers every visible layer of the view's primary map and converts its objects inside the
 * current extent into waypoints, after the user confirms. It then redraws and reports the count
 * found. Circles need an active layer to receive the new waypoints.
 */
#include "ui/GpsWaypointCommands.h"

#include "base/UserPrompts.h"
#include "gps/WaypointTools.h"
#include "render/MapViewState.h"
#include "ui/MapView.h"

namespace trevanix::ui {

void ConvertViewToWaypoints(TMapView& view, int32_t type) {
  TMapViewState& s = view.State();
  TMapLayer* target = s.ActiveLayer;
  if (type == otCircle && !target) {
    Prompts().information(
        QStringLiteral("You need to select a layer that will receive the newly created waypoints..."));
    return;
  }
  // The question names the receiving layer; with no active layer (allowed for points) it gets an
  // empty name.
  if (!Prompts().confirm(ConvertQuestion(type, target ? target->Name() : QString()))) return;
  TMap* map = s.PrimaryMap();
  if (!map) return;
  std::vector<TMapLayer*> layers;
  for (TMapLayerGroup* g : map->LayerGroups())
    for (TMapLayer* l : g->Layers())
      if (l->Visible()) layers.push_back(l);
  const TWaypointConversion r = ConvertToWaypoints(layers, type, target, s.Extent());
  view.Redraw();
  Prompts().information(ConvertResultText(type, r.Found));
}

}  // namespace trevanix::ui
