// The "Restore Data" dialog and the main window's "Restore from Backup..." driven offscreen:
// the file check, a run whose log is shown, and the window reading the restored file afresh.
#include "backup/Backup.h"
#include "backup/FakeVolumes.h"
#include "base/Progress.h"
#include "base/UserPrompts.h"
#include "store/db/ConfigStore.h"
#include "store/db/Database.h"
#include "store/model/MapLayers.h"
#include "ui/MainWindow.h"
#include "ui/MapView.h"
#include "ui/RestoreDialog.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSqlDatabase>
#include <QTemporaryDir>
#include <QTimer>
#include <zip.h>

#include <gtest/gtest.h>

namespace trevanix::test {
namespace {

// Writes a zip with one entry holding the bytes and fails the test at the first step that goes
// wrong; the bytes are only borrowed, which is enough because zip_close writes the file before
// they go out of scope.
void MakeZip(const QString& path, const std::string& name, const QByteArray& bytes) {
  int code = 0;
  zip_t* za = zip_open(path.toUtf8().constData(), ZIP_CREATE | ZIP_TRUNCATE, &code);
  ASSERT_NE(za, nullptr);
  zip_source_t* src = zip_source_buffer(za, bytes.constData(), zip_uint64_t(bytes.size()), 0);
  ASSERT_GE(zip_file_add(za, name.c_str(), src, ZIP_FL_ENC_UTF_8), 0);
  ASSERT_EQ(zip_close(za), 0);
}

// Runs `act` on the first visible top-level window of type T once it shows.
template <class T>
void WhenShown(QObject* owner, std::function<void(T&)> act) {
  // The timer belongs to the owner and fires every 20 ms, stopping after 200 tries (about 4 s) if
  // no such window shows.
  auto* poll = new QTimer(owner);
  // The counter is shared because the lambda holds copies of what it captures, and a plain int
  // copy could not count across calls.
  auto tries = std::make_shared<int>(0);
  QObject::connect(poll, &QTimer::timeout, [=] {
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* form = qobject_cast<T*>(w); form && form->isVisible()) {
        // The timer is stopped before act runs, so events processed inside act cannot fire the
        // handler again.
        poll->stop();
        poll->deleteLater();
        act(*form);
        return;
      }
    if (++*tries > 200) poll->stop();
  });
  poll->start(20);
}

struct RestoreDialog : ::testing::Test {
  QTemporaryDir dir;
  ScriptedPrompts prompts;
  ScopedPrompts scoped{prompts};
  QString dbPath() { return dir.filePath("Mapping.db"); }
};

// Three files go through CheckFile: a plain text file, a zip without a catalogue and a backup with
// one bad row, which is then restored.
TEST_F(RestoreDialog, ChecksTheFileThenRestoresAndShowsTheLog) {
  ui::TRestoreDataForm form(dbPath(), QString());
  form.TempFolder = dir.path();
  const QString text = dir.filePath("notes.txt");
  // An empty file that is not a zip.
  QFile(text).open(QIODevice::WriteOnly);
  form.edFile->setText(text);
  form.CheckFile();
  EXPECT_EQ(prompts.messages.value(0), "Restore Data\n\nFile " + text + " is not a recognized backup?!");
  EXPECT_FALSE(form.lbDatasets->isEnabled());

  const QString other = dir.filePath("other.zip");
  MakeZip(other, "readme.txt", "x");
  form.edFile->setText(other);
  form.CheckFile();
  EXPECT_TRUE(prompts.messages.value(1).startsWith("Restore Data\n\nUnable to locate catalog file in File...\n\n" +
                                                   other + "\n\nNo datasets found in this backup file?"))
      << prompts.messages.value(1).toStdString();
  EXPECT_FALSE(form.btRestore->isEnabled());

  // A document with a row that cannot be stored: restored, and the log is shown.
  const QString backup = dir.filePath("backup.ZIP");
  // Two Maps records; the second has MapID "five", which is not a number, so it cannot be stored
  // and ends up in the log.
  MakeZip(
      backup, "TTI mapping.xml",
      "<?xml version=\"1.0\"?>\r\n<root>\r\n  <tables>\r\n    <Maps>\r\n      <record>\r\n"
      "        <MapID>5</MapID>\r\n        <Description>Farm</Description>\r\n      </record>\r\n"
      "      <record>\r\n        <MapID>five</MapID>\r\n      </record>\r\n    </Maps>\r\n  </tables>\r\n</root>\r\n");
  form.edFile->setText(backup);
  form.CheckFile();
  ASSERT_EQ(form.lbDatasets->count(), 1);
  EXPECT_TRUE(form.btRestore->isEnabled());
  QString shownLog;
  bool wrapped = false;
  // Set up before Restore so the poll can read, wrap and close the log window once it appears
  // during the restore.
  WhenShown<ui::TfrmImportLog>(&form, [&](ui::TfrmImportLog& log) {
    shownLog = log.mmLog->toPlainText();
    log.cbWordWrap->setChecked(true);
    wrapped = log.mmLog->lineWrapMode() == QPlainTextEdit::WidgetWidth;
    log.btClose->click();
  });
  form.Restore();
  ASSERT_EQ(form.LastResult.Code, 0) << form.LastResult.Error.toStdString();
  EXPECT_EQ(prompts.messages.value(2), "Restore Data\n\nProcess Complete");
  EXPECT_EQ(prompts.messages.value(3),
            "Restore Data\n\nErrors were encountered restoring dataset(s).\n\nLog File ...\n\n" +
                dir.filePath("RestoreLog.txt") + "\n\n... contains a list of these errors.");
  EXPECT_TRUE(shownLog.startsWith("Maps : MapID = five, Function : FillMDBFromXMLFile() row 2, column MapID"))
      << shownLog.toStdString();
  EXPECT_TRUE(wrapped);
  EXPECT_EQ(form.BackupDir, dir.path() + "/");
}

// Abort asks before cancelling: answered No, the restore goes on; answered Yes, it is cancelled.
TEST_F(RestoreDialog, AbortAsksBeforeItCancels) {
  ui::TRestoreProgressForm progress;
  progress.begin("Preparing to Restore Data from Backup", "Preparing Dataset for Restore", "Dataset : Mapping database",
                 100);
  EXPECT_EQ(progress.lbDataset->text(), "Mapping database");
  // Two answers queued, one for the button and one for the reject.
  prompts.reply(false).reply(true);
  progress.btAbort->click();
  EXPECT_FALSE(progress.cancelled());
  // Reject stands in for the Escape key and asks the same question, answered Yes this time.
  progress.reject();  // Escape
  EXPECT_TRUE(progress.cancelled());
  EXPECT_EQ(prompts.questions.value(0), "Are you sure you wish to cancel this Restore operation?\n");
  progress.end(false);
}

// The window lets go of the database for the dialog and reads the restored file afterwards.
TEST_F(RestoreDialog, MainWindowShowsTheRestoredMaps) {
  // The archive is made while the map's description is "Before the backup", and the description is
  // changed afterwards; a restore must bring the first text back.
  const QString backup = dir.filePath("farm.zip");
  {
    ui::MainWindow window(dbPath());
    ScopedPrompts mine(prompts);
    TMap* map = window.mapView()->State().PrimaryMap();
    ASSERT_NE(map, nullptr);
    map->Description = "Before the backup";
    map->Save();
    FakeVolumes volumes;
    TBackupOptions o;
    o.ArchivePath = backup;
    o.DatabasePath = dbPath();
    o.VolumeRoot = "/";
    NullProgress none;
    // The backup is taken before the description changes, so it holds "Before the backup".
    ASSERT_EQ(DoXMLZIPBackup(o, volumes, prompts, none).Code, 0);
    map->Description = "After the backup";
    map->Save();
    WriteStrGlobal("BackupDir", dir.path() + "/");

    QAction* restore = nullptr;
    // The menu item is found by its text across every menu in the bar.
    for (QAction* menu : window.menuBar()->actions())
      for (QAction* a : menu->menu() ? menu->menu()->actions() : QList<QAction*>())
        if (a->text() == "Restore from Backup...") restore = a;
    ASSERT_NE(restore, nullptr);
    bool dialogSawClosedDatabase = false;
    WhenShown<ui::TRestoreDataForm>(&window, [&](ui::TRestoreDataForm& form) {
      // The dialog should find no open database connection, the window having let go of it.
      dialogSawClosedDatabase = QSqlDatabase::connectionNames().isEmpty();
      form.TempFolder = dir.path();
      form.edFile->setText(backup);
      form.CheckFile();
      form.Restore();
    });
    // Triggering runs the dialog; the handler restores from inside it, and the window reads the
    // restored file before the checks below.
    restore->trigger();
    EXPECT_TRUE(dialogSawClosedDatabase);
    ASSERT_NE(window.mapView(), nullptr);
    TMap* shown = window.mapView()->State().PrimaryMap();
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->Description, "Before the backup");
    EXPECT_EQ(ReadStrGlobal("BackupDir"), dir.path() + "/");  // stored in the restored file
    EXPECT_TRUE(prompts.messages.contains("Restore Data\n\nProcess Complete"));
  }
  // The restore leaves a .bak file next to the database.
  EXPECT_TRUE(QFileInfo::exists(dbPath() + ".bak"));
}

}  // namespace
}  // namespace trevanix::test
