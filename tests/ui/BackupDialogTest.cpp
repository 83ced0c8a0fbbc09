// The "Backup Data" dialog driven offscreen on volumes played by the test: what it opens with,
// how the name and the volume box follow each other, the refusal of a bad name, and a run.
#include "TempMappingDatabase.h"
#include "backup/FakeVolumes.h"

#include "backup/Backup.h"
#include "base/UserPrompts.h"
#include "store/db/ConfigStore.h"
#include "ui/BackupDialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace trevanix::test {
namespace {

using ui::TBackupData;

struct BackupDialog : ::testing::Test {
  ScriptedPrompts prompts;
  ScopedPrompts scoped{prompts};
  TempMappingDatabase database;
  QTemporaryDir media;
  FakeVolumes volumes;
  QString home, stick;

  void SetUp() override {
    home = media.filePath("home");
    stick = media.filePath("stick");
    QDir().mkpath(home);
    QDir().mkpath(stick);
    volumes.volumes << TVolume{home, "/dev/sda2", "home", false, false, true, 1 << 30, 1 << 29}
                    << TVolume{stick, "/dev/sdb1", "STICK", true, false, true, 8 << 20, 4 << 20};
  }
  QString DatabasePath() { return database.dir.filePath("Mapping.db"); }
};

TEST_F(BackupDialog, OpensWithTheDefaultNameOnTheHomeVolume) {
  WriteStrGlobal("BackupDir", "5");  // a number there is no folder
  TBackupData form(volumes, DatabasePath(), home);
  EXPECT_EQ(form.windowTitle(), "Backup Data");
  EXPECT_EQ(ReadStrGlobal("BackupDir"), "");
  form.FillDefaultName(QDateTime(QDate(2007, 2, 16), QTime(14, 30)));
  EXPECT_EQ(form.SelectedRoot(), home);
  EXPECT_TRUE(form.edFile->text().startsWith(home + "/Mapping Backup/Mapping Backup 2007-"))
      << form.edFile->text().toStdString();
  EXPECT_TRUE(form.edFile->text().endsWith("-16 1430.ZIP"));
  EXPECT_EQ(form.lbDatasets->selectedItems().size(), 1);
  EXPECT_TRUE(form.cbVerify->isChecked());
  EXPECT_FALSE(form.cbDeleteOld->isEnabled());  // a fixed disk
  EXPECT_TRUE(form.btBackup->isEnabled());
  form.lbDatasets->clearSelection();
  EXPECT_FALSE(form.btBackup->isEnabled());
  form.lbDatasets->selectAll();
  form.edFile->setText("  ");
  EXPECT_FALSE(form.btBackup->isEnabled());
}

TEST_F(BackupDialog, NameAndVolumeBoxFollowEachOther) {
  WriteBool("BackupDeleteOld", true);
  TBackupData form(volumes, DatabasePath(), home);
  EXPECT_FALSE(form.cbDeleteOld->isChecked());  // unchecked while the option is disabled
  // A name on the stick selects the stick, where removing old backups can be chosen.
  form.edFile->setText(stick + "/x/y");
  emit form.edFile->editingFinished();
  EXPECT_EQ(form.edFile->text(), stick + "/x/y.zip");
  EXPECT_EQ(form.SelectedRoot(), stick);
  EXPECT_TRUE(form.cbDeleteOld->isEnabled());
  form.cbDeleteOld->setChecked(true);
  // Choosing the home volume moves the name there, and the option goes off.
  form.cbDrive->setCurrentIndex(form.cbDrive->findData(home));
  EXPECT_EQ(form.edFile->text(), home + "/x/y.zip");
  EXPECT_FALSE(form.cbDeleteOld->isEnabled());
  EXPECT_FALSE(form.cbDeleteOld->isChecked());
  // Refused characters cannot be typed; "/" can.
  int pos = 0;
  QString text = "/a;b";
  EXPECT_EQ(form.edFile->validator()->validate(text, pos), QValidator::Invalid);
  text = "/a/b c";
  EXPECT_EQ(form.edFile->validator()->validate(text, pos), QValidator::Acceptable);
}

TEST_F(BackupDialog, RefusesABadNameAndRunsTheBackupWithAGoodOne) {
  TBackupData form(volumes, DatabasePath(), home);
  form.edFile->setText(stick + "//farm.zip");
  form.Backup();
  ASSERT_EQ(prompts.messages.size(), 1);
  EXPECT_EQ(prompts.messages[0],
            "Please specify a valid Path and Filename before proceeding.\n\n"
            "eg. \"/media/usb/My Backup Folder/Backup.zip\"");
  EXPECT_TRUE(QDir(stick).isEmpty());

  form.edFile->setText(stick + "/Farm/farm");
  form.cbVerify->setChecked(true);
  form.Backup();
  EXPECT_EQ(form.LastResult, 0);
  EXPECT_EQ(prompts.messages.value(1), "Backup Data\nProcess Complete");
  EXPECT_TRUE(IsBackupArchive(stick + "/Farm/farm.zip"));
  EXPECT_EQ(form.result(), QDialog::Accepted);
  EXPECT_EQ(ReadStrGlobal("BackupDir"), stick + "/Farm/");
  EXPECT_EQ(ReadStrGlobal("BackupDrive"), stick);
  EXPECT_TRUE(ReadBool("BackupVerify", false));
  // The next opening starts in that folder.
  TBackupData again(volumes, DatabasePath(), home);
  EXPECT_TRUE(again.edFile->text().startsWith(stick + "/Farm/Mapping Backup ")) << again.edFile->text().toStdString();
  EXPECT_EQ(again.SelectedRoot(), stick);
}

TEST_F(BackupDialog, AbortAsksBeforeItCancels) {
  ui::TBackupProgressForm progress;
  progress.begin("Backup Data", "Destination File : /media/stick/a&b.zip", "Processing Datasets :", 100);
  EXPECT_EQ(progress.lbDestination->text(), "/media/stick/a&b.zip");
  prompts.reply(false).reply(true);
  progress.btAbort->click();
  EXPECT_FALSE(progress.cancelled());
  progress.setInformation("Verifying Backup :");
  progress.reject();  // Escape
  EXPECT_TRUE(progress.cancelled());
  EXPECT_EQ(prompts.questions, QStringList({"Are you sure you wish to cancel this Backup operation?",
                                            "Are you sure you wish to cancel this Verifying Backup operation?"}));
  progress.btAbort->click();  // cancelled already: no further question
  EXPECT_EQ(prompts.questions.size(), 2);
  progress.end(false);
}

}  // namespace
}  // namespace trevanix::test
