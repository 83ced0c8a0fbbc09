#pragma once
// What a map view looks at and how the user moves it: the extent, the pixel rectangle, the
// projection between them, the maps and the view's own layer list, navigation by mouse and
// keys, snapping and the notifications other windows listen to. No widget here: the Qt
// widget feeds it events and paints what it says.

#include "base/UserPrompts.h"
#include "geo/Projection.h"
#include "store/model/MapManager.h"
#include "store/model/SavedViews.h"

#include <QPoint>
#include <QRectF>
#include <atomic>
#include <functional>
#include <memory>
#include <vector>

class QPainter;

namespace trevanix {

class TMapEdit;

enum TMapEditMode : int32_t {
  emNone = 0,
  emZoom = 1,
  emEndZoom = 2,
  emDragMap = 3,
  emDraggingMap = 4,
  emSelectObject = 5,
  emCreateObject = 6,
  emEditObject = 7,
  emInsertPoint = 8,
  emMovePoint = 9,
  emDeletePoint = 10,
  emMoveNewPoint = 11,
  emChooseAnyObject = 12,
  emChooseObject = 13,
  emDragDrop = 14,
  emMeasureDistance = 15,
  emMeasureDistanceGotFirst = 16,
};

struct TDrawRect {
  int Left = 0, Top = 0, Right = 0, Bottom = 0;
  int Width() const { return Right - Left; }
  int Height() const { return Bottom - Top; }
  bool Contains(int x, int y) const { return x >= Left && x <= Right && y >= Top && y <= Bottom; }
};

struct TLayerEntry {
  TMapLayer* Layer = nullptr;
  bool Visible = true;
};

enum class TMouseButton { Left, Right, Middle };
struct TKeyState {
  bool Shift = false, Ctrl = false;
};

// The rubber band of the zoom box, in pixels.
struct TRubberBand {
  bool Showing = false;
  QPoint Start, End;
};

// Drawing options of a view that change the picture, not the map.
struct RenderSettings {
  bool drawBoundingRects = false;  // each object drawn as its bounding rectangle
  bool drawCircleCentres = false;  // a mark at the centre of each circle
  int32_t preferredZone = 0;       // the MGA zone kept by a view that spans two zones
  // Antialiased lines, fills and text, drawn at pixel centres; off, every shape lands on whole
  // pixels as the pixel tests expect. The user's view options turn it on by default.
  bool smooth = false;
  // The options the user's settings hold (DrawBoundingRects, PreferredZone).
  static RenderSettings FromUserSettings();
};

class TMapViewState : public TMapViewListener, public TSavedViewHost {
public:
  // Registers with the manager (which tells the view about destroyed maps, layers, objects).
  explicit TMapViewState(TMapManager* manager);
  ~TMapViewState() override;
  TMapViewState(const TMapViewState&) = delete;
  TMapViewState& operator=(const TMapViewState&) = delete;

  // ---- the extent and the pixels
  const TMapRect& Extent() const { return extent_; }
  const TDrawRect& DrawRect() const { return drawRect_; }
  TMapProjection& Projection() { return *projection_; }
  // Replaces the projection (print views give a page projection).
  void SetProjection(std::unique_ptr<TMapProjection> projection);
  TMapCoordSystem CoordSystem() const { return coordSystem_; }
  double DisplayZone() const { return displayZone_; }

  // The only way the extent changes; false while there is no manager or no coordinate system.
  bool SetExtent(double West, double North, double East, double South);
  void SetDrawRect(int Left, int Top, int Right, int Bottom);
  // A new widget size: the draw rectangle becomes (0, 0, width - 1, height - 1).
  void Resize(int width, int height);

  void ZoomBy(double percent);
  void ZoomIn(TKeyState keys = {});
  void ZoomOut(TKeyState keys = {});
  bool CentreOn(double X, double Y);
  void ZoomTo(TMapLayerGroup* group);
  void ZoomTo(TMapLayer* layer);
  void ZoomTo(TMapObject* object);
  void ZoomToVisibleObjects();
  // Shows a rectangle of data with a margin of 5 % on every side (a single position gets an
  // area around it), so that outlines and labels on its edges show whole. False as SetExtent.
  bool ZoomToData(const TMapRect& data);
  void ZoomToGeoRect(int coordSystem, int zone, double West, double North, double East, double South);

  // HomeExtent, ViewID, ViewType, ActiveView and PrintInfo come with TSavedViewHost.
  TMapRect Limits;
  bool Limited = false;
  void SetLimited(bool on) { Limited = on; }

  // ---- placing points; false where a point cannot be placed
  bool MapLPtoDP(double X, double Y, QPoint& p);
  // As MapLPtoDP, and false unless both pixel coordinates lie within -32767..32767.
  bool MapLPtoDPChecked(double X, double Y, QPoint& p);
  bool MapDPtoLP(int x, int y, TMapXY& p);
  // False outside the draw rectangle; applies snapping and the isotropic constraint.
  bool ScreenToWorld(int x, int y, TMapXY& p);

  // ---- maps and layer entries
  const std::vector<TMap*>& Maps() const { return maps_; }
  void AddMap(TMap* map);
  void RemoveMap(TMap* map);
  void ClearView();
  TMap* PrimaryMap() const;
  void FillViewLayersFromMap(TMap* map);
  void SetLayerVisible(TMapLayer* layer, bool visible);
  // Shows or hides the layer in this view only (appending an entry when it has none); the
  // layer's own flag, which other views read, stays.
  void SetEntryVisible(TMapLayer* layer, bool visible);
  void RemoveLayerEntry(TMapLayer* layer);
  void ClearLayerEntries() { entries_.clear(); }
  int LayerEntryIndex(const TMapLayer* layer) const;
  const std::vector<TLayerEntry>& LayerEntries() const { return entries_; }
  void SyncLayerOrder();

  TMapLayer* ActiveLayer = nullptr;
  TMapObject* SelectedObject = nullptr;

  // ---- modes and mouse
  TMapEditMode EditMode() const { return mode_; }
  // The editor's SetMode (emZoom and emEndZoom are the view's own).
  void SetEditMode(TMapEditMode mode);
  TMapEdit& Edit() { return *edit_; }
  void MousePress(TMouseButton button, int x, int y, TKeyState keys);
  void MouseMove(int x, int y, TKeyState keys);
  void MouseRelease(TMouseButton button, int x, int y, TKeyState keys);
  const TRubberBand& Rubber() const { return rubber_; }

  // ---- snapping
  uint8_t SnapMode = 0;  // 0 off, 1 to vertices, 2 to a grid
  double SnapStepX = 5, SnapStepY = 5;
  uint8_t SnapKind = 0;
  bool ShowSnapPoints = false;
  void SetSnapKind(uint8_t kind);
  void SetShowSnapPoints(bool on);

  // ---- drawing
  // Asks for a redraw of the whole view.
  void Invalidate();
  // What the map drawing (render/MapDraw.h) reads besides the maps and layer entries.
  uint32_t BackgroundColor = 0xFFFFFF;  // 0x00BBGGRR
  bool ShowGrid = false;
  int GridType = 2;        // 0 labels only, 1 full lines, 2 crosses
  int GridSystem = 0;      // coordinate system of the grid labels, 0 automatic
  int GridFormat = 0;      // angle format of geographic labels (0 DMS, 1 decimal, 2 decimal minutes)
  // The grid labels drawn last: where, in pixels (no two overlap), and what.
  std::vector<std::pair<QRectF, QString>> GridLabels;
  bool Printing = false;   // draw by the printer rules (also on devices that are not printers)
  std::vector<int32_t> HighlightIDs;  // objects filled with HighlightColor in emChooseObject
  uint32_t HighlightColor = 0x0000FF;
  // Lines and polygons whose bounds fall within one pixel of a view drawn to linear scale
  // leave that pixel as it is when drawn with a solid or clear one-pixel pen (every vertex
  // rounds to the same pixel): they are passed over by their bounds, without reading their
  // vertices. Off, every object is drawn through its vertices.
  bool SkipSubPixelObjects = true;
  // Draws objects of types the drawing does not know.
  std::function<void(QPainter&, TMapObject&)> OnDrawObject;
  // Set by AbortDrawing; a drawing in progress stops before its next step.
  std::atomic<bool> AbortDraw{false};
  void AbortDrawing() { AbortDraw = true; }

  // ---- saving
  bool IsModified() const;
  void SaveMaps();
  // "Save changes?" when modified; Yes saves. Yes when nothing was modified.
  Answer AskSaveChanges();

  // ---- notifications to the window
  std::function<void(TStatisticID, const TStatisticData&)> OnStatistics;
  std::function<void()> BeforeZoom, AfterZoom;
  std::function<void()> OnInvalidate;
  // What is painted over the picture (the rubber bands) changed; the picture did not.
  std::function<void()> OnOverlay;
  std::function<void(TMapEditMode)> OnEditModeChanging, OnEditModeChanged;
  // A right click without a zoom box; true when a popup menu was shown.
  std::function<bool(int x, int y)> OnPopupMenu;

  // ---- from the manager
  void MapObjectDestroying(TMapObject& object) override;
  void MapLayerDestroying(TMapLayer& layer) override;
  void MapLayerGroupDestroying(TMapLayerGroup& group) override;
  void MapDestroying(TMap& map) override;
  void MapStatistic(TStatisticID id, const TStatisticData& data) override {
    if (id == siManagerChanged) Invalidate();  // what the manager holds changed: draw again
    Statistic(id, data);
  }

  // ---- for the saved views
  TMapManager* ViewManager() const override { return manager_; }
  void ResetForViewChange() override;
  std::vector<TMap*> ViewMaps() const override { return maps_; }
  void ClearViewMaps() override { ClearView(); }
  void AddViewMap(TMap* map) override { AddMap(map); }
  void ClearViewLayerEntries() override { ClearLayerEntries(); }
  void SetViewLayerVisible(TMapLayer* layer, bool visible) override { SetLayerVisible(layer, visible); }
  void SyncViewLayerOrder() override { SyncLayerOrder(); }
  TMapRect ViewExtent() const override { return extent_; }
  void SetViewExtent(const TMapRect& r) override { SetExtent(r.West, r.North, r.East, r.South); }
  uint32_t ViewBackgroundColor() const override { return BackgroundColor; }
  void ViewSavedNotice() override { Statistic(siViewSaved); }

  TMapManager* Manager() const { return manager_; }
  const RenderSettings& Rendering() const { return rendering_; }
  void SetRendering(const RenderSettings& settings) { rendering_ = settings; }

private:
  friend class TMapEdit;
  RenderSettings rendering_ = RenderSettings::FromUserSettings();
  void Statistic(TStatisticID id, const TStatisticData& data = {}) {
    if (OnStatistics) OnStatistics(id, data);
  }
  void Zoomed(bool before) {
    auto& f = before ? BeforeZoom : AfterZoom;
    if (f) f();
  }
  void EnsureProjection();
  bool SnapToVertex(int x, int y, TMapXY& p);
  void Pan(const TMapXY& current);

  TMapManager* manager_;
  TMapRect extent_{0, 0, 0, 0};
  TDrawRect drawRect_;
  std::unique_ptr<TMapProjection> projection_;
  TMapCoordSystem coordSystem_ = mcNone;
  double displayZone_ = 0;
  std::vector<TMap*> maps_;
  std::vector<TLayerEntry> entries_;
  TMapEditMode mode_ = emNone;
  TMapEditMode previousMode_ = emNone;
  TRubberBand rubber_;
  TMapXY pressPoint_;
  std::unique_ptr<TMapEdit> edit_;
};

}  // namespace trevanix
