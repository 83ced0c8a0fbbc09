#pragma once
// The small picture of a style that the style dialogs and the drawing tools show.

#include "render/Canvas.h"
#include "store/model/MapStyle.h"

#include <QRect>
#include <cstdint>

namespace trevanix {

class TMapManager;

// Paints a sample of a style for an object type into rect (white first), never outside it:
// areas (Polygon, Circle, Rectangle) as a filled rectangle, a Line as a slanted line, a Point
// as its marker, a Symbol as its character 25 pixels high, a Label as a description of its
// font, any other type as a cross. Font names come from the manager (the global one when
// nullptr; "Arial" without any).
void DrawStyleSample(TCanvas& canvas, const QRect& rect, const TMapStyle& style, int32_t objectType,
                     const TMapManager* manager = nullptr);

// The unit after a font height in the label sample: "mm", "cm", "m", "km", else " points".
QString SampleUnitText(int units);

}  // namespace trevanix
