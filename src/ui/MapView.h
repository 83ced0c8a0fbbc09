#pragma once
// The panel that shows maps. It feeds mouse, wheel and keys to the view state and paints the
// last finished picture; the picture is redrawn in short time slices between events, so a
// large map never freezes the window and a new pan or zoom cuts a redraw short.

#include "render/MapViewState.h"

#include <QImage>
#include <QWidget>
#include <memory>
#include <optional>

class QTimer;

namespace trevanix {
class TMapDrawJob;
}

namespace trevanix::ui {

class TMapView : public QWidget {
  Q_OBJECT
public:
  explicit TMapView(TMapManager* manager, QWidget* parent = nullptr);
  ~TMapView() override;

  TMapViewState& State() { return *state_; }

  // Asks for a new picture; a drawing in progress is abandoned.
  void Redraw();
  // True while a picture is being drawn.
  bool Drawing() const { return job_ != nullptr; }
  // Counts of pictures finished and drawings abandoned (for the status bar and tests).
  int PicturesFinished() const { return finished_; }
  int DrawingsAbandoned() const { return abandoned_; }
  // The last finished picture.
  const QImage& Picture() const { return picture_; }
  // Draws until the picture is complete (printing and tests).
  void FinishDrawing();

  // Marks a place of the map for a moment (a red ring and cross over the picture), as after
  // "Go to Coordinates".
  void MarkPoint(const TMapXY& point, int milliseconds = 2000);
  bool Marking() const { return mark_.has_value(); }

  // Time per slice of drawing before events get their turn.
  int SliceMilliseconds = 15;

protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
  // Until the view is first painted, a resize (the window being laid out) keeps the extent
  // chosen at start instead of the scale.
  bool painted_ = false;
  std::optional<TMapXY> mark_;
  int markSerial_ = 0;
  void DrawSlice();
  void PaintRubber(QPainter& p);
  void StartJob();
  void EndJob(bool finished);

  std::unique_ptr<TMapViewState> state_;
  QImage picture_;        // last finished picture
  TMapRect pictureExtent_{0, 0, 0, 0};  // the extent it shows
  QImage pending_;        // the picture being drawn
  std::unique_ptr<QPainter> painter_;
  std::unique_ptr<TMapDrawJob> job_;
  TMapRect jobExtent_{0, 0, 0, 0};
  QTimer* timer_;
  bool dirty_ = false;
  int finished_ = 0, abandoned_ = 0;
};

}  // namespace trevanix::ui
