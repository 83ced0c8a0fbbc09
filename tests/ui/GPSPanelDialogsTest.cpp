// The GPS panel's small dialogs: automatic shape settings, offset and waypoint prefix.
#include "TempMappingDatabase.h"

#include "base/Errors.h"
#include "base/UserPrompts.h"
#include "gps/GPSControls.h"
#include "ui/GPSPanelDialogs.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QRadioButton>

#include <gtest/gtest.h>

namespace trevanix::test {
namespace {

// The stored mode 3 opens as the seconds choice with the course box ticked, and the bearing field
// shows 3 though the map holds no GPS_BearingDelta entry.
TEST(GPSPanelDialogs, AutoShapeSettingsRefuseBadNumbersAndStoreTheMode) {
  ScriptedPrompts prompts;
  ScopedPrompts scoped(prompts);
  auto values = std::make_shared<std::map<QString, int>>();
  (*values)["GPS_PointMode"] = 3;
  (*values)["GPS_Interval"] = 12;
  // The settings write into the shared map, so the test reads back what accept stored.
  TMemoryGPSControlSettings settings(values);
  ui::AutoShapeSettingsForm form(settings);
  EXPECT_EQ(form.windowTitle(), "GPS Automatic Shape Settings");
  EXPECT_TRUE(form.SecondsRadio->isChecked() && form.CourseCheck->isChecked());
  EXPECT_EQ(form.IntervalEdit->text(), "12");
  EXPECT_EQ(form.BearingEdit->text(), "3");
  // A negative interval is refused with one message; the dialog is not accepted and the mode is
  // not written.
  form.IntervalEdit->setText("-4");
  form.accept();
  EXPECT_EQ(prompts.messages, QStringList{"Invalid value!"});
  EXPECT_NE(form.result(), QDialog::Accepted);
  EXPECT_EQ(values->at("GPS_PointMode"), 3);
  form.IntervalEdit->setText("25");
  form.BearingEdit->setText("10");
  // Metres with the course box still ticked stores mode 2.
  form.MetresRadio->setChecked(true);
  form.accept();
  EXPECT_EQ(form.result(), QDialog::Accepted);
  EXPECT_EQ(values->at("GPS_PointMode"), 2);
  EXPECT_EQ(values->at("GPS_Interval"), 25);
  EXPECT_EQ(values->at("GPS_BearingDelta"), 10);
}

// A feed view with no current map, enough to build a TGPSFeed here.
struct NoView : TGPSFeedView {
  TMap* CurrentMap() override { return nullptr; }
};

TEST(GPSPanelDialogs, OffsetAndPrefix) {
  ScriptedPrompts prompts;
  ScopedPrompts scoped(prompts);
  TempMappingDatabase database;
  NoView view;
  TGPSFeed feed(&view);
  // Direction -90 shows as Left; choosing the side at index 1 then stores 90.
  feed.OffsetDirection = -90;
  feed.OffsetDistance = 1.5;
  ui::GPSOffsetForm offset(feed);
  EXPECT_EQ(offset.DistanceEdit->text(), "1.5");
  EXPECT_EQ(offset.SideCombo->currentText(), "Left");
  offset.DistanceEdit->setText("two");
  // Text that is not a number throws EConvertError out of accept and leaves the distance at 1.5.
  EXPECT_THROW(offset.accept(), EConvertError);
  EXPECT_EQ(feed.OffsetDistance, 1.5);
  offset.DistanceEdit->setText("2.75");
  offset.SideCombo->setCurrentIndex(1);
  offset.accept();
  EXPECT_EQ(feed.OffsetDistance, 2.75);
  EXPECT_EQ(feed.OffsetDirection, 90);

  ui::WaypointPrefixForm prefix;
  EXPECT_EQ(prefix.PrefixEdit->text(), "WPT");
  prefix.PrefixEdit->setText("Gate");
  prefix.accept();
  EXPECT_EQ(ReadStr("WayPointPrefix"), "Gate");
  ui::WaypointPrefixForm again;
  EXPECT_EQ(again.PrefixEdit->text(), "Gate");
  // An empty prefix is stored as the empty string, yet a new form then shows WPT again.
  again.PrefixEdit->clear();
  again.accept();
  EXPECT_EQ(ReadStr("WayPointPrefix"), "");
  EXPECT_EQ(ui::WaypointPrefixForm().PrefixEdit->text(), "WPT");
}

}  // namespace
}  // namespace trevanix::test
