#pragma once
// TGPSControls: the logic of the GPS panel, below its widgets. It owns the tracking feed of
// the main view and turns the panel's buttons, menu items and keys into calls on it: the shape
// buttons (Line, Polygon, None), the point modes (automatic and manual), the option switches
// kept in the settings, the keys the main window passes on, and the route shown in the
// navigation panel. The window shows what it says (which shape button is down, what is checked
// or enabled, the status line) and asks again after each call.

#include "gps/GPSFeed.h"

#include <QString>

#include <functional>
#include <map>
#include <memory>
#include <optional>

namespace trevanix {

// Where the panel keeps its settings: the configuration store unless a test gives another.
class TGPSControlSettings {
public:
  virtual ~TGPSControlSettings() = default;
  virtual int ReadInt(const QString& key, int def);
  virtual void WriteInt(const QString& key, int value);
  bool ReadBool(const QString& key, bool def) { return ReadInt(key, def ? 1 : 0) != 0; }
  void WriteBool(const QString& key, bool on) { WriteInt(key, on ? 1 : 0); }
};

// Settings held in memory, in a table the caller may share (tests).
class TMemoryGPSControlSettings : public TGPSControlSettings {
public:
  explicit TMemoryGPSControlSettings(std::shared_ptr<std::map<QString, int>> values = {})
      : values_(values ? std::move(values) : std::make_shared<std::map<QString, int>>()) {}
  int ReadInt(const QString& key, int def) override;
  void WriteInt(const QString& key, int value) override;

private:
  std::shared_ptr<std::map<QString, int>> values_;
};

// The automatic shape settings as the dialog shows them, and the point mode they make:
// 0 metres, 1 seconds, 2 metres and course change, 3 seconds and course change.
struct TAutoShapeSettings {
  bool Seconds = false;  // "seconds" chosen instead of "metres"
  bool Course = false;   // "and when my course changes by" checked
  int Interval = 20;
  int BearingDelta = 3;
};
TAutoShapeSettings DecodeAutoShape(int pointMode, int interval, int bearingDelta);
int EncodePointMode(const TAutoShapeSettings& s);
// A field of the dialog: a whole number >= 0, else nothing ("Invalid value!").
std::optional<int> ParseAutoShapeNumber(const QString& text);
// Reads the dialog's settings from the store and writes them back (GPS_PointMode,
// GPS_Interval, GPS_BearingDelta).
TAutoShapeSettings ReadAutoShape(TGPSControlSettings& settings);
void WriteAutoShape(TGPSControlSettings& settings, const TAutoShapeSettings& s);

class TGPSControls {
public:
  enum class Shape { None, Line, Polygon };
  static constexpr int kManualMode = 4;
  static constexpr int kSmallButtons = 25;
  static constexpr int kLargeButtons = 35;

  // The feed is made here on the view; its receiver is set up by configureReceiver when
  // given (the tests), else as stored.
  TGPSControls(TGPSFeedView* view, std::unique_ptr<TGPSControlSettings> settings = {},
               std::unique_ptr<TGPSClock> clock = {}, std::function<void(TGPS&)> configureReceiver = {});
  // Stores the six switches (GPS_ShowPath, GPS_ShowPos, GPS_PosLabel, GPS_BtnSize,
  // GPS_NameWayPoints, GPS_NameObjects) and frees the feed.
  ~TGPSControls();
  TGPSControls(const TGPSControls&) = delete;
  TGPSControls& operator=(const TGPSControls&) = delete;

  TGPSFeed& Feed() { return *feed_; }
  TGPSControlSettings& Settings() { return *settings_; }

  // The view's edit layer, for the Y key (the window gives it).
  std::function<TMapLayer*()> EditLayer;

  // ---- tracking
  void SetTracking(bool on);
  bool Tracking() const { return feed_->Tracking(); }
  QString TrackingCommandCaption() const;

  // ---- shape buttons: the one that is down follows what is being recorded.
  void PressShape(Shape shape);
  Shape DownShape() const;

  // ---- point modes
  void SetPointMode(int mode);  // 0..4; stores GPS_PointModeUser
  void ChooseAutomatic();       // the stored automatic mode (GPS_PointMode)
  void ChooseManual();
  bool AutomaticChecked() const { return feed_->PointMode() != kManualMode; }
  bool ManualChecked() const { return feed_->PointMode() == kManualMode; }
  bool AddPointEnabled() const { return ManualChecked(); }
  void AddPoint();  // manual mode, while a shape is being recorded
  // After the automatic settings dialog stored new values: applies them when automatic.
  void AutoSettingsChanged();

  // ---- option switches
  bool ShowPath() const { return feed_->ShowPath(); }
  void SetShowPath(bool on);
  bool ShowPosition() const { return feed_->ShowMarker; }
  void SetShowPosition(bool on);
  bool ShowPositionLabel() const { return feed_->ShowMarkerLabel; }
  bool ShowPositionLabelEnabled() const { return feed_->ShowMarker; }
  void SetShowPositionLabel(bool on);
  bool LargeButtons() const { return largeButtons_; }
  void SetLargeButtons(bool on) { largeButtons_ = on; }
  int ButtonSize() const { return largeButtons_ ? kLargeButtons : kSmallButtons; }
  void SetFollowMode(int mode);  // 0 centre, 1 zoom to shape, 2 zoom to path

  // ---- styles of recorded shapes, kept as the named styles "GPSLine" and "GPSPolygon"
  static QString RecordStyleName(int32_t type);  // otLine or otPolygon; empty for others
  // The stored style of the type; the manager's default style while none is stored.
  TMapStyle RecordStyle(int32_t type) const;
  // Stores the style under its name. A shape of that type being recorded takes it (and so
  // do the points recorded after) and is redrawn; a shape of the other type keeps its own.
  void SetRecordStyle(int32_t type, const TMapStyle& style);

  // ---- keys the main window passes on (key released, Ctrl and Alt not held): A, L, P, N, W
  // and Y in either case. Returns whether the key was one of them. A message for the user
  // (the Y key without an edit layer) goes through Prompts().
  bool HandleKey(QChar key, bool ctrl, bool alt);

  // ---- route in the navigation panel
  int SelectedRoute() const { return selectedRoute_; }
  const QString& RouteName() const { return routeName_; }
  // Reads the route and puts its waypoints that are on loaded maps into the feed's list. Rows
  // whose object no longer exists anywhere in the database are deleted; rows of maps that are
  // not loaded stay. False when there is no such route. connection: the mapping database.
  bool LoadRoute(int routeID, const QString& connection);

private:
  TGPSFeedView* view_;
  std::unique_ptr<TGPSControlSettings> settings_;
  std::unique_ptr<TGPSFeed> feed_;
  bool pressing_ = false;
  bool largeButtons_ = false;
  int selectedRoute_ = -1;
  QString routeName_;
};

}  // namespace trevanix
