#pragma once
// The scale arithmetic of print layouts: the scale a map section shows, its rounding to the
// steps users pick from, the width a section needs for a scale, the list of the scale picker,
// and where sections go on the page when a layout is made from a view or from print areas.
// Page units are tenths of a millimetre; ground sizes are metres.

#include "geo/CoordSystems.h"

#include <QString>
#include <cstdint>
#include <vector>

namespace trevanix {

// The smallest rounding step: a scale never rounds below it.
inline constexpr double kSmallestScaleStep = 10;

// The rounding step of a scale, chosen from its integer part: below 100: 10; 100..999: 100;
// 1000..9999: 500; 10000..99999: 1000; 100000..249999: 5000; 250000..500000: 10000; anything
// else: 50000.
double ScaleStep(double scale);
// k x floor((S + k/2) / k) with the step k of S. A scale that would round to 0 or below (very
// small extents, or no scale at all) gives the smallest step instead: a section resized to
// scale 0 or 1 would grow without bound.
double RoundScale(double scale);
// The scale of a section w page units wide showing a ground width of G metres:
// G x 1000 / (w / 10); 1 when w is 0.
double SectionScale(double groundWidth, double width);
// The width in page units at which a ground width of G metres shows at 1:scale
// (G x 1000 / s x 10); a scale of 0 or below counts as 1.
double WidthAtScale(double groundWidth, double scale);

// One line of the scale picker.
struct TScaleChoice {
  double Scale = 0;
  int64_t WidthCm = 0;  // the section's width at that scale, rounded to whole centimetres
  QString Text;         // "1:11000   (18 cm)"
};
// The scale picker's list for a section showing G metres of ground on a page area
// pageWidth units wide: from the rounded scale at which the ground fills the page width,
// each next scale one step (of the current scale) larger, up to and including the first
// whose width rounds below 2 cm, or until the scale at which the map would be 1 cm wide.
std::vector<TScaleChoice> ScalePickerList(double groundWidth, double pageWidth);
// The index of the entry with the largest scale not above current; -1 when none is.
int ScalePickerSelection(const std::vector<TScaleChoice>& list, double current);

// The paper rectangle of a section showing ground g metres wide and h metres high, made
// from a view on a page W x H units: width R = W - 5 and height R x h / g, centred on
// (R / 2, (H - 5) / 2), then inset by 5 % of its width left and right and 5 % of its height
// top and bottom. A rectangle taller than H - 5 is first shrunk, keeping its shape, to that
// height. EMapError when g is not above 0.
TMapRect SectionRectForView(double groundWidth, double groundHeight, int32_t W, int32_t H);

// The paper rectangles of print areas (their ground widths and heights, in layer order) on a
// page W x H units: each R = W - 5 wide and R x h / g high before shrinking; with T the sum of
// those heights, all are shrunk by a = 0.85 x (H - 5) / T (at most 1), centred across, stacked
// downward from y = 0.95 x (H - 5) and inset by 5 % as in SectionRectForView. EMapError
// "Total Height of Maps = 0?" when T is 0.
struct TGroundSize {
  double Width = 0, Height = 0;
};
std::vector<TMapRect> StackPrintAreas(const std::vector<TGroundSize>& areas, int32_t W, int32_t H);

// The ground width and height in metres of an extent of a coordinate system, measured along
// its middle lines; 0 and 0 when they cannot be measured.
TGroundSize GroundSizeOf(int coordSystem, const TMapRect& extent);

}  // namespace trevanix
