/*
 * Turns position sentences from the TGPS receiver into a position marker, a recent path, recorded
 * line and polygon shapes, and a waypoint list on the map. Starting tracking finds or makes the
 * track layer and hooks the receiver's fix callbacks. GGA, GLL and RMC sentences arrive through
 * GGAFix, GLLFix and RMCFix, and TakeFix filters them. ShowPosition then redraws the marker, adds
 * points to the shape being recorded according to the point mode, extends the path and moves the
 * view. The Watch listener nulls the feed's raw pointers to objects, layers, groups and maps the
 * manager destroys. busy_ keeps fixes out while a dialog is open, and the clock drives the timed
 * point modes.
 */
#include "gps/GPSFeed.h"

#include "base/Errors.h"
#include "base/UserPrompts.h"
#include "geo/CoordSystems.h"
#include "gps/GPSConfig.h"
#include "store/db/ConfigStore.h"
#include "store/model/MapStyle.h"

#include <QDateTime>
#include <QDir>
#include <QLocale>
#include <QStandardPaths>

#include <algorithm>
#include <cmath>

namespace trevanix {

namespace {

const QString kDataGroup = QStringLiteral("GPS Data");
const QString kTrackLayer = QStringLiteral("GPS Track");
const QString kWaypointDialog = QStringLiteral("Name Waypoint");

// Each SafeRead helper returns the default when the store throws, so a broken configuration never
// stops the feed.
bool SafeReadBool(const char* key, bool def) {
  try {
    return ReadBool(QString::fromLatin1(key), def);
  } catch (const std::exception&) {
    return def;
  }
}

int SafeReadInt(const char* key, int def) {
  try {
    return ReadInt(QString::fromLatin1(key), def);
  } catch (const std::exception&) {
    return def;
  }
}

QString SafeReadStr(const char* key, const QString& def) {
  try {
    return ReadStr(QString::fromLatin1(key), def);
  } catch (const std::exception&) {
    return def;
  }
}

// Values outside [0, 360), including NaN and infinities, count as no course.
bool KnownCourse(double course) { return std::isfinite(course) && course >= 0 && course < 360; }

// WGS84 -> the coordinate system of the map (as is for a geographic WGS84 map).
TMapXY ToMap(TMap* map, const TMapXY& p) {
  // With no map, or a geographic WGS84 map, the point is returned as it came.
  if (!map || map->CoordSystem() == mcWGS84) return p;
  TMapXY out;
  int zone = map->Zone();
  ConvertCoords(mcWGS84, map->CoordSystem(), out.X, out.Y, zone, p.X, p.Y, map->Zone());
  return out;
}

// The label object linked to a point, or nullptr.
TMapObject* LinkedLabel(TMapManager& manager, TMapObject& o) {
  // An ExtraID of 0 or less means the point has no linked label.
  if (o.ExtraID() <= 0) return nullptr;
  TMapObject* label = nullptr;
  try {
    label = manager.GetObject(o.ExtraID());
  } catch (const Exception&) {
    return nullptr;
  }
  // The label must be a label object with at least one point, because callers read PointText(0).
  if (!label || label->ObjectType() != otLabel || label->PointCount() == 0) return nullptr;
  return label;
}

}  // namespace

// ---- clocks -----------------------------------------------------------------------------------

void TFixTimeGPSClock::FixTime(double days) {
  // A time that is not finite leaves the clock unchanged.
  if (!std::isfinite(days)) return;
  // Only the time of day counts (GGA and GLL carry no date); a time that runs back by more
  // than half a day has crossed midnight.
  // Whole milliseconds: a date-time in days does not hold its seconds exactly.
  const double ofDay = std::round((days - std::floor(days)) * 86400000.0) / 1000.0;
  // A negative lastOfDay_ counts as no earlier fix. Example: after 86390 s (23:59:50), a fix at 5
  // s is below 86390 − 43200, so dayBase_ grows by 86400 and seconds_ becomes 86405 plus any
  // earlier base.
  if (lastOfDay_ >= 0 && ofDay < lastOfDay_ - 43200.0) dayBase_ += 86400.0;
  lastOfDay_ = ofDay;
  seconds_ = dayBase_ + ofDay;
}

// ---- what the manager destroys --------------------------------------------------------------

class TGPSFeed::Watch : public TMapViewListener {
public:
  // Registers on construction and unregisters on destruction, so notifications reach the feed only
  // while watch_ exists.
  Watch(TGPSFeed& feed, TMapManager& manager) : feed_(feed), manager_(manager) { manager_.RegisterView(this); }
  ~Watch() override { manager_.UnregisterView(this); }
  void MapObjectDestroying(TMapObject& o) override { feed_.Forget(&o, nullptr, nullptr, nullptr); }
  void MapLayerDestroying(TMapLayer& l) override { feed_.Forget(nullptr, &l, nullptr, nullptr); }
  void MapLayerGroupDestroying(TMapLayerGroup& g) override { feed_.Forget(nullptr, nullptr, &g, nullptr); }
  void MapDestroying(TMap& m) override { feed_.Forget(nullptr, nullptr, nullptr, &m); }

private:
  TGPSFeed& feed_;
  TMapManager& manager_;
};

// Only nulls pointers and destroys nothing. A layer is gone when it is the destroyed layer or
// belongs to the destroyed group or map.
void TGPSFeed::Forget(TMapObject* object, TMapLayer* layer, TMapLayerGroup* group, TMap* map) {
  const auto gone = [&](TMapLayer* l) {
    return l && (l == layer || (group && l->Group() == group) || (map && l->Map() == map));
  };
  // The marker, path and recorded shape are checked against their layer as well as themselves,
  // since destroying a layer, group or map takes its objects with it.
  for (TMapObject** o : {&recordObject_, &marker_, &path_})
    if (*o && (*o == object || gone((*o)->Layer()))) *o = nullptr;
  if (gone(trackLayer_)) trackLayer_ = nullptr;
  if (gone(recordLayer_)) recordLayer_ = nullptr;
}

// ---- creation --------------------------------------------------------------------------------

TGPSFeed::TGPSFeed(TGPSFeedView* view, std::unique_ptr<TGPSClock> clock)
    : view_(view), clock_(std::move(clock)), manager_(nullptr) {
  // A feed without a view throws EMapError.
  if (!view_) throw EMapError(QStringLiteral("Must have an owner for GPSFeed"));
  if (!clock_) clock_ = std::make_unique<TSteadyGPSClock>();
  manager_ = &MapManager();
  // Made after manager_ is set, because the Watch registers with that manager.
  watch_ = std::make_unique<Watch>(*this, *manager_);
  view_->Statistic(siGPSFeedCreated, {});
  receiver_ = std::make_unique<TGPS>();
  // Settings are read before the receiver's handlers are attached.
  ReadSettings();
  receiver_->OnStatus = [this](TNMEAStatus status) {
    // Any status at or below nsReceiving in the enum's order is reported as no position.
    if (status <= nsReceiving) view_->Statistic(siGPSNoPosition, {});
  };
  receiver_->OnSatteliteData = [this](int, const TSatteliteTable&) { satelliteDataSeen_ = true; };
  receiver_->OnRawLogError = [this](const QString& why) {
    // A raw log failure is shown once per feed; ApplySerialConfiguration sets the same flag.
    if (rawLogFailureShown_) return;
    rawLogFailureShown_ = true;
    Prompts().information(QStringLiteral("The raw GPS log could not be written: %1").arg(why));
  };
}

TGPSFeed::~TGPSFeed() {
  // Each step runs inside the try, so the destructor never lets a std::exception escape.
  try {
    SetTracking(false);
    FinishRecording();
    RemoveMarkerAndPath();
    view_->SelectObject(nullptr);
    receiver_.reset();
    view_->Statistic(siGPSFeedDestroyed, {});
  } catch (const std::exception&) {
    // Leaving tracking never stops the program.
  }
}

void TGPSFeed::ReadSettings() {
  OffsetDirection = SafeReadInt("GPS_OffDir", 0);
  // The stored distance is in hundredths; 250 gives 2.5, which OffsetPosition adds in the grid's
  // metres.
  OffsetDistance = SafeReadInt("GPS_OffDst", 0) / 100.0;
  beep_ = SafeReadBool("GPS_Beep", true);
  highlight_ = SafeReadBool("GPS_Highlight", true);
  limitPath_ = SafeReadBool("GPS_LimitPath", true);
  interval_ = std::max(0, SafeReadInt("GPS_Interval", 20));
  // Limited to 0..180 because the course change measured in ShowPosition is never more than 180.
  bearingDelta_ = std::clamp(SafeReadInt("GPS_BearingDelta", 3), 0, 180);
  waypointPrefix_ = SafeReadStr("WayPointPrefix", QStringLiteral("WPT"));
  // An empty stored prefix is replaced too, so waypoint names always have one.
  if (waypointPrefix_.isEmpty()) waypointPrefix_ = QStringLiteral("WPT");
}

void TGPSFeed::StoreSwitch(const char* key, bool on) {
  try {
    WriteBool(QString::fromLatin1(key), on);
  } catch (const std::exception&) {
    // The switch holds for this run even when it cannot be kept.
  }
}

void TGPSFeed::SetShowPath(bool on) { showPath_ = on; }
void TGPSFeed::SetBeep(bool on) {
  // The store is written only when the value changes; the field is set either way.
  if (beep_ != on) StoreSwitch("GPS_Beep", on);
  beep_ = on;
}
void TGPSFeed::SetHighlight(bool on) {
  if (highlight_ != on) StoreSwitch("GPS_Highlight", on);
  highlight_ = on;
}
void TGPSFeed::SetLimitPath(bool on) {
  if (limitPath_ != on) StoreSwitch("GPS_LimitPath", on);
  limitPath_ = on;
}

// ---- tracking --------------------------------------------------------------------------------

void TGPSFeed::SetTracking(bool on) {
  // Calling with the current state does nothing.
  if (on == tracking_) return;
  if (!on) {
    // Stopping leaves the track layer, marker and path as they are; only the receiver and the fix
    // handlers go.
    tracking_ = false;
    receiver_->SetActive(false);
    ConnectFixEvents(false);
    return;
  }
  // The group is looked up across the whole manager by name. Only when none exists is it made on
  // the current map, marked as a work group that loads manually.
  TMapLayerGroup* group = manager_->FindLayerGroupByName(kDataGroup);
  if (!group) {
    try {
      if (TMap* map = view_->CurrentMap()) {
        group = map->AddLayerGroup(kDataGroup);
        group->SetFlag(TMapLayerGroup::gfWork | TMapLayerGroup::gfManualLoad, true);
      }
    } catch (const Exception&) {
      group = nullptr;
    }
  }
  if (!group) {
    Prompts().information(QStringLiteral("I could neither find nor create layer group \"GPS Data\".  Aborting."));
    return;
  }
  TMapLayer* track = nullptr;
  try {
    track = group->FindLayerByName(kTrackLayer);
    if (!track) track = group->AddLayer(kTrackLayer);
  } catch (const Exception&) {
    track = nullptr;
  }
  if (!track) {
    Prompts().information(QStringLiteral("I could neither find nor create a layer \"GPS Track\". Aborting."));
    return;
  }
  // Clears the edit flag and sets visible and work, keeping the layer's other flags.
  track->SetFlags(uint16_t((track->Flags() & ~TMapLayer::lfEdit) | TMapLayer::lfVisible | TMapLayer::lfWork));
  trackLayer_ = track;
  view_->ShowLayer(track);
  view_->Redraw();
  // Each start judges its first fixes afresh.
  havePosition_ = false;
  candidateCount_ = 0;
  ConnectFixEvents(true);
  // ApplySerialConfiguration closes the port first, so the SetActive(true) that follows reopens it
  // with the new setup.
  ApplySerialConfiguration();
  receiver_->SetActive(true);
  tracking_ = true;
  // Clearing busy_ keeps a start after an interrupted dialog from dropping every fix.
  busy_ = false;
  // Tracking stays on (a unit plugged in later is opened on its arrival), but the user
  // learns why nothing comes.
  if (!receiver_->IsActive() && ReportOpenFailure)
    Prompts().information(
        QStringLiteral("The GPS port %1 could not be opened: %2").arg(receiver_->DevicePath(), receiver_->OpenError()));
}

// Turning off removes only the three fix handlers; the USB arrival and removal handlers stay set.
void TGPSFeed::ConnectFixEvents(bool on) {
  TGPS& r = *receiver_;
  if (!on) {
    r.OnPosition = nullptr;
    r.OnGeoPosition = nullptr;
    r.OnMinGPSData = nullptr;
    return;
  }
  r.OnPosition = [this](double t, double lat, double lon, TGPSQuality q, int, double, double, double) {
    GGAFix(t, lat, lon, q);
  };
  r.OnGeoPosition = [this](bool valid, double t, double lat, double lon) { GLLFix(valid, t, lat, lon); };
  r.OnMinGPSData = [this](bool warning, double t, double lat, double lon, double, double course, double) {
    RMCFix(warning, t, lat, lon, course);
  };
  // On arrival an active port is closed and reopened, and the status goes to OnStatus as
  // receiving, which that handler reports as no position yet.
  r.OnUSBDetectArrival = [this] {
    if (receiver_->IsActive()) {
      receiver_->SetActive(false);
      receiver_->SetActive(true);
    }
    if (receiver_->OnStatus) receiver_->OnStatus(nsReceiving);
  };
  r.OnUSBDetectRemove = [this] {
    if (receiver_->IsActive()) receiver_->SetActive(false);
    if (receiver_->OnStatus) receiver_->OnStatus(nsPortOpen);
  };
}

void TGPSFeed::ApplySerialConfiguration() {
  receiver_->SetActive(false);
  // The log file is named after the local date and minute, in the app data folder, which is
  // created when missing.
  if (view_->RawLogRequested()) {
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    const QString file = QDir(folder).filePath(
        QStringLiteral("Kestan Log on ") + QDateTime::currentDateTime().toString(QStringLiteral("dd-MM-yyyy hhmm")) +
        QStringLiteral(".log"));
    if (QDir().mkpath(folder) && receiver_->StartRawLog(file, kRawLogLimit)) {
      Prompts().information(QStringLiteral("Raw Kestan will be logged to \"%1\"").arg(QDir::toNativeSeparators(file)));
    } else if (!rawLogFailureShown_) {
      rawLogFailureShown_ = true;
      Prompts().information(
          QStringLiteral("The raw GPS log could not be written to \"%1\".").arg(QDir::toNativeSeparators(file)));
    }
  }
  try {
    // The test hook replaces the stored setup. A std::exception from either leaves the receiver as
    // it was.
    if (ConfigureReceiver) {
      ConfigureReceiver(*receiver_);
    } else {
      ApplyStoredGPSSetup(*receiver_);
    }
  } catch (const std::exception&) {
    // The line keeps the settings it had.
  }
}

// ---- fixes -----------------------------------------------------------------------------------

void TGPSFeed::GGAFix(double FixTime, double Latitude, double Longitude, TGPSQuality Quality) {
  // A no-fix sentence marks DGPS as lost if it was ever seen, and its position is not used.
  if (Quality == gqNoFix) {
    if (dgpsSeen_) dgpsLost_ = true;
    return;
  }
  // Plain GPS after DGPS marks DGPS lost. Any quality other than no fix and plain GPS counts as
  // differential and clears the loss.
  if (Quality == gqGPS) {
    if (dgpsSeen_) dgpsLost_ = true;
  } else {
    dgpsSeen_ = true;
    dgpsLost_ = false;
  }
  // Source levels are 1 for GLL, 2 for GGA and 3 for RMC. GGA and RMC raise the level to at least
  // their own.
  sourceLevel_ = std::max(sourceLevel_, 2);
  clock_->FixTime(FixTime);
  // Longitude enters the fix negated, as in all three handlers. GGA gives no course, so the last
  // known course stays.
  TakeFix({-Longitude, Latitude, dgpsLost_, QStringLiteral("GGA"), FixTime}, kNoCourse);
}

void TGPSFeed::GLLFix(bool Valid, double FixTime, double Latitude, double Longitude) {
  // Below RMC level the level drops to 1, so GLL positions are used whenever no RMC has been seen.
  // Once RMC has been seen (level 3), GLL is ignored.
  if (sourceLevel_ < 3) sourceLevel_ = 1;
  if (sourceLevel_ != 1 || !Valid) return;
  clock_->FixTime(FixTime);
  TakeFix({-Longitude, Latitude, dgpsLost_, QStringLiteral("GLL"), FixTime}, kNoCourse);
}

void TGPSFeed::RMCFix(bool Warning, double FixDateTime, double Latitude, double Longitude, double Course) {
  // The RMC level is raised even for warning sentences, so GLL stays ignored from then on.
  sourceLevel_ = std::max(sourceLevel_, 3);
  if (Warning) return;
  clock_->FixTime(FixDateTime);
  TakeFix({-Longitude, Latitude, dgpsLost_, QStringLiteral("RMC"), FixDateTime}, Course);
}

void TGPSFeed::TakeFix(const TGPSLogPoint& fix, double course) {
  // Fixes are dropped while a dialog holds busy_ or tracking is off.
  if (busy_ || !tracking_) return;
  // NaN and out-of-range coordinates are dropped before the jump filter, so they never become
  // candidates.
  if (!std::isfinite(fix.Latitude) || !std::isfinite(fix.Longitude) || std::fabs(fix.Latitude) > 90 ||
      std::fabs(fix.Longitude) > 180)
    return;
  const TMapXY at{fix.Longitude, fix.Latitude};
  // The jump filter: a fix far from the last accepted position is held back. Fixes in a row
  // that agree with each other move the position all the same (the first position needs two
  // of them, a jump kJumpConfirmFixes), so one outlier is dropped while a receiver that
  // really is somewhere else is followed after a few fixes.
  const auto near = [](const TMapXY& a, const TMapXY& b) { return GroundDistance(mcWGS84, a, b) <= kJumpMetres; };
  // Example for the first position: fix A gives count 1 and returns. Fix B within kJumpMetres of A
  // gives count 2 and is accepted. A fix far from A instead restarts the count at 1 from itself.
  if (!havePosition_ || !near({currentLon_, currentLat_}, at)) {
    const bool agrees = candidateCount_ > 0 && near({candidateLon_, candidateLat_}, at);
    candidateCount_ = agrees ? candidateCount_ + 1 : 1;
    candidateLon_ = at.X;
    candidateLat_ = at.Y;
    if (candidateCount_ < (havePosition_ ? kJumpConfirmFixes : 2)) return;
  }
  // Acceptance clears the candidate count, so the next jump starts counting afresh.
  candidateCount_ = 0;
  havePosition_ = true;
  currentLat_ = fix.Latitude;
  currentLon_ = fix.Longitude;
  currentFix_ = fix;
  // GGA and GLL carry no course: the last course given stays.
  if (KnownCourse(course)) {
    // The first known course also becomes previousCourse_, so the first course change is not
    // measured from an unset value.
    if (!courseKnown_) previousCourse_ = course;
    courseKnown_ = true;
    currentCourse_ = course;
  }
  // The panel is given the fix position without the offset.
  view_->Statistic(siGPSPosition, TGPSPanelFix{at, fix.Source, fix.DGPSLost});
  ShowPosition();
  if (OnFixShown) OnFixShown(fix);
}

TMapXY TGPSFeed::OffsetPosition(const TMapXY& p) const {
  // Example: OffsetDirection 90 with course 0 gives an angle of 90° plus the convergence, which
  // moves the point OffsetDistance east along true east.
  if (OffsetDistance == 0) return p;
  double e = 0, n = 0;
  int zone = 0;
  ConvertCoords(mcWGS84, mcMGA94, e, n, zone, p.X, p.Y, 0);
  // The course is from true north; grid north differs by the grid convergence (a degree or
  // two away from the zone's central meridian), which would swing the offset aside.
  double tn = 0, te = 0;
  int tz = zone;
  // Converts a point 0.001° further north in the same zone, kept below 90° near the pole.
  ConvertCoords(mcWGS84, mcMGA94, te, tn, tz, p.X, std::min(p.Y + 0.001, 89.999), zone);
  // The angle of true north measured on the grid, added so the offset follows true bearings.
  const double convergence = std::atan2(te - e, tn - n);
  const double a = (OffsetDirection + currentCourse_) * M_PI / 180.0 + convergence;
  e += OffsetDistance * std::sin(a);
  n += OffsetDistance * std::cos(a);
  TMapXY out;
  int outZone = zone;
  // Converted back to WGS84 from the zone of the first conversion.
  ConvertCoords(mcMGA94, mcWGS84, out.X, out.Y, outZone, e, n, zone);
  return out;
}

void TGPSFeed::UpdateTimer() {
  // The timer runs only in the timed modes, set by SetPointMode and SetInterval.
  if (!timerRunning_) return;
  const double now = clock_->Seconds();
  if (now < nextTick_) return;
  timerElapsed_ = true;
  // With interval 0 every fix after the tick counts. Example: nextTick_ 100, interval 20, now 147:
  // floor(47/20)+1 = 3, so the next tick is 160.
  if (interval_ <= 0) {
    nextTick_ = now;
  } else {
    // The ticks of a periodic timer started at the start time: the next one after now.
    nextTick_ += (std::floor((now - nextTick_) / interval_) + 1) * interval_;
  }
}

bool TGPSFeed::AddRecordPoint(const TMapXY& at) {
  // The map gets the point in its own system, while lastRecorded_ stays in WGS84 for
  // GroundDistance.
  const TMapXY m = ToMap(recordObject_->Map(), at);
  recordObject_->AddPoint(m.X, m.Y, 0);
  lastRecorded_ = at;
  if (OnPointRecorded) OnPointRecorded(currentFix_, at);
  return true;
}

void TGPSFeed::ShowPosition() {
  const TMapXY pos{currentLon_, currentLat_};
  // The marker, in the next colour of its cycle.
  if (marker_) {
    TMapObject* old = marker_;
    marker_ = nullptr;
    old->Destroy();
  }
  if (ShowMarker && trackLayer_) {
    // The colour index cycles 1, 2, 3, 0, … with each fix.
    markerColour_ = (markerColour_ + 1) % 4;
    const TMapXY m = ToMap(trackLayer_->Map(), pos);
    marker_ =
        TMapObject::CreatePoint(trackLayer_, m.X, m.Y, 0, kMarkerColours[markerColour_],
                                ShowMarkerLabel ? QStringLiteral("You are here") : QString(), 0x000000, 8, fuPoints);
  }
  // Recording.
  bool added = false;
  // Recording needs both a layer and a shape type, so a picked layer alone records nothing.
  if (recordLayer_ && recordType_ != 0) {
    const TMapXY at = OffsetPosition(pos);
    UpdateTimer();
    // The first point is taken at once, whatever the mode; the course change and the timer count
    // from it.
    if (!recordObject_ || recordObject_->PointCount() == 0) {
      if (!recordObject_) recordObject_ = TMapObject::Create(recordLayer_, recordType_);
      added = AddRecordPoint(at);
      addPointRequest_ = false;
      previousCourse_ = currentCourse_;  // course changes count from the shape's first point
      if (timerRunning_) {               // and time from it
        timerElapsed_ = false;
        nextTick_ = clock_->Seconds() + interval_;
      }
    } else {
      const double d = GroundDistance(mcWGS84, lastRecorded_, at);
      // A point more than kJumpMetres from the last recorded one adds nothing automatically; only
      // a manual request still adds it.
      if (d <= kJumpMetres) {
        if (pointMode_ == 0 || pointMode_ == 2) {
          // Example: interval 20 and d 19 adds nothing; at d 20 a point is added.
          if (d >= interval_) added = AddRecordPoint(at);
        } else if ((pointMode_ == 1 || pointMode_ == 3) && timerElapsed_) {
          added = AddRecordPoint(at);
          timerElapsed_ = false;
        }
        // Example: previous 350°, current 10°: the raw difference is 340, min(340, 20) = 20, and
        // 20 ≥ 3 adds a point.
        if (!added && (pointMode_ == 2 || pointMode_ == 3) && courseKnown_) {
          double change = std::fabs(currentCourse_ - previousCourse_);
          change = std::min(change, 360 - change);
          if (change >= bearingDelta_) {
            added = AddRecordPoint(at);
            previousCourse_ = currentCourse_;
          }
        }
      }
      // A manual request is used up by the point it adds.
      if (!added && pointMode_ == 4 && addPointRequest_) {
        added = AddRecordPoint(at);
        addPointRequest_ = false;
      }
    }
    if (added && beep_) view_->Beep(440, 1);
    if (highlight_ && recordObject_) view_->SelectObject(recordObject_);
  }
  view_->FeedChanged();
  // The recent path.
  if (showPath_ && trackLayer_) {
    if (!path_) {
      path_ = TMapObject::Create(trackLayer_, otLine);
      TMapStyle s = manager_->DefaultStyle();
      s.LineColor = 0x008000;
      path_->SetStyle(s);
      path_->SetFlag(TMapObject::ofNoSave, true);
    }
    // Oldest points are deleted until fewer than kPathLimit remain; the loop stops if DeletePoint
    // fails.
    if (limitPath_)
      while (path_->PointCount() >= kPathLimit && path_->DeletePoint(0)) {
      }
    const TMapXY m = ToMap(trackLayer_->Map(), pos);
    path_->AddPoint(m.X, m.Y, 0);
  }
  // Bounds are recalculated before Follow zooms to them.
  if (trackLayer_) trackLayer_->RecalcBounds();
  if (recordObject_) recordObject_->RecalcBounds();
  Follow();
  view_->Redraw();
}

void TGPSFeed::Follow() {
  const TMapXY pos{currentLon_, currentLat_};
  // Mode 1 zooms to the shape, else the record layer, else its group. Mode 2 zooms to the path,
  // else the track layer. Each mode falls back to centring on the position.
  switch (FollowMode) {
    case 1:
      if (recordObject_)
        view_->ZoomTo(recordObject_);
      else if (recordLayer_ && recordLayer_->ObjectCount() > 0)
        view_->ZoomTo(recordLayer_);
      else if (recordLayer_)
        view_->ZoomTo(recordLayer_->Group());
      else
        view_->CentreOn(pos);
      break;
    case 2:
      if (path_)
        view_->ZoomTo(path_);
      else if (trackLayer_ && trackLayer_->ObjectCount() > 0)
        view_->ZoomTo(trackLayer_);
      else
        view_->CentreOn(pos);
      break;
    default: view_->CentreOn(pos); break;
  }
}

void TGPSFeed::RemoveMarkerAndPath() {
  // Each pointer is cleared before its object is destroyed.
  for (TMapObject** o : {&marker_, &path_}) {
    TMapObject* gone = *o;
    *o = nullptr;
    if (gone) gone->Destroy();
  }
}

// ---- point modes -----------------------------------------------------------------------------

void TGPSFeed::SetPointMode(int mode) {
  // A pending manual request is dropped with every mode change.
  pointMode_ = std::clamp(mode, 0, 4);
  addPointRequest_ = false;
  // Timed modes start counting from now. The other modes stop the timer and leave it marked
  // elapsed.
  if (pointMode_ == 1 || pointMode_ == 3) {
    timerElapsed_ = false;
    // The timer runs from here; it does not wait for the interval to be set again.
    timerRunning_ = true;
    nextTick_ = clock_->Seconds() + interval_;
  } else {
    timerRunning_ = false;
    timerElapsed_ = true;
  }
}

void TGPSFeed::SetInterval(int interval) {
  interval_ = std::max(0, interval);
  // Restarts a timed mode's count from now with the new interval.
  timerRunning_ = false;
  if (pointMode_ == 1 || pointMode_ == 3) {
    timerRunning_ = true;
    nextTick_ = clock_->Seconds() + interval_;
  }
}

void TGPSFeed::SetBearingDelta(int degrees) { bearingDelta_ = std::clamp(degrees, 0, 180); }

// ---- recording -------------------------------------------------------------------------------

void TGPSFeed::SetRecordLayer(TMapLayer* layer) { recordLayer_ = layer; }

void TGPSFeed::StartRecording(int32_t type) {
  // Other types are ignored. The current shape is always finished, even when the same type is
  // asked for again.
  if (type != otPolygon && type != otLine) return;
  FinishRecording();
  if (!recordLayer_) {
    // busy_ keeps fixes out while the layer is picked. Cancelling leaves the type at 0, so nothing
    // records.
    busy_ = true;
    Prompts().information(QStringLiteral("Please choose a layer to record GPS objects to..."));
    TMapLayer* chosen = view_->PickLayer();
    busy_ = false;
    if (!chosen) return;
    recordLayer_ = chosen;
    view_->SetEditLayer(chosen);
  }
  // The named style is reloaded on each start, so a style saved meanwhile applies.
  recordLayer_->SetStyle(LoadStyle(type == otPolygon ? QStringLiteral("GPSPolygon") : QStringLiteral("GPSLine"),
                                   manager_->DefaultStyle()));
  recordType_ = type;
  view_->FeedChanged();
}

bool TGPSFeed::SaveObject(TMapObject* object) {
  if (!object || !object->Map()) return false;
  object->Map()->Save();
  return true;
}

void TGPSFeed::FinishRecording() {
  // A nested call does nothing; Reset clears the flag on every way out.
  if (finishing_) return;
  finishing_ = true;
  struct Reset {
    bool& flag;
    ~Reset() { flag = false; }
  } reset{finishing_};
  // Fields are cleared first, so fixes arriving during the name dialog cannot add to the finished
  // shape.
  TMapObject* object = recordObject_;
  recordObject_ = nullptr;
  recordType_ = 0;
  if (!object) return;
  // A shape too short to keep goes before the selection is cleared: deselecting an invalid
  // object would ask the user whether to delete what is dropped here anyway.
  if (!object->IsValid()) {
    object->Destroy();
    object = nullptr;
  }
  view_->SelectObject(nullptr);
  // A shape found invalid was destroyed above, so it is neither saved nor labelled.
  const bool saved = object && SaveObject(object);
  if (saved && NameObjects) {
    busy_ = true;
    struct Unbusy {
      bool& flag;
      ~Unbusy() { flag = false; }
    } unbusy{busy_};
    // The label goes at the shape's last point.
    const TMapPoint last = object->Point(object->PointCount() - 1);
    TMapObject* label = TMapObject::Create(object->Layer(), otLabel);
    TMapStyle ls = label->Style();
    ls.FontID = manager_->FontIDOf(QStringLiteral("Arial"));
    ls.FontHeight = 8;
    ls.FontUnits = fuPoints;
    label->SetStyle(ls);
    const std::optional<QString> name = Prompts().inputText(QString(), QStringLiteral("Object Name?"), QString());
    // Cancel or a blank name destroys the label; the saved shape stays without a name.
    if (name && !name->trimmed().isEmpty()) {
      TMapPointText p;
      p.X = last.X;
      p.Y = last.Y;
      p.Text = name->trimmed();
      label->AddPoint(p);
      // Shape and label point at each other through ExtraID; LinkedLabel follows that link.
      object->SetExtraID(label->ObjectID());
      label->SetExtraID(object->ObjectID());
      object->SetModified(true);
      SaveObject(object);
    } else {
      label->Destroy();
    }
  }
  view_->Redraw();
  view_->FeedChanged();
}

void TGPSFeed::AddPointNow() {
  // The request waits for the next accepted fix when no position can be shown now.
  addPointRequest_ = true;
  if (tracking_ && !busy_ && havePosition_) ShowPosition();
}

void TGPSFeed::ChooseRecordLayer() {
  if (recordLayer_) return;
  busy_ = true;
  struct Unbusy {
    bool& flag;
    ~Unbusy() { flag = false; }
  } unbusy{busy_};
  // Yes uses the map's "GPS" group and a layer named after today's date; No lets the user pick a
  // layer; any other answer leaves no record layer.
  const Answer a = Prompts().confirmCancel(QStringLiteral(
      "Would you like me to create/user the Layer Group \"GPS\" to record GPS data onto?   (If you choose no, you can "
      "choose/create your own Layer)"));
  TMapLayer* layer = nullptr;
  if (a == Answer::Yes) {
    TMap* map = view_->CurrentMap();
    // Unbusy clears busy_ on this early return as well.
    if (!map) return;
    TMapLayerGroup* group = map->FindLayerGroupByName(QStringLiteral("GPS"));
    if (!group) group = map->AddLayerGroup(QStringLiteral("GPS"));
    const QString name =
        QStringLiteral("GPS on ") + QLocale::system().toString(QDate::currentDate(), QLocale::ShortFormat);
    layer = group->FindLayerByName(name);
    if (!layer) layer = group->AddLayer(name);
    view_->ShowLayer(layer);
  } else if (a == Answer::No) {
    layer = view_->PickLayer();
  }
  if (!layer) return;
  recordLayer_ = layer;
  view_->SetEditLayer(layer);
}

// ---- waypoints -------------------------------------------------------------------------------

std::optional<QString> TGPSFeed::AskWaypointName(const QString& text, const QString& initial, int ownIndex) {
  QString shown = initial;
  // Cancel returns nothing, and so does the thousandth rejected try. A blank name counts as used,
  // and the entry at ownIndex is skipped so a rename may keep its own name.
  for (int attempt = 0; attempt < 1000; ++attempt) {
    const std::optional<QString> answer = Prompts().inputText(kWaypointDialog, text, shown);
    if (!answer) return std::nullopt;
    const QString name = answer->trimmed();
    bool used = name.isEmpty();
    for (int i = 0; i < int(waypoints_.size()) && !used; ++i)
      used = i != ownIndex && waypoints_[size_t(i)].Name.compare(name, Qt::CaseInsensitive) == 0;
    if (!used) return name;
    Prompts().information(QStringLiteral("Waypoint name already used"));
    // The untrimmed answer is shown again for editing.
    shown = *answer;
  }
  return std::nullopt;
}

TMapObject* TGPSFeed::MakeWaypoint(TMapLayer* layer, const TMapXY& m, const QString& name) {
  TMapObject* p = TMapObject::CreatePoint(layer, m.X, m.Y, 0, 0xFF0000, name, 0x0000FF, 8, fuPoints);
  p->SetTag(WaypointTag);
  return p;
}

void TGPSFeed::AddWaypoint() {
  if (!recordLayer_) ChooseRecordLayer();
  if (!recordLayer_) return;
  const TMapXY at = OffsetPosition({currentLon_, currentLat_});
  // The next free number: after a deletion, count + 1 may already be taken.
  QString name;
  // There are n names and n+1 candidates from n+1 to 2n+1, so one candidate is always free.
  // Example: WPT1, WPT2, WPT4: WPT4 is taken, so WPT5 is used.
  for (size_t n = waypoints_.size() + 1; n <= 2 * waypoints_.size() + 1; ++n) {
    name = waypointPrefix_ + QString::number(n);
    const bool used = std::any_of(waypoints_.begin(), waypoints_.end(), [&](const TGPSWaypointEntry& e) {
      return e.Name.compare(name, Qt::CaseInsensitive) == 0;
    });
    if (!used) break;
  }
  if (NameWaypoints) {
    busy_ = true;
    const std::optional<QString> chosen =
        AskWaypointName(QStringLiteral("Enter a name for the new waypoint, and then press enter."), name, -1);
    busy_ = false;
    // A cancelled dialog adds no waypoint.
    if (!chosen) return;
    name = *chosen;
  }
  TMapObject* p = MakeWaypoint(recordLayer_, ToMap(recordLayer_->Map(), at), name);
  SaveObject(p);
  waypoints_.push_back({name, p->ObjectID()});
  if (beep_) view_->Beep(880, 1);
  // The new waypoint becomes the selection.
  selectedWaypoint_ = int(waypoints_.size()) - 1;
  view_->FeedChanged();
  view_->Redraw();
}

void TGPSFeed::SelectWaypoint(int index) {
  selectedWaypoint_ = index >= 0 && index < int(waypoints_.size()) ? index : -1;
}

void TGPSFeed::DeleteWaypoint() {
  const int index = selectedWaypoint_;
  if (index < 0 || index >= int(waypoints_.size())) return;
  // The entry is removed even when its map object is no longer found.
  if (TMapObject* o = manager_->FindObject(waypoints_[size_t(index)].ObjectID)) {
    o->Destroy();
    view_->Redraw();
  }
  waypoints_.erase(waypoints_.begin() + index);
  // The selection moves to the next row, or the new last row, or -1 when the list is empty.
  selectedWaypoint_ = std::min(index, int(waypoints_.size()) - 1);
  view_->FeedChanged();
}

void TGPSFeed::RenameWaypoint(int index) {
  if (index < 0 || index >= int(waypoints_.size())) return;
  TGPSWaypointEntry& entry = waypoints_[size_t(index)];
  busy_ = true;
  const std::optional<QString> name = AskWaypointName(
      QStringLiteral("Modify the name of waypoint as required, and then press enter."), entry.Name, index);
  busy_ = false;
  if (!name) return;
  entry.Name = *name;
  // The point is made again at the same place with the new name, so the entry's object ID changes.
  TMapObject* old = manager_->FindObject(entry.ObjectID);
  if (old && old->Layer() && old->PointCount() > 0) {
    TMapLayer* layer = old->Layer();
    const TMapPoint at = old->Point(0);
    old->Destroy();
    TMapObject* p = MakeWaypoint(layer, {at.X, at.Y}, *name);
    SaveObject(p);
    entry.ObjectID = p->ObjectID();
  }
  view_->FeedChanged();
  view_->Redraw();
}

void TGPSFeed::ClearWaypoints() {
  while (!waypoints_.empty()) {
    // Deleting row 0 repeatedly also destroys each waypoint's map object.
    selectedWaypoint_ = 0;
    DeleteWaypoint();
  }
  selectedWaypoint_ = -1;
}

void TGPSFeed::RefreshWaypoints() {
  waypoints_.clear();
  selectedWaypoint_ = -1;
  // Only visible layers of the current map add waypoints; see AddLayerWaypoints.
  if (TMap* map = view_->CurrentMap())
    for (TMapLayerGroup* g : map->LayerGroups())
      for (TMapLayer* l : g->Layers()) AddLayerWaypoints(l);
  view_->FeedChanged();
}

void TGPSFeed::SetWaypointList(std::vector<TGPSWaypointEntry> entries) {
  waypoints_ = std::move(entries);
  selectedWaypoint_ = -1;
  view_->FeedChanged();
}

void TGPSFeed::AddLayerWaypoints(TMapLayer* layer) {
  if (!layer || !layer->Visible()) return;
  layer->EnsureLoaded();
  for (TMapObject* o : layer->Objects()) {
    // Only points tagged WaypointTag that have a linked label count, and the name comes from the
    // label.
    if (o->ObjectType() != otPoint || o->Tag() != WaypointTag) continue;
    TMapObject* label = LinkedLabel(*manager_, *o);
    if (!label) continue;
    const QString text = label->PointText(0);
    const int32_t id = o->ObjectID();
    auto it = std::find_if(waypoints_.begin(), waypoints_.end(),
                           [id](const TGPSWaypointEntry& e) { return e.ObjectID == id; });
    // Entries already listed take the label's current text.
    if (it == waypoints_.end())
      waypoints_.push_back({text, id});
    else if (it->Name != text)
      it->Name = text;
  }
}

// ---- status ----------------------------------------------------------------------------------

QString TGPSFeed::StatusText() {
  QString s;
  QString verb;
  // The verb is set only while not recording: "Points will be added every 20 metres" before a
  // shape starts, "Points added every 20 metres" during one.
  if (recordType_ == 0) {
    s = QStringLiteral("  Select ");
    if (!recordLayer_) s += QStringLiteral("a Layer, then ");
    s += QStringLiteral("Line or Polygon to begin recording. (Or press L or P .. N to stop) ");
    verb = QStringLiteral(" will be");
  } else {
    s = QStringLiteral("  Making a ") + ObjectTypeName(recordType_) + QStringLiteral(": ");
  }
  if (pointMode_ == 1 || pointMode_ == 3)
    s += QStringLiteral("  Points") + verb + QStringLiteral(" added every ") + QString::number(interval_) +
         QStringLiteral(" secs");
  else if (pointMode_ == 4)
    s += QStringLiteral("  Press P to add a point, or click the \"Add Point\"");
  else
    s += QStringLiteral("  Points") + verb + QStringLiteral(" added every ") + QString::number(interval_) +
         QStringLiteral(" metres");
  // While a shape is being recorded, its point count and its measure are appended.
  if (recordObject_)
    s += QStringLiteral(".  Recorded ") + QString::number(recordObject_->PointCount()) + QStringLiteral(" points") +
         QStringLiteral("  ") + recordObject_->MeasureText();
  return s;
}

}  // namespace trevanix
