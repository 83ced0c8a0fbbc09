/*
 * Gives the Garmin and Magellan exchange dialogs one receiving layer, which starts as the view's
 * active layer and may be replaced in ChooseTarget. WaypointText and UploadList read that layer's
 * map, falling back to the view's primary map, while Merge writes only into a chosen layer.
 * ConfiguredSerialLine is independent of the class and turns the stored configuration into serial
 * settings.
 */
#include "ui/WaypointExchange.h"

#include "base/Errors.h"
#include "base/UserPrompts.h"
#include "gps/GPSConfig.h"
#include "gps/GarminWaypoints.h"
#include "ui/MapView.h"

#include <QFile>

#include <algorithm>

namespace trevanix::ui {

TWaypointExchange::TWaypointExchange(TMapView& view) : view_(view), target_(view.State().ActiveLayer) {}

bool TWaypointExchange::ChooseTarget(const QString& question) {
  // A layer already chosen is offered first: Cancel stops the download, and No clears it so the
  // block below makes the user pick one.
  if (target_) {
    const Answer a = Prompts().confirmCancel(question.arg(target_->Name()));
    if (a == Answer::Cancel) return false;
    if (a == Answer::No) target_ = nullptr;
  }
  if (!target_) {
    TMap* map = view_.State().PrimaryMap();
    // Without a primary map there is nothing to choose from, so the download does not go ahead.
    if (!map) return false;
    target_ = ChooseWaypointLayer(*map);
  }
  return target_ != nullptr;
}

QString TWaypointExchange::WaypointText() const {
  TMap* map = target_ ? target_->Map() : view_.State().PrimaryMap();
  return map ? trevanix::WaypointText(MapWaypoints(*map)) : trevanix::WaypointText({});
}

std::vector<TGarminWaypoint> TWaypointExchange::UploadList() const {
  TMap* map = target_ ? target_->Map() : view_.State().PrimaryMap();
  std::vector<TGarminWaypoint> upload;
  if (map)
    for (const TMapWaypoint& w : MapWaypoints(*map)) upload.push_back({w.Name, w.Latitude, w.Longitude});
  return upload;
}

std::optional<int> TWaypointExchange::Merge(const std::vector<TGarminWaypoint>& received) {
  if (!target_ || !target_->Map()) return std::nullopt;
  TMap& map = *target_->Map();
  const TWaypointMergePlan plan = PlanWaypointMerge(map, *target_, received);
  // The user is only asked when some received names are already on the layer; declining returns
  // before MergeWaypoints, so the map stays unchanged.
  if (plan.Existing > 0 && !Prompts().confirm(plan.Question(target_->Name()))) return std::nullopt;
  const TWaypointMergeResult r = MergeWaypoints(map, *target_, received);
  view_.State().ZoomTo(target_);
  view_.Redraw();
  return r.Added + r.Updated;
}

void TWaypointExchange::SaveToFile() const {
  const auto path = Prompts().chooseFile(
      QStringLiteral("Select Filename..."),
      QStringLiteral("Comma Separated Values File (*.csv)|*.csv|Text File (*.txt)|*.txt|All Files|*.*"), {}, true);
  if (!path) return;
  QFile f(*path);
  // Truncate drops any earlier, longer content of a chosen existing file.
  if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text))
    throw EMapError(QStringLiteral("Cannot write %1: %2").arg(*path, f.errorString()));
  f.write(WaypointText().toUtf8());
}

TSerialSettings ConfiguredSerialLine(const TtlIOConfig& config, const QString& portPath, int baud) {
  TSerialSettings serial;
  // An empty portPath falls back to the path configured for the stored port index.
  serial.Device = portPath.isEmpty() ? ConfiguredPortPath(config.PortIndex()) : portPath;
  serial.Baud = baud;
  serial.DataBits = config.DataBits;
  // Parity is clamped into 0..4 before the cast, so a stored 7 becomes 4 and -1 becomes 0; any
  // stop-bit value other than 2 gives 1.
  serial.Parity = TCommParity(std::clamp(config.Parity, 0, 4));
  serial.StopBits = config.StopBits == 2 ? 2 : 1;
  return serial;
}

}  // namespace trevanix::ui
