/*
 * Draws the GPS satellite window: a sky plot of each satellite's elevation and azimuth, and bars
 * of signal strength, all fed by a TGPS receiver. Each drawing widget owns a satellite view, and
 * that view's OnChanged repaints the widget. GPSSatelliteForm registers its three views with one
 * receiver at a time in Attach and unregisters them in Detach, which both closing and the
 * destructor call. When the window is at least kBothOnOneTab wide, a second bar widget sits beside
 * the sky plot and the Signal Strengths tab is hidden. The window's place and size are read from
 * the config store at start and written back on close.
 */
#include "ui/GPSSatelliteWindow.h"

#include "gps/GPS.h"
#include "gps/GPSFeed.h"
#include "store/db/ConfigStore.h"
#include "ui/GPSTracking.h"
#include "ui/QtPrompts.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QScreen>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>

namespace trevanix::ui {

namespace {

// "Small Fonts" at 7 points where it is installed; elsewhere the family that stands in for it,
// kept as small so that two digits fit a bar.
QFont SmallFont() {
  QFont f(QStringLiteral("Small Fonts"));
  f.setPixelSize(9);
  return f;
}

// Text centred on a point over a patch of the background.
void LabelAt(QPainter& p, const QPointF& at, const QString& text, const QColor& background) {
  const QFontMetrics fm(p.font());
  // The patch is one pixel wider on each side than the text and one line tall, so a label blots
  // out the rings and spokes beneath it.
  const QRectF box(at.x() - fm.horizontalAdvance(text) / 2.0 - 1, at.y() - fm.height() / 2.0,
                   fm.horizontalAdvance(text) + 2, fm.height());
  p.fillRect(box, background);
  p.drawText(box, Qt::AlignCenter, text);
}

}  // namespace

// ---- the sky plot -------------------------------------------------------------------------

TGPSSatData::TGPSSatData(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("SkyPlot"));
  setFont(SmallFont());
  // OnChanged only schedules a repaint; paintEvent reads the satellites again.
  sky_.OnChanged = [this] { update(); };
}

// The plot is a square on the smaller side, centred along the longer one: a 300 by 200 widget
// gives side 200 and origin (50, 0).
int TGPSSatData::Side() const { return std::min(width(), height()); }

QPoint TGPSSatData::Origin() const { return {(width() - Side()) / 2, (height() - Side()) / 2}; }

void TGPSSatData::paintEvent(QPaintEvent*) {
  QPainter p(this);
  const int s = Side();
  p.fillRect(rect(), BackColor);
  // Below 8 pixels only the background is painted.
  if (s < 8) return;
  p.setRenderHint(QPainter::Antialiasing);
  p.translate(Origin());
  const QPointF centre(s / 2.0, s / 2.0);
  p.setPen(LineColor);
  p.setBrush(Qt::NoBrush);
  const double horizon = TSatelliteSky::HorizonRadius(s);
  p.drawEllipse(centre, horizon, horizon);
  const QFontMetrics fm(font());
  for (int k = 1; k <= TSatelliteSky::kRings; ++k) {
    const double r = TSatelliteSky::RingRadius(s, k);
    p.drawEllipse(centre, r, r);
  }
  for (int i = 0; i < TSatelliteSky::kSpokes; ++i) {
    p.drawLine(centre, TSatelliteSky::Position(s, 0, TSatelliteSky::SpokeAzimuth(i)));
    if (ShowText) LabelAt(p, TSatelliteSky::SpokeLabelPosition(s, i), TSatelliteSky::SpokeLabel(i), BackColor);
  }
  // The elevations between two spokes, clear of the spokes' labels.
  if (ShowText)
    for (int k = 1; k <= TSatelliteSky::kRings; ++k)
      LabelAt(p, TSatelliteSky::Position(s, 90 - 15 * k, 45), TSatelliteSky::RingLabel(k).trimmed(), BackColor);
  // Each satellite disc is half a line height plus 3 pixels in radius, so its PRN fits inside.
  const double radius = fm.height() / 2.0 + 3;
  for (const TSkySatellite& sat : sky_.Satellites()) {
    const QPointF at = TSatelliteSky::Position(s, sat.Elevation, sat.Azimuth);
    p.setPen(LineColor);
    // A satellite with a signal is filled with SatColor, otherwise with SatColorNoSignal.
    p.setBrush(sat.Signal() ? SatColor : SatColorNoSignal);
    p.drawEllipse(at, radius, radius);
    p.setPen(Qt::black);
    p.drawText(QRectF(at.x() - radius, at.y() - radius, 2 * radius, 2 * radius), Qt::AlignCenter,
               QString::number(sat.PRN));
  }
}

// ---- the signal bars ----------------------------------------------------------------------

TGPSSatSignals::TGPSSatSignals(QWidget* parent) : QWidget(parent) {
  setFont(SmallFont());
  signals_.OnChanged = [this] { update(); };
}

QRect TGPSSatSignals::PlotRect() const {
  // Leaves room under the plot for two text lines (the number and the SNR) plus 2 pixels.
  const int text = 2 * fontMetrics().height() + 2;
  return rect().adjusted(3, 3, -3, -3 - text);
}

QRect TGPSSatSignals::BarRect(int index) const {
  const auto& bars = signals_.Bars();
  // An index past the last bar gives an empty rectangle.
  if (index < 0 || index >= int(bars.size())) return {};
  const QRect plot = PlotRect();
  // The plot width is split into kBars equal slots, and each bar fills the middle 70% of its slot,
  // starting 15% in, at least 1 pixel wide. Height is a fraction of the plot's height, so 0.5 in a
  // 100-pixel plot is 50 pixels tall, rising from the bottom.
  const double slot = plot.width() / double(TSatelliteSignals::kBars);
  const int h = int(std::lround(bars[size_t(index)].Height * plot.height()));
  const int left = plot.left() + int(std::lround(index * slot + slot * 0.15));
  const int w = std::max(1, int(std::lround(slot * 0.7)));
  return {left, plot.bottom() + 1 - h, w, h};
}

QFont TGPSSatSignals::LabelFont() const {
  QFont f = font();
  const double slot = PlotRect().width() / double(TSatelliteSignals::kBars);
  // Shrinks one pixel at a time from the widget's size until "00" fits within the slot less 2
  // pixels; if it never fits, it stops at 6 pixels.
  for (int px = f.pixelSize(); px > 5; --px) {
    f.setPixelSize(px);
    if (QFontMetricsF(f).horizontalAdvance(QStringLiteral("00")) <= slot - 2) break;
  }
  return f;
}

void TGPSSatSignals::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), palette().color(QPalette::Window));
  const QRect plot = PlotRect();
  // A plot too small to draw shows only the background.
  if (plot.width() < 12 || plot.height() < 4) return;
  p.fillRect(plot, Qt::white);
  p.setPen(QPen(Qt::gray, 1, Qt::DotLine));
  for (int i = 1; i <= TSatelliteSignals::kGridLines; ++i) {
    // kGridLines dotted lines split the height into kGridLines + 1 equal bands.
    const int y = plot.top() + int(std::lround(plot.height() * i / double(TSatelliteSignals::kGridLines + 1)));
    p.drawLine(plot.left(), y, plot.right(), y);
  }
  const auto& bars = signals_.Bars();
  const double slot = plot.width() / double(TSatelliteSignals::kBars);
  // The line height comes from the widget font, not the shrunken label font, so the text rows
  // match the space PlotRect reserved.
  const int line = fontMetrics().height();
  p.setFont(LabelFont());
  for (int i = 0; i < int(bars.size()); ++i) {
    const TSignalBar& b = bars[size_t(i)];
    p.fillRect(BarRect(i), b.InUse ? BarColorInUse : BarColor);
    p.setPen(palette().color(QPalette::WindowText));
    const QRectF column(plot.left() + i * slot, plot.bottom() + 2, slot, line);
    p.drawText(column, Qt::AlignCenter, b.NumberText);
    p.drawText(column.translated(0, line), Qt::AlignCenter, b.SnrText);
  }
  p.setPen(palette().color(QPalette::Dark));
  p.setBrush(Qt::NoBrush);
  // The frame is drawn one pixel in from the right and bottom so it stays inside plot.
  p.drawRect(plot.adjusted(0, 0, -1, -1));
}

// ---- the window ---------------------------------------------------------------------------

GPSSatelliteForm::GPSSatelliteForm(QWidget* parent) : QWidget(parent, Qt::Tool) {
  setObjectName(QStringLiteral("GPSSatelliteForm"));
  setWindowTitle(QStringLiteral("GPS Satellite Data"));
  // Closing deletes the window, so GpsSatelliteWindow finds none afterwards and ShowGpsSatellites
  // builds a new one.
  setAttribute(Qt::WA_DeleteOnClose);
  Tabs = new QTabWidget;
  auto* positions = new QWidget;
  auto* row = new QHBoxLayout(positions);
  row->setContentsMargins(2, 2, 2, 2);
  SkyPlot = new TGPSSatData;
  PositionBars = new TGPSSatSignals;
  row->addWidget(SkyPlot, 1);
  row->addWidget(PositionBars, 1);
  Tabs->addTab(positions, QStringLiteral("Satellite Positions"));
  auto* strengths = new QWidget;
  auto* column = new QVBoxLayout(strengths);
  column->setContentsMargins(2, 2, 2, 2);
  SignalBars = new TGPSSatSignals;
  column->addWidget(SignalBars);
  Tabs->addTab(strengths, QStringLiteral("Signal Strengths"));
  WidthButton = new QToolButton;
  WidthButton->setText(QStringLiteral("<>"));
  WidthButton->setToolTip(QStringLiteral("Wider or narrower"));
  Tabs->setCornerWidget(WidthButton, Qt::TopRightCorner);
  StatusLabel = new QLabel;
  StatusLabel->setObjectName(QStringLiteral("StatusLabel"));
  auto* main = new QVBoxLayout(this);
  main->setContentsMargins(2, 2, 2, 2);
  main->addWidget(Tabs, 1);
  main->addWidget(StatusLabel);
  connect(WidthButton, &QToolButton::clicked, this,
          [this] { RunCommand([this] { resize(width() >= kBothOnOneTab ? kNarrow : kWide, kHeight); }); });
  // The status line follows the sky view only.
  SkyPlot->Sky().OnCycle = [this] { ShowCounts(); };
  ShowCounts();

  int w = kNarrow, h = kHeight, left = -1, top = -1;
  // If a config read raises, the defaults above stay: kNarrow by kHeight, centred on the screen.
  RunCommand([&] {
    // Stored sizes are held between 150 and 2000 pixels.
    w = std::clamp(ReadInt(QStringLiteral("SatFormWidth"), kNarrow), 150, 2000);
    h = std::clamp(ReadInt(QStringLiteral("SatFormHeight"), kHeight), 150, 2000);
    left = ReadInt(QStringLiteral("SatFormLeft"), -1);
    top = ReadInt(QStringLiteral("SatFormTop"), -1);
  });
  resize(w, h);
  // Without a screen, a 1024 by 768 area is assumed.
  const QRect screenArea = screen() ? screen()->availableGeometry() : QRect(0, 0, 1024, 768);
  if (left < 0 || top < 0) {
    // Not placed before: in the middle of the screen.
    left = screenArea.center().x() - w / 2;
    top = screenArea.center().y() - h / 2;
  }
  // Keeps the window inside the available area; a window wider or taller than the area is placed
  // at its left or top edge.
  move(std::clamp(left, screenArea.left(), std::max(screenArea.left(), screenArea.right() - w)),
       std::clamp(top, screenArea.top(), std::max(screenArea.top(), screenArea.bottom() - h)));
  // Called here because the tab layout depends on the width just set.
  ArrangeTabs();
}

GPSSatelliteForm::~GPSSatelliteForm() { Detach(); }

void GPSSatelliteForm::Attach(TGPS& receiver) {
  // Attaching the same receiver again does nothing, so its views are never registered twice.
  if (receiver_ == &receiver) return;
  // A previous receiver loses the views and its destroyed connection first.
  Detach();
  receiver_ = &receiver;
  receiver.RegisterSatelliteView(&SkyPlot->Sky());
  receiver.RegisterSatelliteView(&PositionBars->Signals());
  receiver.RegisterSatelliteView(&SignalBars->Signals());
  // A receiver that goes (tracking stopped) leaves nothing on show.
  connect(&receiver, &QObject::destroyed, this, [this] {
    // A count of 0 with an empty table clears all three views, so the plot and bars go blank.
    const TSatteliteTable none{};
    for (TSatelliteView* v :
         std::initializer_list<TSatelliteView*>{&SkyPlot->Sky(), &PositionBars->Signals(), &SignalBars->Signals()})
      v->UpdateSatellites(0, none);
    ShowCounts();
  });
  ShowCounts();
}

void GPSSatelliteForm::Detach() {
  if (receiver_) {
    // Removes every connection from the receiver to this window, including the destroyed handler
    // above.
    disconnect(receiver_, nullptr, this, nullptr);
    receiver_->UnregisterSatelliteView(&SkyPlot->Sky());
    receiver_->UnregisterSatelliteView(&PositionBars->Signals());
    receiver_->UnregisterSatelliteView(&SignalBars->Signals());
  }
  receiver_ = nullptr;
}

void GPSSatelliteForm::ShowCounts() {
  const TSatelliteSky& sky = SkyPlot->Sky();
  // Counts come from the sky view; when it is empty, the message depends on whether an attached
  // receiver is active.
  if (!sky.Satellites().empty())
    StatusLabel->setText(
        QStringLiteral("%1 in view, %2 used in the fix").arg(sky.Satellites().size()).arg(sky.UsedCount()));
  else if (receiver_ && receiver_->IsActive())
    StatusLabel->setText(QStringLiteral("Waiting for satellite data..."));
  else
    StatusLabel->setText(QStringLiteral("Start tracking to see the satellites."));
}

void GPSSatelliteForm::ArrangeTabs() {
  const bool both = width() >= kBothOnOneTab;
  PositionBars->setVisible(both);
  // Tab 1 is Signal Strengths; it shows only while the side-by-side bars are hidden.
  Tabs->setTabVisible(1, !both);
}

void GPSSatelliteForm::StorePlace() {
  RunCommand([this] {
    // The position and size written here are read back by the constructor.
    WriteInt(QStringLiteral("SatFormTop"), y());
    WriteInt(QStringLiteral("SatFormLeft"), x());
    WriteInt(QStringLiteral("SatFormWidth"), width());
    WriteInt(QStringLiteral("SatFormHeight"), height());
  });
}

void GPSSatelliteForm::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  ArrangeTabs();
}

void GPSSatelliteForm::closeEvent(QCloseEvent* event) {
  StorePlace();
  Detach();
  QWidget::closeEvent(event);
}

// ---- the commands -------------------------------------------------------------------------

GPSSatelliteForm* GpsSatelliteWindow(MainWindow& window) {
  // Only a direct child of the main window with the object name that the constructor sets is
  // found.
  return window.findChild<GPSSatelliteForm*>(QStringLiteral("GPSSatelliteForm"), Qt::FindDirectChildrenOnly);
}

void ShowGpsSatellites(MainWindow& window) {
  GPSSatelliteForm* form = GpsSatelliteWindow(window);
  if (!form) form = new GPSSatelliteForm(&window);
  // A receiver is attached only when tracking has a feed; otherwise the window keeps what it
  // shows.
  if (TGPSFeed* feed = GpsTrackingFeed(window)) form->Attach(feed->Receiver());
  form->show();
  form->raise();
}

void AttachSatelliteWindow(MainWindow& window, TGPS& receiver) {
  // Nothing is created here; the receiver is attached only if the window is already open.
  if (GPSSatelliteForm* form = GpsSatelliteWindow(window)) form->Attach(receiver);
}

}  // namespace trevanix::ui
