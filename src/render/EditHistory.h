#pragma once
// The undo history of a view's editing. Every change the editor makes to the model is a step
// on a QUndoStack; a step names its objects and layers by identifier, never by pointer, so
// that an object destroyed by one step and brought back by undoing it is found again.
// Restoring marks what it touches modified, so the next save writes it back like any other
// change.

#include "store/model/MapManager.h"

#include <QUndoCommand>
#include <vector>

namespace trevanix {

// The part of an object the editor changes in place: style and vertices with their texts,
// data-set values and rings.
struct ObjectState {
  TMapStyle style;
  std::vector<TMapPoint> points;
  std::vector<QString> texts;        // empty when the object has no vertex texts
  std::vector<TMapPointVar> values;  // empty when it has no data-set values
  std::vector<int32_t> ringStarts;   // of the rings after the first

  static ObjectState of(TMapObject& object);
  // Puts style and vertices back exactly; recomputes the bounds and marks the object modified.
  void applyTo(TMapObject& object) const;
  bool operator==(const ObjectState& other) const;
};

// Everything needed to bring a destroyed object back under its own identifier.
struct ObjectSnapshot {
  int32_t objectID = 0;
  int32_t layerID = 0;
  int index = 0;  // place in the layer's drawing order
  int32_t objectType = 0;
  int32_t pointTableID = 0;
  int32_t tag = 0;
  int32_t extraID = 0;
  uint16_t flags = 0;
  ObjectState state;

  static ObjectSnapshot of(TMapObject& object);
  // A new object in the layer, with the identifier, place and contents it had (modified).
  TMapObject* recreate(TMapManager& manager) const;
};

// A step whose change was already made when it is pushed: the stack's first redo does nothing.
class EditStep : public QUndoCommand {
public:
  explicit EditStep(TMapManager& manager, const QString& text) : QUndoCommand(text), manager_(manager) {}
  void redo() final;
  void undo() final;

protected:
  virtual void apply(bool forward) = 0;
  TMapManager& manager_;
  bool done_ = true;  // set while the change made before the push is still in force
};

// Style and vertex changes of one or more objects (vertex insert, move and delete, moving
// whole objects with what is attached, text, style, circle radius).
class ObjectStateStep : public EditStep {
public:
  ObjectStateStep(TMapManager& manager, const QString& text) : EditStep(manager, text) {}
  void add(int32_t objectID, ObjectState before, ObjectState after);
  bool empty() const { return entries_.empty(); }

protected:
  void apply(bool forward) override;

private:
  struct Entry {
    int32_t objectID;
    ObjectState before, after;
  };
  std::vector<Entry> entries_;
};

// Objects that come into being (created) or go (deleted). A deletion is made by the step's
// first redo: it is pushed before anything is destroyed.
class ObjectExistenceStep : public EditStep {
public:
  ObjectExistenceStep(TMapManager& manager, const QString& text, std::vector<ObjectSnapshot> objects, bool created);

protected:
  void apply(bool forward) override;

private:
  void bringBack();
  void destroy();
  std::vector<ObjectSnapshot> objects_;
  bool created_;
};

// An object's place: its layer and its position in that layer's drawing order.
class ObjectPlacementStep : public EditStep {
public:
  struct Place {
    int32_t layerID;
    int index;
  };
  ObjectPlacementStep(TMapManager& manager, const QString& text, int32_t objectID, Place from, Place to);

protected:
  void apply(bool forward) override;

private:
  int32_t objectID_;
  Place from_, to_;
};

// The objects that belong with one: a Point's or Symbol's paired Label goes when the marker
// is destroyed and moves when it moves.
std::vector<TMapObject*> WithAttached(TMapObject& object);

}  // namespace trevanix
