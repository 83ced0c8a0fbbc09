// The batch conversion form offscreen: what it refuses, the folders it hands over and what
// it keeps for the next time, whichever way it closes.
#include "TempMappingDatabase.h"

#include "base/UserPrompts.h"
#include "store/db/ConfigStore.h"
#include "ui/MapFileBatchForm.h"

#include <QCheckBox>
#include <QDir>
#include <QLineEdit>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace trevanix::test {
namespace {

TEST(MapFileBatchForm, RefusesMissingFoldersAndKeepsTheFieldsWheneverItCloses) {
  ScriptedPrompts prompts;
  ScopedPrompts scoped{prompts};
  TempMappingDatabase database;
  QTemporaryDir dir;

  ui::TMapFileBatchForm form;
  EXPECT_EQ(form.windowTitle(), "Batch Conversion");
  EXPECT_EQ(form.SrcEdit->text(), "");
  EXPECT_TRUE(form.SubDirCheck->isChecked());  // subfolders unless told otherwise
  form.accept();
  EXPECT_EQ(prompts.messages.value(0), "Please choose a source folder that exists...");
  form.SrcEdit->setText(dir.filePath("nowhere"));
  form.accept();
  EXPECT_EQ(prompts.messages.size(), 2);
  form.SrcEdit->setText(dir.path());
  form.accept();
  EXPECT_EQ(prompts.messages.value(2), "Please choose a destination folder...");
  EXPECT_NE(form.result(), QDialog::Accepted);
  form.DstEdit->setText(dir.filePath("out"));
  form.SubDirCheck->setChecked(false);
  form.accept();
  EXPECT_EQ(form.result(), QDialog::Accepted);
  const TMapFileBatchInfo info = form.Info();
  EXPECT_EQ(QDir::fromNativeSeparators(info.SourceFolder), dir.path() + "/");
  EXPECT_EQ(QDir::fromNativeSeparators(info.DestinationFolder), dir.filePath("out") + "/");
  EXPECT_FALSE(info.ProcessSubdirectories);

  ui::TMapFileBatchForm again;
  EXPECT_EQ(again.SrcEdit->text(), dir.path());
  EXPECT_EQ(again.DstEdit->text(), dir.filePath("out"));
  EXPECT_FALSE(again.SubDirCheck->isChecked());
  // Cancelled, it still keeps what was typed.
  again.DstEdit->setText(dir.filePath("other"));
  again.SubDirCheck->setChecked(true);
  again.reject();
  EXPECT_EQ(ReadStr("MFB_Dst"), dir.filePath("other"));
  EXPECT_TRUE(ReadBool("MFB_SubDir", false));
}

}  // namespace
}  // namespace trevanix::test
