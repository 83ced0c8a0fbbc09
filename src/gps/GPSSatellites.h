#pragma once
// What the satellite window shows, below its widgets: the sky plot (where each satellite in
// view stands, by elevation and azimuth, and whether its signal is strong) and the signal
// bars (SNR of the first twelve satellites, and whether each is used in the fix). Both are
// satellite views of the receiver: each complete GSV cycle reaches them, and they say
// whether what they show changed, so the widgets repaint only then.

#include "gps/GPSTypes.h"

#include <QPointF>
#include <QString>

#include <functional>
#include <vector>

namespace trevanix {

// A satellite as the sky plot shows it.
struct TSkySatellite {
  int32_t PRN = 0;
  int32_t Elevation = 0;  // degrees, 0..90
  int32_t Azimuth = 0;    // degrees, 0..359
  int32_t SNR = 0;
  bool InUse = false;
  bool Signal() const;  // SNR above TSatelliteSky::kLowSignal
  // What the plot draws of it: a change here is a change of the picture.
  bool SameMark(const TSkySatellite& o) const {
    return PRN == o.PRN && Elevation == o.Elevation && Azimuth == o.Azimuth && Signal() == o.Signal();
  }
};

class TSatelliteSky : public TSatelliteView {
public:
  // A satellite whose SNR is at most this is drawn as one without signal.
  static constexpr int kLowSignal = 29;
  static constexpr int kRings = 5;    // every 15 degrees of elevation
  static constexpr int kSpokes = 12;  // every 30 degrees of azimuth

  void UpdateSatellites(int Count, const TSatteliteTable& Table) override;
  // Runs after an update that changed the picture.
  std::function<void()> OnChanged;
  // Runs after every cycle, changed or not.
  std::function<void()> OnCycle;

  // The satellites of the last cycle, one per number, in number order.
  const std::vector<TSkySatellite>& Satellites() const { return satellites_; }
  int UsedCount() const;

  // ---- geometry of the plot in a square of the given side (pixels from its top left)
  static double HorizonRadius(int side);
  // Ring 1..kRings, at elevations 75, 60, 45, 30 and 15.
  static double RingRadius(int side, int ring);
  static QString RingLabel(int ring);
  // Where a satellite stands: north up, east to the right; elevation 90 at the centre, 0
  // on the horizon. Values outside 0..90 and 0..359 are brought into them.
  static QPointF Position(int side, int elevation, int azimuth);
  // Spoke i (0..kSpokes-1) points at azimuth 30·i; its label sits at 0.9 of the radius.
  static int SpokeAzimuth(int spoke) { return 30 * spoke; }
  static QString SpokeLabel(int spoke);  // "360" for north, then "30" ... "330"
  static QPointF SpokeLabelPosition(int side, int spoke);

private:
  std::vector<TSkySatellite> satellites_;
};

// One bar of the signal view.
struct TSignalBar {
  int32_t PRN = 0;
  int32_t SNR = 0;
  bool InUse = false;
  double Height = 0;            // 0..1 of the plot
  QString NumberText, SnrText;  // two digits each
  bool operator==(const TSignalBar&) const = default;
};

class TSatelliteSignals : public TSatelliteView {
public:
  static constexpr int kBars = 12;
  static constexpr int kMinSignal = 30;
  static constexpr int kMaxSignal = 55;
  static constexpr int kGridLines = 9;

  void UpdateSatellites(int Count, const TSatteliteTable& Table) override;
  std::function<void()> OnChanged;

  // The first kBars satellites of the last cycle, in the receiver's order.
  const std::vector<TSignalBar>& Bars() const { return bars_; }
  // (SNR - kMinSignal) / (kMaxSignal - kMinSignal), within 0..1.
  static double BarHeight(int snr);

private:
  std::vector<TSignalBar> bars_;
};

}  // namespace trevanix
