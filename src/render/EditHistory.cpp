/*
 * Keeps enough of map objects to undo and redo edits. ObjectState captures and reapplies an
 * object's points, ring starts, per-point texts or values and style. ObjectSnapshot adds the
 * layer, position, identifiers and flags needed to rebuild a deleted object. The steps derived
 * from EditStep swap states, create or delete objects, or move an object between layers and
 * positions. Each step keeps object IDs rather than pointers and looks the objects up every time
 * it runs, so it still works after an object has been destroyed and recreated.
 */
#include "render/EditHistory.h"

#include "base/Errors.h"

#include <algorithm>

namespace trevanix {

// ---- object state ---------------------------------------------------------------------------

ObjectState ObjectState::of(TMapObject& o) {
  ObjectState s;
  s.style = o.Style();
  const auto pts = o.Points();
  s.points.assign(pts.begin(), pts.end());
  const auto starts = o.LoadedRingStarts();
  s.ringStarts.assign(starts.begin(), starts.end());
  // Texts are kept only when the object has them, one for each point.
  if (o.HasPointTexts())
    for (int i = 0; i < int(s.points.size()); ++i) s.texts.push_back(o.PointText(i));
  if (o.HasPointValues())
    for (int i = 0; i < int(s.points.size()); ++i) {
      TMapPointVar v;
      // The coordinates go into the value record too, because applyTo rebuilds from the values
      // alone when any exist.
      static_cast<TMapPoint&>(v) = s.points[size_t(i)];
      v.DatasetID = o.PointDatasetID(i);
      v.Values = o.PointValues(i);
      s.values.push_back(std::move(v));
    }
  return s;
}

void ObjectState::applyTo(TMapObject& o) const {
  o.ClearPoints();
  // Values take precedence over texts, and texts over bare points.
  if (!values.empty()) {
    for (const TMapPointVar& v : values) o.AddPoint(v);
  } else if (!texts.empty()) {
    for (size_t i = 0; i < points.size(); ++i) {
      TMapPointText t;
      static_cast<TMapPoint&>(t) = points[i];
      // A point with no stored text gets an empty one.
      t.Text = i < texts.size() ? texts[i] : QString();
      o.AddPoint(t);
    }
  } else {
    o.AddPoints(points);
  }
  if (!ringStarts.empty()) o.SetRingStarts(ringStarts);
  o.SetStyle(style);
  // Bounds are recalculated after the points are replaced, and the object is marked modified.
  o.RecalcBounds();
  o.SetModified(true);
}

bool ObjectState::operator==(const ObjectState& b) const {
  // Points compare on X, Y and Z; values compare by count alone.
  if (!(style == b.style) || points.size() != b.points.size() || texts != b.texts || ringStarts != b.ringStarts)
    return false;
  for (size_t i = 0; i < points.size(); ++i)
    if (points[i].X != b.points[i].X || points[i].Y != b.points[i].Y || points[i].Z != b.points[i].Z) return false;
  return values.size() == b.values.size();
}

// ---- snapshots ----------------------------------------------------------------------------------

ObjectSnapshot ObjectSnapshot::of(TMapObject& o) {
  ObjectSnapshot s;
  TMapLayer* layer = o.Layer();
  if (!layer) throw EMapError(QStringLiteral("An object outside every layer cannot be kept in the history"));
  s.objectID = o.ObjectID();
  s.layerID = layer->LayerID();
  // A negative result from IndexOf becomes 0.
  s.index = std::max(0, layer->Objects().IndexOf(&o));
  s.objectType = o.ObjectType();
  s.pointTableID = o.PointTableID();
  s.tag = o.Tag();
  s.extraID = o.ExtraID();
  s.flags = o.Flags();
  s.state = ObjectState::of(o);
  return s;
}

TMapObject* ObjectSnapshot::recreate(TMapManager& manager) const {
  // Objects are looked up with their layer read, so that a stored one is never made twice.
  TMapLayer* layer = manager.GetLayer(layerID);
  if (!layer) return nullptr;  // its map was closed meanwhile
  layer->EnsureLoaded();
  // An object already present under that ID is returned unchanged.
  if (TMapObject* present = manager.FindObject(objectID)) return present;
  TMapObject* o = TMapObject::Create(layer, objectType);
  o->SetObjectID(objectID);
  o->SetPointTableID(pointTableID);
  o->SetTag(tag);
  o->SetExtraID(extraID);
  state.applyTo(*o);
  const uint16_t kept = TMapObject::ofVisible | TMapObject::ofNoPrint | TMapObject::ofNoSave | TMapObject::ofNoSelect;
  // Only the visible, no-print, no-save and no-select flags come from the snapshot. The rest stay
  // as the new object has them, with modified and in-memory added.
  o->SetFlags(uint16_t((o->Flags() & ~kept) | (flags & kept) | TMapObject::ofModified | TMapObject::ofInMemory));
  // The layer may now hold fewer objects, so the index is capped at its last position.
  layer->MoveObject(o, std::min(index, layer->ObjectCount() - 1));
  return o;
}

std::vector<TMapObject*> WithAttached(TMapObject& o) {
  std::vector<TMapObject*> all{&o};
  const int32_t t = o.ObjectType();
  // Only points, symbols and labels with a positive ExtraID bring along the object with that ID in
  // the same layer, and never themselves.
  if ((t == otPoint || t == otSymbol || t == otLabel) && o.ExtraID() > 0 && o.Layer())
    if (TMapObject* other = o.Layer()->FindObject(o.ExtraID()); other && other != &o) all.push_back(other);
  return all;
}

// ---- steps --------------------------------------------------------------------------------------

void EditStep::redo() {
  // A step whose change already took place when it was recorded skips its first redo and only
  // clears the flag.
  if (done_) {
    done_ = false;
    return;
  }
  apply(true);
}

void EditStep::undo() { apply(false); }

void ObjectStateStep::add(int32_t objectID, ObjectState before, ObjectState after) {
  // A state that did not change adds no entry.
  if (before == after) return;
  entries_.push_back({objectID, std::move(before), std::move(after)});
}

void ObjectStateStep::apply(bool forward) {
  // Objects that no longer exist are skipped.
  for (const Entry& e : entries_)
    if (TMapObject* o = manager_.GetObject(e.objectID)) (forward ? e.after : e.before).applyTo(*o);
}

ObjectExistenceStep::ObjectExistenceStep(TMapManager& manager, const QString& text, std::vector<ObjectSnapshot> objects,
                                         bool created)
    : EditStep(manager, text), objects_(std::move(objects)), created_(created) {
  // Sorted by layer, then index, so that recreating in this order places earlier objects first and
  // later indices land where they were.
  std::sort(objects_.begin(), objects_.end(), [](const ObjectSnapshot& a, const ObjectSnapshot& b) {
    return a.layerID != b.layerID ? a.layerID < b.layerID : a.index < b.index;
  });
  done_ = created;  // a deletion happens on the first redo
}

void ObjectExistenceStep::bringBack() {
  for (const ObjectSnapshot& s : objects_) s.recreate(manager_);
}

void ObjectExistenceStep::destroy() {
  // Destroyed in reverse order of the sort.
  for (auto it = objects_.rbegin(); it != objects_.rend(); ++it)
    if (TMapObject* o = manager_.FindObject(it->objectID)) o->Destroy();
}

void ObjectExistenceStep::apply(bool forward) {
  // Redoing a creation or undoing a deletion brings the objects back; the other two cases destroy
  // them.
  if (forward == created_)
    bringBack();
  else
    destroy();
}

ObjectPlacementStep::ObjectPlacementStep(TMapManager& manager, const QString& text, int32_t objectID, Place from,
                                         Place to)
    : EditStep(manager, text), objectID_(objectID), from_(from), to_(to) {}

void ObjectPlacementStep::apply(bool forward) {
  TMapObject* o = manager_.GetObject(objectID_);
  const Place& p = forward ? to_ : from_;
  TMapLayer* layer = manager_.GetLayer(p.layerID);
  if (!o || !layer) return;
  if (o->Layer() != layer) o->SetLayer(layer);
  // The stored index is clamped into the layer's current range.
  layer->MoveObject(o, std::clamp(p.index, 0, layer->ObjectCount() - 1));
  o->SetModified(true);
  // Only bounds that are set widen the layer's bounds.
  if (MapRectIsSet(o->Bounds())) layer->UniteBounds(o->Bounds());
}

}  // namespace trevanix
