// Printing a page view: page units onto device pixels at exactly a tenth of a millimetre.

#include "render/MapDraw.h"

#include <cmath>

namespace trevanix {

void PrintPage(TMapViewState& page, QPainter& painter, int32_t W, int32_t H, double dotsPerMmX, double dotsPerMmY,
               QPointF origin) {
  if (W <= 0 || H <= 0 || !(dotsPerMmX > 0) || !(dotsPerMmY > 0)) return;
  const TDrawRect oldRect = page.DrawRect();
  const TMapRect oldExtent = page.Extent();
  const bool oldPrinting = page.Printing;
  // Pixels per page unit; a device with unequal resolutions is scaled to the horizontal one.
  const double ppu = dotsPerMmX / 10;
  const int pw = int(std::floor(std::min(W * ppu, 1e9))), ph = int(std::floor(std::min(H * ppu, 1e9)));
  painter.save();
  painter.translate(origin);
  if (dotsPerMmY != dotsPerMmX) painter.scale(1, dotsPerMmY / dotsPerMmX);
  page.Printing = true;
  page.SetDrawRect(0, 0, pw, ph);
  // Whole pixels on both axes, so that the extent fits the rectangle without stretching.
  page.SetExtent(0, H, pw / ppu, H - ph / ppu);
  DrawMap(page, painter);
  painter.restore();
  page.Printing = oldPrinting;
  page.SetDrawRect(oldRect.Left, oldRect.Top, oldRect.Right, oldRect.Bottom);
  page.SetExtent(oldExtent.West, oldExtent.North, oldExtent.East, oldExtent.South);
}

}  // namespace trevanix
