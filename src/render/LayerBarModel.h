#pragma once
// The layer bar without a widget: the rows of the shown map's groups and layers, what a press
// on each icon slot does, where a dragged layer or group may land and what landing does, and
// the commands of the bar's context menu. Rows hold identifiers, so a layer or group destroyed
// by any other command before the next refresh is simply not found.

#include "render/MapViewState.h"

#include <QString>
#include <array>
#include <optional>
#include <vector>

namespace trevanix {

constexpr int kLayerBarRowHeight = 17;
constexpr int kLayerBarSlotWidth = 16;
// A press on a row becomes a drag once the mouse has moved this far (pixels).
constexpr int kLayerBarDragThreshold = 5;

// The icons of the bar, by number.
enum LayerBarIcon : int {
  liBlank = 0,
  liActiveEditable = 1,
  liGroup = 2,
  liHidden = 3,
  liLocked = 4,
  liActiveLocked = 5,
  liEditable = 6,
  liVisible = 7,
  liExpanded = 8,
  liCollapsed = 9,
};

struct LayerBarRow {
  bool isGroup = false;
  int32_t groupID = 0;  // the row's group, or the layer's group
  int32_t layerID = 0;  // layer rows only
  QString text;
};

// What a press did.
enum class LayerBarPress { Nothing, Menu, Collapsed, DragArmed, EditToggled, VisibleToggled, Activated };

class LayerBarModel {
public:
  explicit LayerBarModel(TMapViewState& view) : view_(view) {}

  // The rows of the view's primary map: groups from the last to the first (ManualLoad groups
  // left out), each followed by its layers from the last to the first unless collapsed.
  void Refresh();
  static std::vector<LayerBarRow> BuildRows(const TMap* map);
  const std::vector<LayerBarRow>& Rows() const { return rows_; }
  int RowCount() const { return int(rows_.size()); }
  // The row of the active layer, or -1.
  int ActiveRow() const;
  // The row at a height in pixels from the top of the first row, or -1.
  int RowAt(int y) const;

  // The row's layer and group when they still exist (nullptr otherwise).
  TMapLayer* LayerOf(int row) const;
  TMapLayerGroup* GroupOf(int row) const;
  // The icons of the four slots of a row (unused slots liBlank) and whether its text is bold.
  std::array<int, 4> Icons(int row) const;
  bool Bold(int row) const;

  // A mouse press on a row at x pixels from the bar's left edge. The right button only
  // chooses the row for the menu. A group's slot 0 collapses or expands it, its other slots
  // arm a drag; a layer's slot 0 arms a drag, slot 1 locks or unlocks it, slot 2 shows or
  // hides it, slots from 3 on make an editable layer active.
  LayerBarPress Press(int row, int x, TMouseButton button);
  int PressedRow() const { return pressedRow_; }

  // ---- drag and drop
  // Takes the pressed row's layer (with its group) or group; false when nothing is there.
  bool BeginDrag();
  bool Dragging() const { return draggedLayer_ != 0 || draggedGroup_ != 0; }
  bool CanDrop(int row) const;
  // Moves the dragged layer or group to the row (when allowed) and ends the drag; true when
  // the model changed.
  bool Drop(int row);
  void EndDrag() { draggedLayer_ = draggedGroup_ = 0; }

  // ---- the context menu, on the pressed row
  // Asks for the name of a new group of the row's map ("New Layer Group").
  TMapLayerGroup* AddLayerGroup();
  // The group new layers of the pressed row go into, and its map.
  TMapLayerGroup* MenuGroup() const;
  // Makes a layer just made from the menu active.
  void LayerAdded(TMapLayer* layer);
  // The name the pressed row shows (what Rename offers).
  QString MenuName() const;
  // Renames the pressed row's layer or group. A name that is empty, holds a double quote or is
  // taken by another layer (group) of the map in any letter case is refused with EMapError.
  void Rename(const QString& name);
  void Delete();
  void ShowAll(bool visible);
  void MoveUp() { MoveBy(+1); }
  void MoveDown() { MoveBy(-1); }
  void ZoomTo();

  // The manager's answer to a row or a drop changing the model: rebuild the view's layer
  // entries for the map, refill, redraw.
  void Changed(TMap* map);

private:
  void MoveBy(int step);
  int32_t ActiveLayerID() const;

  TMapViewState& view_;
  std::vector<LayerBarRow> rows_;
  int pressedRow_ = -1;
  int32_t draggedLayer_ = 0, draggedGroup_ = 0;
  bool refilling_ = false;
};

// Checks a name typed for a layer or a group of a map: empty, a double quote, or taken by
// another layer (or group) of the map ignoring letter case raises EMapError.
void CheckLayerName(const TMap& map, const QString& name, const TMapLayer* except);
void CheckGroupName(const TMap& map, const QString& name, const TMapLayerGroup* except);

}  // namespace trevanix
