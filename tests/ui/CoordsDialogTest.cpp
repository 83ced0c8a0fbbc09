// The dialog "Coordinates" and the zone picker, driven offscreen.
#include "TempMappingDatabase.h"
#include "base/UserPrompts.h"
#include "geo/CoordSystems.h"
#include "geo/CoordText.h"
#include "store/db/ConfigStore.h"
#include "store/db/Database.h"
#include "store/db/MapDatabase.h"
#include "ui/CoordsDialog.h"

#include <QComboBox>
#include <QLineEdit>
#include <QSpinBox>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

namespace trevanix::test {
namespace {

using ui::TMapGetCoordsForm;

// A fresh mapping database holds the dialog's settings.
struct CoordsDialog : ::testing::Test {
  // Recording prompts are installed for each test, so the messages from refused input can be read
  // back.
  ScriptedPrompts prompts;
  ScopedPrompts scoped{prompts};
  // The settings the dialog stores on closing go into this fresh database, where ReadInt finds
  // them.
  TempMappingDatabase database;
};

TEST_F(CoordsDialog, GridEntryGivesThePositionInTheTarget) {
  TMapGetCoordsForm form(mcGDA94, false);
  EXPECT_EQ(form.GridSystemCombo->currentText(), "MGA94");  // MapGridCoordSys defaults to item 1
  EXPECT_TRUE(form.EastingEdit->text().isEmpty());
  form.Pages->setCurrentIndex(0);
  // The surrounding spaces are accepted, so the easting is read as 273741.297.
  form.EastingEdit->setText(" 273741.297 ");
  form.NorthingEdit->setText("5796489.777");
  form.ZoneEdit->setText("55");
  // TryAccept reads the grid page and leaves the position in the form's target system. With the
  // GDA94 target here, X is a longitude near 144.42 and Y is a southern latitude near -37.95.
  ASSERT_TRUE(form.TryAccept());
  EXPECT_NEAR(form.X, 144.424867889, 2e-8);
  EXPECT_NEAR(form.Y, -37.951033417, 2e-8);

  // An unreadable northing stops the accept, and the message quotes the text as it was typed.
  form.NorthingEdit->setText("57x");
  EXPECT_FALSE(form.TryAccept());
  ASSERT_FALSE(prompts.messages.isEmpty());
  EXPECT_EQ(prompts.messages.last(), "'57x' is not a valid floating point value");

  // the zone field shows only for zoned systems
  form.GridSystemCombo->setCurrentIndex(2);  // NZMG
  // setCurrentIndex does not emit activated, because Qt emits it only on user choice. Emitting it
  // here runs the handler that hides the zone field for NZMG.
  emit form.GridSystemCombo->activated(2);
  EXPECT_TRUE(form.ZoneEdit->isHidden());
}

TEST_F(CoordsDialog, GeographicEntryInEachFormat) {
  // Each case writes the same place in one of the formats: 0 degrees, minutes and seconds; 1
  // degrees and decimal minutes; 2 decimal degrees. For example, 147° 30' 15.5" is 147°
  // 30.258333', which is 147.504306°.
  const struct {
    int format;
    QString lon, lat;
  } cases[] = {
      {0, "147\u00B0 30' 15.500 \"", "35\u00B0 15' 30.250 \""},
      {1, "147\u00B0 30.258333'", "35\u00B0 15.504167'"},
      {2, "147.504306", "35.258403"},
  };
  for (const auto& c : cases) {
    TMapGetCoordsForm form(mcWGS84, false);
    form.Pages->setCurrentIndex(1);
    form.FormatCombo->setCurrentIndex(c.format);
    form.LongitudeEdit->setText(c.lon);
    form.LatitudeEdit->setText(c.lat);
    // The hemisphere comes from the buttons, not from a sign: East gives a positive X, and South
    // turns 35.258403 into a negative Y.
    form.WestButton->setChecked(false);
    form.EastButton->setChecked(true);
    form.SouthButton->setChecked(true);
    ASSERT_TRUE(form.TryAccept()) << c.format << " " << prompts.messages.join('|').toStdString();
    EXPECT_NEAR(form.X, 147 + 30 / 60.0 + 15.5 / 3600, 2e-6) << c.format;
    EXPECT_NEAR(form.Y, -(35 + 15 / 60.0 + 30.25 / 3600), 2e-6) << c.format;
    EXPECT_EQ(form.FormatCombo->currentIndex(), 0);  // OK reads in degrees, minutes and seconds
  }

  // into a grid target the zone comes back too
  TMapGetCoordsForm grid(mcMGA94, false);
  grid.Pages->setCurrentIndex(1);
  grid.FormatCombo->setCurrentIndex(2);
  grid.LongitudeEdit->setText("147.000000");
  grid.LatitudeEdit->setText("35.000000");
  ASSERT_TRUE(grid.TryAccept());
  // Longitude 147 falls in zone 55, on its central meridian, so the grid X is 500000 to within a
  // centimetre.
  EXPECT_EQ(grid.Zone, 55);
  EXPECT_NEAR(grid.X, 500000, 0.01);

  // out of range latitude: the range message, the dialog stays
  TMapGetCoordsForm bad(mcWGS84, false);
  bad.Pages->setCurrentIndex(1);
  bad.FormatCombo->setCurrentIndex(2);
  bad.LongitudeEdit->setText("147.000000");
  bad.LatitudeEdit->setText("95.000000");
  EXPECT_FALSE(bad.TryAccept());
  // The South button makes the typed 95 read as -95, which is out of range, so the form stays open
  // and the message shows the signed value.
  EXPECT_TRUE(prompts.messages.last().startsWith("Invalidate Latitude (north/south) of -95")) << prompts.messages.last().toStdString();
}

// "Go to Coordinates" opens at the view's centre on both pages; a minus typed into latitude or
// longitude means south or west.
TEST_F(CoordsDialog, TheLatitudeLongitudePageStartsAtThePresetPlace) {
  TMapGetCoordsForm grid(mcMGA94, false);
  // The grid preset is carried over to the latitude/longitude page. Accepting from that page
  // converts back to the same easting, northing and zone.
  grid.Preset(692000, 6098000, 55);
  grid.Pages->setCurrentIndex(1);
  ASSERT_TRUE(grid.TryAccept()) << prompts.messages.join('|').toStdString();
  EXPECT_NEAR(grid.X, 692000, 0.05);  // seconds to the thousandth: a few centimetres
  EXPECT_NEAR(grid.Y, 6098000, 0.05);
  EXPECT_EQ(grid.Zone, 55);

  TMapGetCoordsForm geo(mcWGS84, false);
  // The signs of the preset choose the buttons: -35.3 checks South and 149.1 checks East.
  geo.Preset(149.1, -35.3, 0);
  EXPECT_TRUE(geo.SouthButton->isChecked());
  EXPECT_TRUE(geo.EastButton->isChecked());
  geo.Pages->setCurrentIndex(1);
  // A minus typed into longitude flips East to West. A minus typed into latitude leaves South
  // checked, so the result is -149.1, -35.3.
  QTest::keyClick(geo.LongitudeEdit, Qt::Key_Minus);
  EXPECT_TRUE(geo.WestButton->isChecked());
  QTest::keyClick(geo.LatitudeEdit, Qt::Key_Minus);
  EXPECT_TRUE(geo.SouthButton->isChecked());
  ASSERT_TRUE(geo.TryAccept());
  EXPECT_NEAR(geo.X, -149.1, 1e-6);
  EXPECT_NEAR(geo.Y, -35.3, 1e-6);
}

TEST_F(CoordsDialog, SwitchingFormatsKeepsThePosition) {
  TMapGetCoordsForm form(mcWGS84, false);
  form.FormatCombo->setCurrentIndex(0);
  form.LatitudeEdit->setText("27\u00B0 30' 00.000 \"");
  form.LongitudeEdit->setText("153\u00B0 15' 00.000 \"");
  // On a format change the last read position is written out again: 27° 30' 00" becomes 27.500000.
  form.FormatCombo->setCurrentIndex(2);
  EXPECT_EQ(form.LatitudeEdit->text(), "27.500000");
  form.FormatCombo->setCurrentIndex(0);
  EXPECT_EQ(form.LatitudeEdit->displayText(), "27\u00B0 30' 00.000 \"");
  form.LongitudeEdit->clear();  // a blank field is not read: the last position stays
  form.FormatCombo->setCurrentIndex(1);
  // The cleared longitude is skipped, but the latitude still converts, giving 27° 30.000000'.
  EXPECT_EQ(form.LatitudeEdit->text(), "27\u00B0 30.000000'");
}

TEST_F(CoordsDialog, SettingsAreStoredOnClosingAndReadOnOpening) {
  {
    TMapGetCoordsForm form(mcWGS84, false);
    form.Pages->setCurrentIndex(1);
    form.FormatCombo->setCurrentIndex(2);
    form.DatumCombo->setCurrentIndex(1);
    form.GridSystemCombo->setCurrentIndex(0);
    // Closing through reject writes the page, format, datum and grid system under the four keys
    // read below.
    form.reject();  // Cancel stores them as well
  }
  // The default of -1 would show a missing key, since every stored index here is 0, 1 or 2.
  EXPECT_EQ(ReadInt("GCF_Page", -1), 1);
  EXPECT_EQ(ReadInt("MapCoordSysFormat", -1), 2);
  EXPECT_EQ(ReadInt("MapGeogCoordSys", -1), 1);
  EXPECT_EQ(ReadInt("MapGridCoordSys", -1), 0);
  TMapGetCoordsForm again(mcWGS84, false);
  EXPECT_EQ(again.Pages->currentIndex(), 1);
  EXPECT_EQ(again.FormatCombo->currentIndex(), 2);
  // The stored indexes come back as items: datum 1 is GDA94 and grid system 0 is AMG84.
  EXPECT_EQ(again.DatumCombo->currentText(), "GDA94");
  EXPECT_EQ(again.GridSystemCombo->currentText(), "AMG84");
  EXPECT_EQ(again.LatitudeEdit->displayText(), "00.000000");
}

TEST_F(CoordsDialog, PresetFromAPosition) {
  TMapGetCoordsForm form(mcGDA94, false);
  form.Preset(147.0, -35.0, 0);
  // A position preset in GDA94 fills the grid page to one decimal. 147, -35 gives 500000.0 and
  // 6126956.9 in zone 55, the same point the converter writes as 6126956.936.
  EXPECT_EQ(form.EastingEdit->text(), "500000.0");
  EXPECT_EQ(form.NorthingEdit->text(), "6126956.9");
  EXPECT_EQ(form.ZoneEdit->text(), "55");
  TMapGetCoordsForm none(mcGDA94, false);
  // A preset at (0, 0) leaves the grid fields blank.
  none.Preset(0, 0, 0);
  EXPECT_TRUE(none.EastingEdit->text().isEmpty());
}

TEST_F(CoordsDialog, ZonePickerColumnsAndSystemLists) {
  ui::TPickZoneForm picker;
  picker.resize(800, 300);
  // The picker starts at zone 50. Clicks at the left and right edges of an 800-pixel picture give
  // zones 49 and 56.
  EXPECT_EQ(picker.SelectedZone(), 50);
  picker.PictureClicked(5);
  EXPECT_EQ(picker.SelectedZone(), 49);
  picker.PictureClicked(795);
  EXPECT_EQ(picker.SelectedZone(), 56);

  QComboBox combo;
  SetDefaultCoordSystem(mcMGA94);
  // The grid set fills three items with the system value as item data. The current item follows
  // the default system when it is in the set and falls back to item 0 otherwise, so WGS84 gives
  // AMG84.
  ui::FillCoordSystemCombo(&combo, kGridSystemSet);
  ASSERT_EQ(combo.count(), 3);
  EXPECT_EQ(combo.itemText(0), "AMG84");
  EXPECT_EQ(combo.itemData(2).toInt(), int(mcNZMG));
  EXPECT_EQ(combo.currentText(), "MGA94");
  SetDefaultCoordSystem(mcWGS84);
  ui::FillCoordSystemCombo(&combo, kGridSystemSet);
  EXPECT_EQ(combo.currentText(), "AMG84");
}

}  // namespace
}  // namespace trevanix::test
