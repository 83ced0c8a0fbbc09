#pragma once
// TGPSFeed: live tracking. It ties one receiver (TGPS) to one map view: the current position
// as a marker, the recent path, shapes recorded point by point on a chosen layer (by
// distance, time, course change or on demand), named waypoints at the position, an antenna
// offset for what is recorded, and the view kept on the position.
//
// The feed knows the view only through TGPSFeedView (the window implements it over its map
// view; the command line and the tests with what they need), and time only through
// TGPSClock, so tests run it with scripted fixes and a clock they set.
//
// Positions inside the feed are WGS84 longitude (east positive) and latitude; what is put on
// a layer is converted into the coordinate system of the layer's map.

#include "gps/GPS.h"
#include "store/model/MapManager.h"

#include <QElapsedTimer>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace trevanix {

// One fix inside the feed.
struct TGPSLogPoint {
  double Longitude = 0;  // degrees, east positive
  double Latitude = 0;
  bool DGPSLost = false;
  QString Source;      // "GGA", "GLL" or "RMC"
  double FixTime = 0;  // days, as the receiver reported it (time of day for GGA and GLL)
};

// What the feed needs of the view it serves. Everything but CurrentMap may do nothing.
class TGPSFeedView {
public:
  virtual ~TGPSFeedView() = default;
  // The map new layer groups go into (the view's current map); nullptr when there is none.
  virtual TMap* CurrentMap() = 0;
  virtual void Statistic(TStatisticID id, const TStatisticData& data) {
    (void)id;
    (void)data;
  }
  virtual void ShowLayer(TMapLayer* layer) { (void)layer; }
  virtual void SetEditLayer(TMapLayer* layer) { (void)layer; }
  // nullptr clears the selection.
  virtual void SelectObject(TMapObject* object) { (void)object; }
  virtual void CentreOn(const TMapXY& position) { (void)position; }  // WGS84
  virtual void ZoomTo(TMapObject* object) { (void)object; }
  virtual void ZoomTo(TMapLayer* layer) { (void)layer; }
  virtual void ZoomTo(TMapLayerGroup* group) { (void)group; }
  virtual void Redraw() {}
  // The layer picker; nullptr when the user cancels.
  virtual TMapLayer* PickLayer() { return nullptr; }
  // The one way the feed makes a sound; silent where there is no one to hear it.
  virtual void Beep(int hertz, int ms) {
    (void)hertz;
    (void)ms;
  }
  // Whether the user asks for the raw log when the line is set up (Shift held).
  virtual bool RawLogRequested() { return false; }
  // The status line or the waypoint list changed.
  virtual void FeedChanged() {}
};

// Seconds on some steady scale. Fixes are reported to it first, so a clock can follow the
// receiver's own times (a replayed log); the live clock ignores them.
class TGPSClock {
public:
  virtual ~TGPSClock() = default;
  virtual double Seconds() = 0;
  virtual void FixTime(double days) { (void)days; }
};

// The computer's steady clock.
class TSteadyGPSClock : public TGPSClock {
public:
  TSteadyGPSClock() { timer_.start(); }
  double Seconds() override { return double(timer_.nsecsElapsed()) / 1e9; }

private:
  QElapsedTimer timer_;
};

// The receiver's fix times: seconds of the last fix reported, counted on across midnight.
class TFixTimeGPSClock : public TGPSClock {
public:
  double Seconds() override { return seconds_; }
  void FixTime(double days) override;

private:
  double seconds_ = 0;
  double lastOfDay_ = -1;
  double dayBase_ = 0;
};

// An entry of the waypoint list: its name and the waypoint object.
struct TGPSWaypointEntry {
  QString Name;
  int32_t ObjectID = 0;
};

class TGPSFeed {
public:
  // Fixes farther than this from the last accepted position are taken for jumps; recording
  // ignores fixes this far from the last recorded point.
  static constexpr double kJumpMetres = 20000;
  // Fixes in a row, each within kJumpMetres of the one before, that move the position
  // after a jump (the first position needs two).
  static constexpr int kJumpConfirmFixes = 3;
  static constexpr int kPathLimit = 500;
  static constexpr double kNoCourse = 999;
  static constexpr qint64 kRawLogLimit = 500000;
  static constexpr uint32_t kMarkerColours[4] = {0xFF0000, 0x008000, 0x0000FF, 0x000000};

  // EMapError "Must have an owner for GPSFeed" without a view. Without a clock the
  // computer's steady clock is used.
  explicit TGPSFeed(TGPSFeedView* view, std::unique_ptr<TGPSClock> clock = {});
  ~TGPSFeed();
  TGPSFeed(const TGPSFeed&) = delete;
  TGPSFeed& operator=(const TGPSFeed&) = delete;

  TGPS& Receiver() { return *receiver_; }
  // How the receiver is set up before it opens: by default as stored (the simulation file
  // when one is set, else "GPS_Setup" and the port paths). The command line and the tests
  // give their own.
  std::function<void(TGPS&)> ConfigureReceiver;
  // Starting to track says why the line could not be opened (through Prompts()).
  bool ReportOpenFailure = true;

  // ---- tracking
  bool Tracking() const { return tracking_; }
  void SetTracking(bool on);
  TMapLayer* TrackLayer() const { return trackLayer_; }

  // ---- recording
  // type: otPolygon or otLine.
  void StartRecording(int32_t type);
  void FinishRecording();
  void AddPointNow();
  int32_t RecordType() const { return recordType_; }
  TMapObject* RecordObject() const { return recordObject_; }
  TMapLayer* RecordLayer() const { return recordLayer_; }
  void SetRecordLayer(TMapLayer* layer);
  // Asks where to record when no layer is set: the group "GPS" (Yes), the layer picker (No).
  void ChooseRecordLayer();

  // ---- point modes: 0 every N metres, 1 every N seconds, 2 metres and course change,
  // 3 seconds and course change, 4 manual
  int PointMode() const { return pointMode_; }
  void SetPointMode(int mode);
  int Interval() const { return interval_; }
  void SetInterval(int interval);
  int BearingDelta() const { return bearingDelta_; }
  void SetBearingDelta(int degrees);

  // ---- waypoints
  void AddWaypoint();
  void DeleteWaypoint();
  void RenameWaypoint(int index);
  void ClearWaypoints();
  void RefreshWaypoints();
  // Replaces the list (a route read into the navigation panel); the objects are not touched.
  void SetWaypointList(std::vector<TGPSWaypointEntry> entries);
  void AddLayerWaypoints(TMapLayer* layer);
  const std::vector<TGPSWaypointEntry>& Waypoints() const { return waypoints_; }
  int SelectedWaypoint() const { return selectedWaypoint_; }
  void SelectWaypoint(int index);

  // ---- switches (the four below are stored in the settings when changed)
  bool ShowPath() const { return showPath_; }
  void SetShowPath(bool on);
  bool Beep() const { return beep_; }
  void SetBeep(bool on);
  bool Highlight() const { return highlight_; }
  void SetHighlight(bool on);
  bool LimitPath() const { return limitPath_; }
  void SetLimitPath(bool on);
  bool ShowMarker = true;
  bool ShowMarkerLabel = true;
  bool NameWaypoints = true;
  bool NameObjects = false;    // ask a name for each finished shape
  int FollowMode = 2;          // 0 centre, 1 zoom to the shape, 2 zoom to the path, 3 centre
  double OffsetDirection = 0;  // degrees clockwise from the course
  double OffsetDistance = 0;   // metres

  QString StatusText();

  // ---- what the feed holds
  TMapXY CurrentPosition() const { return {currentLon_, currentLat_}; }
  double CurrentCourse() const { return currentCourse_; }
  int SourceLevel() const { return sourceLevel_; }
  bool DGPSLost() const { return dgpsLost_; }
  TMapObject* MarkerObject() const { return marker_; }
  TMapObject* PathObject() const { return path_; }
  // Every point added to the record object: the fix and where it was recorded (WGS84,
  // after the antenna offset).
  std::function<void(const TGPSLogPoint& fix, const TMapXY& recorded)> OnPointRecorded;
  // Every fix shown (after the jump filter), once it is on the map.
  std::function<void(const TGPSLogPoint& fix)> OnFixShown;

  // The fix handlers, as the receiver's events call them.
  void GGAFix(double FixTime, double Latitude, double Longitude, TGPSQuality Quality);
  void GLLFix(bool Valid, double FixTime, double Latitude, double Longitude);
  void RMCFix(bool Warning, double FixDateTime, double Latitude, double Longitude, double Course);

private:
  void ApplySerialConfiguration();
  void ConnectFixEvents(bool on);
  void TakeFix(const TGPSLogPoint& fix, double course);
  void ShowPosition();
  void UpdateTimer();
  bool AddRecordPoint(const TMapXY& position);
  TMapXY OffsetPosition(const TMapXY& position) const;
  void RemoveMarkerAndPath();
  bool SaveObject(TMapObject* object);
  std::optional<QString> AskWaypointName(const QString& text, const QString& initial, int ownIndex);
  TMapObject* MakeWaypoint(TMapLayer* layer, const TMapXY& position, const QString& name);
  void Follow();
  void ReadSettings();
  void StoreSwitch(const char* key, bool on);

  class Watch;
  friend class Watch;
  void Forget(TMapObject* object, TMapLayer* layer, TMapLayerGroup* group, TMap* map);

  TGPSFeedView* view_;
  std::unique_ptr<TGPSClock> clock_;
  std::unique_ptr<TGPS> receiver_;
  TMapManager* manager_;
  std::unique_ptr<Watch> watch_;

  bool tracking_ = false;
  bool busy_ = false;
  bool finishing_ = false;
  // Held while alive: Watch forgets what the manager destroys.
  TMapLayer* trackLayer_ = nullptr;
  TMapLayer* recordLayer_ = nullptr;
  int32_t recordType_ = 0;
  TMapObject* recordObject_ = nullptr;
  TMapObject* marker_ = nullptr;
  TMapObject* path_ = nullptr;
  int markerColour_ = -1;  // index into kMarkerColours of the last marker

  double currentLat_ = -31.97269444, currentLon_ = 115.8486667;
  bool havePosition_ = false;  // a fix passed the jump filter
  double candidateLat_ = 0, candidateLon_ = 0;
  int candidateCount_ = 0;  // fixes in a row near the candidate that were held back
  double currentCourse_ = 0, previousCourse_ = 0;
  bool courseKnown_ = false;
  TGPSLogPoint currentFix_;
  int sourceLevel_ = 0;
  bool dgpsSeen_ = false, dgpsLost_ = false;
  TMapXY lastRecorded_{};  // WGS84, the record object's last point

  int pointMode_ = 0;
  int interval_ = 20;
  int bearingDelta_ = 3;
  bool timerRunning_ = false;
  double nextTick_ = 0;
  bool timerElapsed_ = true;
  bool addPointRequest_ = false;

  bool showPath_ = true, beep_ = true, highlight_ = true, limitPath_ = true;
  QString waypointPrefix_ = QStringLiteral("WPT");
  std::vector<TGPSWaypointEntry> waypoints_;
  int selectedWaypoint_ = -1;
  bool satelliteDataSeen_ = false;
  bool rawLogFailureShown_ = false;
};

}  // namespace trevanix
