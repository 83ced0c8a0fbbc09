#pragma once
// Editing on a map view: the selection, the active layer, the type and style of the objects
// to create, the interaction mode and what the mouse does in each editing mode; picking
// objects and vertices under the mouse; the editing commands and their undo history.
// No widget here: the view state feeds the mouse in, the widget paints the rubber band over
// its cached picture and answers questions through Prompts() or the hooks below.

#include "render/EditHistory.h"
#include "render/MapViewState.h"

#include <QUndoStack>
#include <functional>
#include <optional>
#include <vector>

namespace trevanix {

// The feedback while creating or inserting, in map coordinates: kind 0 the rectangle
// AnchorA-Moving, 1 the segment AnchorA-Moving, 2 the polyline AnchorA-Moving-AnchorB, 3 the
// ellipse in the rectangle AnchorA-Moving. It is painted over the map, never into it.
struct TRubber {
  int Kind = 0;
  TMapXY Moving, AnchorA, AnchorB;
  bool Showing = false;
};

// One measured segment, as the Measuring window shows it.
struct TMapMeasure {
  TMapCoordSystem CoordSystem = mcNone;
  TMapXY PointA, PointB;
  double Distance = 0;    // metres
  double EastWest = 0;    // metres
  double NorthSouth = 0;  // metres
  double Cumulative = 0;  // completed segments, metres
  double Bearing = 0;     // degrees clockwise from north
  double Area = 0;        // square metres enclosed by the measuring line
};

// The nearest segment of an object to a pixel position.
struct NearestSegment {
  TMapXY a, b;
  int index = 0;              // where a vertex inserted on it goes: the index of the segment's end
                              // vertex; for a closing segment 0 (the outline) or the ring's end (a hole)
  double distance = 1.7e308;  // pixels
};

class TMapEdit {
public:
  explicit TMapEdit(TMapViewState& view);
  ~TMapEdit();
  TMapEdit(const TMapEdit&) = delete;
  TMapEdit& operator=(const TMapEdit&) = delete;

  // ---- the state
  TMapObject* Selected() const;
  TMapLayer* ActiveLayer() const;
  TMapEditMode Mode() const;
  TMapEditMode PrevMode = emNone;
  int32_t CreateType = otPolygon;  // otNoObjectType: none chosen
  TMapStyle CurrentStyle;
  int CurrentPoint = -1;  // index of the vertex being dragged or just added
  TMapXY PressPoint;
  bool FreshMode = true;
  bool DragWhole = false;
  const TRubber& Rubber() const { return rubber_; }
  // The object being created (not yet announced), or nullptr.
  TMapObject* UnderConstruction() const { return constructing_; }
  // Objects created here and accepted by OnNewObject, by identifier.
  std::vector<int32_t> NewObjects;

  // ---- operations
  void SetMode(TMapEditMode mode);
  void Select(TMapObject* object);
  void SetActiveLayer(TMapLayer* layer);
  void SetCreateType(int32_t type);
  void FinishObject();
  // Drops the object being created, if any (Escape).
  void CancelObject();

  // ---- hit testing (pixel positions)
  std::vector<TMapObject*> HitObjects(TMapLayer* layerFilter, TMapObject* objectFilter, int x, int y);
  // No hit: nullptr; one: it; several: the chooser (OnChooseObject).
  TMapObject* ObjectAt(TMapLayer* filter, int x, int y);
  bool HitTest(TMapObject* object, int x, int y);
  // The first vertex of the selected object within 9 pixels in both directions, or -1.
  int VertexAt(int x, int y);
  // EMapError-free ECoordsError "No object passed to GetNearest" for nullptr; nullopt when
  // the object has vertices but no segment.
  std::optional<NearestSegment> GetNearest(TMapObject* object, const TMapXY& p);
  void MoveObjectBy(TMapObject* object, double dx, double dy);

  // ---- commands
  void DeleteSelected(bool ask = true);
  void SendToBack();
  void BringToFront();
  // Asks for the layer through OnPickLayer.
  void MoveToLayer();
  void MoveToLayer(TMapLayer* layer);
  void EditCircleRadius();
  void SetCircleRadius(TMapObject* circle, double metres);
  void ShowCircleStatistics(TMapObject* circle);
  // Creates a Point in the active layer; the position comes from OnGetCoords unless given.
  void CreatePointAt();
  void CreatePointAt(double x, double y);
  // The label or note dialog on the selected object (Label, Note); false when cancelled.
  bool EditText(TMapObject* object);
  // What a double-click does: the selected object's editor.
  void EditSelected();
  // Records a style given to an object elsewhere (the style dialog) as one step.
  void RecordStyle(TMapObject* object, const TMapStyle& before);

  // ---- undo
  QUndoStack& History() { return history_; }
  void Undo();
  void Redo();

  // ---- the mouse, from the view state (map position after snapping, pixel position)
  void LeftPress(const TMapXY& p, int x, int y);
  void RightPress(const TMapXY& p, int x, int y);
  void MouseMove(const TMapXY& p, int x, int y);
  void LeftRelease(const TMapXY& p, int x, int y);
  // Escape and Delete.
  bool Key(int qtKey);
  // The cursor for the mouse at a pixel position in the present mode.
  Qt::CursorShape CursorAt(int x, int y);

  // ---- hooks (defaults go through Prompts())
  // Allowed to set Delete, which drops the new object again.
  std::function<void(TMapObject& object, bool& Delete)> OnNewObject;
  std::function<void(const TMapMeasure&)> OnMeasure;
  std::function<void(TMapLayer*)> OnLayerChange;
  // Several objects under the mouse: the one chosen, or nullptr.
  std::function<TMapObject*(const std::vector<TMapObject*>&)> OnChooseObject;
  // The text of a label (note false) or note (note true); nullopt when cancelled.
  std::function<std::optional<QString>(const QString& current, bool note)> OnAskText;
  std::function<std::optional<double>(double current)> OnAskRadius;
  std::function<TMapLayer*(TMapLayer* current)> OnPickLayer;
  std::function<bool(TMapXY& p)> OnGetCoords;
  // The style sample of the Drawing Tools window.
  std::function<void()> OnStyleChanged;
  // The style dialog of an object (a Symbol's picker on a double-click); the number of
  // objects it changed.
  std::function<int(TMapObject*)> OnEditStyle;

  // ---- from the view state
  void ObjectDestroying(TMapObject& object);
  void LayerDestroying(TMapLayer& layer);
  // The measuring work layer (made on first use).
  TMapLayer* MeasureLayer();
  double CumulativeDistance() const { return cumulative_; }

private:
  void Statistic(TStatisticID id, const TStatisticData& data = {});
  void Changed();
  void Overlay();
  void StartRubber(TMapObject& o, const TMapXY& mouse);
  void AddVertex(TMapObject& o, const TMapXY& p);
  void ClearMeasuring();
  void Measure(const TMapXY& a, const TMapXY& b);
  void Drag(const TMapXY& p);
  void RequireEditable(TMapLayer* layer) const;
  void Discard(TMapObject* o);
  void PushState(const QString& text, const std::vector<std::pair<int32_t, ObjectState>>& before);
  std::vector<std::pair<int32_t, ObjectState>> StatesOf(TMapObject& o);
  void Place(TMapObject* o, int to, const QString& text);
  std::optional<QString> AskText(const QString& current, bool note);
  void PickUp(TMapObject& o);
  bool LabelHit(TMapObject& o, int x, int y);

  TMapViewState& view_;
  TRubber rubber_;
  TMapObject* constructing_ = nullptr;
  QUndoStack history_;
  std::vector<std::pair<int32_t, ObjectState>> dragBefore_;
  double cumulative_ = 0;
  int32_t measureLayerID_ = 0;
  bool wasDragged_ = false;
};

}  // namespace trevanix
