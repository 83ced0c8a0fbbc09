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
#include "ui/LayerManagerDialog.h"
#include "ui/MapView.h"
#include "ui/QtPrompts.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QPointer>
#include <QSpinBox>
#include <QTimer>

namespace trevanix::ui {

namespace {

const QStringList kModes = {QStringLiteral("Every N metres"), QStringLiteral("Every N seconds"),
                            QStringLiteral("Every N metres and at course changes"),
                            QStringLiteral("Every N seconds and at course changes"),
                            QStringLiteral("Manual (A adds a point)")};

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

  // Docks the panel beside the map.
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

GpsTracker* FindTracker(MainWindow& window) {
  // Only the tracker carries the name.
  return static_cast<GpsTracker*>(window.findChild<QObject*>(QStringLiteral("GpsTracker"), Qt::FindDirectChildrenOnly));
}

}  // namespace

GPSTrackingForm::GPSTrackingForm(TMapView& view, QWidget* parent) : QDialog(parent) {
  setWindowTitle(QStringLiteral("Start Tracking"));
  auto* form = new QFormLayout(this);
  LayerCombo = new QComboBox(this);
  LayerCombo->setObjectName(QStringLiteral("LayerCombo"));
  LayerCombo->addItem(QStringLiteral("(ask when recording starts)"));
  layerIDs_.push_back(0);
  TMapViewState& s = view.State();
  for (TMap* map : s.Maps())
    for (TMapLayerGroup* g : map->LayerGroups()) {
      if (g->Work()) continue;
      for (TMapLayer* l : g->Layers()) {
        if (l->Work()) continue;
        LayerCombo->addItem(g->Name() + QStringLiteral(" / ") + l->Name());
        layerIDs_.push_back(l->LayerID());
        if (l == s.ActiveLayer) LayerCombo->setCurrentIndex(LayerCombo->count() - 1);
      }
    }
  form->addRow(QStringLiteral("Record to layer:"), LayerCombo);
  ModeCombo = new QComboBox(this);
  ModeCombo->setObjectName(QStringLiteral("ModeCombo"));
  ModeCombo->addItems(kModes);
  ModeCombo->setCurrentIndex(std::clamp(ReadInt(QStringLiteral("GPS_PointModeUser"), 0), 0, 4));
  form->addRow(QStringLiteral("Add points:"), ModeCombo);
  IntervalEdit = new QSpinBox(this);
  IntervalEdit->setObjectName(QStringLiteral("IntervalEdit"));
  IntervalEdit->setRange(1, 100000);
  IntervalEdit->setValue(std::max(1, ReadInt(QStringLiteral("GPS_Interval"), 20)));
  form->addRow(QStringLiteral("N (metres or seconds):"), IntervalEdit);
  ShapeCombo = new QComboBox(this);
  ShapeCombo->setObjectName(QStringLiteral("ShapeCombo"));
  ShapeCombo->addItems({QStringLiteral("None (L or P starts one)"), QStringLiteral("Line"), QStringLiteral("Polygon")});
  form->addRow(QStringLiteral("Record:"), ShapeCombo);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  form->addRow(buttons);
}

TMapLayer* GPSTrackingForm::RecordLayer() const {
  const int row = LayerCombo->currentIndex();
  if (row <= 0 || row >= int(layerIDs_.size())) return nullptr;
  TMapManager* manager = TMapManager::Instance();
  return manager ? manager->FindLayer(layerIDs_[size_t(row)]) : nullptr;
}
int GPSTrackingForm::PointMode() const { return ModeCombo->currentIndex(); }
int GPSTrackingForm::Interval() const { return IntervalEdit->value(); }
int32_t GPSTrackingForm::Shape() const {
  const int row = ShapeCombo->currentIndex();
  return row == 1 ? otLine : row == 2 ? otPolygon : 0;
}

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
  GPSTrackingForm form(view, &window);
  if (form.exec() != QDialog::Accepted) return;
  auto tracker = std::make_unique<GpsTracker>(window, view);
  TGPSFeed& feed = *tracker->feed;
  feed.SetRecordLayer(form.RecordLayer());
  try {
    WriteInt(QStringLiteral("GPS_Interval"), form.Interval());
  } catch (const std::exception&) {
    // The choice holds for this run.
  }
  tracker->controls->SetPointMode(form.PointMode());
  feed.SetInterval(form.Interval());
  feed.SetTracking(true);
  if (!feed.Tracking()) return;  // the track layer could not be made (said already)
  if (form.Shape() != 0) feed.StartRecording(form.Shape());
  tracker->ShowStatus();
  tracker->Dock();
  tracker.release();  // owned by the window
  if (action) action->setText(QStringLiteral("Stop &Tracking"));
}

}  // namespace trevanix::ui
