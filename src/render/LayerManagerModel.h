#pragma once
// The layer manager without a window: the group and layer lists of the map a view shows, the
// selection, the commands on groups and layers, dropping a layer onto another layer (move or
// merge) or onto a group, and the check made on OK. Questions and messages go through
// Prompts(); the selection is kept by identifier.

#include "render/MapViewState.h"
#include "store/model/StandardLayers.h"

#include <QString>
#include <vector>

namespace trevanix {

class LayerManagerModel {
public:
  // Brings every group's layer order and every layer's visibility in line with the view, then
  // shows the given map, else the view's primary map; the layer given is selected with its group.
  LayerManagerModel(TMapViewState& view, TMap* map, TMapLayer* layer);

  TMap* Map() const;
  // The listed groups, the last of the map's list first (ManualLoad and flag 16 left out).
  std::vector<TMapLayerGroup*> Groups() const;
  // The selected group's layers, the last first.
  std::vector<TMapLayer*> Layers() const;
  TMapLayerGroup* SelectedGroup() const;
  TMapLayer* SelectedLayer() const;
  // Selecting a group clears the layer selection unless the layer is in it.
  void SelectGroup(TMapLayerGroup* group);
  void SelectLayer(TMapLayer* layer);
  // "GROUP - LAYER" of the selection.
  QString SelectionText() const;
  // The text of a cell of the layer list: 0 "*" for a layer with unsaved changes or a scratch
  // layer, 1 the name, 2 "Show"/"Hide", 3 "Edit"/"Locked".
  static QString LayerCell(const TMapLayer& layer, int column);
  bool Changed() const { return changed_; }

  // ---- the layer list
  void ToggleVisible(TMapLayer* layer);
  void ToggleEdit(TMapLayer* layer);
  void LayerAdded(TMapLayer* layer);
  void DeleteLayer();
  void MoveLayerUp() { MoveLayer(+1); }
  void MoveLayerDown() { MoveLayer(-1); }
  void AllVisible(bool visible);
  // Refuses (EMapError) an empty name, a double quote or a name another layer of the map has.
  void RenameLayer(const QString& name);

  // ---- the group list
  TMapLayerGroup* NewGroup();
  void DeleteGroup();
  void MoveGroupUp() { MoveGroup(+1); }
  void MoveGroupDown() { MoveGroup(-1); }
  void RenameGroup(const QString& name);

  // ---- dragging a layer
  bool CanDropOnLayer(const TMapLayer* dragged, const TMapLayer* target) const;
  bool CanDropOnGroup(const TMapLayer* dragged, const TMapLayerGroup* group) const;
  // Move: the layer goes just above the target. Merge: every object of the layer, read or
  // not, joins the target; the count is reported in the question whether to delete the
  // emptied layer. Returns the number merged (0 for a move).
  int DropOnLayer(TMapLayer* dragged, TMapLayer* target, TLayerDropChoice choice);
  // After "Move the layer ... into the layer group ...?" answered Yes.
  void DropOnGroup(TMapLayer* dragged, TMapLayerGroup* group);

  // OK: the selected layer ("No Layer Group is selected" / "No Layer selected" as EMapError);
  // the view's layer entries are rebuilt for each of its maps and the change is broadcast.
  TMapLayer* Ok();

private:
  void MoveLayer(int step);
  void MoveGroup(int step);
  void Change();
  TMapLayerGroup* RequireGroup() const;
  TMapLayer* RequireLayer() const;

  TMapViewState& view_;
  int32_t mapID_ = 0;
  int32_t groupID_ = 0, layerID_ = 0;
  bool changed_ = false;
};

}  // namespace trevanix
