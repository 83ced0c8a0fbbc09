/*
 * Shows the GPS controls as a dock panel over a TGPSControls: shape, follow and zoom buttons, an
 * options menu, a status line and a collapsible navigation list of waypoints. Almost every action
 * goes through Run, which calls RunCommand and then Refresh. The checked, enabled and text states
 * are therefore always read back from controls_ rather than kept by the widgets. Refresh sets
 * refreshing_ while it rewrites the waypoint list, so the selection changes it causes are not sent
 * back to the feed. The caller supplies the zoom and stop callbacks. ChooseRoute, when set, lets
 * the Nav button pick a route.
 */
#include "ui/GPSPanel.h"

#include "gps/GPSControls.h"
#include "ui/GPSPanelDialogs.h"
#include "ui/QtPrompts.h"
#include "ui/StyleDialogs.h"

#include <QActionGroup>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QToolButton>
#include <QVBoxLayout>

namespace trevanix::ui {

namespace {

// Makes a text-only tool button with a tooltip. Toggle buttons pass checkable as true.
QToolButton* Button(const QString& caption, const QString& hint, bool checkable = false) {
  auto* b = new QToolButton;
  b->setText(caption);
  b->setToolTip(hint);
  b->setCheckable(checkable);
  b->setToolButtonStyle(Qt::ToolButtonTextOnly);
  return b;
}

// Adds a menu action that is checkable unless told otherwise.
QAction* Item(QMenu* menu, const QString& text, bool checkable = true) {
  QAction* a = menu->addAction(text);
  a->setCheckable(checkable);
  return a;
}

}  // namespace

GPSPanel::GPSPanel(TGPSControls& controls, std::function<void(int)> zoom, std::function<void()> stop, QWidget* parent)
    : QDockWidget(QStringLiteral("GPS"), parent), controls_(controls) {
  setObjectName(QStringLiteral("GPSPanel"));
  NavigationButton = Button(QStringLiteral("Nav"), QStringLiteral("Show/Hide the Navigation Panel"), true);
  LineButton = Button(QStringLiteral("  Line"), QStringLiteral("Make a Line (or press 'L')"), true);
  PolygonButton = Button(QStringLiteral("  Polygon"), QStringLiteral("Make a Polygon (or press 'P')"), true);
  NoneButton = Button(QStringLiteral("  None"), QStringLiteral("Don't make any shape (or press 'N')"), true);
  StopButton = Button(QStringLiteral("Stop"), QStringLiteral("Stop GPS"));
  CentreButton = Button(QStringLiteral("Centre"), QStringLiteral("Centre on Location"), true);
  ZoomShapeButton = Button(QStringLiteral("Shape"), QStringLiteral("Zoom To Shape"), true);
  ZoomPathButton = Button(QStringLiteral("Path"), QStringLiteral("Zoom To Path"), true);
  WaypointButton = Button(QStringLiteral(" WayPoint"), QStringLiteral("Add a GPS waypoint (or press 'W')"));
  ZoomInButton = Button(QStringLiteral("In (+)"), QStringLiteral("Zoom In"));
  ZoomOutButton = Button(QStringLiteral("Out (-)"), QStringLiteral("Zoom Out"));
  PathButton = Button(QStringLiteral("Show Path"), QStringLiteral("Show/Hide Path"), true);
  OptionsButton = Button(QStringLiteral("&Options"), QStringLiteral("Show the Drawing Options Menu"));
  AddPointButton = Button(QStringLiteral("Add Point"), QStringLiteral("Add a point to the current shape."));
  StatusLabel = new QLabel;
  StatusLabel->setObjectName(QStringLiteral("StatusLabel"));
  StatusLabel->setWordWrap(true);

  OptionsMenu = new QMenu(this);
  QMenu* mode = OptionsMenu->addMenu(QStringLiteral("Add Point Mode"));
  AutomaticItem = Item(mode, QStringLiteral("Automatic"));
  ManualItem = Item(mode, QStringLiteral("Manual"));
  // A QActionGroup is exclusive by default, so Automatic and Manual act as a pair of radio items.
  auto* modes = new QActionGroup(this);
  modes->addAction(AutomaticItem);
  modes->addAction(ManualItem);
  mode->addSeparator();
  BeepItem = Item(mode, QStringLiteral("Beep When Point Added"));
  HighlightItem = Item(mode, QStringLiteral("Highlight Each Point Added"));
  QAction* autoSettings = OptionsMenu->addAction(QStringLiteral("Add Point Auto Settings..."));
  OptionsMenu->addSeparator();
  QAction* offset = OptionsMenu->addAction(QStringLiteral("Set GPS Offset..."));
  QAction* prefix = OptionsMenu->addAction(QStringLiteral("Set WayPoint Prefix..."));
  connect(autoSettings, &QAction::triggered, this, [this] {
    Run([this] {
      AutoShapeSettingsForm form(controls_.Settings(), this);
      // The controls are told about new auto settings only when the form is accepted.
      if (form.exec() == QDialog::Accepted) controls_.AutoSettingsChanged();
    });
  });
  connect(offset, &QAction::triggered, this, [this] {
    Run([this] {
      GPSOffsetForm form(controls_.Feed(), this);
      form.exec();
    });
  });
  connect(prefix, &QAction::triggered, this, [this] {
    Run([this] {
      WaypointPrefixForm form(this);
      form.exec();
    });
  });
  OptionsMenu->addSeparator();
  LineStyleItem = OptionsMenu->addAction(QStringLiteral("Set &Line Style..."));
  PolygonStyleItem = OptionsMenu->addAction(QStringLiteral("Set &Polygon Style..."));
  // One loop connects both style items. The structured binding is copied into the lambda as type =
  // type because the binding itself cannot be captured directly.
  for (const auto& [item, type] : {std::pair{LineStyleItem, otLine}, std::pair{PolygonStyleItem, otPolygon}}) {
    connect(item, &QAction::triggered, this, [this, type = type] {
      Run([this, type] {
        TMapStyle style = controls_.RecordStyle(type);
        // The edited style is stored for the type only when EditStyleForType returns a positive
        // value.
        if (EditStyleForType(style, type, mcNone, this) > 0) controls_.SetRecordStyle(type, style);
      });
    });
  }
  OptionsMenu->addSeparator();
  ShowPathItem = Item(OptionsMenu, QStringLiteral("Show Path"));
  ShowPositionItem = Item(OptionsMenu, QStringLiteral("Show Current Position"));
  ShowLabelItem = Item(OptionsMenu, QStringLiteral("Show Label for Current Position"));
  LimitPathItem = Item(OptionsMenu, QStringLiteral("Limit Path to 500 Points"));
  NameWaypointsItem = Item(OptionsMenu, QStringLiteral("Enter Name for New Waypoints"));
  NameObjectsItem = Item(OptionsMenu, QStringLiteral("Enter Name for New Objects"));
  QMenu* size = OptionsMenu->addMenu(QStringLiteral("Button Size"));
  SmallItem = Item(size, QStringLiteral("Small"));
  LargeItem = Item(size, QStringLiteral("Large"));
  auto* sizes = new QActionGroup(this);
  sizes->addAction(SmallItem);
  sizes->addAction(LargeItem);

  NavigationPanel = new QWidget;
  auto* nav = new QVBoxLayout(NavigationPanel);
  nav->setContentsMargins(0, 0, 0, 0);
  auto* header = new QHBoxLayout;
  header->addWidget(new QLabel(QStringLiteral("Navigation")), 1);
  NavigationCloseButton = new QToolButton;
  // The multiplication sign serves as the close glyph.
  NavigationCloseButton->setText(QStringLiteral("\u00D7"));
  NavigationCloseButton->setToolTip(QStringLiteral("Close"));
  NavigationCloseButton->setAutoRaise(true);
  header->addWidget(NavigationCloseButton);
  nav->addLayout(header);
  connect(NavigationCloseButton, &QToolButton::clicked, this, [this] { SetNavigationShown(false); });
  RouteLabel = new QLabel;
  nav->addWidget(RouteLabel);
  WaypointList = new QListWidget;
  nav->addWidget(WaypointList);
  // The panel stays hidden until SetNavigationShown(true).
  NavigationPanel->setVisible(false);

  auto* body = new QWidget;
  auto* grid = new QGridLayout;
  grid->setSpacing(2);
  // The Nav button spans both button rows. Refresh gives it a height of 2 * h + 2, which covers
  // two rows plus the grid's 2 px spacing.
  grid->addWidget(NavigationButton, 0, 0, 2, 1);
  int column = 1;
  for (QToolButton* b : {LineButton, PolygonButton, NoneButton, StopButton, WaypointButton, AddPointButton})
    grid->addWidget(b, 0, column++);
  column = 1;
  for (QToolButton* b :
       {CentreButton, ZoomShapeButton, ZoomPathButton, ZoomInButton, ZoomOutButton, PathButton, OptionsButton})
    grid->addWidget(b, 1, column++);
  auto* main = new QVBoxLayout(body);
  main->addLayout(grid);
  main->addWidget(StatusLabel);
  main->addWidget(NavigationPanel, 1);
  main->addStretch();
  setWidget(body);

  using S = TGPSControls::Shape;
  connect(LineButton, &QToolButton::clicked, this, [this] { Run([this] { controls_.PressShape(S::Line); }); });
  connect(PolygonButton, &QToolButton::clicked, this, [this] { Run([this] { controls_.PressShape(S::Polygon); }); });
  connect(NoneButton, &QToolButton::clicked, this, [this] { Run([this] { controls_.PressShape(S::None); }); });
  // Stop calls RunCommand directly rather than Run, so the panel is not refreshed after it.
  connect(StopButton, &QToolButton::clicked, this, [stop] { RunCommand(stop); });
  // The three follow buttons set modes 0, 1 and 2. Refresh also treats mode 3 as Centre.
  connect(CentreButton, &QToolButton::clicked, this, [this] { Run([this] { controls_.SetFollowMode(0); }); });
  connect(ZoomShapeButton, &QToolButton::clicked, this, [this] { Run([this] { controls_.SetFollowMode(1); }); });
  connect(ZoomPathButton, &QToolButton::clicked, this, [this] { Run([this] { controls_.SetFollowMode(2); }); });
  connect(WaypointButton, &QToolButton::clicked, this, [this] { Run([this] { controls_.Feed().AddWaypoint(); }); });
  // The caller's zoom callback receives +1 for in and -1 for out.
  connect(ZoomInButton, &QToolButton::clicked, this, [this, zoom] { Run([zoom] { zoom(1); }); });
  connect(ZoomOutButton, &QToolButton::clicked, this, [this, zoom] { Run([zoom] { zoom(-1); }); });
  // The button's new checked state is passed on as the show-path setting.
  connect(PathButton, &QToolButton::clicked, this, [this](bool on) { Run([this, on] { controls_.SetShowPath(on); }); });
  connect(AddPointButton, &QToolButton::clicked, this, [this] { Run([this] { controls_.AddPoint(); }); });
  connect(NavigationButton, &QToolButton::clicked, this, [this](bool on) {
    // Turning navigation on without a selected route first asks ChooseRoute, if it is set. If
    // there is still no route, on becomes false, so SetNavigationShown unchecks the button and
    // keeps the panel hidden.
    if (on && controls_.SelectedRoute() < 0 && ChooseRoute) RunCommand(ChooseRoute);
    if (on && controls_.SelectedRoute() < 0) on = false;  // no route: the toggle pops up again
    SetNavigationShown(on);
  });
  connect(OptionsButton, &QToolButton::clicked, this,
          [this] { OptionsMenu->popup(OptionsButton->mapToGlobal(QPoint(0, OptionsButton->height()))); });
  connect(WaypointList, &QListWidget::currentRowChanged, this, [this](int row) {
    // Row changes made by Refresh are ignored. Only the user's changes select a waypoint in the
    // feed.
    if (!refreshing_) Run([this, row] { controls_.Feed().SelectWaypoint(row); });
  });
  connect(WaypointList, &QListWidget::itemDoubleClicked, this,
          [this] { Run([this] { controls_.Feed().RenameWaypoint(WaypointList->currentRow()); }); });
  // Connects a menu action so that its checked state goes through Run to the given setter, which
  // refreshes the panel afterwards.
  const auto toggle = [this](QAction* a, std::function<void(bool)> set) {
    connect(a, &QAction::triggered, this, [this, set](bool on) { Run([set, on] { set(on); }); });
  };
  // Automatic and Manual ignore the checked flag. Choosing either one is the whole action.
  toggle(AutomaticItem, [this](bool) { controls_.ChooseAutomatic(); });
  toggle(ManualItem, [this](bool) { controls_.ChooseManual(); });
  toggle(BeepItem, [this](bool on) { controls_.Feed().SetBeep(on); });
  toggle(HighlightItem, [this](bool on) { controls_.Feed().SetHighlight(on); });
  toggle(ShowPathItem, [this](bool on) { controls_.SetShowPath(on); });
  toggle(ShowPositionItem, [this](bool on) { controls_.SetShowPosition(on); });
  toggle(ShowLabelItem, [this](bool on) { controls_.SetShowPositionLabel(on); });
  toggle(LimitPathItem, [this](bool on) { controls_.Feed().SetLimitPath(on); });
  toggle(NameWaypointsItem, [this](bool on) { controls_.Feed().NameWaypoints = on; });
  toggle(NameObjectsItem, [this](bool on) { controls_.Feed().NameObjects = on; });
  toggle(SmallItem, [this](bool) { controls_.SetLargeButtons(false); });
  toggle(LargeItem, [this](bool) { controls_.SetLargeButtons(true); });
  Refresh();
}

// Keeps the button's checked state and the panel's visibility equal, then refreshes the route
// label and the list.
void GPSPanel::SetNavigationShown(bool on) {
  NavigationButton->setChecked(on);
  NavigationPanel->setVisible(on);
  Refresh();
}

// Each action is followed by a Refresh once RunCommand returns, so the widgets match the controls.
void GPSPanel::Run(const std::function<void()>& action) {
  RunCommand(action);
  Refresh();
}

void GPSPanel::Refresh() {
  // The waypoint list is rewritten below, and this flag keeps its currentRowChanged signals from
  // reaching the feed.
  refreshing_ = true;
  using S = TGPSControls::Shape;
  const S down = controls_.DownShape();
  LineButton->setChecked(down == S::Line);
  PolygonButton->setChecked(down == S::Polygon);
  NoneButton->setChecked(down == S::None);
  const int follow = controls_.Feed().FollowMode;
  // Centre is checked for follow modes 0 and 3. The other two buttons each match a single mode.
  CentreButton->setChecked(follow == 0 || follow == 3);
  ZoomShapeButton->setChecked(follow == 1);
  ZoomPathButton->setChecked(follow == 2);
  PathButton->setChecked(controls_.ShowPath());
  AddPointButton->setEnabled(controls_.AddPointEnabled());
  AutomaticItem->setChecked(controls_.AutomaticChecked());
  ManualItem->setChecked(controls_.ManualChecked());
  BeepItem->setChecked(controls_.Feed().Beep());
  HighlightItem->setChecked(controls_.Feed().Highlight());
  ShowPathItem->setChecked(controls_.ShowPath());
  ShowPositionItem->setChecked(controls_.ShowPosition());
  ShowLabelItem->setChecked(controls_.ShowPositionLabel());
  ShowLabelItem->setEnabled(controls_.ShowPositionLabelEnabled());
  LimitPathItem->setChecked(controls_.Feed().LimitPath());
  NameWaypointsItem->setChecked(controls_.Feed().NameWaypoints);
  NameObjectsItem->setChecked(controls_.Feed().NameObjects);
  SmallItem->setChecked(!controls_.LargeButtons());
  LargeItem->setChecked(controls_.LargeButtons());
  // Every button except Nav gets the height from ButtonSize. With h = 30, the Nav button is 62
  // high.
  const int h = controls_.ButtonSize();
  for (QToolButton* b :
       {LineButton, PolygonButton, NoneButton, StopButton, CentreButton, ZoomShapeButton, ZoomPathButton,
        WaypointButton, ZoomInButton, ZoomOutButton, PathButton, OptionsButton, AddPointButton})
    b->setFixedHeight(h);
  NavigationButton->setFixedHeight(2 * h + 2);
  StatusLabel->setText(controls_.Feed().StatusText());
  RouteLabel->setText(controls_.RouteName());
  const auto& list = controls_.Feed().Waypoints();
  // The list is rebuilt only when the count differs. Otherwise the names are updated in place and
  // the items are kept.
  if (WaypointList->count() != int(list.size())) {
    WaypointList->clear();
    for (const auto& w : list) WaypointList->addItem(w.Name);
  } else {
    for (int i = 0; i < int(list.size()); ++i) WaypointList->item(i)->setText(list[size_t(i)].Name);
  }
  // The feed's selected waypoint becomes the current row. A value of -1 leaves no current row.
  WaypointList->setCurrentRow(controls_.Feed().SelectedWaypoint());
  // The flag is cleared last, so later selections made by the user reach the feed again.
  refreshing_ = false;
}

}  // namespace trevanix::ui
