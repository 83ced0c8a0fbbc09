#include "ui/GPSTracking.h"

#include "geo/CoordSystems.h"
#include "gps/GPSControls.h"
#include "gps/GPSFeed.h"
#include "render/MapEdit.h"
#include "render/MapViewState.h"
#include "store/db/ConfigStore.h"
#include "store/db/Database.h"
#include "ui/GPSPanel.h"
#include "ui/GPSRouteManager.h"
#include "ui/GPSSatelliteWindow.h"
#include "ui/LayerManagerDialog.h"
#include "ui/MapView.h"
#include "ui/QtPrompts.h"

#include <QAction>
#include <QApplication>
#include <QPointer>
#include <QTimer>
#include <QToolBar>

namespace trevanix::ui {

namespace {

// The feed on the main view, with the keys of the window while it runs.
class GpsTracker : public QObject, public GpsKeyTarget, public TGPSFeedView {
public:
  GpsTracker(MainWindow& window, TMapView& view) : QObject(&window), window_(window), view_(&view) {
    setObjectName(QStringLiteral("GpsTracker"));
    // The panel's logic reads its switches from the settings and keeps them when it goes.
    controls = std::make_unique<TGPSControls>(this);
    feed = &controls->Feed();
    controls->EditLayer = [this] { return State() ? State()->ActiveLayer : nullptr; };
    // What the user makes the edit layer is where the feed records from then on.
    view.State().Edit().OnLayerChange = [this](TMapLayer* layer) {
      if (feed && layer) feed->SetRecordLayer(layer);
      RefreshPanel();
    };
    feed->Receiver().OnPollError = [](const QString& message) { Prompts().information(message); };
    window_.setGpsKeyTarget(this);
    // The view goes before the map manager (closing the window or the database): the feed
    // finishes its shape while the maps are still there.
    connect(&view, &QObject::destroyed, this, [this] {
      viewGone_ = true;
      Detach();
      deleteLater();
    });
  }
  ~GpsTracker() override { Detach(); }

  void Detach() {
    if (detached_) return;
    detached_ = true;
    delete panel;
    if (QToolBar* bar = DrawingBar()) bar->show();
    if (TMapViewState* s = State()) s->Edit().OnLayerChange = nullptr;
    feed = nullptr;
    try {
      controls.reset();
    } catch (const std::exception&) {
      // Stopping never stops the program.
    }
    window_.setGpsKeyTarget(nullptr);
    if (QAction* a = window_.command(QStringLiteral("&GPS"), QStringLiteral("Start &Tracking")))
      a->setText(QStringLiteral("Start &Tracking"));
  }

  std::unique_ptr<TGPSControls> controls;
  TGPSFeed* feed = nullptr;
  QPointer<GPSPanel> panel;

  // The window's drawing tool bar: hidden while the panel is docked.
  QToolBar* DrawingBar() {
    return window_.findChild<QToolBar*>(QStringLiteral("MapDrawToolBar"), Qt::FindDirectChildrenOnly);
  }

  // Loads the route into the panel and shows the navigation panel.
  void ShowRoute(int routeID) {
    if (routeID < 0 || !controls->LoadRoute(routeID, dbnames::MappingLocal)) return;
    if (panel) panel->SetNavigationShown(true);
  }

  // Docks the panel beside the map in place of the drawing tool bar.
  void Dock() {
    panel = new GPSPanel(
        *controls,
        [this](int direction) {
      if (TMapViewState* s = State()) direction > 0 ? s->ZoomIn() : s->ZoomOut();
        },
        [this] {
      // The button belongs to the panel: the panel goes once its click is over.
      QTimer::singleShot(0, this, [this] { delete this; });
    },
    &window_);
    panel->ChooseRoute = [this] {
      if (!State()) return;
      const int id = ChooseGpsRoute(&window_, *view_);
      if (id >= 0) controls->LoadRoute(id, dbnames::MappingLocal);
    };
    window_.addDockWidget(Qt::RightDockWidgetArea, panel);
    if (QToolBar* bar = DrawingBar()) bar->hide();
    panel->show();
  }

  // ---- the window's keys
  bool tracking() const override { return feed && feed->Tracking(); }
  void addPoint() override {
    RunCommand([this] {
      if (controls->AddPointEnabled()) feed->AddPointNow();
    });
    RefreshPanel();
  }
  void shape(Shape s) override {
    RunCommand([this, s] {
      // A pressed shape that is being recorded turns off again.
      controls->PressShape(s == Shape::Line      ? TGPSControls::Shape::Line
                           : s == Shape::Polygon ? TGPSControls::Shape::Polygon
                                                 : TGPSControls::Shape::None);
      ShowStatus();
    });
    RefreshPanel();
  }
  void addWaypoint() override {
    RunCommand([this] { feed->AddWaypoint(); });
  }

  // ---- the view
  // Once the view is being destroyed it is no TMapView any more: not even looked at.
  TMapViewState* State() { return !viewGone_ && view_ ? &view_->State() : nullptr; }
  TMap* CurrentMap() override { return State() ? State()->PrimaryMap() : nullptr; }
  void Statistic(TStatisticID id, const TStatisticData& data) override {
    if (TMapViewState* s = State(); s && s->OnStatistics) s->OnStatistics(id, data);
  }
  void ShowLayer(TMapLayer* layer) override {
    if (TMapViewState* s = State()) s->SetLayerVisible(layer, true);
  }
  void SetEditLayer(TMapLayer* layer) override {
    if (TMapViewState* s = State()) s->Edit().SetActiveLayer(layer);
  }
  void SelectObject(TMapObject* object) override {
    if (TMapViewState* s = State()) s->Edit().Select(object);
  }
  void CentreOn(const TMapXY& p) override {
    TMapViewState* s = State();
    if (!s || s->CoordSystem() == mcNone) return;
    double x = p.X, y = p.Y;
    int zone = int(s->DisplayZone());
    try {
      ConvertCoords(mcWGS84, s->CoordSystem(), x, y, zone, p.X, p.Y, zone);
    } catch (const std::exception&) {
      return;
    }
    s->CentreOn(x, y);
  }
  void ZoomTo(TMapObject* o) override {
    if (TMapViewState* s = State()) s->ZoomTo(o);
  }
  void ZoomTo(TMapLayer* l) override {
    if (TMapViewState* s = State()) s->ZoomTo(l);
  }
  void ZoomTo(TMapLayerGroup* g) override {
    if (TMapViewState* s = State()) s->ZoomTo(g);
  }
  void Redraw() override {
    if (TMapViewState* s = State()) s->Invalidate();
  }
  TMapLayer* PickLayer() override {
    TMapLayer* layer = nullptr;
    if (!State() || !ChooseLayer(State(), nullptr, 0, layer, &window_)) return nullptr;
    return layer;
  }
  void Beep(int, int) override {
    if (QGuiApplication::platformName() != QLatin1String("offscreen")) QApplication::beep();
  }
  bool RawLogRequested() override { return QGuiApplication::queryKeyboardModifiers().testFlag(Qt::ShiftModifier); }
  void FeedChanged() override {
    ShowStatus();
    RefreshPanel();
  }
  void RefreshPanel() {
    if (panel && feed) panel->Refresh();
  }
  void ShowStatus() {
    if (feed) Statistic(siLayerText, feed->StatusText());
  }

private:
  MainWindow& window_;
  QPointer<TMapView> view_;
  bool viewGone_ = false;
  bool detached_ = false;
};

// The route chosen while not tracking, shown when tracking starts (a property of the window).
constexpr const char* kPendingRoute = "gpsPendingRoute";

GpsTracker* FindTracker(MainWindow& window) {
  // Only the tracker carries the name.
  return static_cast<GpsTracker*>(window.findChild<QObject*>(QStringLiteral("GpsTracker"), Qt::FindDirectChildrenOnly));
}

}  // namespace

TGPSFeed* GpsTrackingFeed(MainWindow& window) {
  GpsTracker* t = FindTracker(window);
  return t ? t->feed : nullptr;
}

void ToggleGpsTracking(MainWindow& window, TMapView& view) {
  QAction* action = window.command(QStringLiteral("&GPS"), QStringLiteral("Start &Tracking"));
  if (GpsTracker* running = FindTracker(window)) {
    delete running;  // stops tracking, keeps the shape being recorded when it is whole
    return;
  }
  // The view's editing goes back to plain selection: the letter keys belong to the panel now.
  view.State().SetEditMode(emSelectObject);
  auto tracker = std::make_unique<GpsTracker>(window, view);
  TGPSFeed& feed = *tracker->feed;
  feed.SetRecordLayer(view.State().ActiveLayer);  // none: asked when the first shape starts
  feed.SetTracking(true);
  if (!feed.Tracking()) return;  // the line could not be opened (said already)
  tracker->ShowStatus();
  tracker->Dock();
  AttachSatelliteWindow(window, feed.Receiver());
  GpsTracker* t = tracker.release();  // owned by the window
  if (action) action->setText(QStringLiteral("Stop &Tracking"));
  bool pending = false;
  const int route = window.property(kPendingRoute).toInt(&pending);
  window.setProperty(kPendingRoute, QVariant());
  if (pending) t->ShowRoute(route);
}

void ChooseTrackingRoute(MainWindow& window, TMapView& view) {
  const int id = ChooseGpsRoute(&window, view);
  if (id < 0) return;
  if (GpsTracker* running = FindTracker(window))
    running->ShowRoute(id);
  else
    window.setProperty(kPendingRoute, id);
}

}  // namespace trevanix::ui
