// What the style dialogs read and write.
#include "render/StyleEdits.h"

#include "base/Errors.h"
#include "render/MapDraw.h"
#include "render/MapFonts.h"

#include <algorithm>
#include <cmath>

namespace trevanix {

namespace {

// True when the type can edit any one of line colour, width or style; the caller then copies all
// three line fields together.
bool HasLineCaps(TEditCaps caps) { return (caps & (ecLineColor | ecLineWidth | ecLineStyle)) != 0; }

void CopyLinePart(TMapStyle& to, const TMapStyle& from) {
  to.LineColor = from.LineColor;
  to.LineWidth = from.LineWidth;
  to.LineStyle = from.LineStyle;
}

// The fill part also carries the font identifier, height, units and colour, because a character
// fill is drawn with the hatch font in that colour. Font style, escapement and orientation are
// left as they were.
void CopyFillPart(TMapStyle& to, const TMapStyle& from) {
  CopyLinePart(to, from);
  to.FontID = from.FontID;
  to.FontHeight = from.FontHeight;
  to.FontUnits = from.FontUnits;
  to.FontColor = from.FontColor;
  to.FillStyle = from.FillStyle;
  to.FillChar = from.FillChar;
  to.FillColor = from.FillColor;
}

// Sets the style when it differs; true when it did.
bool Restyle(TMapObject& o, const TMapStyle& style) {
  // Comparing first means SetStyle, which marks the object modified, runs only on a real change.
  if (o.Style() == style) return false;
  o.SetStyle(style);  // marks the object modified
  return true;
}

}  // namespace

// ---- lists --------------------------------------------------------------------------------------------

char HatchCharAt(int index) {
  // An index outside the list falls back to the first entry, so -1 and HatchCharCount() both give
  // kHatchChars[0]. toLatin1 narrows the QChar to one byte.
  if (index < 0 || index >= HatchCharCount()) return kHatchChars[0].toLatin1();
  return kHatchChars[index].toLatin1();
}

int HatchCharCount() { return int(kHatchChars.size()); }

// A linear search that returns the first match. The -1 result tells PrepareSelectorStyle that a
// character is unlisted, and SelectorControlsOf raises it to entry 0.
int HatchIndexOf(char c) {
  for (int i = 0; i < HatchCharCount(); ++i)
    if (kHatchChars[i].toLatin1() == c) return i;
  return -1;
}

// A cell outside the grid falls back to cell 0, as HatchCharAt does.
char SymbolCharAt(int cell) {
  if (cell < 0 || cell >= int(kSymbolChars.size())) return kSymbolChars[0].toLatin1();
  return kSymbolChars[cell].toLatin1();
}

int SymbolCellOf(char c) {
  for (int i = 0; i < int(kSymbolChars.size()); ++i)
    if (kSymbolChars[i].toLatin1() == c) return i;
  return -1;
}

// ---- the style selector -------------------------------------------------------------------------------

TMapStyle PrepareSelectorStyle(TMapStyle s) {
  const uint8_t f = s.FillStyle;
  // A clear fill (1) and character fills 10..12 pass unchanged. Every other style ends as 11: for
  // example, style 0 with an unlisted character becomes 11 with "!", and style 9 becomes 11 and
  // keeps its character.
  if (f == kFillClear || (f >= kFillCharSolid && f <= kFillCharTransparent)) return s;
  // A brush fill shows its fill colour; the character fill that shows it is "!" (a listed
  // hatch character stays what it is). Without this the fill would be read as "not filled".
  if (f <= 7 && HatchIndexOf(s.FillChar) < 0) s.FillChar = '!';
  s.FillStyle = kFillCharOpaque;
  return s;
}

TStyleSelectorControls SelectorControlsOf(const TMapStyle& s) {
  TStyleSelectorControls c;
  // Out-of-range stored values are pulled into the lists, so a LineWidth of 9 selects entry 5.
  c.LinePattern = std::clamp<int>(s.LineStyle, 0, kLinePatternCount - 1);
  c.LineWidth = std::clamp<int>(s.LineWidth, 0, kLineWidthCount - 1);
  c.LineColour = s.LineColor;
  c.FillPattern = std::max(0, HatchIndexOf(s.FillChar));
  c.Foreground = s.FontColor;
  c.Background = s.FillColor;
  c.Transparent = s.FillStyle == kFillCharTransparent;
  // A blank fill character counts as not filled even when the fill style is a character fill.
  c.NotFilled = s.FillChar == ' ' || s.FillStyle == kFillClear;
  // The size control never goes below 20, so a FontHeight of 12 shows as 20.
  c.StyleSize = std::max(20, int(s.FontHeight));
  return c;
}

void SelectSolidFill(TStyleSelectorControls& c) {
  c.NotFilled = false;
  c.FillPattern = 0;
  c.Transparent = false;
}

void TakeLinePart(TMapStyle& s, const TStyleSelectorControls& c) {
  // This clamps again, so a control value outside the lists can never be written into the style.
  s.LineWidth = uint16_t(std::clamp(c.LineWidth, 0, kLineWidthCount - 1));
  s.LineStyle = uint8_t(std::clamp(c.LinePattern, 0, kLinePatternCount - 1));
  s.LineColor = c.LineColour;
}

void TakeFillPart(TMapStyle& s, const TStyleSelectorControls& c, TMapManager& manager) {
  TakeLinePart(s, c);
  // A character fill is always drawn with the hatch font in points, whatever font and units the
  // style had before.
  s.FontID = manager.FontIDOf(TMapManager::HatchFontName());
  s.FontHeight = std::max(20, c.StyleSize);
  s.FontUnits = fuPoints;
  s.FontColor = c.Foreground;
  s.FillStyle = c.Transparent ? kFillCharTransparent : kFillCharOpaque;
  // An out-of-range pattern writes entry 0, through HatchCharAt's fallback.
  s.FillChar = c.NotFilled ? ' ' : HatchCharAt(c.FillPattern);
  s.FillColor = c.Background;
}

int ApplySelectorStyleToLayer(TMapLayer& layer, const TMapStyle& style) {
  // The objects are read first so that a layer not yet displayed is restyled too.
  layer.EnsureLoaded();
  int count = 0;
  for (TMapObject* o : layer.Objects()) {
    const TEditCaps caps = o->GetEditCaps();
    TMapStyle s = o->Style();
    bool applies = false;
    if (HasLineCaps(caps)) {
      CopyLinePart(s, style);
      applies = true;
    }
    // A Circle takes the fill part even without ecHatch. An object with both capabilities takes
    // both parts, and since the fill part holds the line part it ends the same either way.
    if (HasCap(caps, ecHatch) || o->ObjectType() == otCircle) {
      CopyFillPart(s, style);
      applies = true;
    }
    // Objects with neither capability are skipped and are not counted.
    if (!applies) continue;
    Restyle(*o, s);
    o->SetModified(true);
    ++count;
  }
  // Views redraw even when no object changed; ApplyFontToLayer redraws only on a change.
  if (TMapManager* m = layer.Manager()) RedrawAllViews(*m);
  return count;
}

// ---- the font picker ----------------------------------------------------------------------------------

QStringList FontUnitsList(int coordSystem) {
  // The position in this list is the FontUnits value stored in a style, so the order must not
  // change. A page has no ground units beyond centimetres.
  QStringList units{QStringLiteral("points"), QStringLiteral("millimetres"), QStringLiteral("centimetres")};
  if (coordSystem != mcLoMetric) units << QStringLiteral("metres") << QStringLiteral("kilometres");
  return units;
}

TFontPickerControls FontControlsOf(const TMapStyle& s, int coordSystem, const TMapManager& manager) {
  TFontPickerControls c;
  c.FontName = manager.FontNameOf(s.FontID);
  c.Height = std::clamp<int>(s.FontHeight, 1, 1000);
  // A stored unit beyond the list shows as points: metres (3) on an mcLoMetric page, whose list
  // has 3 entries, gives 0.
  c.Units = s.FontUnits < FontUnitsList(coordSystem).size() ? s.FontUnits : 0;
  // The escapement is kept in tenths of a degree, and the integer division truncates toward zero:
  // 455 gives 45, and 2000 gives 200, which is clamped to 180.
  c.Rotation = std::clamp(s.FontEscapement / 10, -180, 180);
  c.Bold = (s.FontStyle & fsBold) != 0;
  c.Italic = (s.FontStyle & fsItalic) != 0;
  c.Underline = (s.FontStyle & fsUnderline) != 0;
  c.Colour = s.FontColor;
  return c;
}

void ReadFontControls(TMapStyle& s, const TFontPickerControls& c, TMapManager& manager) {
  // Units are clamped to the full five-entry range, not to the list the picker showed.
  s.FontUnits = uint8_t(std::clamp(c.Units, 0, 4));
  // An empty font name keeps the style's current font.
  if (!c.FontName.isEmpty()) s.FontID = manager.FontIDOf(c.FontName);
  s.FontHeight = std::clamp(c.Height, 1, 1000);
  // The style byte is rebuilt from three bits only, so any other bit, strike-out included, is
  // cleared.
  s.FontStyle = uint8_t((c.Bold ? fsBold : 0) | (c.Italic ? fsItalic : 0) | (c.Underline ? fsUnderline : 0));
  s.FontColor = c.Colour;
  s.FontEscapement = std::clamp(c.Rotation, -180, 180) * 10;
}

int CompassAngle(double dx, double dy) {
  // A zero vector or non-finite input has no direction and gives 0.
  if (!std::isfinite(dx) || !std::isfinite(dy) || (dx == 0 && dy == 0)) return 0;
  // Up is positive; 0.0 - dy is +0 for either zero, so straight left gives 180, not -180.
  const double degrees = std::atan2(0.0 - dy, dx) * 180.0 / M_PI;
  // Truncation goes toward zero: dx 1, dy -1 (up and right) gives 45; dx -1, dy 1 gives -135.
  return int(std::trunc(degrees));
}

int ApplyFontToLayer(TMapLayer& layer, const TMapStyle& style) {
  layer.EnsureLoaded();
  int count = 0;
  for (TMapObject* o : layer.Objects()) {
    // Only Labels and Notes carry text fonts; every other object is left alone and not counted.
    if (o->ObjectType() != otLabel && o->ObjectType() != otNote) continue;
    TMapStyle s = o->Style();
    s.FontID = style.FontID;
    s.FontHeight = style.FontHeight;
    s.FontUnits = style.FontUnits;
    s.FontColor = style.FontColor;
    s.FontEscapement = style.FontEscapement;
    s.FontOrientation = style.FontOrientation;
    s.FontStyle = style.FontStyle;
    Restyle(*o, s);
    o->SetModified(true);
    ++count;
  }
  if (count > 0)
    if (TMapManager* m = layer.Manager()) RedrawAllViews(*m);
  return count;
}

// ---- the symbol picker --------------------------------------------------------------------------------

namespace {

// The Label a symbol names, nullptr when it names nothing loaded; EMapError when it names
// another kind of object.
TMapObject* AttachedLabel(TMapObject& symbol, TMapManager& manager) {
  // An ExtraID of 0 or below means no label is attached; a label that is not loaded is treated the
  // same way.
  if (symbol.ExtraID() <= 0) return nullptr;
  TMapObject* label = manager.FindObject(symbol.ExtraID());
  if (!label) return nullptr;
  if (label->ObjectType() != otLabel) throw EMapError(QStringLiteral("Label Text is not a Label!"));
  return label;
}

}  // namespace

TSymbolChoice SymbolChoiceOfStyle(const TMapStyle& s, TMapManager& manager) {
  TSymbolChoice c;
  // A character that is not in the grid shows as the first cell's character.
  c.Char = SymbolCellOf(s.FillChar) >= 0 ? s.FillChar : SymbolCharAt(0);
  // This relies on fuKilometres being the largest unit: any larger stored value shows as points.
  c.Units = s.FontUnits <= fuKilometres ? int(s.FontUnits) : int(fuPoints);
  c.Height = std::clamp<int>(s.FontHeight, 1, 1000);
  c.Colour = s.FontColor;
  // A symbol without a label offers the default style at the symbol's own size, so a label made
  // later matches it.
  c.LabelStyle = manager.DefaultStyle();
  c.LabelStyle.FontUnits = s.FontUnits;
  c.LabelStyle.FontHeight = s.FontHeight;
  return c;
}

void TakeSymbolChoice(TMapStyle& s, const TSymbolChoice& c, TMapManager& manager) {
  s.FillChar = c.Char;
  // Only the fields the picker shows are written; line and fill style stay as they were.
  s.FontUnits = uint8_t(std::clamp(c.Units, 0, 4));
  s.FontID = manager.FontIDOf(TMapManager::SymbolFontName());
  s.FontHeight = std::clamp(c.Height, 1, 1000);
  s.FontColor = c.Colour;
}

TSymbolChoice SymbolChoiceOf(TMapObject& symbol, TMapManager& manager) {
  TSymbolChoice c = SymbolChoiceOfStyle(symbol.Style(), manager);
  if (TMapObject* label = AttachedLabel(symbol, manager)) {
    // A label without vertices gives empty text. AttachedLabel may throw EMapError before any
    // value is returned.
    c.Text = label->PointCount() > 0 ? label->PointText(0) : QString();
    c.LabelStyle = label->Style();
  }
  return c;
}

int ApplySymbolChoice(TMapObject& symbol, const TSymbolChoice& c, TMapManager& manager) {
  // Looked up once, before the loop, for every other symbol in the layer.
  const int32_t symbolFont = manager.FontIDOf(TMapManager::SymbolFontName());
  TMapStyle s = symbol.Style();
  TakeSymbolChoice(s, c, manager);
  // The symbol is restyled and counted without comparison, so it is always marked modified.
  symbol.SetStyle(s);
  symbol.SetModified(true);
  int count = 1;

  TMapLayer* layer = symbol.Layer();
  // A symbol outside any layer returns here, before any layer or label work, so its label is not
  // touched.
  if (!layer) return count;
  if (c.ApplySizeToLayer || c.ApplyAllToLayer) {
    layer->EnsureLoaded();
    for (TMapObject* o : layer->Objects()) {
      if (o->ObjectType() != otSymbol || o == &symbol) continue;  // the symbol itself counts once
      TMapStyle os = o->Style();
      os.FontID = symbolFont;
      os.FontUnits = s.FontUnits;
      os.FontHeight = s.FontHeight;
      // "Apply all" adds colour and character to the size fields the size option copies.
      if (c.ApplyAllToLayer) {
        os.FontColor = s.FontColor;
        os.FillChar = s.FillChar;
      }
      o->SetStyle(os);
      o->SetModified(true);
      ++count;
    }
    RedrawAllViews(manager);
  }

  // This lookup comes after the symbol and layer are restyled, so if it throws those changes stay.
  TMapObject* label = AttachedLabel(symbol, manager);
  if (label) {
    if (c.Text.isEmpty()) {
      label->Destroy();
      // Clearing ExtraID keeps the symbol from naming the destroyed label.
      symbol.SetExtraID(0);
      symbol.SetModified(true);
    } else {
      if (label->PointCount() > 0) label->SetPointText(0, c.Text);
      label->SetStyle(c.LabelStyle);
      label->SetModified(true);
    }
  } else if (!c.Text.isEmpty() && symbol.PointCount() > 0) {
    const TMapPoint at = symbol.Point(0);
    const TMap* map = symbol.Map();
    const int system = map ? map->CoordSystem() : DefaultCoordSystem();
    // In points the label sits on the symbol's point (h is 0); other units are converted to map
    // units in the map's system, or in the default system when there is no map.
    const double h = s.FontUnits == fuPoints ? 0 : FontHeightInMapUnits(s.FontHeight, s.FontUnits, system);
    TMapObject* made = TMapObject::Create(layer, otLabel);
    made->SetStyle(c.LabelStyle);
    TMapPointText p;
    p.X = at.X;
    p.Y = at.Y - h;
    p.Z = at.Z;
    p.Text = c.Text;
    made->AddPoint(p);
    made->RecalcBounds();
    // The pairing goes both ways; ObjectID() allocates an identifier on first read when the object
    // has none yet.
    made->SetExtraID(symbol.ObjectID());
    symbol.SetExtraID(made->ObjectID());
  }
  return count;
}

// ---- point style --------------------------------------------------------------------------------------

int ApplyPointStyleToLayer(TMapLayer& layer, const TMapStyle& style) {
  layer.EnsureLoaded();
  int count = 0;
  for (TMapObject* o : layer.Objects()) {
    // The whole style is replaced, but only on Points; other types are neither changed nor
    // counted.
    if (o->ObjectType() != otPoint) continue;
    o->SetStyle(style);
    o->SetModified(true);
    ++count;
  }
  if (TMapManager* m = layer.Manager()) RedrawAllViews(*m);
  return count;
}

// Views receive siManagerChanged through the manager's broadcast and draw again.
void RedrawAllViews(TMapManager& manager) { manager.Broadcast(siManagerChanged); }

}  // namespace trevanix
