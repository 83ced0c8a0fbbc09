#pragma once
// The small dialogs of the GPS panel's options menu: the automatic shape settings, the GPS
// offset and the waypoint prefix.

#include <QDialog>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QRadioButton;

namespace trevanix {
class TGPSControlSettings;
class TGPSFeed;
}  // namespace trevanix

namespace trevanix::ui {

// "GPS Automatic Shape Settings": a point every N metres or seconds, and at course changes of
// at least M degrees; OK stores GPS_PointMode, GPS_Interval and GPS_BearingDelta.
class AutoShapeSettingsForm : public QDialog {
  Q_OBJECT
public:
  AutoShapeSettingsForm(TGPSControlSettings& settings, QWidget* parent = nullptr);
  void accept() override;  // refuses a field that is not a whole number >= 0: "Invalid value!"
  QLineEdit *IntervalEdit, *BearingEdit;
  QRadioButton *MetresRadio, *SecondsRadio;
  QCheckBox* CourseCheck;

private:
  TGPSControlSettings& settings_;
};

// "GPS Offset Settings": where recorded points go beside the reported position. OK sets the
// feed's offset (not stored: the next feed starts from the stored one).
class GPSOffsetForm : public QDialog {
  Q_OBJECT
public:
  GPSOffsetForm(TGPSFeed& feed, QWidget* parent = nullptr);
  void accept() override;  // a distance that is not a number raises the conversion error
  QLineEdit* DistanceEdit;
  QComboBox* SideCombo;

private:
  TGPSFeed& feed_;
};

// "Default Waypoint Prefix": WayPointPrefix ("WPT" when empty); an empty field clears it.
class WaypointPrefixForm : public QDialog {
  Q_OBJECT
public:
  explicit WaypointPrefixForm(QWidget* parent = nullptr);
  void accept() override;
  QLineEdit* PrefixEdit;
};

}  // namespace trevanix::ui
