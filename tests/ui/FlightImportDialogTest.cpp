// The flight results import's options form: the stored choices it starts from, the options it
// gives the import, and a folder it refuses.
#include "TempMappingDatabase.h"
#include "base/UserPrompts.h"
#include "geo/CoordSystems.h"
#include "store/db/ConfigStore.h"
#include "ui/FlightImportDialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QRadioButton>
#include <QSpinBox>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace trevanix {
namespace {

TEST(FlightImportDialog, StartsFromTheStoredChoicesAndGivesThemToTheImport) {
  ScriptedPrompts prompts;
  ScopedPrompts scoped(prompts);
  test::TempMappingDatabase database;  // the choices are kept in its settings
  QTemporaryDir dir;
  WriteInt("FlightPoints", 20);
  WriteInt("TN_FontHeight", 50);
  WriteStr("MA_LastPath", dir.path());

  ui::FlightImportForm form(-3);
  EXPECT_EQ(form.folder(), dir.path());
  EXPECT_EQ(form.everyNth->value(), 20);
  EXPECT_EQ(form.symbolHeight->value(), 50);
  EXPECT_EQ(form.timezone->value(), -3);
  EXPECT_TRUE(form.latLong->isChecked());
  EXPECT_FALSE(form.grid->isEnabled());  // the grid is chosen only with UTM
  FlightOptions o = form.options();
  EXPECT_EQ(o.utmGrid, 0);
  EXPECT_FALSE(o.writeCsv);
  EXPECT_FALSE(o.dropsFromFiles);

  form.utm->setChecked(true);
  EXPECT_TRUE(form.grid->isEnabled());
  form.grid->setCurrentIndex(form.grid->findData(int(mcMGA94)));
  form.dropFiles->setChecked(true);
  form.writeCsv->setChecked(true);
  form.everyNth->setValue(5);
  form.symbolHeight->setValue(7);
  o = form.options();
  EXPECT_EQ(o.utmGrid, int(mcMGA94));
  EXPECT_TRUE(o.writeCsv);
  EXPECT_TRUE(o.dropsFromFiles);
  EXPECT_EQ(o.everyNth, 5);
  EXPECT_EQ(o.symbolHeight, 7);
  EXPECT_EQ(o.timezoneHours, -3);

  // A folder that is not there is refused and nothing is stored.
  form.folderEdit->setText(dir.filePath("gone"));
  EXPECT_FALSE(form.tryAccept());
  EXPECT_EQ(prompts.messages.size(), 1);
  EXPECT_EQ(ReadInt("FlightPoints", 0), 20);
  // OK stores the kept choices.
  form.folderEdit->setText(dir.path());
  EXPECT_TRUE(form.tryAccept());
  EXPECT_EQ(ReadInt("FlightPoints", 0), 5);
  EXPECT_EQ(ReadInt("TN_FontHeight", 0), 7);
  EXPECT_EQ(ReadStr("MA_LastPath"), dir.path());
}

}  // namespace
}  // namespace trevanix
