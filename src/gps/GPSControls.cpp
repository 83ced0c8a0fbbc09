/*
 * Connects the GPS panel's buttons, menu items and keys to the tracking feed it owns, and keeps
 * the panel's choices in a settings store. Values go through TGPSControlSettings: the base class
 * forwards to the configuration store and falls back to defaults when it throws, while the memory
 * variant keeps a map. The automatic shape options pack into one point mode from 0 to 3, and
 * manual mode 4 is stored apart as the user's choice. The constructor loads the stored switches
 * into the feed, and the destructor writes them back, stops tracking and frees the feed. Every
 * command ends in a call on the feed, and the window reads its state again afterwards.
 */
#include "gps/GPSControls.h"

#include "base/Errors.h"
#include "base/UserPrompts.h"
#include "store/db/ConfigStore.h"
#include "store/db/GpsRouteStore.h"
#include "store/model/MapStyle.h"

namespace trevanix {

// ---- settings ------------------------------------------------------------------------------

int TGPSControlSettings::ReadInt(const QString& key, int def) {
  // A failing store (any std::exception) yields the default, so the panel still starts when the
  // configuration cannot be read.
  try {
    return trevanix::ReadInt(key, def);
  } catch (const std::exception&) {
    return def;
  }
}

void TGPSControlSettings::WriteInt(const QString& key, int value) {
  try {
    trevanix::WriteInt(key, value);
  } catch (const std::exception&) {
    // The choice holds for this run even when it cannot be kept.
  }
}

int TMemoryGPSControlSettings::ReadInt(const QString& key, int def) {
  // A key that was never written gives def. The map may be shared, so writes made through another
  // holder of the same table are seen here.
  const auto it = values_->find(key);
  return it == values_->end() ? def : it->second;
}

void TMemoryGPSControlSettings::WriteInt(const QString& key, int value) { (*values_)[key] = value; }

TAutoShapeSettings DecodeAutoShape(int pointMode, int interval, int bearingDelta) {
  TAutoShapeSettings s;
  // Any mode outside 0..3 is read as 0, which means metres only. Example: 3 gives Seconds and
  // Course; 7 becomes 0 and gives neither.
  const int m = pointMode >= 0 && pointMode <= 3 ? pointMode : 0;
  s.Seconds = m == 1 || m == 3;
  s.Course = m >= 2;
  // Negative stored values become 0, so the dialog never shows a negative interval or course
  // change.
  s.Interval = std::max(0, interval);
  s.BearingDelta = std::max(0, bearingDelta);
  return s;
}

// This is the inverse of DecodeAutoShape for the two flags: Seconds adds 1 and Course adds 2.
// Seconds with Course gives 3, and Course alone gives 2.
int EncodePointMode(const TAutoShapeSettings& s) {
  if (s.Seconds) return s.Course ? 3 : 1;
  return s.Course ? 2 : 0;
}

std::optional<int> ParseAutoShapeNumber(const QString& text) {
  const QString t = text.trimmed();
  // Empty text after trimming is rejected. At most nine characters keeps toInt within int:
  // 999999999 is below 2147483647.
  if (t.isEmpty() || t.size() > 9) return std::nullopt;
  for (QChar c : t)
    if (!c.isDigit() || c.unicode() > '9') return std::nullopt;
  return t.toInt();
}

TAutoShapeSettings ReadAutoShape(TGPSControlSettings& settings) {
  // The defaults 0, 20 and 3 match those of TAutoShapeSettings and of the feed's ReadSettings.
  return DecodeAutoShape(settings.ReadInt(QStringLiteral("GPS_PointMode"), 0),
                         settings.ReadInt(QStringLiteral("GPS_Interval"), 20),
                         settings.ReadInt(QStringLiteral("GPS_BearingDelta"), 3));
}

void WriteAutoShape(TGPSControlSettings& settings, const TAutoShapeSettings& s) {
  // GPS_PointMode holds only the automatic choice. The mode actually in use is stored as
  // GPS_PointModeUser by SetPointMode.
  settings.WriteInt(QStringLiteral("GPS_PointMode"), EncodePointMode(s));
  settings.WriteInt(QStringLiteral("GPS_Interval"), s.Interval);
  settings.WriteInt(QStringLiteral("GPS_BearingDelta"), s.BearingDelta);
}

// ---- the panel's logic ---------------------------------------------------------------------

TGPSControls::TGPSControls(TGPSFeedView* view, std::unique_ptr<TGPSControlSettings> settings,
                           std::unique_ptr<TGPSClock> clock, std::function<void(TGPS&)> configureReceiver)
    : view_(view),
      settings_(settings ? std::move(settings) : std::make_unique<TGPSControlSettings>()),
      feed_(std::make_unique<TGPSFeed>(view, std::move(clock))) {
  // This must be set before any start of tracking, because ApplySerialConfiguration reads it each
  // time tracking starts.
  if (configureReceiver) feed_->ConfigureReceiver = std::move(configureReceiver);
  TGPSControlSettings& s = *settings_;
  feed_->SetShowPath(s.ReadBool(QStringLiteral("GPS_ShowPath"), true));
  feed_->ShowMarker = s.ReadBool(QStringLiteral("GPS_ShowPos"), true);
  feed_->ShowMarkerLabel = s.ReadBool(QStringLiteral("GPS_PosLabel"), true);
  largeButtons_ = s.ReadBool(QStringLiteral("GPS_BtnSize"), false);
  feed_->NameWaypoints = s.ReadBool(QStringLiteral("GPS_NameWayPoints"), true);
  feed_->NameObjects = s.ReadBool(QStringLiteral("GPS_NameObjects"), false);
  // Fills the waypoint list from the visible layers of the current map before the window first
  // asks for it.
  feed_->RefreshWaypoints();
  // With the path hidden, follow mode starts at 0, which centres on the position.
  if (!feed_->ShowPath()) feed_->FollowMode = 0;
  // SetPointMode also applies the stored interval and course change, and writes the checked mode
  // back.
  SetPointMode(s.ReadInt(QStringLiteral("GPS_PointModeUser"), 0));
}

TGPSControls::~TGPSControls() {
  TGPSControlSettings& s = *settings_;
  s.WriteBool(QStringLiteral("GPS_ShowPath"), feed_->ShowPath());
  s.WriteBool(QStringLiteral("GPS_ShowPos"), feed_->ShowMarker);
  s.WriteBool(QStringLiteral("GPS_PosLabel"), feed_->ShowMarkerLabel);
  s.WriteBool(QStringLiteral("GPS_BtnSize"), largeButtons_);
  s.WriteBool(QStringLiteral("GPS_NameWayPoints"), feed_->NameWaypoints);
  s.WriteBool(QStringLiteral("GPS_NameObjects"), feed_->NameObjects);
  // Stops the receiver and removes its fix handlers before the feed goes. The feed's destructor
  // then finishes any recording and removes the marker and path while the settings object still
  // exists.
  if (feed_->Tracking()) feed_->SetTracking(false);
  feed_.reset();
}

void TGPSControls::SetTracking(bool on) { feed_->SetTracking(on); }

QString TGPSControls::TrackingCommandCaption() const {
  return feed_->Tracking() ? QStringLiteral("Stop &Tracking") : QStringLiteral("Start &Tracking");
}

void TGPSControls::PressShape(Shape shape) {
  // A press that arrives while another is still running is dropped. Release clears the flag on
  // every way out of the method, including exceptions.
  if (pressing_) return;
  pressing_ = true;
  struct Release {
    bool& flag;
    ~Release() { flag = false; }
  } release{pressing_};
  const int32_t previous = feed_->RecordType();
  // Pressing None while nothing is recorded does nothing. Any other press first finishes the
  // current shape, so pressing the button of the shape being recorded only finishes it. Example:
  // Line while a line is recorded finishes the line and starts nothing.
  if (shape == Shape::None && previous == 0) return;
  feed_->FinishRecording();
  if (shape == Shape::Line && previous != otLine) feed_->StartRecording(otLine);
  if (shape == Shape::Polygon && previous != otPolygon) feed_->StartRecording(otPolygon);
}

TGPSControls::Shape TGPSControls::DownShape() const {
  switch (feed_->RecordType()) {
    case otLine: return Shape::Line;
    case otPolygon: return Shape::Polygon;
    default: return Shape::None;
  }
}

void TGPSControls::SetPointMode(int mode) {
  // Modes outside 0..4 fall back to 0 (metres).
  const int m = mode >= 0 && mode <= kManualMode ? mode : 0;
  feed_->SetPointMode(m);
  // The interval and course change are read from the store on every mode change, so values saved
  // by the dialog take effect. SetInterval also restarts a timed mode's clock from now.
  feed_->SetInterval(settings_->ReadInt(QStringLiteral("GPS_Interval"), 20));
  feed_->SetBearingDelta(settings_->ReadInt(QStringLiteral("GPS_BearingDelta"), 3));
  settings_->WriteInt(QStringLiteral("GPS_PointModeUser"), m);
}

void TGPSControls::ChooseAutomatic() {
  // Checked again because automatic modes are only 0..3; a stored 4 would otherwise switch to
  // manual.
  const int m = settings_->ReadInt(QStringLiteral("GPS_PointMode"), 0);
  SetPointMode(m >= 0 && m <= 3 ? m : 0);
}

void TGPSControls::ChooseManual() { SetPointMode(kManualMode); }

void TGPSControls::AddPoint() {
  // A request is passed on only in manual mode and while a line or polygon is being recorded;
  // otherwise it is ignored.
  if (AddPointEnabled() && feed_->RecordType() != 0) feed_->AddPointNow();
}

void TGPSControls::AutoSettingsChanged() {
  // In manual mode the new values wait until the user chooses automatic again.
  if (AutomaticChecked()) ChooseAutomatic();
}

void TGPSControls::SetShowPath(bool on) { feed_->SetShowPath(on); }
void TGPSControls::SetShowPosition(bool on) { feed_->ShowMarker = on; }
void TGPSControls::SetShowPositionLabel(bool on) { feed_->ShowMarkerLabel = on; }
// Values outside 0..2 are clamped; for example, 5 becomes 2.
void TGPSControls::SetFollowMode(int mode) { feed_->FollowMode = std::clamp(mode, 0, 2); }

QString TGPSControls::RecordStyleName(int32_t type) {
  if (type == otLine) return QStringLiteral("GPSLine");
  if (type == otPolygon) return QStringLiteral("GPSPolygon");
  return {};
}

TMapStyle TGPSControls::RecordStyle(int32_t type) const {
  TMapManager* manager = TMapManager::Instance();
  // With no manager instance, a default-constructed style is the fallback.
  return LoadStyle(RecordStyleName(type), manager ? manager->DefaultStyle() : TMapStyle{});
}

void TGPSControls::SetRecordStyle(int32_t type, const TMapStyle& style) {
  const QString name = RecordStyleName(type);
  // Types other than line and polygon have no name here, so nothing is stored for them.
  if (name.isEmpty()) return;
  SaveStyle(style, name);
  // A shape of the other type keeps its style.
  if (feed_->RecordType() != type) return;
  // The layer's style is what the feed gives the shape's object when its first point comes.
  if (TMapLayer* layer = feed_->RecordLayer()) layer->SetStyle(style);
  if (TMapObject* object = feed_->RecordObject()) object->SetStyle(style);
  view_->Redraw();
}

bool TGPSControls::HandleKey(QChar key, bool ctrl, bool alt) {
  // Ctrl and Alt combinations are left to the window.
  if (ctrl || alt) return false;
  // Upper-casing lets both cases act the same way.
  switch (key.toUpper().unicode()) {
    case 'A':
      AddPoint();
      return true;
    case 'L':
      // L and P toggle: pressed while their shape is being recorded, they only finish it.
      PressShape(DownShape() == Shape::Line ? Shape::None : Shape::Line);
      return true;
    case 'P':
      PressShape(DownShape() == Shape::Polygon ? Shape::None : Shape::Polygon);
      return true;
    case 'N':
      PressShape(Shape::None);
      return true;
    case 'W':
      feed_->AddWaypoint();
      return true;
    case 'Y': {
      // Y makes a new layer in the group of the view's edit layer and records into it, so an edit
      // layer that belongs to a group is required.
      TMapLayer* edit = EditLayer ? EditLayer() : nullptr;
      if (!edit || !edit->Group()) {
        Prompts().information(
            QStringLiteral("To auto create layers using the \"Y\" key, please select a Layer within the Layer Group  "
                           "that new Layers will be created in first..."));
        return true;
      }
      TMapLayer* added = edit->Group()->AddLayer(QStringLiteral("$AUTO$"));
      feed_->SetRecordLayer(added);
      return true;
    }
    default: return false;
  }
}

bool TGPSControls::LoadRoute(int routeID, const QString& connection) {
  std::optional<TGpsRoute> route;
  // If route IDs repeat, the last matching row is used.
  for (const TGpsRoute& r : ReadGpsRoutes(connection))
    if (r.RouteID == routeID) route = r;
  if (!route) return false;
  selectedRoute_ = routeID;
  routeName_ = route->Description;
  // Rows are pruned before the object IDs are read, so deleted objects are not looked up.
  PruneGpsRouteWaypoints(routeID, connection);
  std::vector<TGPSWaypointEntry> entries;
  const std::vector<int32_t> ids = ReadGpsRouteObjectIDs(routeID, connection);
  TMap* current = view_->CurrentMap();
  TMapManager* manager = current ? current->Manager() : nullptr;
  for (int32_t id : ids) {
    // Without a manager no waypoint resolves: the list ends empty, but the route still counts as
    // loaded.
    if (!manager) break;
    // Only objects of maps that are loaded are shown; the others keep their rows.
    TMapObject* o = manager->FindObject(id);
    if (!o) {
      const std::optional<int32_t> mapID = MapOfStoredObject(id, connection);
      // An object not yet in memory is fetched only when its map is loaded in the manager.
      if (mapID && manager->FindMap(*mapID)) o = manager->GetObject(id);
    }
    if (!o || !o->Layer()) continue;
    o->Layer()->EnsureLoaded();
    view_->ShowLayer(o->Layer());
    QString name;
    // The name comes from the linked label object; it stays empty when there is none.
    if (o->ExtraID() > 0)
      if (TMapObject* label = manager->FindObject(o->ExtraID()); label && label->ObjectType() == otLabel)
        name = label->PointText(0);
    entries.push_back({name, id});
  }
  // Replaces the whole list and clears the selection.
  feed_->SetWaypointList(std::move(entries));
  return true;
}

}  // namespace trevanix
