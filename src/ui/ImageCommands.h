#pragma once
// The commands that bring pictures onto the map: "Import Image...", "Aerial Photo Mosaic
// Import...", and the "File Finder" asked about pictures that have gone missing.

#include <QDialog>
#include <QString>

#include <cstdint>

class QLineEdit;
class QPushButton;
class QTreeWidget;

namespace trevanix {
class TMap;
}

namespace trevanix::ui {

class TMapView;

// "File Finder": the missing file, an edit for its new path and the buttons "&Locate...",
// "OK", "Cancel", "Help" and "Delete" (only when allowDelete).
class FileFinderDialog : public QDialog {
  Q_OBJECT
public:
  FileFinderDialog(const QString& path, bool allowDelete, QWidget* parent = nullptr);
  // 0 cancelled, 1 the new path is Path(), 2 delete.
  int Result() const { return result_; }
  QString Path() const;

  QLineEdit* PathEdit;
  QPushButton *LocateButton, *OkButton, *CancelButton, *HelpButton, *DeleteButton;

private:
  void OkClick();
  void LocateClick();
  int result_ = 0;
};

// Fills the list with the registered images the filter lets through (Group -1 any, -2 none;
// Area -1 any; PrecisionOnly with Year -1 for any year), by descending description: the
// caption is the description and the item's data (Qt::UserRole) the ImageID; the columns
// after it hold the path ("<In DB>" for a picture kept in the row), the stored system, the
// north-west corner and the south-east corner as coordinate texts (or "Unknown: " + the stored
// name). The item of SelectID becomes the current one.
void FillImageList(QTreeWidget* list, int selectID, bool precisionOnly, int group, int area, int year);

// Runs the File Finder: 0 cancel, 1 path holds the new path, 2 delete.
int LocateMissingFile(QWidget* parent, QString& path, bool allowDelete);

// "Import Image...": a picture chosen (and offered for copying to the local disk when it
// lies on removable, network or optical media), registered, and placed on the layer the
// user confirms ("Aerial Photos" proposed).
void ImportImage(QWidget* parent, TMapView& view);
// Asks for the layer (the aerial photo layer first) and places the registered image on it,
// then shows it.
void PlaceImageOnChosenLayer(QWidget* parent, TMapView& view, TMap& map, int32_t imageID);
// "Aerial Photo Mosaic Import...": every picture of a folder placed on "Image Mosaic"/"Images".
void ImportImageMosaicCommand(QWidget* parent, TMapView& view);
// After a picture of the view is finished: the File Finder for each image whose file was
// missing while it was drawn (each asked once per session unless found), then a redraw.
void AskAboutMissingImages(QWidget* parent, TMapView& view);

}  // namespace trevanix::ui
