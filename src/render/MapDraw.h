#pragma once
// Drawing of a map view onto any QPainter: the background, every visible layer entry's
// objects with their styles, the selection and snap marks, and the coordinate grid. The
// same code draws on a widget, into a QImage and onto PDF or printer pages: a caller sets
// the view's draw rectangle and extent for the target and calls DrawMap, or TMapDrawJob
// for a drawing in time slices.

#include "render/MapViewState.h"

#include <QPainter>
#include <chrono>
#include <memory>
#include <optional>

namespace trevanix {

// The embedded view of a map section object (type 10), kept as the object's picture. It
// shows HomeExtent of its own view, fitted into the section's rectangle on the page; Frame
// draws a blue frame one pixel inside the section.
class TMapSectionView : public TEmbeddedView {
public:
  explicit TMapSectionView(TMapManager* manager) : View(manager) { View.ViewType = vtEmbeddedView; }
  TMapViewState View;

  // Ground width of HomeExtent in metres, worked out once.
  double GroundWidth();
  void ScaleUnlinked() override {}

  TSavedViewHost& Host() override { return View; }
  void ShowLike(TSavedViewHost& source, const TMapRect& extent) override;
  void SetHomeExtent(const TMapRect& extent) override;
  void HidePrintAreas() override;
  // Makes embedded views of this kind for print layouts.
  static std::unique_ptr<TEmbeddedView> Make(TMapManager& manager);

private:
  bool groundWidthKnown_ = false;
  double groundWidth_ = 0;
};

// Draws the view's visible layer entries (first entry at the bottom), then the grid, in steps.
// The painter must stay active until the job is finished or destroyed; the view's maps,
// layers and objects must not change between steps.
class TMapDrawJob {
public:
  TMapDrawJob(TMapViewState& view, QPainter& painter);
  ~TMapDrawJob();
  TMapDrawJob(const TMapDrawJob&) = delete;
  TMapDrawJob& operator=(const TMapDrawJob&) = delete;

  // Draws until the deadline passes (checked between objects); true when the drawing is
  // complete. Returns true at once, leaving the rest undrawn, when view.AbortDraw is set.
  bool Step(std::chrono::steady_clock::time_point deadline);
  bool Aborted() const { return aborted_; }

  struct Context;

private:
  void Finish();

  TMapViewState& view_;
  QPainter& painter_;
  std::unique_ptr<Context> ctx_;
  enum class Phase { Start, Objects, Marks, Done } phase_ = Phase::Start;
  size_t entry_ = 0;
  int object_ = 0;
  int readAhead_ = 0;  // objects before this index were looked at ahead (Context::lookAhead)
  bool layerStarted_ = false;
  bool aborted_ = false;
  bool painterSaved_ = false;
};

// A font height of a style (height in units, TFontUnits) in map units of a coordinate
// system, as the drawing sizes text in ground units: metres for the grids, degrees for
// geographic systems (the factor is worked out once into *degreesPerMetre when given),
// tenths of a millimetre on the page. Points, which have no ground size, give the height
// unchanged (callers treat them apart).
double FontHeightInMapUnits(double height, int units, int coordSystem,
                            std::optional<double>* degreesPerMetre = nullptr);

// Draws everything at once (printing, files).
void DrawMap(TMapViewState& view, QPainter& painter);

// Prints a page view (a print layout in tenths of a millimetre) with the printing rules: the
// page (0, 0)-(W, H) goes onto the device with its top-left corner at `origin` (device
// pixels) and one page unit measuring exactly a tenth of a millimetre at the device's
// dotsPerMm. The view's draw rectangle, extent and printing state are restored afterwards.
void PrintPage(TMapViewState& page, QPainter& painter, int32_t W, int32_t H, double dotsPerMmX, double dotsPerMmY,
               QPointF origin = {});

// The grid spacing for a span S of label coordinates: the major and minor steps.
struct TGridSpacing {
  double Major = 0, Minor = 0;
};
TGridSpacing GridSpacing(double span);

}  // namespace trevanix
