// The exchange-file forms driven offscreen: the export options (refusals, the extension it
// forces, the restriction it returns, what it remembers) and the import form of a new group.
#include "TempMappingDatabase.h"

#include "base/UserPrompts.h"
#include "store/db/ConfigStore.h"
#include "store/model/MapManager.h"
#include "ui/ExportDialog.h"
#include "ui/ImportLayersDialog.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QRadioButton>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace trevanix::test {
namespace {

using ui::TMapExportLayersForm;

struct ExportDialog : ::testing::Test {
  ScriptedPrompts prompts;
  ScopedPrompts scoped{prompts};
  TempMappingDatabase database;
  QTemporaryDir dir;
};

TEST_F(ExportDialog, RefusesWhatIsMissingAndRemembersTheFile) {
  TMapExportLayersForm form(".tvx");
  EXPECT_EQ(form.windowTitle(), "Export");
  EXPECT_FALSE(form.cbRestrict->isEnabled());
  form.accept();
  EXPECT_EQ(prompts.messages.value(0), "Please enter a filename...");
  form.edDir->setText(dir.filePath("north paddocks"));
  form.accept();
  EXPECT_EQ(prompts.messages.value(1), "Please choose an export option...");
  EXPECT_EQ(form.result(), QDialog::Rejected);
  // Only in view, with the partly shown ones; the file gets the format's extension.
  form.rbRestrict->setChecked(true);
  EXPECT_TRUE(form.cbRestrict->isEnabled());
  EXPECT_EQ(form.cbRestrict->currentIndex(), 1);  // excluded unless asked
  form.cbRestrict->setCurrentIndex(0);
  form.accept();
  EXPECT_EQ(form.result(), QDialog::Accepted);
  const ui::ExportChoice c = form.Choice();
  EXPECT_EQ(c.path, dir.filePath("north paddocks.tvx"));
  EXPECT_TRUE(c.restrictToVisible);
  EXPECT_TRUE(c.includePartial);
  EXPECT_EQ(prompts.messages.size(), 2);
  EXPECT_EQ(ReadStr("ME_LastFile"), dir.filePath("north paddocks.tvx"));
  EXPECT_EQ(ReadStr("MA_LastPath"), dir.path());

  // The next time it starts with that file; another extension is replaced.
  TMapExportLayersForm again(".tvx");
  EXPECT_EQ(again.edDir->text(), dir.filePath("north paddocks.tvx"));
  again.edDir->setText(dir.filePath("farm.txt"));
  again.rbAll->setChecked(true);
  again.accept();
  EXPECT_EQ(again.Choice().path, dir.filePath("farm.tvx"));
  EXPECT_FALSE(again.Choice().restrictToVisible);
  EXPECT_FALSE(again.Choice().includePartial);
}

TEST_F(ExportDialog, AFolderForFormatsThatWriteAFilePerLayer) {
  TMapExportLayersForm form("");
  form.edDir->setText(dir.filePath("shapes"));
  form.rbRestrict->setChecked(true);
  form.accept();
  ASSERT_EQ(form.result(), QDialog::Accepted);
  EXPECT_EQ(form.Choice().path, dir.filePath("shapes"));  // no extension forced on a folder
  EXPECT_FALSE(form.Choice().includePartial);
  EXPECT_EQ(ReadStr("ME_LastPath"), dir.filePath("shapes"));
  TMapExportLayersForm again("");
  EXPECT_EQ(again.edDir->text(), QDir::toNativeSeparators(dir.filePath("shapes")) + QDir::separator());
}

}  // namespace
}  // namespace trevanix::test

namespace trevanix::test {
namespace {

// The import form: a file that exists, a group name of its own, the file remembered.
TEST_F(ExportDialog, TheImportFormChecksTheFileAndTheGroupName) {
  TMapManager manager;
  manager.UseDatabase = false;
  TMap* map = TMap::Create(manager);
  map->AddLayerGroup("Boundaries");
  ui::TMapImportLayersForm form(manager);
  EXPECT_EQ(form.windowTitle(), "Import");
  EXPECT_TRUE(form.edGroup->text().startsWith("Import - ")) << form.edGroup->text().toStdString();
  const QString file = dir.filePath("farm.tvx");
  form.edDir->setText(dir.filePath("missing.tvx"));
  form.accept();
  EXPECT_EQ(prompts.messages.value(0), "Unable to find the specified file...");
  QFile f(file);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.close();
  form.FilePicked(file);  // the default name gives way to the file's
  EXPECT_EQ(form.edGroup->text(), "farm.tvx");
  form.edGroup->setText("  ");
  form.accept();
  EXPECT_EQ(prompts.messages.value(1), "No layer group name specified");
  form.edGroup->setText("BOUNDARIES");
  form.accept();
  EXPECT_EQ(prompts.messages.value(2), "A layer group \"BOUNDARIES\" already exists");
  form.FilePicked(file);  // a name the user typed stays
  EXPECT_EQ(form.edGroup->text(), "BOUNDARIES");
  form.edGroup->setText(" Fences 2026 ");
  form.accept();
  ASSERT_EQ(form.result(), QDialog::Accepted);
  EXPECT_EQ(form.Choice().groupName, "Fences 2026");
  EXPECT_EQ(form.Choice().path, file);
  EXPECT_EQ(ReadStr("MA_LastTVXFile"), file);
  EXPECT_EQ(ui::TMapImportLayersForm(manager).edDir->text(), file);
}

}  // namespace
}  // namespace trevanix::test
