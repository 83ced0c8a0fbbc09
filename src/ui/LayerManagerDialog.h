#pragma once
// The "Layer Manager" window: the groups and layers of the map a view shows, their commands,
// and dragging a layer onto another layer (Move or Merge) or onto a group. The work is
// LayerManagerModel's; the window shows its lists and passes the clicks on.

#include "render/LayerManagerModel.h"

#include <QDialog>
#include <memory>

class QLabel;
class QPushButton;
class QTableWidget;

namespace trevanix::ui {

class LayerManagerForm : public QDialog {
  Q_OBJECT
public:
  LayerManagerForm(TMapViewState& view, TMap* map, TMapLayer* layer, QWidget* parent = nullptr);
  ~LayerManagerForm() override;

  LayerManagerModel& model() { return *model_; }
  // Fills both lists from the model and selects its group and layer rows.
  void fillGroups();
  void fillLayers();
  // OK: the model's check; an error leaves the window open.
  void OkClick();
  TMapLayer* chosen() const { return chosen_; }
  // A layer dragged from the layer list dropped at a point of the window (the Move or Merge
  // dialog asks how when it lands on a layer).
  void dropLayer(TMapLayer* dragged, const QPoint& globalPos);

  QTableWidget* GroupGrid = nullptr;
  QTableWidget* LayerGrid = nullptr;
  QLabel* SelectionLabel = nullptr;
  QPushButton* OkButton = nullptr;
  QPushButton* CancelButton = nullptr;

protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  void command(const std::function<void()>& run);
  void rename(bool group);

  std::unique_ptr<LayerManagerModel> model_;
  TMapLayer* chosen_ = nullptr;
  int32_t draggedID_ = 0;
  int dragRow_ = -1, hoverGroupRow_ = -1;
};

// Opens the window for the view showing map (nullptr: the view's primary map) with layer
// preselected; on OK layer is the chosen layer and the result true. "No maps for current
// view!" and false for a view without maps.
bool ChooseLayer(TMapViewState* view, TMap* map, int flag, TMapLayer*& layer, QWidget* parent = nullptr);

}  // namespace trevanix::ui
