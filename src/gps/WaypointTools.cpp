/*
 * Turns points and circles into waypoints. ConvertToWaypoints first collects every matching object
 * of the layers that is not a waypoint yet, then converts each one and counts the outcome.
 * MakeWaypoint styles a point and pairs it with a new label, the two linked both ways through
 * ExtraID, unless the point already has a paired label; it then tags the point. The other
 * functions build the question shown before the conversion and the text of its result.
 */
#include "gps/WaypointTools.h"

#include "base/Errors.h"
#include "base/Format.h"
#include "store/model/MapManager.h"

namespace trevanix {

namespace {

// The rectangles meet when they overlap on both axes; touching edges count.
bool Meets(const TMapRect& a, const TMapRect& b) {
  return a.West <= b.East && b.West <= a.East && a.South <= b.North && b.South <= a.North;
}

// An ExtraID of zero or less means no pair, and a lookup that throws counts as no label.
bool HasPairedLabel(TMapObject& point) {
  if (point.ExtraID() <= 0 || !point.Manager()) return false;
  try {
    TMapObject* label = point.Manager()->GetObject(point.ExtraID());
    return label && label->ObjectType() == otLabel;
  } catch (const Exception&) {
    return false;
  }
}

// A point that already has its label keeps its style and label and only gets the tag. A new label
// sits on the point's first vertex, with the ObjectID padded to six digits as its text: 123
// becomes "000123".
void MakeWaypoint(TMapObject& point) {
  if (!HasPairedLabel(point)) {
    TMapLayer* layer = point.Layer();
    TMapManager* manager = layer->Manager();
    TMapStyle s = point.Style();
    s.LineColor = 0xFF0000;
    s.FillStyle = 1;
    s.FontID = manager->FontIDOf(QStringLiteral("Arial"));
    point.SetStyle(s);
    point.SetModified(true);
    TMapObject* label = TMapObject::Create(layer, otLabel);
    TMapStyle ls = label->Style();
    ls.FillStyle = 0;
    ls.FontID = manager->FontIDOf(QStringLiteral("Arial"));
    ls.FontHeight = 8;
    ls.FontUnits = 0;
    ls.FontColor = 255;
    label->SetStyle(ls);
    TMapPointText p;
    p.X = point.Point(0).X;
    p.Y = point.Point(0).Y;
    p.Text = QStringLiteral("%1").arg(point.ObjectID(), 6, 10, QLatin1Char('0'));
    label->AddPoint(p);
    point.SetExtraID(label->ObjectID());
    label->SetExtraID(point.ObjectID());
  }
  point.SetTag(WaypointTag);
  point.SetModified(true);
}

}  // namespace

TWaypointConversion ConvertToWaypoints(const std::vector<TMapLayer*>& layers, int32_t objectType, TMapLayer* target,
                                       const std::optional<TMapRect>& area) {
  // Both checks run before any layer is loaded or changed.
  if (objectType != otPoint && objectType != otCircle)
    throw EMapError(QStringLiteral("Only points and circles can be turned into waypoints"));
  if (objectType == otCircle && !target)
    throw EMapError(QStringLiteral("You need to select a layer that will receive the newly created waypoints..."));
  std::vector<TMapObject*> found;
  for (TMapLayer* layer : layers) {
    // The layer is loaded before its objects are listed.
    layer->EnsureLoaded();
    for (TMapObject* o : layer->Objects()) {
      if (o->ObjectType() != objectType || o->Tag() == WaypointTag) continue;
      if (area && !Meets(o->Bounds(), *area)) continue;
      found.push_back(o);
    }
  }
  TWaypointConversion r;
  r.Found = int(found.size());
  for (TMapObject* o : found) {
    if (objectType == otPoint) {
      // A point with no vertex cannot carry a label position, so it is counted in Skipped.
      if (o->PointCount() < 1) {
        ++r.Skipped;
        continue;
      }
      MakeWaypoint(*o);
    } else {
      TMapXY centre;
      o->EnsureLoaded();
      // A circle whose centre cannot be found is counted in Skipped, and no point is created for
      // it.
      if (!o->Centre(centre)) {
        ++r.Skipped;
        continue;
      }
      TMapObject* p = TMapObject::Create(target, otPoint);
      p->AddPoint(centre.X, centre.Y, 0);
      MakeWaypoint(*p);
    }
    // Every found object ends up in Converted or Skipped, so their sum is Found.
    ++r.Converted;
  }
  return r;
}

QString ConvertQuestion(int32_t objectType, const QString& targetLayerName) {
  QString text = QStringLiteral("Convert existing ") +
                 (objectType == otCircle ? QStringLiteral("Circle") : QStringLiteral("Point")) +
                 QStringLiteral(" objects which are currently ") +
                 QStringLiteral("visible on the screen into GPS waypoint objects?");
  // The two "\r" characters put a blank line before the layer note.
  if (objectType == otCircle)
    text += QStringLiteral("\r\r(New waypoints will be placed on layer '") + targetLayerName + QStringLiteral("')");
  return text;
}

QString ConvertResultText(int32_t objectType, int count) {
  // The circle text says "created" because the points are new; the point text says "changed"
  // because existing points were converted in place.
  return Format(objectType == otCircle ? "%d points were created." : "%d points were changed.", {count});
}

}  // namespace trevanix
