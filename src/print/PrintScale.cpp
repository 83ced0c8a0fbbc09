/*
 * Turns ground sizes and page widths into print scales and paper rectangles. ScaleStep picks a
 * rounding step from the size of a scale. RoundScale and ScalePickerList build on that step: the
 * picker list holds rounded scales, each one step above the one before, and ScalePickerSelection
 * finds the current scale in that list. SectionRectForView and StackPrintAreas place sections on
 * the page, and both finish with the same 5 % inset. GroundSizeOf gives the ground sizes they
 * take, with 0 and 0 for any extent that cannot be measured.
 */
#include "print/PrintScale.h"

#include "base/Errors.h"
#include "base/Numbers.h"

#include <algorithm>
#include <cmath>

namespace trevanix {

double ScaleStep(double scale) {
  // NaN and infinity count as 0 and get the smallest step. Truncation keeps 99.9 below 100, so it
  // gets step 10.
  const double s = std::isfinite(scale) ? std::trunc(scale) : 0;
  if (s < 100) return 10;
  if (s < 1000) return 100;
  if (s < 10000) return 500;
  if (s < 100000) return 1000;
  if (s < 250000) return 5000;
  if (s <= 500000) return 10000;
  return 50000;
}

double RoundScale(double scale) {
  if (!std::isfinite(scale)) return kSmallestScaleStep;
  const double k = ScaleStep(scale);
  // Example: S = 10730 gives k = 1000, and (10730 + 500) / 1000 = 11.23, which floors to 11, so
  // the result is 11000. Halves round up, so 10500 also becomes 11000.
  const double rounded = k * std::floor((scale + k / 2) / k);
  return rounded > 0 ? rounded : kSmallestScaleStep;
}

double SectionScale(double groundWidth, double width) {
  if (width == 0) return 1;
  // Example: 1000 m of ground on 1800 units (180 mm) gives 1000 × 1000 / 180 = 5555.6. The width's
  // sign is dropped, so a negative width still gives a positive scale.
  return groundWidth * 1000 / (std::fabs(width) / 10);
}

double WidthAtScale(double groundWidth, double scale) {
  if (!(scale > 0)) scale = 1;
  // Inverse of SectionScale: 1000 m at 1:5000 gives 1000 × 1000 / 5000 × 10 = 2000 units. The
  // negated test also catches NaN.
  return groundWidth * 1000 / scale * 10;
}

std::vector<TScaleChoice> ScalePickerList(double groundWidth, double pageWidth) {
  std::vector<TScaleChoice> list;
  // Zero, negative or NaN sizes and an infinite ground width give an empty list.
  if (!(groundWidth > 0) || !(pageWidth > 0) || !std::isfinite(groundWidth)) return list;
  // The scale at which the map is 1 cm wide ends the list whatever else happens.
  const double oneCm = groundWidth * 100;
  double scale = RoundScale(SectionScale(groundWidth, pageWidth));
  // Caps the number of iterations, whatever the inputs.
  constexpr int kMaxEntries = 100000;
  for (int i = 0; i < kMaxEntries && scale < oneCm; ++i) {
    const double cm = groundWidth * 100 / scale;
    // When TryRound yields no value the width counts as 0, and the width check below then ends the
    // list.
    const int64_t width = TryRound(cm).value_or(0);
    TScaleChoice c;
    c.Scale = scale;
    c.WidthCm = width;
    c.Text = QStringLiteral("1:") + QString::number(int64_t(scale)) + QStringLiteral("   (") + QString::number(width) +
             QStringLiteral(" cm)");
    // A run of entries with the same text keeps only the first.
    if (list.empty() || list.back().Text != c.Text) list.push_back(c);
    // The entry that falls below 2 cm is still listed before the loop stops.
    if (width < 2) break;
    // The step comes from the current scale, so the increments grow as the scale does: 9500 + 500
    // = 10000, then + 1000.
    scale += ScaleStep(scale);
  }
  return list;
}

int ScalePickerSelection(const std::vector<TScaleChoice>& list, double current) {
  int best = -1;
  for (size_t i = 0; i < list.size(); ++i)
    if (list[i].Scale <= current && (best < 0 || list[i].Scale > list[size_t(best)].Scale)) best = int(i);
  return best;
}

namespace {

TMapRect Inset(const TMapRect& r) {
  // 5 % comes off each side, so 90 % of the width and height remains. North lies above South (y
  // grows upward).
  const double dx = (r.East - r.West) * 0.05, dy = (r.North - r.South) * 0.05;
  return {r.West + dx, r.North - dy, r.East - dx, r.South + dy};
}

}  // namespace

TMapRect SectionRectForView(double groundWidth, double groundHeight, int32_t W, int32_t H) {
  if (!(groundWidth > 0) || !std::isfinite(groundHeight))
    throw EMapError(QStringLiteral("The view has no width on the ground"));
  const double R = W - 5;
  // Example: W = 2105 with 1000 m by 500 m of ground gives R = 2100 and height 1050.
  double width = R, height = R * groundHeight / groundWidth;
  // A view taller than the page would print off the paper: it is shrunk to the page's height.
  if (height > H - 5 && H > 5) {
    // Width is scaled by the same ratio, so the ground's aspect ratio is kept.
    width *= (H - 5) / height;
    height = H - 5;
  }
  const double cx = R / 2, cy = (H - 5) / 2.0;
  return Inset({cx - width / 2, cy + height / 2, cx + width / 2, cy - height / 2});
}

std::vector<TMapRect> StackPrintAreas(const std::vector<TGroundSize>& areas, int32_t W, int32_t H) {
  const double R = W - 5;
  std::vector<double> heights;
  double total = 0;
  for (const TGroundSize& a : areas) {
    // An area with no width or a non-finite height counts as 0 high. It still gets a rectangle in
    // the stack.
    const double h = a.Width > 0 && std::isfinite(a.Height) ? R * a.Height / a.Width : 0;
    heights.push_back(h);
    total += h;
  }
  if (!(total > 0)) throw EMapError(QStringLiteral("Total Height of Maps = 0?"));
  // All sections together take at most 85 % of the usable height and are never enlarged. Example:
  // H - 5 = 2000 and T = 2500 give 0.68.
  const double factor = std::min(0.85 * (H - 5) / total, 1.0);
  std::vector<TMapRect> out;
  // Starts 5 % below the top, so the stack ends at least 10 % above the bottom.
  double top = 0.95 * (H - 5);
  for (double h : heights) {
    const double w = R * factor, hh = h * factor;
    out.push_back(Inset({(R - w) / 2, top, (R + w) / 2, top - hh}));
    top -= hh;
  }
  return out;
}

TGroundSize GroundSizeOf(int coordSystem, const TMapRect& extent) {
  TGroundSize g;
  try {
    GroundRectSize(coordSystem, extent, g.Width, g.Height);
  } catch (const Exception&) {
    g = {};
  }
  if (!std::isfinite(g.Width) || !std::isfinite(g.Height)) g = {};
  return g;
}

}  // namespace trevanix
