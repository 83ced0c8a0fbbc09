#pragma once
// What the style dialogs read from a style and write into it, without any window: the
// controls of the "Style Selector", the "Font Picker", the "Choose Symbol" picker and the
// "Point Style" dialog as plain values, and the changes they make to objects and layers.

#include "store/model/MapManager.h"

#include <QString>
#include <cstdint>

namespace trevanix {

// ---- fill styles and the lists of the style selector

constexpr uint8_t kFillClear = 1, kFillCharSolid = 10, kFillCharOpaque = 11, kFillCharTransparent = 12;
constexpr int kLinePatternCount = 6, kLineWidthCount = 6;
// The hatch character of a fill list entry ("!" followed by '"' .. 'Z' without 'I').
char HatchCharAt(int index);
int HatchCharCount();
// The list entry of a character, -1 when the list does not hold it.
int HatchIndexOf(char c);

// ---- the "Style Selector"

struct TStyleSelectorControls {
  int LinePattern = 0;  // pen style 0..5
  int LineWidth = 0;    // 0..5
  uint32_t LineColour = 0;
  int FillPattern = 0;  // entry of the hatch list
  uint32_t Foreground = 0, Background = 0;
  bool Transparent = false, NotFilled = false;
  int StyleSize = 35;  // at least 20
};

// The style as the selector edits it: a fill style other than 1, 10, 11 and 12 becomes an
// opaque character fill (11). A brush fill (solid or hatched) whose character is not a
// listed pattern becomes the solid character "!", so that the object keeps a fill.
TMapStyle PrepareSelectorStyle(TMapStyle style);
// The controls set from a (prepared) style.
TStyleSelectorControls SelectorControlsOf(const TMapStyle& style);
// "Solid Fill": filled, the first pattern ("!"), opaque.
void SelectSolidFill(TStyleSelectorControls& controls);
// The line part: width, pattern and colour.
void TakeLinePart(TMapStyle& style, const TStyleSelectorControls& controls);
// The fill part, which includes the line part: the hatch font in points at the style size,
// foreground, fill style 11 or 12 (transparent), the pattern character (blank when not
// filled) and the background.
void TakeFillPart(TMapStyle& style, const TStyleSelectorControls& controls, TMapManager& manager);
// "Apply to Entire Layer": every object of the layer (its objects read first) with line
// capabilities takes the line part of style, every object with a character fill (ecHatch) or
// Circle the fill part. Each object changed counts once and is marked modified; every live
// view draws again. The number of objects changed.
int ApplySelectorStyleToLayer(TMapLayer& layer, const TMapStyle& style);

// ---- the "Font Picker"

struct TFontPickerControls {
  QString FontName;
  int Height = 12;   // 1..1000
  int Units = 0;     // index of the units list
  int Rotation = 0;  // degrees, -180..180
  bool Bold = false, Italic = false, Underline = false;
  uint32_t Colour = 0;
};
// The units list: "points", "millimetres", "centimetres", "metres", "kilometres"; on a page
// (mcLoMetric) the first three only.
QStringList FontUnitsList(int coordSystem);
// The controls set from a style; a unit the list does not hold shows "points".
TFontPickerControls FontControlsOf(const TMapStyle& style, int coordSystem, const TMapManager& manager);
// Writes the controls into the style (the font name registered when new; strike-out cleared).
void ReadFontControls(TMapStyle& style, const TFontPickerControls& controls, TMapManager& manager);
// The direction from the compass centre to a point dx to the right and dy down, in whole
// degrees counter-clockwise from the right (truncated), -180..180.
int CompassAngle(double dx, double dy);
// "Apply to entire layer" of the font picker: every Label and Note of the layer takes the
// font of the style. The number changed; views draw again when any changed.
int ApplyFontToLayer(TMapLayer& layer, const TMapStyle& style);

// ---- the "Choose Symbol" picker

// The character of a grid cell (13 columns, 5 rows), and the cell of a character (-1 when
// the grid does not hold it).
char SymbolCharAt(int cell);
int SymbolCellOf(char c);
constexpr int kSymbolRows = 5;

struct TSymbolChoice {
  char Char = '!';
  int Units = 0;
  int Height = 12;
  uint32_t Colour = 0;
  QString Text;          // "Symbol Text:"
  TMapStyle LabelStyle;  // the attached label's style
  bool ApplySizeToLayer = false, ApplyAllToLayer = false;
};
// The picker's values for a symbol style of no object (no label).
TSymbolChoice SymbolChoiceOfStyle(const TMapStyle& style, TMapManager& manager);
// The symbol part of a choice written into a style: character, units, the symbol font,
// height and colour.
void TakeSymbolChoice(TMapStyle& style, const TSymbolChoice& choice, TMapManager& manager);
// The picker's values for a Symbol: its own style and its attached label (text and style),
// or the default style with the symbol's height and units when it has none. EMapError
// "Label Text is not a Label!" when the symbol names an object that is not a Label.
TSymbolChoice SymbolChoiceOf(TMapObject& symbol, TMapManager& manager);
// OK: the symbol takes the choice; with the layer options the layer's Symbols take the size
// (and everything); the attached label takes the text and label style, is deleted when the
// text is empty, or is made when there was none, below the symbol by its height. The number
// of objects changed, each counted once (at least 1).
int ApplySymbolChoice(TMapObject& symbol, const TSymbolChoice& choice, TMapManager& manager);

// ---- the "Point Style" dialog

inline bool PointStyleTransparent(const TMapStyle& s) { return s.FillStyle == kFillClear || s.FillStyle == 12; }
inline void SetPointStyleTransparent(TMapStyle& s, bool on) { s.FillStyle = on ? 12 : 0; }
// "Apply to Entire Layer": every Point of the layer takes the style; the number of points.
int ApplyPointStyleToLayer(TMapLayer& layer, const TMapStyle& style);

// Every live view of the manager draws again.
void RedrawAllViews(TMapManager& manager);

}  // namespace trevanix
