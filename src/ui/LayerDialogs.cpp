/*
 * Implements three modal layer dialogs, each with a wrapper function that runs the form and turns
 * Cancel into nullptr or nullopt. OK buttons are not wired to accept directly: each runs its
 * form's OkClick through RunCommand. OkClick calls accept only when its checks pass, so a refusal
 * shows a prompt and leaves the dialog open. Cancel goes straight to reject through the shared
 * Buttons helper.
 */
#include "ui/LayerDialogs.h"

#include "ui/HelpWindow.h"

#include "base/Errors.h"
#include "base/UserPrompts.h"
#include "ui/HelpWindow.h"
#include "ui/QtPrompts.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>
#include <algorithm>

namespace trevanix::ui {

namespace {

// Used in messages, e.g. Roads becomes "Roads".
QString Quoted(const QString& s) { return QLatin1Char('"') + s + QLatin1Char('"'); }

// The buttons OK and Cancel (and Help when asked) at the foot of a dialog.
QDialogButtonBox* Buttons(QDialog* dialog, QPushButton*& ok, QPushButton*& cancel, QPushButton** help = nullptr) {
  // Only Cancel is connected here. Each caller connects OK to its own check, and the Help button
  // is handed back through the pointer when asked for.
  auto* box = new QDialogButtonBox(dialog);
  ok = box->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole);
  // OK is the default button, so Enter runs the check.
  ok->setDefault(true);
  cancel = box->addButton(QStringLiteral("Cancel"), QDialogButtonBox::RejectRole);
  if (help) *help = box->addButton(QStringLiteral("Help"), QDialogButtonBox::HelpRole);
  QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
  return box;
}

}  // namespace

// ---- New Layer --------------------------------------------------------------------------------

NewLayerForm::NewLayerForm(TMap* map, TMapLayerGroup* group, QWidget* parent) : QDialog(parent), map_(map) {
  // The map is checked before any widget is built.
  if (!map) throw EMapError(QStringLiteral("New Layer: no map given"));
  setWindowTitle(QStringLiteral("New Layer"));
  auto* form = new QFormLayout;
  NewLayer = new QLineEdit(this);
  LayerGroups = new QComboBox(this);
  LayerGroups->setEditable(false);
  form->addRow(QStringLiteral("New Layer Name:"), NewLayer);
  form->addRow(QStringLiteral("Layer Group:"), LayerGroups);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(form);
  layout->addWidget(Buttons(this, OkButton, CancelButton, &HelpButton));
  connect(OkButton, &QPushButton::clicked, this, [this] { RunCommand([this] { OkClick(); }); });
  connect(HelpButton, &QPushButton::clicked, this, [this] { RunCommand([this] { ShowHelpContext(33003, this); }); });

  QStringList names;
  for (TMapLayerGroup* g : map->LayerGroups())
    if (!g->HasFlag(TMapLayerGroup::gfManualLoad)) names << g->Name();
  // The sort ignores case, e.g. "alpha" comes before "Beta".
  std::sort(names.begin(), names.end(),
            [](const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
  LayerGroups->addItems(names);
  // The given group is found by name in the sorted list. A group not in the list falls back to the
  // first entry, or to no selection when the list is empty.
  const int at = group ? int(names.indexOf(group->Name())) : -1;
  LayerGroups->setCurrentIndex(at >= 0 ? at : (names.isEmpty() ? -1 : 0));
  // If NewID returns 7, the name offered is "Layer 7".
  NewLayer->setText(QStringLiteral("Layer ") + QString::number(map->Manager()->NewID(QStringLiteral("UsrLayerID"))));
}

void NewLayerForm::OkClick() {
  // Both values are trimmed, so "  Roads " is checked and stored as "Roads".
  const QString name = NewLayer->text().trimmed();
  const QString groupName = LayerGroups->currentText().trimmed();
  if (name.isEmpty()) {
    Prompts().information(QStringLiteral("Please supply a new name, or select Cancel..."));
    return;
  }
  // The comparison is exact, so only this spelling is refused here.
  if (name == QLatin1String("Print Areas")) {
    Prompts().information(
        QStringLiteral("That layer name is reserved for system use - please choose a different name"));
    return;
  }
  // Duplicates are searched across the whole map, not only the chosen group.
  if (map_->FindLayerByName(name)) {
    Prompts().information(QStringLiteral("A Layer called ") + Quoted(name) + QStringLiteral(" already exists."));
    return;
  }
  TMapLayerGroup* group = map_->FindLayerGroupByName(groupName);
  // A group name with no group behind it becomes a new group after confirmation; an empty name is
  // refused instead.
  if (!group) {
    if (groupName.isEmpty()) {
      Prompts().information(QStringLiteral("Please choose a layer group..."));
      return;
    }
    if (!Prompts().confirm(QStringLiteral("Create the new layer group ") + Quoted(groupName) + QLatin1Char('?')))
      return;
    group = map_->AddLayerGroup(groupName);
  }
  // The name that was checked is the name stored.
  layer_ = group->AddLayer(name);
  // A new layer starts with polygon as its last object type.
  layer_->SetLastObjectType(otPolygon);
  accept();
}

TMapLayer* NewLayerDialog(TMap* map, TMapLayerGroup* group, QWidget* parent) {
  NewLayerForm form(map, group, parent);
  // layer_ is set only by a successful OkClick, so Cancel gives nullptr.
  return form.exec() == QDialog::Accepted ? form.Layer() : nullptr;
}

// ---- Rename -----------------------------------------------------------------------------------

RenameForm::RenameForm(const QString& name, QWidget* parent) : QDialog(parent) {
  setWindowTitle(QStringLiteral("Rename"));
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(new QLabel(QStringLiteral("Enter the new name..."), this));
  edNewName = new QLineEdit(name, this);
  layout->addWidget(edNewName);
  layout->addWidget(Buttons(this, OkButton, CancelButton));
  connect(OkButton, &QPushButton::clicked, this, [this] { RunCommand([this] { OkClick(); }); });
}

void RenameForm::OkClick() {
  if (NewName().isEmpty()) {
    Prompts().information(QStringLiteral("Please supply a new name, or select Cancel..."));
    return;
  }
  accept();
}

QString RenameForm::NewName() const { return edNewName->text().trimmed(); }

std::optional<QString> RenameDialog(const QString& name, QWidget* parent) {
  RenameForm form(name, parent);
  if (form.exec() != QDialog::Accepted) return std::nullopt;
  // The name returned is already trimmed by NewName.
  return form.NewName();
}

// ---- Move or Merge ----------------------------------------------------------------------------

MoveOrMergeForm::MoveOrMergeForm(const QString& layerName, const QString& targetName, QWidget* parent)
    : QDialog(parent) {
  setWindowTitle(QStringLiteral("Move or Merge"));
  auto* layout = new QVBoxLayout(this);
  auto* heading = new QLabel(QStringLiteral("Move or Merge"), this);
  QFont bold = heading->font();
  bold.setBold(true);
  heading->setFont(bold);
  layout->addWidget(heading);
  layout->addWidget(new QLabel(QStringLiteral("What would you like to do?"), this));
  MoveButton = new QRadioButton(
      QStringLiteral("MOVE ") + Quoted(layerName) + QStringLiteral(" above ") + Quoted(targetName), this);
  MergeButton = new QRadioButton(
      QStringLiteral("MERGE ") + Quoted(layerName) + QStringLiteral(" into ") + Quoted(targetName), this);
  // Move is preselected, so Choice has a value unless both buttons are cleared.
  MoveButton->setChecked(true);
  layout->addWidget(MoveButton);
  layout->addWidget(new QLabel(QStringLiteral("or"), this));
  layout->addWidget(MergeButton);
  layout->addWidget(new QLabel(QStringLiteral("Warning:  You cannot easily reverse merging of two layers!"), this));
  QPushButton* help = nullptr;
  layout->addWidget(Buttons(this, OkButton, CancelButton, &help));
  connect(OkButton, &QPushButton::clicked, this, [this] { RunCommand([this] { OkClick(); }); });
  connect(help, &QPushButton::clicked, this, [this] { RunCommand([this] { ShowHelpContext(33002, this); }); });
}

std::optional<TLayerDropChoice> MoveOrMergeForm::Choice() const {
  // Move is tested first; the two radio buttons share a parent, so Qt keeps them mutually
  // exclusive.
  if (MoveButton->isChecked()) return TLayerDropChoice::Move;
  if (MergeButton->isChecked()) return TLayerDropChoice::Merge;
  return std::nullopt;
}

void MoveOrMergeForm::OkClick() {
  if (!Choice()) {
    Prompts().information(QStringLiteral("Please choose an option..."));
    return;
  }
  accept();
}

std::optional<TLayerDropChoice> MoveOrMergeDialog(const TMapLayer& layer, const TMapLayer& target, QWidget* parent) {
  MoveOrMergeForm form(layer.Name(), target.Name(), parent);
  if (form.exec() != QDialog::Accepted) return std::nullopt;
  return form.Choice();
}

}  // namespace trevanix::ui
