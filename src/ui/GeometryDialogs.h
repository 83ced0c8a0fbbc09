#pragma once
// The geometry tools of the map view, each behind its dialog: removing excess vertices (with
// a preview), relocating the objects inside a rectangle, area totals,
// deleting the objects of visible layers and sub-sampling. (A circle's radius is set through
// the editor, TMapEdit::EditCircleRadius, so that it can be undone.) Each works on the view's current
// map, its visible layers, extent, selected object and active layer; precondition messages
// are raised as exceptions for the command wrapper to show.

class QWidget;

namespace trevanix::ui {

class TMapView;

void RemoveExcessPoints(QWidget* parent, TMapView& view);
void RelocateObjects(QWidget* parent, TMapView& view);
void ShowObjectAreas(QWidget* parent, TMapView& view);
void DeleteLayerObjects(QWidget* parent, TMapView& view);
void SubSample(QWidget* parent, TMapView& view);

}  // namespace trevanix::ui
