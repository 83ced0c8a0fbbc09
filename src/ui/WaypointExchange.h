#pragma once
// What the Garmin and Magellan exchange dialogs share: the layer that receives a unit's
// waypoints, the map's waypoints as text and as the list to send, merging what a unit sent,
// saving the text, and the serial line of the stored GPS configuration.

#include "gps/GarminLink.h"
#include "gps/SerialLine.h"

#include <QString>

#include <optional>
#include <vector>

namespace trevanix {
class TMapLayer;
struct TtlIOConfig;
}  // namespace trevanix

namespace trevanix::ui {

class TMapView;

class TWaypointExchange {
public:
  // The receiving layer starts as the view's active layer.
  explicit TWaypointExchange(TMapView& view);

  TMapLayer* Target() const { return target_; }
  // Before a download: asks `question` (%1 the layer's name) whether the layer chosen so far
  // receives the waypoints; on No, or without one, the user picks a layer of the view's map.
  // False when the download should not go ahead.
  bool ChooseTarget(const QString& question);
  // The waypoints of the receiving layer's map (else the view's map) as
  // "Waypoint,Longitude,Latitude" text, and as the list a unit is sent.
  QString WaypointText() const;
  std::vector<TGarminWaypoint> UploadList() const;
  // Merges received waypoints into the receiving layer by name, asking first when some are
  // there already, then shows the layer. The number added or updated; nothing when declined
  // or there is no layer.
  std::optional<int> Merge(const std::vector<TGarminWaypoint>& received);
  // Asks for a file and writes WaypointText to it; EMapError when it cannot be written.
  void SaveToFile() const;

private:
  TMapView& view_;
  TMapLayer* target_ = nullptr;
};

// The serial line of the stored configuration at `baud`: the device path set up for its
// port, unless `portPath` names another.
TSerialSettings ConfiguredSerialLine(const TtlIOConfig& config, const QString& portPath, int baud);

}  // namespace trevanix::ui
