#pragma once
// The screen grab saved as a registered picture: the dialog "Export to Bitmap" that names it,
// the view drawn into a picture (never taken from the screen), and the save.

#include "images/ExportImage.h"

#include <QDialog>
#include <QImage>

class QCheckBox;
class QLineEdit;
class QPushButton;

namespace trevanix::ui {

class TMapView;

// "Export to Bitmap": a description, a file path with "&Browse...", and whether the header
// file is written too. OK is enabled while both boxes hold text; it checks the request
// (CheckExportRequest) and stays open with the message when the description or the file is
// registered already.
class TfrmExportBMP : public QDialog {
  Q_OBJECT
public:
  explicit TfrmExportBMP(QWidget* parent = nullptr);
  ImageExportRequest Request() const;
  void Browse();
  void OkClick();

  QLineEdit *DescriptionEdit, *PathEdit;
  QCheckBox* HeaderCheck;
  QPushButton *BrowseButton, *HelpButton, *CancelButton, *OkButton;

private:
  void UpdateOk();
};

// The dialog; false when cancelled. The request holds what was entered, checked.
bool AskExportFile(QWidget* parent, ImageExportRequest& request);

// The view drawn as it shows, into a picture of its size.
QImage RenderViewPicture(TMapView& view);

// The grab's save: asks for the file, writes the picture of the view, registers it with the
// view's extent in the view's coordinate system, and tells where it went.
void SaveScreenGrabCommand(QWidget* parent, TMapView& view, const QImage& picture);

}  // namespace trevanix::ui
