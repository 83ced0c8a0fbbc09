// The File Finder asked about a picture that has gone missing, offscreen.
#include "ui/ImageCommands.h"

#include "base/UserPrompts.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

namespace trevanix::test {
namespace {

using ui::FileFinderDialog;

TEST(FileFinder, OkNeedsAFileThatExists) {
  QTemporaryDir dir;
  const QString gone = dir.filePath("gone.tif"), found = dir.filePath("found.tif");
  QFile f(found);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.close();
  ScriptedPrompts prompts;
  ScopedPrompts scoped(prompts);

  FileFinderDialog dialog(gone, false);
  EXPECT_EQ(dialog.windowTitle(), "File Finder");
  EXPECT_EQ(dialog.PathEdit->text(), gone);
  EXPECT_TRUE(dialog.DeleteButton->isHidden());
  bool said = false;
  for (QLabel* l : dialog.findChildren<QLabel*>())
    said |= l->text() == "The file " + gone +
                             " has gone missing - perhaps deleted, moved, or on a network drive that is not available "
                             "at this time.";
  EXPECT_TRUE(said);
  dialog.show();
  QTest::mouseClick(dialog.OkButton, Qt::LeftButton);
  EXPECT_EQ(prompts.messages, QStringList{"The chosen file cannot be found!?"});
  EXPECT_TRUE(dialog.isVisible());
  EXPECT_EQ(dialog.Result(), 0);
  dialog.PathEdit->setText(found);
  QTest::mouseClick(dialog.OkButton, Qt::LeftButton);
  EXPECT_FALSE(dialog.isVisible());
  EXPECT_EQ(dialog.Result(), 1);
  EXPECT_EQ(dialog.Path(), found);
}

TEST(FileFinder, AnswersOfLocateMissingFile) {
  ScriptedPrompts prompts;
  ScopedPrompts scoped(prompts);
  struct Case {
    bool allowDelete;
    const char* button;
    int result;
  };
  for (const Case c : {Case{true, "Delete", 2}, Case{true, "Cancel", 0}, Case{false, "Cancel", 0}}) {
    QString path = "/nowhere/photo.tif";
    QTimer::singleShot(0, [&] {
      auto* d = qobject_cast<FileFinderDialog*>(QApplication::activeModalWidget());
      ASSERT_TRUE(d);
      EXPECT_EQ(d->DeleteButton->isVisible(), c.allowDelete);
      QTest::mouseClick(QString(c.button) == "Delete" ? d->DeleteButton : d->CancelButton, Qt::LeftButton);
    });
    EXPECT_EQ(ui::LocateMissingFile(nullptr, path, c.allowDelete), c.result) << c.button;
    EXPECT_EQ(path, "/nowhere/photo.tif");
  }
}

}  // namespace
}  // namespace trevanix::test
