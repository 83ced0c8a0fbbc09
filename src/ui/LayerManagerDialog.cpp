/*
 * Implements the Layer Manager: a group table and a layer table over a LayerManagerModel that
 * holds the selection and performs every edit. Each button and cell click runs through command,
 * which calls the model under RunCommand and then refills both tables from the model, so the
 * tables hold no state of their own. An event filter on the layer table's viewport toggles the
 * Visible and Editable cells. The same filter drags a layer from the first column onto a layer
 * (move or merge, after asking) or onto a group. OK stores the model's Ok result as the chosen
 * layer.
 */
#include "ui/LayerManagerDialog.h"

#include "base/Errors.h"
#include "base/UserPrompts.h"
#include "render/LayerBarModel.h"
#include "ui/LayerDialogs.h"
#include "ui/QtPrompts.h"

#include <QDialogButtonBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace trevanix::ui {

namespace {

// Widths apply to the first columns in order, and the last column stretches to the table's width.
QTableWidget* Grid(QWidget* parent, const QStringList& headings, const QList<int>& widths) {
  auto* grid = new QTableWidget(0, int(headings.size()), parent);
  grid->setHorizontalHeaderLabels(headings);
  grid->verticalHeader()->hide();
  grid->setSelectionMode(QAbstractItemView::SingleSelection);
  grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
  for (int i = 0; i < widths.size(); ++i) grid->setColumnWidth(i, widths[i]);
  grid->horizontalHeader()->setStretchLastSection(true);
  return grid;
}

// The text may carry an & mnemonic.
QPushButton* Button(QWidget* parent, QLayout* layout, const char* text) {
  auto* b = new QPushButton(QString::fromUtf8(text), parent);
  layout->addWidget(b);
  return b;
}

}  // namespace

LayerManagerForm::LayerManagerForm(TMapViewState& view, TMap* map, TMapLayer* layer, QWidget* parent)
    : QDialog(parent), model_(std::make_unique<LayerManagerModel>(view, map, layer)) {
  setWindowTitle(QStringLiteral("Layer Manager"));
  auto* top = new QVBoxLayout(this);
  auto* grids = new QHBoxLayout;
  top->addLayout(grids);

  auto* groupBox = new QGroupBox(QStringLiteral("Layer Groups"), this);
  auto* gv = new QVBoxLayout(groupBox);
  GroupGrid = Grid(groupBox, {QStringLiteral("Layer Group")}, {180});
  gv->addWidget(GroupGrid);
  auto* groupButtons = new QGroupBox(QStringLiteral("Layer Groups..."), groupBox);
  auto* gb = new QHBoxLayout(groupButtons);
  QPushButton* newGroup = Button(groupButtons, gb, "New");
  QPushButton* deleteGroup = Button(groupButtons, gb, "Delete");
  QPushButton* groupUp = Button(groupButtons, gb, "Move Up");
  QPushButton* groupDown = Button(groupButtons, gb, "Move Down");
  QPushButton* renameGroup = Button(groupButtons, gb, "Rename");
  gv->addWidget(groupButtons);
  grids->addWidget(groupBox);

  auto* layerBox = new QGroupBox(QStringLiteral("Layers"), this);
  auto* lv = new QVBoxLayout(layerBox);
  // Column 0 is the drag handle; columns 2 and 3 are toggled by presses in eventFilter, not by
  // cell clicks.
  LayerGrid =
      Grid(layerBox, {QString(), QStringLiteral("Layer Name"), QStringLiteral("Visible"), QStringLiteral("Editable")},
           {29, 160, 56, 63});
  lv->addWidget(LayerGrid);
  auto* layerButtons = new QGroupBox(QStringLiteral("Layers..."), layerBox);
  auto* lb = new QHBoxLayout(layerButtons);
  QPushButton* newLayer = Button(layerButtons, lb, "&New");
  QPushButton* deleteLayer = Button(layerButtons, lb, "&Delete");
  QPushButton* layerUp = Button(layerButtons, lb, "Move &Up");
  QPushButton* layerDown = Button(layerButtons, lb, "Move D&own");
  QPushButton* allVisible = Button(layerButtons, lb, "All &Visible");
  QPushButton* allInvisible = Button(layerButtons, lb, "All &Invisible");
  QPushButton* renameLayer = Button(layerButtons, lb, "&Rename");
  lv->addWidget(layerButtons);
  grids->addWidget(layerBox, 1);

  top->addWidget(new QLabel(QStringLiteral("Currently Selected Group && Layer:"), this));
  SelectionLabel = new QLabel(this);
  top->addWidget(SelectionLabel);
  auto* box = new QDialogButtonBox(this);
  OkButton = box->addButton(QStringLiteral("&OK"), QDialogButtonBox::AcceptRole);
  CancelButton = box->addButton(QStringLiteral("&Cancel"), QDialogButtonBox::RejectRole);
  top->addWidget(box);
  connect(OkButton, &QPushButton::clicked, this, [this] { RunCommand([this] { OkClick(); }); });
  connect(CancelButton, &QPushButton::clicked, this, &QDialog::reject);

  // Routing every button through command makes the tables refill after each action.
  auto on = [this](QPushButton* b, std::function<void()> run) {
    connect(b, &QPushButton::clicked, this, [this, run = std::move(run)] { command(run); });
  };
  on(newGroup, [this] { model_->NewGroup(); });
  on(deleteGroup, [this] { model_->DeleteGroup(); });
  on(groupUp, [this] { model_->MoveGroupUp(); });
  on(groupDown, [this] { model_->MoveGroupDown(); });
  on(renameGroup, [this] { rename(true); });
  on(newLayer, [this] {
    // Adding a layer needs a map; the dialog's result, nullptr on Cancel, goes to LayerAdded.
    if (TMap* m = model_->Map()) model_->LayerAdded(NewLayerDialog(m, model_->SelectedGroup(), this));
  });
  on(deleteLayer, [this] { model_->DeleteLayer(); });
  on(layerUp, [this] { model_->MoveLayerUp(); });
  on(layerDown, [this] { model_->MoveLayerDown(); });
  on(allVisible, [this] { model_->AllVisible(true); });
  on(allInvisible, [this] { model_->AllVisible(false); });
  on(renameLayer, [this] { rename(false); });

  connect(GroupGrid, &QTableWidget::cellClicked, this, [this](int row, int) {
    command([&] {
      const std::vector<TMapLayerGroup*> groups = model_->Groups();
      // The row is checked against a fresh list, so a click on fillGroups' empty placeholder row
      // does nothing.
      if (row >= 0 && row < int(groups.size())) model_->SelectGroup(groups[size_t(row)]);
    });
  });
  connect(LayerGrid, &QTableWidget::cellClicked, this, [this](int row, int) {
    command([&] {
      const std::vector<TMapLayer*> layers = model_->Layers();
      if (row >= 0 && row < int(layers.size())) model_->SelectLayer(layers[size_t(row)]);
    });
  });
  // The filter sits on the viewport, because that is where the table's mouse events arrive.
  LayerGrid->viewport()->installEventFilter(this);
  fillGroups();
  resize(760, 420);
}

LayerManagerForm::~LayerManagerForm() = default;

void LayerManagerForm::command(const std::function<void()>& run) {
  RunCommand(run);
  fillGroups();
}

void LayerManagerForm::rename(bool group) {
  // The name is read before the checks below; those checks throw to the caller when nothing is
  // selected.
  QString name = group ? (model_->SelectedGroup() ? model_->SelectedGroup()->Name() : QString())
                       : (model_->SelectedLayer() ? model_->SelectedLayer()->Name() : QString());
  if (group && !model_->SelectedGroup()) throw EMapError(QStringLiteral("No Layer Group is selected"));
  if (!group && !model_->SelectedLayer()) throw EMapError(QStringLiteral("No Layer selected"));
  // Each refused name is reported and the dialog reopens with the typed text; Cancel ends the
  // loop, which stops after 1000 rounds.
  for (int tries = 0; tries < 1000; ++tries) {
    const std::optional<QString> typed = RenameDialog(name, this);
    if (!typed) return;
    name = *typed;
    try {
      group ? model_->RenameGroup(name) : model_->RenameLayer(name);
      return;
    } catch (const EMapError& e) {
      Prompts().information(e.message());
    }
  }
}

void LayerManagerForm::fillGroups() {
  const std::vector<TMapLayerGroup*> groups = model_->Groups();
  // The table keeps at least one row even with no groups; clearContents then empties every kept
  // cell.
  GroupGrid->setRowCount(std::max(1, int(groups.size())));
  GroupGrid->clearContents();
  for (int i = 0; i < int(groups.size()); ++i) {
    auto* item = new QTableWidgetItem(groups[size_t(i)]->Name());
    QFont f = item->font();
    f.setBold(groups[size_t(i)] == model_->SelectedGroup());
    item->setFont(f);
    // hoverGroupRow_ marks the group under a dragged layer in dark green.
    if (i == hoverGroupRow_) {
      item->setBackground(Qt::darkGreen);
      item->setForeground(Qt::white);
      f.setBold(true);
      item->setFont(f);
    }
    GroupGrid->setItem(i, 0, item);
    if (groups[size_t(i)] == model_->SelectedGroup()) GroupGrid->selectRow(i);
  }
  fillLayers();
}

void LayerManagerForm::fillLayers() {
  const std::vector<TMapLayer*> layers = model_->Layers();
  // Unlike the group table, this table may have zero rows; every cell is replaced below.
  LayerGrid->setRowCount(int(layers.size()));
  for (int i = 0; i < int(layers.size()); ++i) {
    const TMapLayer& l = *layers[size_t(i)];
    for (int c = 0; c < 4; ++c) {
      auto* item = new QTableWidgetItem(LayerManagerModel::LayerCell(l, c));
      if (c != 1) {
        item->setTextAlignment(Qt::AlignCenter);
        // Only the name column can be selected.
        item->setFlags(item->flags() & ~Qt::ItemIsSelectable);
      }
      QFont f = item->font();
      if (c == 1) f.setBold(l.Visible());
      // The Editable cell is green when the layer has lfEdit and red otherwise.
      if (c == 3) item->setForeground(l.HasFlag(TMapLayer::lfEdit) ? Qt::darkGreen : Qt::red);
      // The row being dragged is shown in yellow, which overrides the colours above.
      if (i == dragRow_) {
        item->setBackground(Qt::yellow);
        item->setForeground(Qt::black);
        f.setBold(true);
      }
      item->setFont(f);
      LayerGrid->setItem(i, c, item);
    }
    if (&l == model_->SelectedLayer()) LayerGrid->setCurrentCell(i, 1);
  }
  SelectionLabel->setText(model_->SelectionText());
}

void LayerManagerForm::OkClick() {
  // chosen_ may be nullptr; ChooseLayer then treats OK as no choice.
  chosen_ = model_->Ok();
  accept();
}

bool LayerManagerForm::eventFilter(QObject* watched, QEvent* event) {
  // Only mouse events on the layer table's viewport are handled here.
  if (watched != LayerGrid->viewport()) return QDialog::eventFilter(watched, event);
  auto* mouse = dynamic_cast<QMouseEvent*>(event);
  if (!mouse) return QDialog::eventFilter(watched, event);
  const QPoint at = mouse->position().toPoint();
  if (event->type() == QEvent::MouseButtonPress) {
    bool handled = false;
    RunCommand([&] {
      // rowAt and columnAt give -1 outside the cells, and the row check below rejects that.
      const int row = LayerGrid->rowAt(at.y()), column = LayerGrid->columnAt(at.x());
      const std::vector<TMapLayer*> layers = model_->Layers();
      if (row < 0 || row >= int(layers.size())) return;
      TMapLayer* l = layers[size_t(row)];
      // A press on Visible or Editable toggles the layer and is consumed, so the table does not
      // also select the row.
      if (column == 2 || column == 3) {
        column == 2 ? model_->ToggleVisible(l) : model_->ToggleEdit(l);
        fillLayers();
        handled = true;
      } else if (column == 0 && mouse->button() == Qt::LeftButton && model_->SelectedGroup()) {
        draggedID_ = l->LayerID();
        dragRow_ = row;
        fillLayers();
        handled = true;
      }
    });
    // Returning false lets the table handle an unconsumed press normally.
    return handled;
  }
  // With no drag in progress, moves and releases go to the table.
  if (!draggedID_) return QDialog::eventFilter(watched, event);
  const QPoint global = LayerGrid->viewport()->mapToGlobal(at);
  if (event->type() == QEvent::MouseMove) {
    const QPoint inGroups = GroupGrid->viewport()->mapFromGlobal(global);
    // hover is -1 outside the group table or below its last row.
    const int hover = GroupGrid->viewport()->rect().contains(inGroups) ? GroupGrid->rowAt(inGroups.y()) : -1;
    // The tables are refilled only when the hovered group changes, not on every move.
    if (hover != hoverGroupRow_) {
      hoverGroupRow_ = hover;
      fillGroups();
    }
    return true;
  }
  if (event->type() == QEvent::MouseButtonRelease) {
    // If the layer is no longer found by its ID, nothing is dropped. The drag marks are cleared
    // before dropLayer, which may open the Move or Merge dialog.
    TMapLayer* dragged = model_->SelectedGroup() ? model_->Map()->FindLayer(draggedID_) : nullptr;
    draggedID_ = 0;
    dragRow_ = hoverGroupRow_ = -1;
    RunCommand([&] {
      if (dragged) dropLayer(dragged, global);
    });
    fillGroups();
    return true;
  }
  return QDialog::eventFilter(watched, event);
}

void LayerManagerForm::dropLayer(TMapLayer* dragged, const QPoint& globalPos) {
  const QPoint inLayers = LayerGrid->viewport()->mapFromGlobal(globalPos);
  // The layer table is tested first, then the group table; a drop outside both does nothing.
  if (LayerGrid->viewport()->rect().contains(inLayers)) {
    const std::vector<TMapLayer*> layers = model_->Layers();
    const int row = LayerGrid->rowAt(inLayers.y());
    if (row < 0 || row >= int(layers.size())) return;
    TMapLayer* target = layers[size_t(row)];
    // A target the model refuses is ignored without a message.
    if (!model_->CanDropOnLayer(dragged, target)) return;
    // Cancel in the Move or Merge dialog leaves both layers unchanged.
    if (const std::optional<TLayerDropChoice> choice = MoveOrMergeDialog(*dragged, *target, this))
      model_->DropOnLayer(dragged, target, *choice);
    return;
  }
  const QPoint inGroups = GroupGrid->viewport()->mapFromGlobal(globalPos);
  if (GroupGrid->viewport()->rect().contains(inGroups)) {
    const std::vector<TMapLayerGroup*> groups = model_->Groups();
    const int row = GroupGrid->rowAt(inGroups.y());
    if (row >= 0 && row < int(groups.size())) model_->DropOnGroup(dragged, groups[size_t(row)]);
  }
}

// The int argument is not used.
bool ChooseLayer(TMapViewState* view, TMap* map, int /*flag*/, TMapLayer*& layer, QWidget* parent) {
  // Without a view or manager the function returns false without a prompt; with no maps, the user
  // is told.
  if (!view || !view->Manager()) return false;
  if (view->Maps().empty()) {
    Prompts().information(QStringLiteral("No maps for current view!"));
    return false;
  }
  LayerManagerForm form(*view, map, layer, parent);
  // layer is replaced only when OK yields a chosen layer; otherwise it keeps the value passed in.
  if (form.exec() != QDialog::Accepted || !form.chosen()) return false;
  layer = form.chosen();
  return true;
}

}  // namespace trevanix::ui
