#pragma once
// Colour schemes of the windows: named palettes on Qt's Fusion style, with an optional flat
// look (no bevels). "Screen Settings..." chooses them; the start applies the one kept in
// ColorSchemeMap.

#include <QPalette>
#include <QString>
#include <QStringList>

class QWidget;

namespace trevanix::ui {

// The schemes in the order the dialog lists them.
QStringList ColourSchemeNames();
// The palette of a scheme (the style's own for "Default"); the first scheme for an unknown name.
QPalette ColourSchemePalette(const QString& name, bool flat);
// Applies a scheme to every window at once; remembers it as the current one.
void ApplyColourScheme(const QString& name, bool flat);
// The scheme applied last ("Default" before any).
QString CurrentColourScheme();
// The dialog "Screen Settings..."; ColorSchemeMap and ColourSchemeFlat are written whenever it closes.
void RunScreenSettings(QWidget* parent);

}  // namespace trevanix::ui
