/*
 * Shows a registered picture and lets the user give it a transparent colour or georeference it
 * from control points; a simpler window exports a stored picture. DigitiserPictureView scales the
 * picture into a framed area and turns mouse positions into full-picture pixels, passing them to
 * the OnPress and OnMove handlers set by the form. The form holds the loaded image_, its MGA
 * corners in mga_ and zone_, the control points_ and the corners_ computed from them. Page 1 of
 * Pages means digitising, and Guard blocks the list commands until Save or Cancel. Control points
 * store y counted from the bottom of the picture, so every use flips it with h - y - 1.
 */
#include "ui/ImageDigitiser.h"

#include "base/Errors.h"
#include "base/Format.h"
#include "base/UserPrompts.h"
#include "geo/CoordText.h"
#include "images/GeorefReaders.h"
#include "images/PlaceImage.h"
#include "store/db/ConfigStore.h"
#include "store/db/ImageStore.h"
#include "store/model/MapManager.h"
#include "store/model/StandardLayers.h"
#include "ui/CoordsDialog.h"
#include "ui/ImageCommands.h"
#include "ui/LayerManagerDialog.h"
#include "ui/MapView.h"
#include "ui/QtPrompts.h"

#include <QColorDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QSplitter>
#include <QStackedWidget>
#include <QTableWidget>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <cmath>

namespace trevanix::ui {

namespace {

const QString kFinishFirst =
    QStringLiteral("Please finish digitising your image via the Save or Cancel buttons before proceeding...");
const QString kSelectFirst = QStringLiteral("Select an image first...");
constexpr int kNearPoint = 5;  // pixels: a press this close to a point edits it

// The seven columns match the texts FillImageList writes: description, path, system, then the
// west, north, east and south coordinates.
QTreeWidget* MakeImageList(QWidget* parent) {
  auto* list = new QTreeWidget(parent);
  list->setColumnCount(7);
  list->setHeaderLabels({QStringLiteral("Description"), QStringLiteral("Path"), QStringLiteral("Coords"),
                         QStringLiteral("West"), QStringLiteral("North"), QStringLiteral("East"),
                         QStringLiteral("South")});
  list->setRootIsDecorated(false);
  list->setToolTip(QStringLiteral("Double Click to View image"));
  return list;
}

// The Windows colour (0x00BBGGRR) of a picture pixel.
int32_t WindowsColour(QRgb rgb) { return int32_t(qRed(rgb) | (qGreen(rgb) << 8) | (qBlue(rgb) << 16)); }
// This is the inverse of WindowsColour, with red in the low byte; for example 0x0000FF gives pure
// red.
QColor FromWindowsColour(int32_t c) { return QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF); }

// "Transparency": the colour chosen and what to do with it.
int TransparencyDialog(QWidget* parent, int32_t& colour) {
  QDialog dialog(parent);
  dialog.setWindowTitle(QStringLiteral("Transparency"));
  auto* swatch = new QPushButton(&dialog);
  swatch->setToolTip(QStringLiteral("Transparent Colour Selected"));
  swatch->setMinimumSize(60, 24);
  QColor chosen = FromWindowsColour(colour);
  // The lambdas capture locals by reference, which holds only because exec() below blocks until
  // the dialog closes.
  auto paint = [&] { swatch->setStyleSheet(QStringLiteral("background-color: %1").arg(chosen.name())); };
  paint();
  QObject::connect(swatch, &QPushButton::clicked, &dialog, [&] {
    const QColor c = QColorDialog::getColor(chosen, &dialog);
    // A cancelled colour picker returns an invalid colour, which keeps the previous choice.
    if (c.isValid()) chosen = c;
    paint();
  });
  int result = 0;
  auto* transparent = new QPushButton(QStringLiteral("Transparent"));
  auto* opaque = new QPushButton(QStringLiteral("Opaque"));
  auto* cancel = new QPushButton(QStringLiteral("Cancel"));
  QObject::connect(transparent, &QPushButton::clicked, &dialog, [&] {
    result = 1;
    dialog.accept();
  });
  QObject::connect(opaque, &QPushButton::clicked, &dialog, [&] {
    result = 2;
    dialog.accept();
  });
  QObject::connect(cancel, &QPushButton::clicked, &dialog, &QDialog::reject);
  auto* form = new QFormLayout;
  form->addRow(QStringLiteral("Colour:"), swatch);
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(transparent);
  buttons->addWidget(opaque);
  buttons->addWidget(cancel);
  auto* layout = new QVBoxLayout(&dialog);
  layout->addLayout(form);
  layout->addLayout(buttons);
  dialog.exec();
  colour = WindowsColour(chosen.rgb());
  return result;
}

}  // namespace

// ---- the picture ---------------------------------------------------------------------------------

DigitiserPictureView::DigitiserPictureView(QWidget* parent) : QWidget(parent) {
  setMouseTracking(true);
  setMinimumSize(200, 200);
}

// shown may be a reduced preview while pixels is the full picture's size, so every pixel this view
// reports is in full-picture units. The marks are cleared because they belong to the previous
// picture.
void DigitiserPictureView::SetPicture(const QImage& shown, QSize pixels) {
  picture_ = shown;
  pixels_ = shown.isNull() ? QSize() : pixels;
  marks_.clear();
  update();
}

// A full-picture pixel is scaled down to the preview and clamped inside it. The products are done
// in 64 bits so large pictures cannot overflow int. For example, preview width 500 and picture
// width 10000 turn x 9999 into 499.
QRgb DigitiserPictureView::ColourAt(const QPoint& pixel) const {
  if (picture_.isNull() || pixels_.isEmpty()) return qRgb(0, 0, 0);
  const QPoint at(std::clamp(int(int64_t(pixel.x()) * picture_.width() / pixels_.width()), 0, picture_.width() - 1),
                  std::clamp(int(int64_t(pixel.y()) * picture_.height() / pixels_.height()), 0, picture_.height() - 1));
  return picture_.pixel(at);
}

void DigitiserPictureView::SetMarks(const std::vector<QPoint>& marks) {
  marks_ = marks;
  update();
}

// The frame is the widget less an 8-pixel margin, scaled by one factor so the aspect ratio holds,
// and centred. For example, an area of 400x300 and a picture of 800x400 give scale min(0.5, 0.75)
// = 0.5, a 400x200 frame.
QRectF DigitiserPictureView::Frame() const {
  if (picture_.isNull() || pixels_.isEmpty()) return {};
  const QRectF area = QRectF(rect()).adjusted(8, 8, -8, -8);
  const double scale = std::min(area.width() / pixels_.width(), area.height() / pixels_.height());
  const QSizeF size(pixels_.width() * scale, pixels_.height() * scale);
  return QRectF(area.center() - QPointF(size.width() / 2, size.height() / 2), size);
}

// The +0.5 samples the centre of the widget pixel. Positions outside the frame return false, so
// presses and moves outside the picture are ignored.
bool DigitiserPictureView::PixelAt(const QPoint& widget, QPoint& pixel) const {
  const QRectF f = Frame();
  if (f.isEmpty()) return false;
  const double sx = pixels_.width() / f.width(), sy = pixels_.height() / f.height();
  const double x = (widget.x() + 0.5 - f.left()) * sx, y = (widget.y() + 0.5 - f.top()) * sy;
  if (x < 0 || y < 0 || x >= pixels_.width() || y >= pixels_.height()) return false;
  pixel = QPoint(int(x), int(y));
  return true;
}

// The inverse of PixelAt: it gives the widget position of the centre of a full-picture pixel,
// where the red crosses are drawn.
QPointF DigitiserPictureView::WidgetAt(const QPoint& pixel) const {
  const QRectF f = Frame();
  if (f.isEmpty()) return {};
  return {f.left() + (pixel.x() + 0.5) * f.width() / pixels_.width(),
          f.top() + (pixel.y() + 0.5) * f.height() / pixels_.height()};
}

void DigitiserPictureView::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), Background);
  if (picture_.isNull()) return;
  // Smoothing is off, so enlarged pixels stay sharp blocks on screen.
  p.setRenderHint(QPainter::SmoothPixmapTransform, false);
  p.drawImage(Frame(), picture_);
  p.setPen(QPen(Qt::red, 2));
  for (const QPoint& m : marks_) {
    const QPointF c = WidgetAt(m);
    p.drawLine(c - QPointF(6, 0), c + QPointF(6, 0));
    p.drawLine(c - QPointF(0, 6), c + QPointF(0, 6));
  }
}

void DigitiserPictureView::mousePressEvent(QMouseEvent* event) {
  QPoint pixel;
  // Only left presses inside the picture reach the handler, and only when one is set. The
  // modifiers go along so a shift press can choose the transparent colour.
  if (event->button() != Qt::LeftButton || !PixelAt(event->position().toPoint(), pixel) || !OnPress) return;
  const Qt::KeyboardModifiers keys = event->modifiers();
  // The handler runs inside RunCommand, so a thrown message is dealt with by the command wrapper
  // rather than leaving the event handler.
  RunCommand([&] { OnPress(pixel, keys); });
}

void DigitiserPictureView::mouseMoveEvent(QMouseEvent* event) {
  QPoint pixel;
  if (OnMove && PixelAt(event->position().toPoint(), pixel)) RunCommand([&] { OnMove(pixel); });
}

// ---- the window -----------------------------------------------------------------------------------

ImageDigitiserForm::ImageDigitiserForm(TMapManager& manager, QWidget* parent) : QDialog(parent), manager_(manager) {
  setWindowTitle(QStringLiteral("Bitmap Digitiser / Viewer"));
  // The point dialog is given the picture's size plus 100 in each direction as its pixel limits.
  // Held as a std::function, it is called by both PictureClicked and EditPoint.
  AskPoint = [this](int& x, int& row, double& lon, double& lat, int& zone) {
    return GetCoordsAndPixel(mcWGS84, x, row, image_.PixelWidth() + 100, image_.PixelHeight() + 100, lon, lat, zone,
                             this);
  };
  // PictureClicked calls through AskTransparency and reads its 0/1/2 answer.
  AskTransparency = [this](int32_t& colour) { return TransparencyDialog(this, colour); };

  ImageList = MakeImageList(this);
  ImageList->setContextMenuPolicy(Qt::CustomContextMenu);
  auto* known = new QLabel(QStringLiteral("Known Images"));
  SelectImageButton = new QPushButton(QStringLiteral("&Select Image ..."));
  auto* left = new QWidget;
  auto* leftLayout = new QVBoxLayout(left);
  leftLayout->addWidget(known);
  leftLayout->addWidget(ImageList, 1);
  leftLayout->addWidget(SelectImageButton);

  PictureView = new DigitiserPictureView;
  PictureView->OnPress = [this](QPoint p, Qt::KeyboardModifiers k) { PictureClicked(p, k); };
  PictureView->OnMove = [this](QPoint p) { PictureMoved(p); };

  // Page "Image Information".
  auto* info = new QWidget;
  WestEdit = new QLineEdit;
  NorthEdit = new QLineEdit;
  EastEdit = new QLineEdit;
  SouthEdit = new QLineEdit;
  for (QLineEdit* e : {WestEdit, NorthEdit, EastEdit, SouthEdit}) {
    e->setReadOnly(true);
    e->setEnabled(false);
  }
  auto* corners = new QFormLayout;
  corners->addRow(QStringLiteral("Westmost:"), WestEdit);
  corners->addRow(QStringLiteral("Northmost:"), NorthEdit);
  corners->addRow(QStringLiteral("Eastmost:"), EastEdit);
  corners->addRow(QStringLiteral("Southmost:"), SouthEdit);
  DigitiseButton = new QPushButton(QStringLiteral("&Digitise Points"));
  TransparencyButton = new QPushButton(QStringLiteral("Transparency..."));
  ExportButton = new QPushButton(QStringLiteral("&Export Image ..."));
  ReadTVMButton = new QPushButton(QStringLiteral("Read TVM "));
  BackgroundButton = new QPushButton(QStringLiteral("Background..."));
  auto* infoLayout = new QVBoxLayout(info);
  infoLayout->addWidget(new QLabel(QStringLiteral("Image Information")));
  infoLayout->addLayout(corners);
  for (QPushButton* b : {DigitiseButton, TransparencyButton, ExportButton, ReadTVMButton, BackgroundButton})
    infoLayout->addWidget(b);
  infoLayout->addStretch(1);

  // Page "Digitise Image".
  auto* digitise = new QWidget;
  PointGrid = new QTableWidget(0, 2);
  PointGrid->setHorizontalHeaderLabels({QStringLiteral("Lat"), QStringLiteral("Long")});
  PointGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
  PointGrid->horizontalHeader()->setStretchLastSection(true);
  SaveButton = new QPushButton(QStringLiteral("Save"));
  CancelButton = new QPushButton(QStringLiteral("Cancel"));
  StartAgainButton = new QPushButton(QStringLiteral("Start Again"));
  auto* digitiseLayout = new QVBoxLayout(digitise);
  digitiseLayout->addWidget(new QLabel(QStringLiteral("Digitise Image")));
  digitiseLayout->addWidget(PointGrid, 1);
  auto* digitiseButtons = new QHBoxLayout;
  digitiseButtons->addWidget(SaveButton);
  digitiseButtons->addWidget(StartAgainButton);
  digitiseButtons->addWidget(CancelButton);
  digitiseLayout->addLayout(digitiseButtons);

  Pages = new QStackedWidget;
  Pages->addWidget(info);
  Pages->addWidget(digitise);
  Pages->setMaximumWidth(320);

  auto* note = new QLabel(QStringLiteral("Hold down shift and click on the image to choose its transparent colour"));
  note->setWordWrap(true);
  OkButton = new QPushButton(QStringLiteral("Import Image to Layer"));
  CloseButton = new QPushButton(QStringLiteral("&Close"));
  auto* bottom = new QHBoxLayout;
  // Panel 0 shows the cursor pixel and panel 1 its MGA coordinates while digitising. Panel 2 shows
  // the path or the scale report, and panel 3 the picture's size.
  for (QLabel*& panel : StatusPanels) {
    panel = new QLabel;
    bottom->addWidget(panel, 1);
  }
  bottom->addWidget(OkButton);
  bottom->addWidget(CloseButton);

  // Kept as a member so done() can store the width of the first pane.
  splitter_ = new QSplitter;
  auto* splitter = splitter_;
  splitter->addWidget(left);
  splitter->addWidget(PictureView);
  splitter->addWidget(Pages);
  splitter->setStretchFactor(1, 1);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(splitter, 1);
  layout->addWidget(note);
  layout->addLayout(bottom);
  resize(1000, 640);

  // run turns a member command into a slot that runs it inside RunCommand.
  auto run = [this](void (ImageDigitiserForm::*command)()) {
    return [this, command] { RunCommand([this, command] { (this->*command)(); }); };
  };
  connect(DigitiseButton, &QPushButton::clicked, this, run(&ImageDigitiserForm::DigitisePoints));
  // Start Again reuses DigitisePoints, which clears the points and computed corners and stays on
  // the digitise page.
  connect(StartAgainButton, &QPushButton::clicked, this, run(&ImageDigitiserForm::DigitisePoints));
  connect(CancelButton, &QPushButton::clicked, this, run(&ImageDigitiserForm::CancelDigitising));
  connect(SaveButton, &QPushButton::clicked, this, run(&ImageDigitiserForm::SaveDigitised));
  connect(SelectImageButton, &QPushButton::clicked, this, run(&ImageDigitiserForm::SelectImage));
  connect(TransparencyButton, &QPushButton::clicked, this, run(&ImageDigitiserForm::Transparency));
  connect(ExportButton, &QPushButton::clicked, this, run(&ImageDigitiserForm::ExportSelected));
  connect(ReadTVMButton, &QPushButton::clicked, this, run(&ImageDigitiserForm::ReadTVM));
  connect(OkButton, &QPushButton::clicked, this, run(&ImageDigitiserForm::ImportToLayer));
  connect(CloseButton, &QPushButton::clicked, this, [this] {
    // Closing is refused while digitising; Guard has already told the user why.
    if (!Guard()) reject();
  });
  // F2 edits a description in place; the edited text is the image's new description.
  ImageList->setEditTriggers(QAbstractItemView::EditKeyPressed);
  connect(ImageList, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem* item, int column) {
    // filling_ hides the itemChanged signals that FillList's own item creation and flag changes
    // raise. Only edits of the description column count.
    if (filling_ || column != 0) return;
    RunCommand([this, item] {
      const int32_t id = item->data(0, Qt::UserRole).toInt();
      const QString text = item->text(0);
      // An empty name, or any rename attempted while digitising, is thrown away.
      if (Guard() || text.trimmed().isEmpty()) {
        // Back to the stored description, once the list has finished with the item.
        QTimer::singleShot(0, this, [this, id] { FillList(id); });
        return;
      }
      SetImageDescription(id, text);
      // Keeps the shown image's description in step with the stored one.
      if (image_.ImageID == id) image_.Description = text;
    });
  });
  // A double click or Enter.
  connect(ImageList, &QTreeWidget::itemActivated, this, run(&ImageDigitiserForm::ViewSelected));
  connect(PointGrid, &QTableWidget::cellDoubleClicked, this,
          [this](int row, int) { RunCommand([this, row] { EditPoint(row); }); });
  connect(ImageList, &QTreeWidget::customContextMenuRequested, this, [this, run](const QPoint& at) {
    QMenu menu(this);
    menu.addAction(QStringLiteral("View"), this, run(&ImageDigitiserForm::ViewSelected));
    menu.addAction(QStringLiteral("Delete"), this, run(&ImageDigitiserForm::DeleteSelected));
    menu.addAction(QStringLiteral("Rename Image Description"), this, [this] {
      RunCommand([this] {
        if (Guard()) return;
        QTreeWidgetItem* item = ImageList->currentItem();
        if (!item) throw EMapError(kSelectFirst);
        ImageList->editItem(item, 0);
      });
    });
    menu.addAction(QStringLiteral("Export..."), this, run(&ImageDigitiserForm::ExportSelected));
    menu.addAction(QStringLiteral("Read TVM "), this, run(&ImageDigitiserForm::ReadTVM));
    // Cancel has no slot; choosing it only closes the menu.
    menu.addAction(QStringLiteral("Cancel"));
    menu.exec(ImageList->viewport()->mapToGlobal(at));
  });

  connect(BackgroundButton, &QPushButton::clicked, this, [this] {
    const QColor c = QColorDialog::getColor(PictureView->Background, this, QStringLiteral("Background"));
    if (!c.isValid()) return;
    PictureView->Background = c;
    PictureView->update();
  });
  PictureView->Background = FromWindowsColour(ReadInt(QStringLiteral("MP_BGColor"), 16777215));
  // A stored width restores the three panes: the list, the picture (at least 200) and 320 for the
  // pages, matching their maximum width.
  if (const int bar = ReadInt(QStringLiteral("MP_BarWidth"), 0); bar > 0)
    splitter->setSizes({bar, std::max(200, width() - bar - 320), 320});

  // Enter belongs to the list (it shows the image selected), never to a button.
  for (QPushButton* b : findChildren<QPushButton*>()) b->setAutoDefault(false);
  SaveButton->setEnabled(false);
  FillList(-1);
}

ImageDigitiserForm::~ImageDigitiserForm() = default;

// done() is reached by accept, reject and the Close button alike, so the background colour and
// list width are saved on every close. The writes run in RunCommand, so a write error cannot stop
// the dialog from closing.
void ImageDigitiserForm::done(int result) {
  RunCommand([this] {
    WriteInt(QStringLiteral("MP_BGColor"), WindowsColour(PictureView->Background.rgb()));
    WriteInt(QStringLiteral("MP_BarWidth"), splitter_->sizes().value(0));
  });
  QDialog::done(result);
}

int32_t ImageDigitiserForm::SelectedID() const {
  const QTreeWidgetItem* item = ImageList->currentItem();
  // -1 when no item is current, which the callers treat as no selection.
  return item ? item->data(0, Qt::UserRole).toInt() : -1;
}

void ImageDigitiserForm::FillList(int32_t selectID) {
  filling_ = true;
  // Lists every registered image with no group, area or year filter.
  FillImageList(ImageList, selectID, false, -1, -1, -1);
  for (int i = 0; i < ImageList->topLevelItemCount(); ++i) {
    QTreeWidgetItem* item = ImageList->topLevelItem(i);
    // Marked editable so F2 can rename; this happens while filling_ is still set, so itemChanged
    // ignores it.
    item->setFlags(item->flags() | Qt::ItemIsEditable);
  }
  filling_ = false;
}

// Page 1 is "Digitise Image"; page 0 is "Image Information".
bool ImageDigitiserForm::Digitising() const { return Pages->currentIndex() == 1; }

// Returns true after telling the user, meaning the caller must stop.
bool ImageDigitiserForm::Guard() const {
  if (!Digitising()) return false;
  Prompts().information(kFinishFirst);
  return true;
}

// Resets the panels, corner fields, image and picture, so a failed load leaves nothing of the
// previous image showing.
void ImageDigitiserForm::ClearShown() {
  for (QLabel* panel : StatusPanels) panel->clear();
  for (QLineEdit* e : {WestEdit, NorthEdit, EastEdit, SouthEdit}) {
    e->clear();
    e->setEnabled(false);
  }
  image_.Reset();
  shown_ = false;
  PictureView->SetPicture(QImage());
}

void ImageDigitiserForm::ShowImage(int32_t imageID) {
  ClearShown();
  // An id of 0 or below just leaves the form cleared.
  if (imageID <= 0) return;
  image_.LoadFromDB(imageID,
                    [this](QString& path, bool allowDelete) { return LocateMissingFile(this, path, allowDelete); });
  if (!image_.Loaded) {
    Prompts().information(QStringLiteral("The image is no longer available?! - Perhaps it has been moved or deleted?"));
    return;
  }
  shown_ = true;
  // Reset first, so an unplaced image shows blank corners.
  mga_ = {};
  zone_ = 0;
  if (image_.IsPlaced()) {
    try {
      int z = 0;
      const int inZone = int(image_.Zone);
      // Both corners are converted to MGA94. If they land in different zones, the north-west
      // corner is re-expressed in the south-east corner's zone so both share zone_.
      ConvertCoords(image_.CoordSystem, mcMGA94, mga_.West, mga_.North, z, image_.Bounds.West, image_.Bounds.North,
                    inZone);
      ConvertCoords(image_.CoordSystem, mcMGA94, mga_.East, mga_.South, zone_, image_.Bounds.East, image_.Bounds.South,
                    inZone);
      if (z != zone_) GridToZone(mcMGA94, mga_.West, mga_.North, z, zone_);
      RefreshCorners();
    } catch (const Exception&) {
      mga_ = {};  // a rectangle outside the grid: no corners to show
    }
  }
  const int w = image_.PixelWidth(), h = image_.PixelHeight();
  StatusPanels[2]->setText(image_.ImagePath);
  // The size assumes 4 bytes per pixel and uses 64-bit arithmetic; for example 2000x1500 gives
  // 2000*4*1500/1024 = 11718 Kb.
  StatusPanels[3]->setText(Format("Image Info: Pixels: %dW x %dH, %dKb", {w, h, int64_t(w) * 4 * h / 1024}));
  // The preview is drawn, but the full pixel size is passed so clicks come back in full-picture
  // pixels.
  PictureView->SetPicture(image_.Preview(), QSize(w, h));
}

void ImageDigitiserForm::RefreshCorners() {
  QString x, y;
  FormatCoordPair(mcMGA94, mcMGA94, mga_.West, mga_.North, zone_, 0, x, y);
  WestEdit->setText(x);
  NorthEdit->setText(y);
  FormatCoordPair(mcMGA94, mcMGA94, mga_.East, mga_.South, zone_, 0, x, y);
  EastEdit->setText(x);
  SouthEdit->setText(y);
}

void ImageDigitiserForm::DigitisePoints() {
  if (!shown_ || !image_.Loaded) throw EMapError(QStringLiteral("Please choose an image first..."));
  // Wavelet images cannot enter the digitise page.
  if (image_.IsWavelet()) throw EMapError(QStringLiteral("This image cannot/does not need to be digitised."));
  points_.clear();
  corners_ = {};
  SaveButton->setEnabled(false);
  Pages->setCurrentIndex(1);
  RefreshPoints();
}

void ImageDigitiserForm::CancelDigitising() {
  points_.clear();
  corners_ = {};
  Pages->setCurrentIndex(0);
  PictureView->SetMarks({});
}

void ImageDigitiserForm::RefreshPoints() {
  // One extra blank row follows the points, where the next point will appear.
  PointGrid->setRowCount(int(points_.size()) + 1);
  for (int i = 0; i < PointGrid->rowCount(); ++i) {
    QString lon, lat;
    if (i < int(points_.size())) FormatCoordPair(mcWGS84, mcWGS84, points_[i].lon, points_[i].lat, 0, 0, lon, lat);
    // FormatCoordPair yields longitude then latitude, while the grid shows Lat first and Long
    // second.
    PointGrid->setItem(i, 0, new QTableWidgetItem(lat));
    PointGrid->setItem(i, 1, new QTableWidgetItem(lon));
  }
  std::vector<QPoint> marks;
  const int h = image_.PixelHeight();
  // The stored bottom-up y is flipped back to a top-down row for drawing; with h = 1000, a stored
  // y of 0 is row 999.
  for (const ControlPoint& p : points_) marks.emplace_back(p.x, h - p.y - 1);
  PictureView->SetMarks(marks);
}

void ImageDigitiserForm::PictureClicked(QPoint pixel, Qt::KeyboardModifiers keys) {
  if (!shown_) return;
  // Shift-click works whether or not digitising is on; an answer of 0 changes nothing.
  if (keys & Qt::ShiftModifier) {
    int32_t colour = WindowsColour(PictureView->ColourAt(pixel));
    const int answer = AskTransparency(colour);
    if (answer == 1) SetTransparency(true, colour);
    if (answer == 2) SetTransparency(false, colour);
    return;
  }
  // Plain clicks on wavelet images are ignored without a message.
  if (image_.IsWavelet()) return;
  if (!Digitising())
    throw EMapError(QStringLiteral(
        "Press the \"Digitise Points\" button if you would like to digitise this image, or hold down shift and click "
        "again to set a transparent colour"));
  const int h = image_.PixelHeight();
  // A press within 5 pixels of an existing point in both x and y edits that point instead of
  // adding a new one.
  for (size_t i = 0; i < points_.size(); ++i) {
    if (std::abs(points_[i].x - pixel.x()) <= kNearPoint && std::abs(h - points_[i].y - 1 - pixel.y()) <= kNearPoint) {
      EditPoint(int(i));
      return;
    }
  }
  // No more than kMaxControlPoints points are accepted.
  if (points_.size() >= size_t(kMaxControlPoints)) {
    Prompts().information(QStringLiteral("Maximum number of coordinate pairs entered."));
    return;
  }
  int x = pixel.x(), row = pixel.y(), zone = 0;
  double lon = 0, lat = 0;
  // A new point starts with the previous point's coordinates, so nearby points need only small
  // edits.
  if (!points_.empty()) {
    lon = points_.back().lon;
    lat = points_.back().lat;
  }
  if (!AskPoint(x, row, lon, lat, zone)) return;
  // The row the dialog returns is stored bottom-up: the top row 0 of a 1000-high picture becomes y
  // 999.
  points_.push_back({x, h - row - 1, lon, lat, zone});
  RefreshPoints();
  // The corners are recomputed and reported after every added point, once there are at least two.
  ComputeCorners(true);
}

void ImageDigitiserForm::EditPoint(int index) {
  // Out-of-range rows, such as the trailing blank grid row, are ignored.
  if (index < 0 || index >= int(points_.size())) return;
  ControlPoint& p = points_[size_t(index)];
  const int h = image_.PixelHeight();
  // The dialog opens with the point's own values, including its zone; cancelling leaves the point
  // unchanged.
  int x = p.x, row = h - p.y - 1, zone = p.zone;
  double lon = p.lon, lat = p.lat;
  PointGrid->selectRow(index);
  if (!AskPoint(x, row, lon, lat, zone)) return;
  p = {x, h - row - 1, lon, lat, zone};
  RefreshPoints();
  ComputeCorners(true);
}

void ImageDigitiserForm::PictureMoved(QPoint pixel) {
  if (!Digitising()) return;
  StatusPanels[0]->setText(Format("%d,%d", {pixel.x(), pixel.y()}));
  // The cursor becomes MGA coordinates by linear scale from the computed north-west corner:
  // easting = x*mppH + West, northing = North - y*mppV. For example, mppH 0.5, West 500000 and x
  // 200 give 500100.
  if (points_.size() < 2 || !corners_.computed) return;
  const double e = pixel.x() * corners_.mppH + corners_.mga.West;
  const double n = corners_.mga.North - pixel.y() * corners_.mppV;
  QString x, y;
  FormatCoordPair(mcMGA94, mcMGA94, e, n, corners_.zone, 0, x, y);
  StatusPanels[1]->setText(x + QStringLiteral(" / ") + y);
}

void ImageDigitiserForm::ComputeCorners(bool report) {
  if (points_.size() < 2) return;
  // The corners are computed from all points and the full picture size.
  corners_ = trevanix::ComputeCorners(points_, image_.PixelWidth(), image_.PixelHeight());
  // When they cannot be computed, Save is disabled until a later point makes a solution possible.
  if (!corners_.computed) {
    SaveButton->setEnabled(false);
    if (report) Prompts().information(kPointsAlignedText);
    return;
  }
  // Points left unused only produce a warning; the result can still be saved.
  if (report && corners_.someUnused) Prompts().information(kSomePointsAlignedText);
  SaveButton->setEnabled(true);
  if (report)
    StatusPanels[2]->setText(Format("%f MppV, %f MppH  Angle: %f", {corners_.mppV, corners_.mppH, corners_.angle}));
  // The computed corners replace the shown ones, so the corner fields track each new point.
  mga_ = corners_.mga;
  zone_ = corners_.zone;
  RefreshCorners();
}

void ImageDigitiserForm::SaveDigitised() {
  // Save does nothing until the corners have been computed.
  if (!corners_.computed) return;
  trevanix::SaveDigitised(manager_, image_, corners_, points_);
  const int32_t id = image_.ImageID;
  Pages->setCurrentIndex(0);
  points_.clear();
  // The list is refilled and the image reloaded, so both show the stored georeference. ShowImage
  // leaves the corner fields disabled through ClearShown, so they are enabled afterwards.
  FillList(id);
  ShowImage(id);
  for (QLineEdit* e : {WestEdit, NorthEdit, EastEdit, SouthEdit}) e->setEnabled(true);
}

void ImageDigitiserForm::SetTransparency(bool on, int32_t colour) {
  image_.Transparent = on;
  image_.TransparentColour = colour;
  const int32_t id = image_.ImageID;
  // The database is written only for a saved image and when the manager can read. The in-memory
  // objects are updated regardless.
  if (id > 0 && manager_.CanRead()) SetImageTransparency(id, on, colour);
  // Every image object of the loaded maps that shows this id takes the same setting, so the map
  // draws it without reloading.
  manager_.ForEachObject([&](TMapObject& o, bool&) {
    if (o.ObjectType() != otImage || o.ExtraID() != id) return;
    if (auto* picture = dynamic_cast<TMapImage*>(o.Picture())) {
      picture->Transparent = on;
      picture->TransparentColour = colour;
    }
  });
  PictureView->update();
}

void ImageDigitiserForm::Transparency() {
  if (!shown_) throw EMapError(QStringLiteral("No image loaded"));
  if (image_.Transparent) {
    Prompts().information(QStringLiteral(
        "A default transparent colour has already been selected.  To choose another one, or to remove the "
        "transparent option, shift click on your image"));
    return;
  }
  // The first time, the top-left pixel's colour becomes the transparent colour.
  SetTransparency(true, WindowsColour(PictureView->ColourAt(QPoint(0, 0))));
  Prompts().information(QStringLiteral(
      "The top left pixel of the image has been used as the transparent colour.  If this is not correct, then hold "
      "down shift and click on the desired colour in the image...\n(You can also turn transparency off this way)"));
}

void ImageDigitiserForm::ViewSelected() {
  if (Guard()) return;
  if (SelectedID() > 0) ShowImage(SelectedID());
}

void ImageDigitiserForm::DeleteSelected() {
  if (Guard()) return;
  QTreeWidgetItem* item = ImageList->currentItem();
  if (!item) throw EMapError(kSelectFirst);
  const int32_t id = item->data(0, Qt::UserRole).toInt();
  // Images marked write-protected by a VRT project cannot be deleted.
  if (ImageWriteProtected(id)) {
    Prompts().information(QStringLiteral("This image cannot be deleted as it is being used in a VRT Project"));
    return;
  }
  if (!Prompts().confirm(QStringLiteral("Delete all references to the image ") + item->text(0) +
                         QStringLiteral("\"?\n\n(All objects in the mapping system that use this image will be "
                                        "removed, but the image will not be deleted from disk)")))
    return;
  manager_.DeleteImage(id, false);
  ClearShown();
  FillList(-1);
}

void ImageDigitiserForm::RenameSelected(const QString& description) {
  if (Guard()) return;
  QTreeWidgetItem* item = ImageList->currentItem();
  if (!item) throw EMapError(kSelectFirst);
  const int32_t id = item->data(0, Qt::UserRole).toInt();
  SetImageDescription(id, description);
  if (image_.ImageID == id) image_.Description = description;
  // The list is refilled with the renamed item kept current.
  FillList(id);
}

void ImageDigitiserForm::ExportSelected() {
  if (Guard()) return;
  const int32_t id = SelectedID();
  if (id <= 0) throw EMapError(kSelectFirst);
  const std::optional<QString> file =
      Prompts().chooseFile(QStringLiteral("Export Image..."),
                           QStringLiteral("Windows Bitmap (*.bmp)|*.bmp|Jpeg Image (*.jpg)|*.jpg"), QString(), true);
  if (!file) return;
  TMapImage image;
  // A separate copy is loaded, so the image shown in the form is left untouched.
  image.LoadFromDB(id, [this](QString& path, bool allowDelete) { return LocateMissingFile(this, path, allowDelete); });
  if (!image.Loaded)
    throw EMapError(QStringLiteral("The image is no longer available?! - Perhaps it has been moved or deleted?"));
  const QString out = image.ExportImage(*file);
  Prompts().information(QStringLiteral("Successfully exported to ") + out +
                        QStringLiteral(".\n\nIf copying to another destination don't forget the .tvm file which "
                                       "describes the image digitising (coordinate) information"));
}

void ImageDigitiserForm::ReadTVM() {
  if (Guard()) return;
  if (!shown_) throw EMapError(kSelectFirst);
  const std::optional<QString> file = Prompts().chooseFile(
      QStringLiteral("Read TVM"), QStringLiteral("Coord Files (*.tvm,*.ers)|*.tvm;*.ers|All Files|*.*"),
      QFileInfo(image_.ImagePath).absolutePath(), false);
  if (!file) return;
  const GeorefResult r = image_.ReadGeoreferenceFile(*file);
  // An empty source means the file was not recognised. A recognised file that still fails to place
  // the image shows its error unless the user cancelled.
  if (r.source.isEmpty())
    throw EMapError(QStringLiteral("The file ") + *file + QStringLiteral(" is not a georeference file"));
  if (!r.placed()) {
    if (!r.cancelled && !r.error.isEmpty()) Prompts().information(r.error);
    return;
  }
  // Saving stores the new georeference; the list and form are then refreshed from it.
  image_.Save(manager_);
  const int32_t id = image_.ImageID;
  FillList(id);
  ShowImage(id);
}

void ImageDigitiserForm::SelectImage() {
  if (Guard()) return;
  const std::optional<QString> chosen = Prompts().chooseFile(
      QStringLiteral("Select an Aerial Photo..."),
      QStringLiteral("Image Files (*.bmp, *.jpg, *.tif, *.ecw)|*.bmp;*.jpg;*.tiff;*.tif;*.ecw"), QString(), false);
  if (!chosen || !QFileInfo(*chosen).isFile()) return;
  const QString path = *chosen;
  // An existing registration of the same path is forgotten only after the user agrees to replace
  // it.
  if (TMapImage::IsRegistered(path)) {
    if (!Prompts().confirm(QStringLiteral("An image from this location (") + path +
                           QStringLiteral(") has already been digitised!  \n\nReplace existing image with this one?")))
      return;
    ForgetImagesOfPath(manager_, path);
  }
  ClearShown();
  TMapImage image;
  // The load result is not checked; the picture is saved, listed and shown either way.
  image.LoadFromFile(manager_, path);
  image.Save(manager_);
  FillList(image.ImageID);
  ShowImage(image.ImageID);
}

void ImageDigitiserForm::ImportToLayer() {
  if (Guard()) return;
  // With nothing shown yet, the selected list item is loaded first. The dialog is accepted only
  // for a picture with a positive width.
  if (!shown_ && SelectedID() > 0) ShowImage(SelectedID());
  if (!shown_) return;
  ValidateMapRect(image_.CoordSystem, image_.Bounds);
  if (image_.PixelWidth() > 0) accept();
}

// The form is maximised with the image current in the list. It is shown before exec() so the hint
// appears over it. The result is -1 when the form is left any way but "Import Image to Layer", or
// with no image shown.
int32_t GeoreferenceImage(QWidget* parent, TMapManager& manager, int32_t imageID) {
  ImageDigitiserForm form(manager, parent);
  form.setWindowState(form.windowState() | Qt::WindowMaximized);
  form.FillList(imageID);
  form.show();
  form.ShowImage(imageID);
  if (form.ImageShown())
    Prompts().information(QStringLiteral("To begin geo-locating this image, select the \"") +
                          form.DigitiseButton->text() + QStringLiteral("\" button"));
  if (form.exec() != QDialog::Accepted || !form.ImageShown()) return -1;
  return form.Image().ImageID;
}

void ImageDigitiserCommand(QWidget* parent, TMapView& view) {
  TMapViewState& state = view.State();
  TMapManager* manager = state.Manager();
  TMap* map = state.PrimaryMap();
  if (!manager || !map) throw EMapError(QStringLiteral("No maps for current view!"));
  int32_t id = -1;
  {
    ImageDigitiserForm form(*manager, parent);
    form.setWindowState(form.windowState() | Qt::WindowMaximized);
    if (form.exec() != QDialog::Accepted || !form.ImageShown()) return;
    id = form.Image().ImageID;
  }
  if (id <= 0) return;
  PlaceImageOnChosenLayer(parent, view, *map, id);
}

// ---- "Export Image" ---------------------------------------------------------------------------------

TMapExportImageForm::TMapExportImageForm(QWidget* parent) : QDialog(parent) {
  setWindowTitle(QStringLiteral("Export Image"));
  ImageList = MakeImageList(this);
  // Sorted ascending by description in this window.
  ImageList->setSortingEnabled(true);
  ImageList->sortByColumn(0, Qt::AscendingOrder);
  Preview = new QLabel;
  Preview->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  Preview->setStyleSheet(QStringLiteral("background-color: white"));
  auto* scroll = new QScrollArea;
  scroll->setWidget(Preview);
  scroll->setWidgetResizable(true);
  ExportButton = new QPushButton(QStringLiteral("Export"));
  CloseButton = new QPushButton(QStringLiteral("Close"));
  ExportButton->setEnabled(false);
  auto* splitter = new QSplitter;
  splitter->addWidget(ImageList);
  splitter->addWidget(scroll);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(ExportButton);
  buttons->addWidget(CloseButton);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(new QLabel(QStringLiteral("Export Image")));
  layout->addWidget(splitter, 1);
  layout->addLayout(buttons);
  resize(900, 560);
  FillImageList(ImageList, -1, false, -1, -1, -1);
  connect(ImageList, &QTreeWidget::itemClicked, this,
          [this](QTreeWidgetItem* item) { RunCommand([this, item] { Select(item->data(0, Qt::UserRole).toInt()); }); });
  connect(ExportButton, &QPushButton::clicked, this, [this] { RunCommand([this] { Export(); }); });
  connect(CloseButton, &QPushButton::clicked, this, &QDialog::reject);
}

void TMapExportImageForm::Select(int32_t imageID) {
  image_.LoadFromDB(imageID,
                    [this](QString& path, bool allowDelete) { return LocateMissingFile(this, path, allowDelete); });
  ExportButton->setEnabled(true);
  // Any click enables Export; an empty image shows a blank preview.
  Preview->setPixmap(image_.IsEmpty() ? QPixmap() : QPixmap::fromImage(image_.Preview()));
}

void TMapExportImageForm::Export() {
  const std::optional<QString> file =
      Prompts().chooseFile(QStringLiteral("Export Image..."),
                           QStringLiteral("Windows Bitmap (*.bmp)|*.bmp|Jpeg Image (*.jpg)|*.jpg"), QString(), true);
  if (!file) return;
  const QString out = image_.ExportImage(*file);
  // The report names both the exported picture and the companion .tvm file.
  Prompts().information(QStringLiteral("Exported to ") + out + QStringLiteral(" and ") +
                        CompanionToWrite(out, QStringLiteral("tvm")));
}

// Modal: returns only once the window is closed.
void ExportKnownImage(QWidget* parent) {
  TMapExportImageForm form(parent);
  form.setWindowState(form.windowState() | Qt::WindowMaximized);
  form.exec();
}

}  // namespace trevanix::ui
