#include "render/ViewText.h"

#include "base/Errors.h"
#include "base/Format.h"
#include "base/Numbers.h"
#include "base/UserPrompts.h"
#include "geo/CoordText.h"
#include "geo/GeometryTools.h"

namespace trevanix {

QString ExtentText(TMapViewState& view) {
  double w = 0, h = 0;
  GroundRectSize(view.CoordSystem(), view.Extent(), w, h);
  return FormatDistance(w) + QStringLiteral(" WE, ") + FormatDistance(h) + QStringLiteral(" NS");
}

QString PositionText(TMapViewState& view, const TMapXY& point, bool zoneFromView) {
  ScriptedPrompts quiet;  // conversion notes would otherwise pop up at every mouse move
  ScopedPrompts scope(quiet);
  const int system = view.CoordSystem();
  const int grid = view.GridSystem != 0 ? view.GridSystem : int(view.Projection().CoordSystem());
  QString text;
  if (IsGridCoordSystem(grid) && grid != mcLoMetric) {
    try {
      double E = 0, N = 0;
      int zone = 0;
      ConvertCoords(system, grid, E, N, zone, point.X, point.Y, 0);
      if (grid == mcNZMG) {
        text = Format("North: %.1f East: %.1f  Grid: %s", {N, E, "NZMG"});
      } else {
        const int shown = zoneFromView ? int(TryTrunc(view.DisplayZone()).value_or(0)) : zone;
        const char* name = grid == mcAMG84 ? "AMG84" : grid == mcMGA94 ? "MGA94" : "???";
        text = Format("North: %.1f East: %.1f  Zone: %d  Grid: %s", {N, E, shown, name});
      }
    } catch (const Exception&) {
      text.clear();
    }
  }
  if (text.isEmpty()) text = FormatCoord(system, point, view.GridFormat);
  return text + QStringLiteral("  ") + ExtentText(view);
}

}  // namespace trevanix
