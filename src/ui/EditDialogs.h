#pragma once
// The windows of map editing: the "Choose Object" list, the label and note text dialogs, the
// floating "Measuring" window and the floating "Drawing Tools" window.

#include "render/MapEdit.h"

#include <QDialog>
#include <QWidget>
#include <functional>
#include <optional>

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QLabel;
class QTableWidget;

namespace trevanix::ui {

class TMapView;

// "Choose Object": one row per object (columns "Object", "Points", "Layer", "Area"); a
// double-click or OK picks the row.
class ChooseObjectForm : public QDialog {
  Q_OBJECT
public:
  ChooseObjectForm(const std::vector<TMapObject*>& objects, QWidget* parent = nullptr);
  // The chosen object, nullptr when cancelled.
  TMapObject* chosen() const;
  QTableWidget* grid;

private:
  std::vector<TMapObject*> objects_;
};
TMapObject* ChooseObject(const std::vector<TMapObject*>& objects, QWidget* parent);

// The label dialog ("Get Text...", one line "Text:") or the note dialog (several lines "Enter
// your text:"). OK with an empty text says "No text entered!" and keeps the dialog open.
std::optional<QString> AskObjectText(const QString& current, bool note, QWidget* parent);

// The floating "Measuring" window.
class MeasuringForm : public QWidget {
  Q_OBJECT
public:
  explicit MeasuringForm(QWidget* parent = nullptr);
  void showMeasure(const TMapMeasure& m);
  // Called when the window is hidden (views that measure go back to selecting).
  std::function<void()> onHidden;
  QLabel *distanceText, *eastWestText, *northSouthText, *cumulativeText, *areaText, *bearingText;

protected:
  void hideEvent(QHideEvent* e) override;
};

// The floating "Drawing Tools" window: the editing modes, the type of object to create, the
// style sample, the snapping and the current layer.
class DrawingToolsForm : public QWidget {
  Q_OBJECT
public:
  DrawingToolsForm(TMapView* view, QWidget* parent = nullptr);
  // Presses the button of the view's mode and of the type to create; repaints the sample.
  void syncWithView();
  void setLayerText(const QString& text);
  // Asks for a layer to draw onto and makes it active (the "Layers" button).
  void pickLayer();

  QButtonGroup* modeButtons;
  QButtonGroup* objectButtons;
  QComboBox* snapCombo;
  QCheckBox* showPointsCheck;
  QLabel* layerLabel;
  QWidget* styleSample;

protected:
  void closeEvent(QCloseEvent* e) override;
  void moveEvent(QMoveEvent* e) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  void paintSample();
  TMapView* view_;
};

}  // namespace trevanix::ui
