#pragma once
// The layer bar of the side bar: an owner-drawn list of the shown map's groups and layers with
// their state icons, presses per icon, dragging of layers and groups and the context menu. The
// rows, presses, drops and commands are LayerBarModel's; this widget maps pixels and events
// onto it and paints what it says.

#include "render/LayerBarModel.h"

#include <QAbstractScrollArea>
#include <QImage>
#include <QPoint>
#include <functional>
#include <memory>

class QMenu;

namespace trevanix::ui {

class LayerBar : public QAbstractScrollArea, private TMapViewListener {
  Q_OBJECT
public:
  explicit LayerBar(QWidget* parent = nullptr);
  ~LayerBar() override;

  // The view whose primary map is shown (nullptr: nothing). The bar listens to the view's
  // manager for destroyed layers and groups until it is given another view.
  void setView(TMapViewState* view);
  // Refills the rows from the view's primary map and repaints.
  void refresh();
  // Called after a command of the bar changed the layers (the window refreshes its panels).
  std::function<void()> OnChanged;

  LayerBarModel* model() const { return model_.get(); }
  // The menu of the pressed row (built once; shown by a right press on a row).
  QMenu* layerMenu() const { return menu_; }
  // The picture of icon n (LayerBarIcon), 21 x 19 pixels.
  static const QImage& Icon(int n);
  // The row a point of the viewport lies on, or -1.
  int rowAt(const QPoint& p) const;
  // The rectangle of a row in the viewport.
  QRect rowRect(int row) const;

protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

private:
  void MapLayerDestroying(TMapLayer&) override { refreshLater(); }
  void MapLayerGroupDestroying(TMapLayerGroup&) override { refreshLater(); }
  void MapDestroying(TMap&) override { refreshLater(); }
  void refreshLater();
  void buildMenu();
  // Runs a command of the menu on the pressed row, then tells the window.
  void menuCommand(const std::function<void()>& command);
  void updateScrollBar();

  TMapViewState* view_ = nullptr;
  TMapManager* listening_ = nullptr;
  std::unique_ptr<LayerBarModel> model_;
  QMenu* menu_ = nullptr;
  int current_ = -1;  // the highlighted row
  bool armed_ = false;
  QPoint pressAt_;
  int dropRow_ = -1;
  bool refreshQueued_ = false;
};

}  // namespace trevanix::ui
