/*
 * Builds the status-bar texts of a map view from its extent, draw rectangle, coordinate systems
 * and selected object. Each function reads the view or object and returns a string without
 * changing it. ExtentText and ScaleText both measure the extent on the ground through
 * GroundRectSize. PositionText tries the grid system first, then a geographic system, then the
 * view's own system, and keeps any conversion prompt silent throughout.
 */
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
  // One threshold switches both sides together, so 1500 m by 800 m gives "1.50 km x 0.80 km".
  if (std::max(w, h) >= 1000) return Format("%.2f km x %.2f km", {w / 1000, h / 1000});
  return Format("%.0f m x %.0f m", {w, h});
}

QString ScaleText(TMapViewState& view, double pixelsPerInch) {
  const int pixels = view.DrawRect().Width();
  if (pixels <= 0 || !(pixelsPerInch > 0)) return {};
  double w = 0, h = 0;
  GroundRectSize(view.CoordSystem(), view.Extent(), w, h);
  // The draw rectangle's physical width: 800 px at 96 ppi is 8.33 inches, or 0.2117 m, so an
  // extent 5000 m wide gives "1:23622".
  const double screenMetres = pixels / pixelsPerInch * 0.0254;
  // A ratio that cannot be rounded into an integer (infinite or too large) gives an empty text,
  // just as a non-positive scale does.
  const std::optional<int64_t> scale = TryRound(w / screenMetres);
  if (!scale || *scale <= 0) return {};
  return QStringLiteral("1:") + QString::number(*scale);
}

QString PositionText(TMapViewState& view, const TMapXY& point, bool zoneFromView) {
  ScriptedPrompts quiet;  // conversion notes would otherwise pop up at every mouse move
  ScopedPrompts scope(quiet);
  const int system = view.CoordSystem();
  // A GridSystem of 0 means the grid follows the projection's system.
  const int grid = view.GridSystem != 0 ? view.GridSystem : int(view.Projection().CoordSystem());
  // Positions of a grid map are in the map's own zone.
  const int mapZone = CoordSystemHasZone(system) && view.PrimaryMap() ? view.PrimaryMap()->Zone() : 0;
  QString text;
  // A page (mcLoMetric) has no grid position, so it goes straight to the later branches.
  if (IsGridCoordSystem(grid) && grid != mcLoMetric) {
    try {
      double E = 0, N = 0;
      int zone = 0;
      ConvertCoords(system, grid, E, N, zone, point.X, point.Y, mapZone);
      if (grid == mcNZMG) {
        text = Format("North: %.1f East: %.1f  Grid: %s", {N, E, "NZMG"});
      } else {
        // A display zone that cannot be truncated to an integer shows as zone 0.
        const int shown = zoneFromView ? int(TryTrunc(view.DisplayZone()).value_or(0)) : zone;
        const char* name = grid == mcAMG84 ? "AMG84" : grid == mcMGA94 ? "MGA94" : "???";
        text = Format("North: %.1f East: %.1f  Zone: %d  Grid: %s", {N, E, shown, name});
      }
    } catch (const Exception&) {
      text.clear();
    }
  }
  // This is reached only when the grid branch gave nothing.
  if (text.isEmpty() && IsGeogCoordSystem(grid) && grid != system) {
    // Latitude and longitude asked of a grid map (or another datum): the position converted.
    try {
      TMapXY geo;
      int zone = 0;
      ConvertCoords(system, grid, geo.X, geo.Y, zone, point.X, point.Y, mapZone);
      text = FormatCoord(grid, geo, view.GridFormat);
    } catch (const Exception&) {
      text.clear();
    }
  }
  // This is the last fallback: the raw point in the view's system, used when both conversions
  // failed or did not apply.
  if (text.isEmpty()) text = FormatCoord(system, point, view.GridFormat);
  return text;
}

QString ObjectPanelText(TMapObject& o) {
  QStringList parts{ObjectTypeName(o.ObjectType())};
  if (o.Layer()) parts << o.Layer()->Name();
  QString text;
  if (o.ObjectType() == otLabel || o.ObjectType() == otNote) {
    if (o.PointCount() > 0) text = o.PointText(0);
  } else if ((o.ObjectType() == otPoint || o.ObjectType() == otSymbol) && o.ExtraID() > 0 && o.Layer()) {
    // The paired label is looked up in the object's own layer only, so a label on another layer is
    // not shown.
    if (TMapObject* label = o.Layer()->FindObject(o.ExtraID()); label && label->PointCount() > 0)
      text = label->PointText(0);
  }
  // Line breaks and runs of blanks in a label collapse to single spaces so the panel stays on one
  // line.
  text = text.simplified();
  if (!text.isEmpty()) parts << QLatin1Char('"') + text + QLatin1Char('"');
  QStringList measures;
  // Square metres to hectares: 125000 m² gives "12.5000 ha".
  if (HasCap(o.GetEditCaps(), ecArea) && o.Area() > 0) measures << Format("%.4f ha", {o.Area() / 10000});
  if (const QString m = o.MeasureText(); !m.isEmpty()) measures << m;
  if (!measures.isEmpty()) parts << measures.join(QStringLiteral(", "));
  return parts.join(QStringLiteral(" - "));
}

}  // namespace trevanix
