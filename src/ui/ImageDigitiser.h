#pragma once
// The window "Bitmap Digitiser / Viewer": the registered images, one shown in pixels, placed
// by hand from up to five control points; transparency, rename, delete, export and reading a
// chosen georeference file. And the dialog "Export Image" that writes a registered image.

#include "images/ImageDigitise.h"
#include "images/MapImage.h"

#include <QDialog>
#include <QImage>
#include <functional>
#include <vector>

class QLabel;
class QLineEdit;
class QPushButton;
class QSplitter;
class QStackedWidget;
class QTableWidget;
class QTreeWidget;

namespace trevanix {
class TMapManager;
}

namespace trevanix::ui {

class TMapView;

// The picture in its pixels, fitted into the widget, with a red mark at every control point.
// Reports presses and moves in picture pixels (column from the left, row from the top).
class DigitiserPictureView : public QWidget {
  Q_OBJECT
public:
  explicit DigitiserPictureView(QWidget* parent = nullptr);
  // The picture as shown (a large one read smaller) and its size in pixels.
  void SetPicture(const QImage& shown, QSize pixels);
  void SetPicture(const QImage& picture) { SetPicture(picture, picture.size()); }
  QSize PixelSize() const { return pixels_; }
  // The colour shown at a picture pixel (black outside the picture).
  QRgb ColourAt(const QPoint& pixel) const;
  void SetMarks(const std::vector<QPoint>& marks);  // pixel column, row from the top
  // The picture pixel under a widget position; false outside the picture (with its margin).
  bool PixelAt(const QPoint& widget, QPoint& pixel) const;
  // The widget position of a picture pixel's centre.
  QPointF WidgetAt(const QPoint& pixel) const;
  QColor Background = Qt::white;

  std::function<void(QPoint pixel, Qt::KeyboardModifiers keys)> OnPress;
  std::function<void(QPoint pixel)> OnMove;

protected:
  void paintEvent(QPaintEvent*) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;

private:
  QRectF Frame() const;  // where the picture is drawn
  QImage picture_;
  QSize pixels_;
  std::vector<QPoint> marks_;
};

class ImageDigitiserForm : public QDialog {
  Q_OBJECT
public:
  explicit ImageDigitiserForm(TMapManager& manager, QWidget* parent = nullptr);
  ~ImageDigitiserForm() override;

  // Shows a registered image (0 or less: none).
  void ShowImage(int32_t imageID);
  // The ground rectangle from the points; with report the warnings are shown.
  void ComputeCorners(bool report);
  void SaveDigitised();
  void SetTransparency(bool on, int32_t colour);
  // A press on the picture at a pixel (row from the top).
  void PictureClicked(QPoint pixel, Qt::KeyboardModifiers keys);
  // Refills the list of images, selecting the image of that identifier.
  void FillList(int32_t selectID);

  // The commands of the window, as its buttons and the list's menu run them.
  void DigitisePoints();
  void CancelDigitising();
  void SelectImage();
  void Transparency();
  void ViewSelected();
  void DeleteSelected();
  void RenameSelected(const QString& description);
  void ExportSelected();
  void ReadTVM();
  void ImportToLayer();

  bool ImageShown() const { return shown_; }
  const TMapImage& Image() const { return image_; }
  const std::vector<ControlPoint>& Points() const { return points_; }
  const DigitisedCorners& Corners() const { return corners_; }
  int32_t SelectedID() const;

  // The point question (GetCoordsAndPixel by default): the pixel (row from the top) and the
  // WGS84 position, preset and returned; false when cancelled.
  std::function<bool(int& pixelX, int& pixelRow, double& lon, double& lat, int& zone)> AskPoint;
  // The transparency question for a colour (0x00BBGGRR): 0 cancel, 1 transparent, 2 opaque.
  std::function<int(int32_t& colour)> AskTransparency;

  QTreeWidget* ImageList;
  QStackedWidget* Pages;
  DigitiserPictureView* PictureView;
  QLineEdit *WestEdit, *NorthEdit, *EastEdit, *SouthEdit;
  QTableWidget* PointGrid;
  QPushButton *DigitiseButton, *SaveButton, *CancelButton, *StartAgainButton, *SelectImageButton, *TransparencyButton,
      *ExportButton, *ReadTVMButton, *OkButton, *CloseButton, *BackgroundButton;
  QLabel* StatusPanels[4];

  void done(int result) override;  // keeps the window's settings

private:
  bool Guard() const;  // true (after the message) while the points are being entered
  bool Digitising() const;
  void ClearShown();
  void RefreshPoints();
  void RefreshCorners();
  void EditPoint(int index);
  void PictureMoved(QPoint pixel);

  TMapManager& manager_;
  QSplitter* splitter_ = nullptr;
  bool filling_ = false;
  TMapImage image_;
  bool shown_ = false;
  TMapRect mga_{};  // the corners in MGA94 while shown
  int zone_ = 0;
  std::vector<ControlPoint> points_;
  DigitisedCorners corners_;
};

// The window opened on a registered image that has no georeference, with the hint to start
// digitising; the image's identifier after "Import Image to Layer", else -1.
int32_t GeoreferenceImage(QWidget* parent, TMapManager& manager, int32_t imageID);

// "Image Digitiser...": the window; after "Import Image to Layer" the image is placed on the
// layer the user confirms.
void ImageDigitiserCommand(QWidget* parent, TMapView& view);

// "Export Image": the registered images (not precision ones), a preview of the one clicked,
// and "Export" that writes it with its header and grid bitmap files.
class TMapExportImageForm : public QDialog {
  Q_OBJECT
public:
  explicit TMapExportImageForm(QWidget* parent = nullptr);
  void Select(int32_t imageID);
  void Export();
  QTreeWidget* ImageList;
  QLabel* Preview;
  QPushButton *ExportButton, *CloseButton;

private:
  TMapImage image_;
};
void ExportKnownImage(QWidget* parent);

}  // namespace trevanix::ui
