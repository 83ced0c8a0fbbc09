#pragma once
// The small dialogs used when layers are added, renamed or dropped onto one another: New
// Layer, Rename, and Move or Merge. Refusals and questions go through Prompts().

#include "store/model/MapManager.h"
#include "store/model/StandardLayers.h"

#include <QDialog>
#include <optional>

class QComboBox;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace trevanix::ui {

// A new layer of a map: its name and the group it goes into.
class NewLayerForm : public QDialog {
  Q_OBJECT
public:
  // The map must be given. The groups offered are those read whole (not ManualLoad), sorted;
  // the given group is selected, else the first. The name offered is "Layer " + a new
  // "UsrLayerID" (used up even when the dialog is cancelled).
  NewLayerForm(TMap* map, TMapLayerGroup* group, QWidget* parent = nullptr);

  // OK: checks the name and the group, then creates the layer and closes; a refusal leaves the
  // dialog open.
  void OkClick();
  // The layer made by OK (nullptr before).
  TMapLayer* Layer() const { return layer_; }

  QLineEdit* NewLayer = nullptr;
  QComboBox* LayerGroups = nullptr;
  QPushButton* OkButton = nullptr;
  QPushButton* CancelButton = nullptr;
  QPushButton* HelpButton = nullptr;

private:
  TMap* map_;
  TMapLayer* layer_ = nullptr;
};

// The new name of a layer or group.
class RenameForm : public QDialog {
  Q_OBJECT
public:
  explicit RenameForm(const QString& name, QWidget* parent = nullptr);
  // OK: refuses an empty (or blank) name and stays open; otherwise closes.
  void OkClick();
  // The name typed, without surrounding blanks.
  QString NewName() const;

  QLineEdit* edNewName = nullptr;
  QPushButton* OkButton = nullptr;
  QPushButton* CancelButton = nullptr;
};

// What to do with a layer dropped onto another.
class MoveOrMergeForm : public QDialog {
  Q_OBJECT
public:
  MoveOrMergeForm(const QString& layerName, const QString& targetName, QWidget* parent = nullptr);
  // OK: refuses when neither choice is selected and stays open; otherwise closes.
  void OkClick();
  std::optional<TLayerDropChoice> Choice() const;

  QRadioButton* MoveButton = nullptr;
  QRadioButton* MergeButton = nullptr;
  QPushButton* OkButton = nullptr;
  QPushButton* CancelButton = nullptr;
};

// The dialogs shown modally: the new layer, the new name, the choice; nothing on Cancel.
TMapLayer* NewLayerDialog(TMap* map, TMapLayerGroup* group, QWidget* parent = nullptr);
std::optional<QString> RenameDialog(const QString& name, QWidget* parent = nullptr);
std::optional<TLayerDropChoice> MoveOrMergeDialog(const TMapLayer& layer, const TMapLayer& target,
                                                  QWidget* parent = nullptr);

}  // namespace trevanix::ui
