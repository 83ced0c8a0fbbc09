#pragma once
// What the model tells the views.

#include "geo/CoordSystems.h"

#include <QString>
#include <cstdint>
#include <variant>

namespace trevanix {

class TMap;
class TMapLayerGroup;
class TMapLayer;
class TMapObject;

// ---- Views and the store --------------------------------------------------------------------

// Notifications a map view receives. Values without a name are raised by the GPS parts.
enum TStatisticID : int32_t {
  siMousePosition = 0,
  siExtentChanged = 1,
  siObjectSelected = 2,
  siObjectDragged = 3,
  siPointDragged = 4,
  siObjectInfo = 5,
  siActiveLayer = 6,
  siProgressStart = 7,
  siProgressStep = 8,
  siProgressEnd = 9,
  siLayerText = 10,
  siWindowText = 11,
  siMapsChanged = 12,
  siEditMode = 13,
  siSnapChanged = 14,
  siObjectDeselected = 15,
  siManagerChanged = 17,
  siViewSaved = 18,
  siGPSFeedCreated = 19,    // live tracking started: the window adds its GPS status panel
  siGPSFeedDestroyed = 20,  // and takes it away again
  siGPSNoPosition = 21,     // the receiver gives no position (a fix may come with it)
  siGPSPosition = 22,       // a fix (TGPSPanelFix)
  siImagesChanged = 23,
};

// A GPS fix as the window's GPS status panel shows it.
struct TGPSPanelFix {
  TMapXY Position;  // WGS84 longitude (X) and latitude (Y)
  QString Source;   // "GPS", "DGPS", ...
  bool DGPSLost = false;
};

// Every live map view registers one with the manager. The manager calls it before an
// object, layer, group or map is destroyed (the view drops its edit state, layer entries and
// references) and for broadcasts.
// What a notification carries: nothing, the object or layer it is about, a text (an object's
// description, a drawing error), a position or a step on the map, a number (an edit mode, a
// snap kind) or a switch.
using TStatisticData =
    std::variant<std::monostate, TMapObject*, TMapLayer*, QString, TMapXY, int32_t, bool, TGPSPanelFix>;

class TMapViewListener {
public:
  virtual ~TMapViewListener() = default;
  virtual void MapObjectDestroying(TMapObject&) {}
  virtual void MapLayerDestroying(TMapLayer&) {}
  virtual void MapLayerGroupDestroying(TMapLayerGroup&) {}
  virtual void MapDestroying(TMap&) {}
  virtual void MapStatistic(TStatisticID, const TStatisticData&) {}
};

}  // namespace trevanix
