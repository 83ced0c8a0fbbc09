#pragma once
// "GPS Satellite Data": the satellites in view of the tracking receiver, as a sky plot
// (TGPSSatData) and as signal bars (TGPSSatSignals). The window has the tabs "Satellite
// Positions" (plot and bars) and "Signal Strengths" (bars only); at 300 pixels wide or more
// the first tab shows both and the second is hidden. "<>" switches between 200 and 320 pixels.
// Its place and size are kept in SatFormTop, SatFormLeft, SatFormWidth and SatFormHeight.

#include "gps/GPS.h"
#include "gps/GPSSatellites.h"
#include "ui/MainWindow.h"

#include <QPointer>
#include <QWidget>

class QLabel;
class QTabWidget;
class QToolButton;

namespace trevanix::ui {

// The sky plot: rings every 15 degrees of elevation, spokes every 30 degrees of azimuth,
// each satellite a disc with its number, white with a signal and aqua without.
class TGPSSatData : public QWidget {
  Q_OBJECT
public:
  explicit TGPSSatData(QWidget* parent = nullptr);
  TSatelliteSky& Sky() { return sky_; }
  QSize sizeHint() const override { return {120, 120}; }
  // The square the plot is drawn in (its side and top left inside the widget).
  int Side() const;
  QPoint Origin() const;

  QColor BackColor = Qt::black, LineColor = Qt::green, SatColor = Qt::white, SatColorNoSignal = Qt::cyan;
  bool ShowText = true;

protected:
  void paintEvent(QPaintEvent*) override;

private:
  TSatelliteSky sky_;
};

// Twelve bars for the first twelve satellites: green when used in the fix, maroon otherwise.
class TGPSSatSignals : public QWidget {
  Q_OBJECT
public:
  explicit TGPSSatSignals(QWidget* parent = nullptr);
  TSatelliteSignals& Signals() { return signals_; }
  QSize sizeHint() const override { return {120, 100}; }
  // The rectangle of bar i (0..11) as painted now (empty when it has no satellite).
  QRect BarRect(int index) const;
  // The font of the numbers under the bars: the small font, made smaller where two digits
  // would not fit a bar's column (a narrow window), so neighbours never run together.
  QFont LabelFont() const;

  QColor BarColorInUse = Qt::green, BarColor = QColor(0x80, 0, 0);

protected:
  void paintEvent(QPaintEvent*) override;

private:
  QRect PlotRect() const;
  TSatelliteSignals signals_;
};

class GPSSatelliteForm : public QWidget {
  Q_OBJECT
public:
  static constexpr int kNarrow = 200, kWide = 320, kHeight = 222, kBothOnOneTab = 300;

  explicit GPSSatelliteForm(QWidget* parent = nullptr);
  ~GPSSatelliteForm() override;

  // Shows the satellites of this receiver from its next complete cycle on (it may be
  // replaced or go away; the window then waits for the next one).
  void Attach(TGPS& receiver);
  void Detach();
  TGPS* Receiver() const { return receiver_; }

  QTabWidget* Tabs;
  TGPSSatData* SkyPlot;
  TGPSSatSignals* PositionBars;  // beside the plot on the first tab
  TGPSSatSignals* SignalBars;    // on the second tab
  QToolButton* WidthButton;      // "<>"
  QLabel* StatusLabel;

protected:
  void resizeEvent(QResizeEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

private:
  void ArrangeTabs();
  void ShowCounts();
  void StorePlace();

  QPointer<TGPS> receiver_;
};

// "Satellite Information...": opens (or raises) the window, showing the tracking receiver
// when the window tracks.
void ShowGpsSatellites(MainWindow& window);
// The window's satellite window, when open, follows a receiver that starts tracking.
void AttachSatelliteWindow(MainWindow& window, TGPS& receiver);
GPSSatelliteForm* GpsSatelliteWindow(MainWindow& window);

}  // namespace trevanix::ui
