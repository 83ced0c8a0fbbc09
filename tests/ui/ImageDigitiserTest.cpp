// The image digitiser window and the "Export Image" dialog, offscreen: a picture without a
// georeference placed by clicking points on it, the limits of point entry, and exports.
#include "ui/ImageDigitiser.h"

#include "ui/ExportToBitmap.h"
#include "ui/MapView.h"

#include "base/UserPrompts.h"
#include "images/MapImage.h"
#include "store/db/Database.h"
#include "store/db/ImageStore.h"
#include "store/db/MapDatabase.h"
#include "store/model/MapManager.h"

#include <QCheckBox>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <cmath>
#include <gtest/gtest.h>

namespace trevanix::test {
namespace {

using ui::ImageDigitiserForm;

// The placement the clicks are checked against: 2 m pixels from (500000, 6100000) in MGA94
// zone 55 for a picture of 200 x 100 pixels.
constexpr double kW = 500000, kN = 6100000, kPx = 2;

// Holds the temporary directory, the scripted prompts and the open mapping database for one test.
// The members are built in the order declared: the directory comes first and goes last, so it is
// deleted only after the destructor's body has closed the database inside it. The prompts come
// before the scope that installs them, because that scope holds a reference to them.
struct DigitiserDb {
  QTemporaryDir dir;
  ScriptedPrompts prompts;
  ScopedPrompts scoped{prompts};
  TMapDatabase loader;
  TMapManager manager;
  DigitiserDb() { OpenMappingDatabase(dir.filePath("Mapping.db"), manager, loader); }
  // The manager is closed before every connection is dropped; both happen while the database file
  // still exists in the directory.
  ~DigitiserDb() {
    CloseMappingDatabase(manager);
    CloseAllConnections();
  }
  // A solid dark green picture whose top-left pixel is white. The Transparency test relies on both
  // colours: the button takes the white corner (0xFFFFFF), and a shift-press in the middle finds
  // the green (0x008000).
  QString Picture(const QString& name, int w, int h) {
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(Qt::darkGreen);
    image.setPixel(0, 0, qRgb(255, 255, 255));
    const QString path = dir.filePath(name);
    // A failed save is reported, but the path is still returned, so the test goes on and fails
    // later where the file is read.
    EXPECT_TRUE(image.save(path));
    return path;
  }
  // Loads the picture, names it and saves it, then returns the ImageID it has after the save. A
  // West of 0, as in the default argument, leaves the bounds as LoadFromFile set them, so the
  // picture is registered without a placement.
  int32_t Register(const QString& path, const QString& description, const TMapRect& bounds = {}) {
    TMapImage image;
    image.LoadFromFile(manager, path);
    image.Description = description;
    if (bounds.West != 0) image.Bounds = bounds;
    image.Save(manager);
    return image.ImageID;
  }
};

// Flooring the widget position of a pixel's centre keeps the click inside that picture pixel. For
// example, a centre at (40.5, 20.5) is clicked at (40, 20).
void Click(ImageDigitiserForm& form, QPoint pixel, Qt::KeyboardModifiers keys = {}) {
  // The widget pixel that holds the centre of the picture's pixel.
  const QPointF c = form.PictureView->WidgetAt(pixel);
  QTest::mouseClick(form.PictureView, Qt::LeftButton, keys, QPoint(int(std::floor(c.x())), int(std::floor(c.y()))));
}

TEST(ImageDigitiser, PlacesAPictureFromPointsClickedOnIt) {
  DigitiserDb db;
  const QString scan = db.Picture("scan.bmp", 200, 100);
  const int32_t scanID = db.Register(scan, "Scan");
  // An already placed picture, so that the list has two entries and the Scan must be picked out of
  // them.
  db.Register(db.Picture("photo.bmp", 40, 20), "Photo", {147, -35, 147.004, -35.002});

  ImageDigitiserForm form(db.manager);
  form.resize(900, 600);
  form.show();
  // Clicks sent before the window is exposed could miss the list.
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
  EXPECT_EQ(form.windowTitle(), "Bitmap Digitiser / Viewer");
  ASSERT_EQ(form.ImageList->topLevelItemCount(), 2);
  QTreeWidgetItem* item = form.ImageList->topLevelItem(0);
  EXPECT_EQ(item->text(0), "Scan");
  // A click on the item's centre only selects it; Return is what opens the image.
  QTest::mouseClick(form.ImageList->viewport(), Qt::LeftButton, {}, form.ImageList->visualItemRect(item).center());
  EXPECT_FALSE(form.ImageShown());  // one click only selects
  QTest::keyClick(form.ImageList, Qt::Key_Return);
  ASSERT_TRUE(form.ImageShown()) << db.prompts.messages.join('|').toStdString();
  EXPECT_EQ(form.Image().ImageID, scanID);
  EXPECT_EQ(form.StatusPanels[3]->text(), "Image Info: Pixels: 200W x 100H, 78Kb");

  // Points are entered only on the page "Digitise Image".
  Click(form, {20, 10});
  // A press before the Digitise button is pressed adds no point and gives exactly one message.
  ASSERT_EQ(db.prompts.messages.size(), 1) << db.prompts.messages.join('|').toStdString();
  EXPECT_TRUE(db.prompts.messages.back().startsWith("Press the \"Digitise Points\" button"));
  QTest::mouseClick(form.DigitiseButton, Qt::LeftButton);
  EXPECT_EQ(form.Pages->currentIndex(), 1);
  EXPECT_FALSE(form.SaveButton->isEnabled());

  // Each press asks for the position of the pixel pressed (row from the top); the answer
  // gives the placement's position of that pixel's lower-left corner.
  std::vector<QPoint> asked;
  // Stands in for the question dialog. Row 10 from the top is row 89 from the bottom, so pressing
  // (20, 10) gives e = 500000 + 20 * 2 = 500040 and n = 6100000 - 200 + 89 * 2 = 6099978. These
  // are converted to longitude and latitude before they are returned.
  form.AskPoint = [&](int& x, int& row, double& lon, double& lat, int& zone) {
    asked.emplace_back(x, row);
    const double e = kW + x * kPx, n = kN - 100 * kPx + (100 - row - 1) * kPx;
    ConvertCoords(mcMGA94, mcWGS84, lon, lat, zone, e, n, 55);
    zone = 0;
    return true;
  };
  Click(form, {20, 10});
  // One point is not enough to place the picture, so Save stays off.
  EXPECT_FALSE(form.SaveButton->isEnabled());
  Click(form, {180, 90});
  ASSERT_EQ(asked, (std::vector<QPoint>{{20, 10}, {180, 90}}));
  ASSERT_EQ(form.Points().size(), 2u);
  // 100 - 10 - 1 = 89: the row is counted upward from the bottom edge.
  EXPECT_EQ(form.Points()[0].y, 89);  // counted from the bottom
  EXPECT_EQ(form.Points()[1].y, 9);
  EXPECT_TRUE(form.SaveButton->isEnabled());
  // Two points are enough to recover the placement exactly: 200 pixels of 2 m give 500400 for the
  // east edge, and 100 pixels give 6099800 for the south edge.
  EXPECT_EQ(form.Corners().mga.West, kW);
  EXPECT_EQ(form.Corners().mga.North, kN);
  EXPECT_EQ(form.Corners().mga.East, kW + 200 * kPx);
  EXPECT_EQ(form.Corners().mga.South, kN - 100 * kPx);

  // A press within 5 pixels of a point edits it; the sixth point is refused.
  Click(form, {183, 87});
  // (183, 87) is 3 pixels from (180, 90) on each axis. It edits that point, and the question is
  // asked for the stored pixel, not for the pixel pressed.
  EXPECT_EQ(asked.back(), QPoint(180, 90));
  EXPECT_EQ(form.Points().size(), 2u);
  // Three new points far from the others bring the count to the limit of five.
  Click(form, {100, 50});
  Click(form, {60, 70});
  Click(form, {140, 20});
  EXPECT_EQ(form.Points().size(), 5u);
  const size_t messages = db.prompts.messages.size();
  // A sixth point away from every other point is refused with a message.
  Click(form, {10, 95});
  EXPECT_EQ(form.Points().size(), 5u);
  ASSERT_EQ(db.prompts.messages.size(), messages + 1);
  EXPECT_EQ(db.prompts.messages.back(), "Maximum number of coordinate pairs entered.");

  // Nothing that changes the image while the points are entered.
  QTest::mouseClick(form.CloseButton, Qt::LeftButton);
  // Closing is blocked while points are being entered.
  EXPECT_TRUE(form.isVisible());
  EXPECT_EQ(db.prompts.messages.back(),
            "Please finish digitising your image via the Save or Cancel buttons before proceeding...");

  // Save leaves the digitise page and stores all five pairs for the image.
  QTest::mouseClick(form.SaveButton, Qt::LeftButton);
  EXPECT_EQ(form.Pages->currentIndex(), 0);
  EXPECT_EQ(ReadImageDigitiseRows(scanID).size(), 5u);
  const std::optional<TImageRow> row = ReadImageRow(scanID);
  ASSERT_TRUE(row);
  double e = 0, n = 0;
  int zone = 0;
  // Converts the stored north-west corner back to MGA94. The zone comes back as 55, found from the
  // longitude.
  ConvertCoords(mcWGS84, mcMGA94, e, n, zone, row->Bounds.West, row->Bounds.North, 0);
  EXPECT_NEAR(e, kW, 0.01);
  EXPECT_NEAR(n, kN, 0.01);
  EXPECT_EQ(zone, 55);
  // Once the picture is placed, its edges can be edited and show a value.
  EXPECT_TRUE(form.WestEdit->isEnabled());
  EXPECT_FALSE(form.WestEdit->text().isEmpty());

  QTest::mouseClick(form.OkButton, Qt::LeftButton);
  EXPECT_FALSE(form.isVisible());
  EXPECT_EQ(form.result(), QDialog::Accepted);
}

TEST(ImageDigitiser, TransparencyReplaceAndReadTvm) {
  DigitiserDb db;
  const QString scan = db.Picture("scan.bmp", 200, 100);
  const int32_t id = db.Register(scan, "Scan");
  ImageDigitiserForm form(db.manager);
  form.show();
  // Shows the image by ID, without going through the list.
  form.ShowImage(id);
  ASSERT_TRUE(form.ImageShown());

  // "Transparency..." takes the top-left pixel once; a second time only says so.
  QTest::mouseClick(form.TransparencyButton, Qt::LeftButton);
  ASSERT_TRUE(ReadImageRow(id)->Transparent);
  // The white top-left pixel that Picture set.
  EXPECT_EQ(ReadImageRow(id)->TransparentColour, 0xFFFFFF);
  QTest::mouseClick(form.TransparencyButton, Qt::LeftButton);
  EXPECT_TRUE(db.prompts.messages.back().startsWith("A default transparent colour has already been selected."));
  // Shift and a press: the colour under it, turned off with "Opaque".
  form.AskTransparency = [](int32_t& colour) {
    EXPECT_EQ(colour, 0x008000);  // dark green as a Windows colour
    return 2;
  };
  Click(form, {100, 50}, Qt::ShiftModifier);
  EXPECT_FALSE(ReadImageRow(id)->Transparent);

  // "Read TVM " reads the chosen file by its own extension, even with a header beside the picture.
  TMapImage beside;
  beside.LoadPicture(scan);
  beside.Bounds = {140, -30, 140.01, -30.01};
  beside.WriteHeaderFile(db.dir.filePath("chosen.gbm"));
  QFile gbm(db.dir.filePath("chosen.gbm"));
  ASSERT_TRUE(gbm.open(QIODevice::WriteOnly));
  // The grid file puts the corners at 500000 to 500400 E and 6099800 to 6100000 N in zone 55.
  // Easting 500000 lies on the zone's central meridian, 147 degrees, so the west edge must come
  // out near 147 degrees.
  gbm.write("[CoordSystem]\nGrid=MGA55\n \n[Coords]\nTop=6100000\nLeft=500000\nBottom=6099800\nRight=500400\n");
  gbm.close();
  // The next file question is answered with the .gbm file.
  db.prompts.reply(db.dir.filePath("chosen.gbm"));
  QTest::mouseClick(form.ReadTVMButton, Qt::LeftButton);
  const TMapRect placed = ReadImageRow(id)->Bounds;
  // 140 would mean the placement was taken from the header written above instead of from the
  // chosen file.
  EXPECT_GT(placed.West, 146.9);  // MGA zone 55, not the header's 140 degrees
  EXPECT_LT(placed.West, 147.1);

  // A description edited in the list is the image's new description.
  ASSERT_EQ(form.ImageList->topLevelItemCount(), 1);
  // Changing the item's text alone is enough to update the stored row.
  form.ImageList->topLevelItem(0)->setText(0, "Renamed scan");
  EXPECT_EQ(ReadImageRow(id)->Description, "Renamed scan");
  EXPECT_EQ(form.ImageList->topLevelItem(0)->text(0), "Renamed scan");

  // Selecting the same file again replaces the image: the old row and its points go.
  WriteImageDigitiseRows(id, {{1, 2, -35, 147, 0}});
  // The answers, in order: the file to select, yes to replacing, and the new description.
  db.prompts.reply(scan).reply(true).reply(QStringLiteral("Scan again"));
  QTest::mouseClick(form.SelectImageButton, Qt::LeftButton);
  EXPECT_FALSE(ReadImageRow(id));
  EXPECT_TRUE(ReadImageDigitiseRows(id).empty());
  ASSERT_TRUE(form.ImageShown());
  EXPECT_NE(form.Image().ImageID, id);
  EXPECT_EQ(form.Image().Description, "Scan again");
  // The old row is gone and only the new one remains, while the picture file stays on disk.
  EXPECT_EQ(FetchValue("SELECT COUNT(*) FROM Images").toInt(), 1);
  EXPECT_TRUE(QFileInfo::exists(scan));

  // Delete: refused for a write-protected image; otherwise asked, and the file stays.
  const int32_t again = form.Image().ImageID;
  // Write protection is set straight in the table, so the next delete must be refused.
  ExecSQL("UPDATE Images SET WriteProtect=1 WHERE ImageID=?", {again});
  form.ImageList->setCurrentItem(form.ImageList->topLevelItem(0));
  form.DeleteSelected();
  EXPECT_EQ(db.prompts.messages.back(), "This image cannot be deleted as it is being used in a VRT Project");
  ExecSQL("UPDATE Images SET WriteProtect=0 WHERE ImageID=?", {again});
  // Yes to the delete question that follows.
  db.prompts.reply(true);
  form.DeleteSelected();
  EXPECT_TRUE(db.prompts.questions.back().startsWith("Delete all references to the image Scan again\"?"));
  EXPECT_FALSE(ReadImageRow(again));
  EXPECT_FALSE(form.ImageShown());
  EXPECT_EQ(form.ImageList->topLevelItemCount(), 0);
  // Deleting removes the references but not the picture file.
  EXPECT_TRUE(QFileInfo::exists(scan));
}

TEST(ImageDigitiser, KeepsItsBackgroundColourBetweenOpenings) {
  DigitiserDb db;
  {
    ImageDigitiserForm form(db.manager);
    EXPECT_EQ(form.PictureView->Background, QColor(Qt::white));  // the default
    form.show();
    // The colour is changed on the open form; closing the form with Close counts as a rejection.
    form.PictureView->Background = QColor(255, 0, 0);
    QTest::mouseClick(form.CloseButton, Qt::LeftButton);
    EXPECT_EQ(form.result(), QDialog::Rejected);
  }
  // A new form on the same manager starts with the red set before, not with the white default.
  ImageDigitiserForm again(db.manager);
  EXPECT_EQ(again.PictureView->Background, QColor(255, 0, 0));
}

TEST(ExportKnownImage, ExportsTheImageClicked) {
  DigitiserDb db;
  const int32_t id = db.Register(db.Picture("photo.bmp", 40, 20), "Photo", {147, -35, 147.004, -35.002});
  ui::TMapExportImageForm form;
  form.show();
  ASSERT_EQ(form.ImageList->topLevelItemCount(), 1);
  // Export stays off until an image is clicked.
  EXPECT_FALSE(form.ExportButton->isEnabled());
  QTreeWidgetItem* item = form.ImageList->topLevelItem(0);
  QTest::mouseClick(form.ImageList->viewport(), Qt::LeftButton, {}, form.ImageList->visualItemRect(item).center());
  EXPECT_TRUE(form.ExportButton->isEnabled());
  // The item carries the image's ID, which is what the export uses.
  EXPECT_EQ(item->data(0, Qt::UserRole).toInt(), id);
  // A path without an extension: the export adds .bmp and .tvm, and a .gbm is written beside them.
  db.prompts.reply(db.dir.filePath("out"));
  QTest::mouseClick(form.ExportButton, Qt::LeftButton);
  EXPECT_EQ(db.prompts.messages.back(),
            "Exported to " + db.dir.filePath("out.bmp") + " and " + db.dir.filePath("out.tvm"));
  EXPECT_EQ(QImage(db.dir.filePath("out.bmp")).size(), QSize(40, 20));
  EXPECT_TRUE(QFileInfo::exists(db.dir.filePath("out.gbm")));
}

TEST(ExportToBitmap, OkNeedsBothBoxesAndRefusesARegisteredName) {
  DigitiserDb db;
  db.Register(db.Picture("photo.bmp", 40, 20), "Photo", {147, -35, 147.004, -35.002});
  ui::TfrmExportBMP dialog;
  dialog.show();
  EXPECT_EQ(dialog.windowTitle(), "Export to Bitmap");
  EXPECT_TRUE(dialog.HeaderCheck->isChecked());
  EXPECT_FALSE(dialog.OkButton->isEnabled());
  // The description alone does not enable OK; the path is needed as well.
  QTest::keyClicks(dialog.DescriptionEdit, "  photo ");
  EXPECT_FALSE(dialog.OkButton->isEnabled());
  QTest::keyClicks(dialog.PathEdit, db.dir.filePath("grab"));
  EXPECT_TRUE(dialog.OkButton->isEnabled());
  // "  photo " is trimmed to "photo", which matches the registered "Photo" even though the case
  // differs. The dialog therefore stays open, and the path gains .bmp.
  QTest::mouseClick(dialog.OkButton, Qt::LeftButton);
  EXPECT_TRUE(dialog.isVisible());
  ASSERT_FALSE(db.prompts.messages.isEmpty());
  EXPECT_TRUE(db.prompts.messages.back().startsWith("An Image with the description \nyou sepecified already exists."));
  EXPECT_EQ(dialog.DescriptionEdit->text(), "photo");
  EXPECT_EQ(dialog.PathEdit->text(), db.dir.filePath("grab.bmp"));
  dialog.DescriptionEdit->clear();
  EXPECT_FALSE(dialog.OkButton->isEnabled());
  // A description that no image has is accepted, and the dialog closes.
  QTest::keyClicks(dialog.DescriptionEdit, "North block");
  QTest::mouseClick(dialog.OkButton, Qt::LeftButton);
  EXPECT_FALSE(dialog.isVisible());
  EXPECT_EQ(dialog.result(), QDialog::Accepted);
}

TEST(ExportToBitmap, TheGrabIsTheDrawnViewRegisteredInItsOwnSystem) {
  DigitiserDb db;
  TMap* map = TMap::Create(db.manager);
  map->Description = "Square";
  map->SetCoordSystem(mcMGA94);
  map->SetZone(55);
  // A rectangle 200 m wide and 100 m high, from 500100 to 500300 E and 6099800 to 6099900 N.
  TMapObject* o = TMapObject::Create(map->AddLayerGroup("Farm")->AddLayer("Paddocks"), otPolygon);
  for (const auto& [e, n] :
       {std::pair{500100.0, 6099900.0}, {500300.0, 6099900.0}, {500300.0, 6099800.0}, {500100.0, 6099800.0}})
    o->AddPoint(e, n, 0);
  o->RecalcBounds();
  ui::TMapView view(&db.manager);
  view.resize(200, 100);
  view.show();
  view.State().AddMap(map);
  // West, north, east, south: a view 400 m wide and 300 m high that contains the rectangle.
  view.State().SetExtent(500000, 6100000, 500400, 6099700);
  const QImage picture = ui::RenderViewPicture(view);
  // The grab is one pixel larger than DrawRect's width and height on each axis.
  ASSERT_EQ(picture.size(), QSize(view.State().DrawRect().Width() + 1, view.State().DrawRect().Height() + 1));
  int drawn = 0;
  // Counts the pixels of the middle row that are not white.
  for (int x = 0; x < picture.width(); ++x) drawn += picture.pixelColor(x, picture.height() / 2) != QColor(Qt::white);
  EXPECT_GT(drawn, 0);  // the paddock's edges cross the middle row

  // Fires once the modal export dialog's event loop is running inside SaveScreenGrabCommand, then
  // fills in the dialog and presses OK.
  QTimer::singleShot(0, [&] {
    auto* d = qobject_cast<ui::TfrmExportBMP*>(QApplication::activeModalWidget());
    ASSERT_TRUE(d);
    d->DescriptionEdit->setText("Square view");
    d->PathEdit->setText(db.dir.filePath("square.jpg"));
    QTest::mouseClick(d->OkButton, Qt::LeftButton);
  });
  ui::SaveScreenGrabCommand(nullptr, view, picture);
  EXPECT_EQ(db.prompts.messages.back(), ScreenGrabSavedText(db.dir.filePath("square.jpg")));
  // The grab is registered as an image under the path given in the dialog.
  const std::optional<int32_t> id = FindImageByPath(db.dir.filePath("square.jpg"));
  ASSERT_TRUE(id);
  const TImageRow row = *ReadImageRow(*id);
  EXPECT_EQ(row.CoordSystem, "MGA94");
  EXPECT_EQ(row.Zone, 55);
  // The stored bounds are the view's extent, kept in MGA94 zone 55 rather than converted to
  // longitude and latitude.
  EXPECT_DOUBLE_EQ(row.Bounds.West, view.State().Extent().West);
  EXPECT_DOUBLE_EQ(row.Bounds.South, view.State().Extent().South);
  EXPECT_EQ(QImage(db.dir.filePath("square.jpg")).size(), picture.size());
  EXPECT_TRUE(QFileInfo::exists(db.dir.filePath("square.tvm")));
}

}  // namespace
}  // namespace trevanix::test
