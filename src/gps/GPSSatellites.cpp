/*
 * Turns each complete satellite table from the receiver into what the two satellite views hold,
 * and gives the pixel geometry of the sky plot. The sky keeps one mark per satellite number,
 * sorted by number, and the signal view keeps up to kBars bars in the receiver's order. Each
 * update builds the new state, compares it with the old one, and runs OnChanged only when they
 * differ; the sky also runs OnCycle after every update. The geometry functions are static and
 * depend only on the side of the square.
 */
#include "gps/GPSSatellites.h"

#include <algorithm>
#include <cmath>
#include <map>

namespace trevanix {

namespace {

constexpr double kPi = 3.14159265358979323846;

QString TwoDigits(int v) { return QString::number(v).rightJustified(2, QLatin1Char('0')); }

}  // namespace

bool TSkySatellite::Signal() const { return SNR > TSatelliteSky::kLowSignal; }

void TSatelliteSky::UpdateSatellites(int Count, const TSatteliteTable& Table) {
  // One mark per satellite number, whatever the number: receivers report WAAS/EGNOS and
  // GLONASS satellites with numbers above 32.
  std::map<int32_t, TSkySatellite> byNumber;
  // Count is clamped to 0..kSatelliteSlots, so a negative count gives no satellites and an
  // oversized one stops at the end of the table.
  const int n = std::clamp(Count, 0, kSatelliteSlots);
  for (int i = 0; i < n; ++i) {
    const TSatteliteData& d = Table[size_t(i)];
    TSkySatellite s;
    s.PRN = d.PRN;
    s.Elevation = std::clamp(d.Elevation, 0, 90);
    // Brings any azimuth into 0..359, negatives included: -30 % 360 is -30, plus 360 is 330, and
    // 330 % 360 stays 330.
    s.Azimuth = ((d.Azimuth % 360) + 360) % 360;
    s.SNR = d.SNR;
    s.InUse = d.InUse;
    byNumber[s.PRN] = s;  // a number twice in one cycle: the later report stands
  }
  std::vector<TSkySatellite> next;
  next.reserve(byNumber.size());
  for (const auto& [prn, s] : byNumber) next.push_back(s);
  // Only what SameMark compares counts as a change. An SNR that stays on the same side of
  // kLowSignal, or a change of InUse, replaces the list but does not run OnChanged. The size test
  // runs first, so std::equal never reads past the old list.
  const bool changed = next.size() != satellites_.size() ||
                       !std::equal(next.begin(), next.end(), satellites_.begin(),
                                   [](const TSkySatellite& a, const TSkySatellite& b) { return a.SameMark(b); });
  satellites_ = std::move(next);
  if (changed && OnChanged) OnChanged();
  if (OnCycle) OnCycle();
}

int TSatelliteSky::UsedCount() const {
  return int(std::count_if(satellites_.begin(), satellites_.end(), [](const TSkySatellite& s) { return s.InUse; }));
}

double TSatelliteSky::HorizonRadius(int side) { return std::max(0.0, side / 2.0 - 2); }

// Agrees with Position for elevation 90 - 15·ring. For side 184, ring 1 gives 180 / 90 · 7.5 = 15
// and ring 5 gives 75, against a horizon radius of 90.
double TSatelliteSky::RingRadius(int side, int ring) { return std::max(0.0, ring * (side - 4) / 90.0 * 7.5); }

QString TSatelliteSky::RingLabel(int ring) {
  return QStringLiteral(" ") + QString::number(90 - 15 * ring) + QChar(0x00BA) + QStringLiteral(" ");
}

QPointF TSatelliteSky::Position(int side, int elevation, int azimuth) {
  const double e = std::clamp(elevation, 0, 90);
  const double a = (((azimuth % 360) + 360) % 360) * kPi / 180;
  const double r = (90 - e) / 90 * HorizonRadius(side);
  const double c = side / 2.0;
  // Pixel y grows downward, so north (azimuth 0) is at c - r and east (azimuth 90) is at c + r on
  // x.
  return {c + r * std::sin(a), c - r * std::cos(a)};
}

QString TSatelliteSky::SpokeLabel(int spoke) {
  const int a = SpokeAzimuth(spoke) % 360;
  return QString::number(a == 0 ? 360 : a);
}

QPointF TSatelliteSky::SpokeLabelPosition(int side, int spoke) {
  const double a = SpokeAzimuth(spoke) * kPi / 180;
  const double r = 0.9 * HorizonRadius(side);
  const double c = side / 2.0;
  return {c + r * std::sin(a), c - r * std::cos(a)};
}

void TSatelliteSignals::UpdateSatellites(int Count, const TSatteliteTable& Table) {
  std::vector<TSignalBar> next;
  const int n = std::clamp(Count, 0, kBars);
  for (int i = 0; i < n; ++i) {
    const TSatteliteData& d = Table[size_t(i)];
    TSignalBar b;
    b.PRN = d.PRN;
    b.SNR = d.SNR;
    b.InUse = d.InUse;
    b.Height = BarHeight(d.SNR);
    // The padding gives at least two digits; a PRN such as 123 keeps all three.
    b.NumberText = TwoDigits(d.PRN);
    b.SnrText = TwoDigits(d.SNR);
    next.push_back(b);
  }
  // Compares whole bars, so any SNR or InUse change counts, not only a change of height.
  const bool changed = next != bars_;
  bars_ = std::move(next);
  if (changed && OnChanged) OnChanged();
}

double TSatelliteSignals::BarHeight(int snr) {
  // SNR 40 gives (40 - 30) / 25 = 0.4; anything at or below 30 gives 0 and anything at or above 55
  // gives 1.
  return std::clamp(double(snr - kMinSignal) / (kMaxSignal - kMinSignal), 0.0, 1.0);
}

}  // namespace trevanix
