// The File Finder asked about a picture that has gone missing, offscreen.
#include "ui/ImageCommands.h"

#include "base/UserPrompts.h"
#include "images/MapImage.h"
#include "store/db/Database.h"
#include "store/db/ImageStore.h"
#include "store/db/MapDatabase.h"
#include "store/model/MapManager.h"
#include "ui/MapView.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <gtest/gtest.h>

namespace trevanix::test {
namespace {

using ui::FileFinderDialog;

// An empty found.tif is created so there is a file that exists. With deleting not allowed, the
// Delete button is hidden.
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
  // The message label has no name, so every label is checked for the sentence.
  bool said = false;
  for (QLabel* l : dialog.findChildren<QLabel*>())
    said |= l->text() == "The file " + gone +
                             " has gone missing - perhaps deleted, moved, or on a network drive that is not available "
                             "at this time.";
  EXPECT_TRUE(said);
  // Shown, so that `isVisible` can show whether OK closed the dialog.
  dialog.show();
  QTest::mouseClick(dialog.OkButton, Qt::LeftButton);
  // OK on a missing path gives a message, keeps the dialog open and leaves `Result` at 0.
  EXPECT_EQ(prompts.messages, QStringList{"The chosen file cannot be found!?"});
  EXPECT_TRUE(dialog.isVisible());
  EXPECT_EQ(dialog.Result(), 0);
  dialog.PathEdit->setText(found);
  QTest::mouseClick(dialog.OkButton, Qt::LeftButton);
  EXPECT_FALSE(dialog.isVisible());
  // With a file that exists, OK closes the dialog with `Result` 1, and `Path` returns the chosen
  // file.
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
  // Delete gives 2 and Cancel gives 0. The Delete button is visible only when deleting is allowed.
  for (const Case c : {Case{true, "Delete", 2}, Case{true, "Cancel", 0}, Case{false, "Cancel", 0}}) {
    QString path = "/nowhere/photo.tif";
    // Captures `c` by reference, which holds because the modal dialog runs and ends inside
    // `LocateMissingFile` during this same pass of the loop.
    QTimer::singleShot(0, [&] {
      auto* d = qobject_cast<FileFinderDialog*>(QApplication::activeModalWidget());
      ASSERT_TRUE(d);
      EXPECT_EQ(d->DeleteButton->isVisible(), c.allowDelete);
      QTest::mouseClick(QString(c.button) == "Delete" ? d->DeleteButton : d->CancelButton, Qt::LeftButton);
    });
    EXPECT_EQ(ui::LocateMissingFile(nullptr, path, c.allowDelete), c.result) << c.button;
    // Neither answer changes the path passed in.
    EXPECT_EQ(path, "/nowhere/photo.tif");
  }
}

TEST(ImageList, FilledByDescendingDescriptionWithCornersAndTheSelection) {
  QTemporaryDir dir;
  ScriptedPrompts prompts;
  ScopedPrompts scoped(prompts);
  {
    TMapDatabase loader;
    TMapManager manager;
    OpenMappingDatabase(dir.filePath("Mapping.db"), manager, loader);
    auto row = [](int32_t id, const char* description, const char* system, bool inDb) {
      TImageRow r;
      r.ImageID = id;
      r.Description = description;
      r.CoordSystem = system;
      r.ImageInMemo = inDb;
      r.ImagePath = QString("/photos/%1.tif").arg(id);
      r.Bounds = TMapRect{147.5, -35.25, 147.75, -35.5};
      return r;
    };
    WriteImageRow(row(1, "Alpha", "WGS84", false));
    WriteImageRow(row(2, "Charlie", "WGS84", true));
    WriteImageRow(row(3, "Bravo", "Martian", false));
    TImageRow precision = row(4, "Delta", "WGS84", false);
    precision.Generated = true;
    WriteImageRow(precision);

    QTreeWidget list;
    list.setColumnCount(6);
    // Without the third argument's flag the generated row 4 is left out. The rest are listed by
    // description, descending: Charlie, Bravo, Alpha.
    ui::FillImageList(&list, 1, false, -1, -1, -1);
    ASSERT_EQ(list.topLevelItemCount(), 3);
    EXPECT_EQ(list.topLevelItem(0)->text(0), "Charlie");
    // An image kept in the database shows `<In DB>` instead of a path.
    EXPECT_EQ(list.topLevelItem(0)->text(1), "<In DB>");
    EXPECT_EQ(list.topLevelItem(0)->text(2), "WGS84");
    EXPECT_FALSE(list.topLevelItem(0)->text(3).isEmpty());
    // Columns 3 and 5 hold corners that differ, since the bounds span 0.25° each way.
    EXPECT_NE(list.topLevelItem(0)->text(3), list.topLevelItem(0)->text(5));  // north-west and south-east differ
    EXPECT_EQ(list.topLevelItem(1)->text(0), "Bravo");
    EXPECT_EQ(list.topLevelItem(1)->text(2), "Unknown: Martian");
    // An unknown coordinate system gets no corner columns, only three.
    EXPECT_EQ(list.topLevelItem(1)->columnCount(), 3);
    EXPECT_EQ(list.topLevelItem(2)->text(1), "/photos/1.tif");
    EXPECT_EQ(list.currentItem(), list.topLevelItem(2));
    // The image id is kept in column 0's user data; id 1 is made current.
    EXPECT_EQ(list.currentItem()->data(0, Qt::UserRole).toInt(), 1);
    // With the flag set, only the generated row is listed.
    ui::FillImageList(&list, -1, true, -1, -1, -1);
    ASSERT_EQ(list.topLevelItemCount(), 1);
    EXPECT_EQ(list.topLevelItem(0)->text(0), "Delta");
    CloseMappingDatabase(manager);
  }
  CloseAllConnections();
}

// Checks that the missing-picture question comes only once drawing has finished, and is not asked
// again after Cancel.
TEST(FileFinder, AskedAfterTheViewIsDrawnNeverWhileDrawing) {
  QTemporaryDir dir;
  ScriptedPrompts prompts;  // any other question fails the test
  ScopedPrompts scoped(prompts);
  {
    TMapDatabase loader;
    TMapManager manager;
    OpenMappingDatabase(dir.filePath("Mapping.db"), manager, loader);
    RegisterImagePictures(manager);
    TImageRow row;
    row.ImageID = 5;
    row.Description = "Gone";
    row.CoordSystem = "WGS84";
    // The image row points at a file that never exists, so drawing object 5 finds it missing.
    row.ImagePath = dir.filePath("gone.tif");
    row.Bounds = TMapRect{147.0, -35.0, 147.01, -35.01};
    WriteImageRow(row);
    TMap* map = TMap::Create(manager);
    TMapLayer* layer = map->AddLayerGroup("Photos")->AddLayer("Aerial Photos");
    TMapObject* o = TMapObject::Create(layer, otImage);
    o->AddPoint(147.0, -35.0, 0);
    o->AddPoint(147.01, -35.01, 0);
    o->SetExtraID(5);
    o->RecalcBounds();
    TakePendingMissingImages();

    ui::TMapView view(&manager);
    view.resize(320, 240);
    view.show();
    view.State().AddMap(map);
    view.State().SetExtent(146.99, -34.99, 147.02, -35.02);
    int asked = 0, finishedWhenAsked = -1;
    bool drawingWhenAsked = true;
    QString askedPath;
    QTimer poll;
    // Every 5 ms, looks for the File Finder. When it is up, records the drawing state and the path
    // shown, then cancels.
    QObject::connect(&poll, &QTimer::timeout, [&] {
      auto* d = qobject_cast<FileFinderDialog*>(QApplication::activeModalWidget());
      if (!d) return;
      ++asked;
      finishedWhenAsked = view.PicturesFinished();
      drawingWhenAsked = view.Drawing();
      askedPath = d->PathEdit->text();
      d->CancelButton->click();
    });
    view.Redraw();
    // No event loop runs here, so the poll timer cannot fire and no dialog can open during
    // drawing.
    view.FinishDrawing();  // draws without an event loop: nothing can be asked here
    EXPECT_EQ(asked, 0);
    EXPECT_GE(view.PicturesFinished(), 1);
    // Polling starts only now; `qWait` runs events for 300 ms, in which the question appears once.
    poll.start(5);
    QTest::qWait(300);
    EXPECT_EQ(asked, 1);
    EXPECT_GE(finishedWhenAsked, 1);
    // When asked, the view had already finished at least one picture and was no longer drawing.
    EXPECT_FALSE(drawingWhenAsked);
    EXPECT_EQ(askedPath, dir.filePath("gone.tif"));
    // After Cancel the object is left with no picture.
    EXPECT_EQ(o->Picture(), nullptr);
    // Cancelled: the image is not asked about again at the next drawing.
    view.Redraw();
    view.FinishDrawing();
    QTest::qWait(200);
    // A new drawing after Cancel asks nothing more, and no other question was put.
    EXPECT_EQ(asked, 1);
    EXPECT_TRUE(prompts.questions.isEmpty());
    poll.stop();
    CloseMappingDatabase(manager);
  }
  CloseAllConnections();
}

}  // namespace
}  // namespace trevanix::test
