/*
 * Lets the user choose, create, delete and edit GPS routes kept in the database, using the named
 * waypoints of the view's primary map. RouteGrid turns a drag between grids into an OnDrop call
 * that carries the source grid, its current row and the row under the drop. The form passes that
 * call on to DropFromAvailable, MoveSelected or RemoveSelected, which change selected_ and redraw
 * the Selected grid from it. route_ holds the database ID of the route on show, or -1 for none,
 * and ChooseGpsRoute returns it. Switching routes, creating one and closing the form each first go
 * through AskToSave.
 */
#include "ui/GPSRouteManager.h"

#include "base/UserPrompts.h"
#include "gps/GarminWaypoints.h"
#include "render/MapViewState.h"
#include "store/db/GpsRouteStore.h"
#include "ui/MapView.h"
#include "ui/QtPrompts.h"

#include <QDragEnterEvent>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

namespace trevanix::ui {

RouteGrid::RouteGrid(int columns, QWidget* parent) : QTableWidget(0, columns, parent) {
  // Single-row selection with no in-place editing means the source grid's current row is the row
  // being dragged.
  setDragEnabled(true);
  setAcceptDrops(true);
  setDragDropMode(QAbstractItemView::DragDrop);
  setSelectionBehavior(QAbstractItemView::SelectRows);
  setSelectionMode(QAbstractItemView::SingleSelection);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  verticalHeader()->hide();
  horizontalHeader()->setStretchLastSection(true);
}

void RouteGrid::dragEnterEvent(QDragEnterEvent* event) {
  // A drag that starts outside a RouteGrid is refused here and in dragMoveEvent.
  if (qobject_cast<RouteGrid*>(event->source())) event->acceptProposedAction();
}

void RouteGrid::dragMoveEvent(QDragMoveEvent* event) {
  if (qobject_cast<RouteGrid*>(event->source())) event->acceptProposedAction();
}

void RouteGrid::dropEvent(QDropEvent* event) {
  auto* source = qobject_cast<RouteGrid*>(event->source());
  if (!source || !OnDrop) return;
  const int from = source->currentRow();
  // rowAt gives -1 when the drop lands below the last row; the handlers turn that into an append.
  const int to = rowAt(event->position().toPoint().y());
  event->setDropAction(Qt::IgnoreAction);  // the lists are rebuilt from the model
  event->accept();
  OnDrop(source, from, to);
}

GPSRouteManagerForm::GPSRouteManagerForm(TMapView& view, QWidget* parent) : QDialog(parent), view_(view) {
  setWindowTitle(QStringLiteral("GPS Route Manager"));
  RouteList = new QListWidget;
  NameEdit = new QLineEdit;
  // The name field stays read-only except between New Route and the end of editing; NameEntered
  // uses this to tell a new name from a stray editingFinished.
  NameEdit->setReadOnly(true);
  NewButton = new QPushButton(QStringLiteral("New Route"));
  DeleteButton = new QPushButton(QStringLiteral("Delete Route"));
  LoadButton = new QPushButton(QStringLiteral("Load Route"));
  SaveButton = new QPushButton(QStringLiteral("Save Route"));
  OkButton = new QPushButton(QStringLiteral("Ok"));
  AvailableGrid = new RouteGrid(1);
  AvailableGrid->setHorizontalHeaderLabels({QStringLiteral("Waypoint")});
  SelectedGrid = new RouteGrid(2);
  SelectedGrid->setHorizontalHeaderLabels({QStringLiteral("Position"), QStringLiteral("Waypoint")});

  auto* info = new QGroupBox(QStringLiteral("Route Information"));
  auto* il = new QVBoxLayout(info);
  auto* text = new QLabel(QStringLiteral("Choose a route to show its waypoints, or make a new one."));
  text->setWordWrap(true);
  il->addWidget(text);
  il->addWidget(RouteList);
  il->addWidget(NameEdit);
  auto* rb = new QHBoxLayout;
  for (QPushButton* b : {NewButton, DeleteButton, LoadButton, SaveButton}) rb->addWidget(b);
  il->addLayout(rb);
  auto* grids = new QHBoxLayout;
  auto* left = new QVBoxLayout;
  left->addWidget(new QLabel(QStringLiteral("Available Waypoints")));
  left->addWidget(AvailableGrid);
  auto* right = new QVBoxLayout;
  right->addWidget(new QLabel(QStringLiteral("Selected Waypoints")));
  right->addWidget(SelectedGrid);
  grids->addLayout(left);
  grids->addLayout(right);
  auto* drag = new QLabel(
      QStringLiteral("Drag waypoints from the available list into the route, within the route to change their order, "
                     "and back to the available list to take them out."));
  drag->setWordWrap(true);
  auto* main = new QVBoxLayout(this);
  main->addWidget(info);
  main->addLayout(grids);
  main->addWidget(drag);
  auto* bottom = new QHBoxLayout;
  bottom->addStretch();
  bottom->addWidget(OkButton);
  main->addLayout(bottom);

  connect(RouteList, &QListWidget::currentRowChanged, this,
          [this](int row) { RunCommand([this, row] { ShowRoute(row); }); });
  connect(NewButton, &QPushButton::clicked, this, [this] { RunCommand([this] { NewRoute(); }); });
  connect(NameEdit, &QLineEdit::editingFinished, this, [this] { RunCommand([this] { NameEntered(); }); });
  connect(SaveButton, &QPushButton::clicked, this, [this] { RunCommand([this] { SaveRoute(); }); });
  connect(DeleteButton, &QPushButton::clicked, this, [this] { RunCommand([this] { DeleteRoute(); }); });
  // Load and Ok both accept; done() then runs AskToSave before closing, and the caller reads
  // SelectedRoute.
  connect(LoadButton, &QPushButton::clicked, this, &QDialog::accept);
  connect(OkButton, &QPushButton::clicked, this, &QDialog::accept);
  // Drops on the Selected grid either insert from Available or reorder within Selected; the source
  // grid tells them apart.
  SelectedGrid->OnDrop = [this](RouteGrid* source, int from, int to) {
    RunCommand([&] {
      if (source == AvailableGrid)
        DropFromAvailable(from, to);
      else
        MoveSelected(from, to);
    });
  };
  // Only rows dragged from Selected are taken out; a drag within Available does nothing.
  AvailableGrid->OnDrop = [this](RouteGrid* source, int from, int) {
    if (source == SelectedGrid) RunCommand([&] { RemoveSelected(from); });
  };
  FillAvailable();
  // -1 matches no route ID, so the first route in the list is shown.
  FillRoutes(-1);
}

void GPSRouteManagerForm::FillAvailable() {
  available_.clear();
  if (TMap* map = view_.State().PrimaryMap())
    for (const TMapWaypoint& w : MapWaypoints(*map))
      if (!w.Name.isEmpty()) available_.push_back({w.Object->ObjectID(), w.Name});
  // At least one row is kept, so an empty map still offers a row. That row is blank, and
  // DropFromAvailable rejects its index because available_ is empty.
  AvailableGrid->setRowCount(std::max<int>(1, int(available_.size())));
  for (int r = 0; r < AvailableGrid->rowCount(); ++r)
    AvailableGrid->setItem(r, 0,
                           new QTableWidgetItem(r < int(available_.size()) ? available_[size_t(r)].Name : QString()));
}

void GPSRouteManagerForm::FillRoutes(int selectRouteID) {
  // Signals are blocked so refilling the list does not call ShowRoute for every row; the route is
  // shown once at the end.
  const QSignalBlocker block(RouteList);
  RouteList->clear();
  routeIDs_.clear();
  int select = 0;
  for (const TGpsRoute& r : ReadGpsRoutes()) {
    // select holds the position of the matching ID; with no match it stays 0, the first route.
    if (r.RouteID == selectRouteID) select = int(routeIDs_.size());
    RouteList->addItem(r.Description);
    routeIDs_.push_back(r.RouteID);
  }
  // With no routes left, route_ is -1, so Save, Delete and drops into Selected do nothing.
  if (routeIDs_.empty()) {
    route_ = -1;
    selected_.Assign({});
    ShowSelected();
    return;
  }
  RouteList->setCurrentRow(std::max(0, select));
  ShowRoute(RouteList->currentRow());
}

bool GPSRouteManagerForm::AskToSave() {
  // There is nothing to ask when the list is unchanged or no route is shown.
  if (!selected_.Changed() || route_ < 0) return true;
  if (Prompts().confirm(QStringLiteral("Details of the route have changed.\r\rDo you want to save the updated route?")))
    SaveRoute();
  return true;
}

void GPSRouteManagerForm::ShowRoute(int row) {
  if (row < 0 || row >= int(routeIDs_.size())) return;
  // Changes to the route being left are offered for saving before route_ moves on.
  AskToSave();
  route_ = routeIDs_[size_t(row)];
  NameEdit->setText(RouteList->item(row)->text());
  std::vector<TRouteListEntry> entries;
  for (const TGpsRouteWaypoint& w : ReadGpsRouteWaypoints(route_))
    entries.push_back({w.PointObjectID, w.WaypointLabel});
  selected_.Assign(std::move(entries));
  ShowSelected();
}

void GPSRouteManagerForm::ShowSelected() {
  SelectedGrid->setRowCount(selected_.RowCount());
  for (int r = 0; r < selected_.RowCount(); ++r) {
    SelectedGrid->setItem(r, 0, new QTableWidgetItem(selected_.PositionText(r)));
    SelectedGrid->setItem(r, 1, new QTableWidgetItem(selected_.NameText(r)));
  }
}

void GPSRouteManagerForm::NewRoute() {
  NameEdit->setReadOnly(false);
  NameEdit->setText(QStringLiteral("GPS Route %1").arg(NextGpsRouteNumber()));
  NameEdit->setFocus();
  NameEdit->selectAll();
}

void GPSRouteManagerForm::NameEntered() {
  if (NameEdit->isReadOnly()) return;
  NameEdit->setReadOnly(true);
  const QString name = NameEdit->text().trimmed();
  if (name.isEmpty()) return;
  AskToSave();
  const int32_t id = CreateGpsRoute(name);
  FillRoutes(id);
}

void GPSRouteManagerForm::SaveRoute() {
  if (route_ < 0) return;
  // The waypoints' objects are stored before the rows that name them.
  if (TMap* map = view_.State().PrimaryMap(); map && !selected_.Entries().empty()) map->Save();
  SaveGpsRoute(route_, selected_.ObjectIDs());
  // Clearing the changed flag before ShowRoute means its AskToSave does not prompt a second time;
  // ShowRoute then re-reads what was just stored.
  selected_.ClearChanged();
  const int row = RouteList->currentRow();
  const QSignalBlocker block(RouteList);
  ShowRoute(row);
}

void GPSRouteManagerForm::DeleteRoute() {
  if (route_ < 0) return;
  if (!Prompts().confirm(QStringLiteral("This action will permanently delete the route from the database!\r"
                                        "(Waypoints will not be deleted.)\r\rAre you sure you want to do this?")))
    return;
  DeleteGpsRoute(route_);
  // route_ is reset before FillRoutes, so the AskToSave inside ShowRoute skips the deleted route.
  route_ = -1;
  selected_.Assign({});
  NameEdit->clear();
  FillRoutes(-1);
}

void GPSRouteManagerForm::DropFromAvailable(int availableRow, int dropRow) {
  if (route_ < 0 || availableRow < 0 || availableRow >= int(available_.size())) return;
  // A drop below the last row (-1) appends at the end; a drop onto a row inserts at that row.
  selected_.Insert(available_[size_t(availableRow)], dropRow < 0 ? selected_.Count() : dropRow);
  ShowSelected();
}

void GPSRouteManagerForm::MoveSelected(int fromRow, int dropRow) {
  // Move and Remove report whether the list changed, and the grid is redrawn only in that case.
  if (selected_.Move(fromRow, dropRow < 0 ? selected_.Count() : dropRow)) ShowSelected();
}

void GPSRouteManagerForm::RemoveSelected(int row) {
  if (selected_.Remove(row)) ShowSelected();
}

void GPSRouteManagerForm::done(int result) {
  // Every way of closing, whether Ok, Load, Cancel or the window's close, offers to save first;
  // any error while saving goes through RunCommand.
  RunCommand([this] { AskToSave(); });
  QDialog::done(result);
}

int ChooseGpsRoute(QWidget* parent, TMapView& view) {
  GPSRouteManagerForm form(view, parent);
  // Cancel gives -1; Load or Ok gives the route on show, which is also -1 when there are no
  // routes.
  if (form.exec() != QDialog::Accepted) return -1;
  return form.SelectedRoute();
}

}  // namespace trevanix::ui
