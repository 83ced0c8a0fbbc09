/*
 * Builds the Show Options dialog for a map view and copies its choices back into the view. The
 * constructor loads grid, coordinate, snap, background and rendering settings from TMapViewState
 * into controls. Values that have no control of their own, the chosen colour and the
 * bounding-rectangle flag, are kept in members. applyTo writes everything back, mapping rows
 * through the same kFormatOfRow and kGridOfRow tables, so a value that has a row keeps it on a
 * round trip. The view is changed only when ShowViewOptions sees OK and calls applyTo; Cancel
 * leaves both view and flickerFree as they were.
 */
#include "ui/ViewOptionsDialog.h"

#include "base/UserPrompts.h"
#include "geo/CoordSystems.h"
#include "render/MapViewState.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QRadioButton>
#include <QVBoxLayout>

namespace trevanix::ui {

namespace {

// The colours behind the Grey and White buttons, in the view's 0x00BBGGRR form; any other
// background selects Choose Colour.
constexpr uint32_t kSilver = 0xC0C0C0, kWhite = 0xFFFFFF;
// The angle formats in the order listed, as the view numbers them.
constexpr int kFormatOfRow[] = {0, 2, 1};
// The coordinate system of each gridName row; used both to select the row and to write the view's
// GridSystem back.
constexpr int kGridOfRow[] = {mcMGA94, mcAMG84, mcNZMG};

// Converts between 0x00BBGGRR and QColor, with red in the low byte, so 0x0000FF is pure red and
// the top byte is ignored.
QColor ToQColor(uint32_t bgr) { return QColor(int(bgr & 0xFF), int((bgr >> 8) & 0xFF), int((bgr >> 16) & 0xFF)); }
uint32_t FromQColor(const QColor& c) { return uint32_t(c.red()) | uint32_t(c.green()) << 8 | uint32_t(c.blue()) << 16; }

// The id given to the group is what checkedId returns in applyTo.
QRadioButton* AddRadio(QButtonGroup* group, QLayout* layout, const QString& text, int id) {
  auto* b = new QRadioButton(text);
  group->addButton(b, id);
  layout->addWidget(b);
  return b;
}

}  // namespace

ViewOptionsForm::ViewOptionsForm(TMapViewState& view, bool flickerFree, QWidget* parent)
    : QDialog(parent), view_(view), viewSystem_(int(view.CoordSystem())) {
  setWindowTitle(QStringLiteral("Show Options"));
  auto* layout = new QVBoxLayout(this);

  showGrid = new QCheckBox(QStringLiteral("Show Grid"));
  showGrid->setChecked(view.ShowGrid);
  layout->addWidget(showGrid);

  auto* linesBox = new QGroupBox(QStringLiteral("Grid Lines"));
  auto* lines = new QHBoxLayout(linesBox);
  gridLines = new QButtonGroup(this);
  AddRadio(gridLines, lines, QStringLiteral("None"), 0);
  AddRadio(gridLines, lines, QStringLiteral("Full Lines"), 1);
  AddRadio(gridLines, lines, QStringLiteral("Crosses"), 2);
  // Clamping ensures some button is checked even for an out-of-range GridType, e.g. 5 checks
  // Crosses.
  if (QAbstractButton* b = gridLines->button(std::clamp(view.GridType, 0, 2))) b->setChecked(true);
  layout->addWidget(linesBox);

  auto* coordsBox = new QGroupBox(QStringLiteral("Grid Coordinates"));
  auto* coords = new QGridLayout(coordsBox);
  auto* coordGroup = new QButtonGroup(this);
  autoCoords = new QRadioButton(QStringLiteral("Auto"));
  latLong = new QRadioButton(QStringLiteral("Latitude && Longitude (WGS84)"));
  eastNorth = new QRadioButton(QStringLiteral("Eastings && Northings"));
  coordGroup->addButton(autoCoords);
  coordGroup->addButton(latLong);
  coordGroup->addButton(eastNorth);
  angleFormat = new QComboBox;
  angleFormat->addItems({QStringLiteral("Degrees Minutes and Seconds"), QStringLiteral("Degrees and Decimal Minutes"),
                         QStringLiteral("Decimal Degrees")});
  gridName = new QComboBox;
  gridName->addItems({QStringLiteral("MGA94 - Map Grid of Australia  "), QStringLiteral("AMG84 - Australian Map Grid"),
                      QStringLiteral("NZMG  - New Zealand Map Grid")});
  coords->addWidget(autoCoords, 0, 0);
  coords->addWidget(latLong, 1, 0);
  coords->addWidget(angleFormat, 1, 1);
  coords->addWidget(eastNorth, 2, 0);
  coords->addWidget(gridName, 2, 1);
  // GridSystem 0 means Auto, a geographic system means latitude and longitude, and any other
  // system means eastings and northings.
  const int system = view.GridSystem;
  if (system == 0)
    autoCoords->setChecked(true);
  else if (IsGeogCoordSystem(system))
    latLong->setChecked(true);
  else
    eastNorth->setChecked(true);
  // Rows are found by value; a format or system with no row leaves that combo at its first row,
  // which applyTo then writes back.
  for (int row = 0; row < 3; ++row) {
    if (kFormatOfRow[row] == view.GridFormat) angleFormat->setCurrentIndex(row);
    if (kGridOfRow[row] == system) gridName->setCurrentIndex(row);
  }
  // The filter watches Auto for the Shift double-click handled in eventFilter.
  autoCoords->installEventFilter(this);
  layout->addWidget(coordsBox);

  auto* snapBox = new QGroupBox(QStringLiteral("Snap"));
  auto* snapRow = new QHBoxLayout(snapBox);
  snap = new QButtonGroup(this);
  AddRadio(snap, snapRow, QStringLiteral("Off"), 0);
  AddRadio(snap, snapRow, QStringLiteral("Fine"), 1);
  AddRadio(snap, snapRow, QStringLiteral("Medium"), 2);
  AddRadio(snap, snapRow, QStringLiteral("Coarse"), 3);
  showPoints = new QCheckBox(QStringLiteral("Show Points"));
  showPoints->setChecked(view.ShowSnapPoints);
  snapRow->addWidget(showPoints);
  // Only SnapMode 2 counts as on; SnapKind 0, 1 and 2 map to Fine, Medium and Coarse, with larger
  // kinds capped at Coarse, so mode 2 with kind 1 checks Medium and every other mode checks Off.
  if (QAbstractButton* b = snap->button(view.SnapMode == 2 ? 1 + std::min<int>(view.SnapKind, 2) : 0))
    b->setChecked(true);
  layout->addWidget(snapBox);

  auto* colourBox = new QGroupBox(QStringLiteral("Background Colour"));
  auto* colourRow = new QHBoxLayout(colourBox);
  background = new QButtonGroup(this);
  AddRadio(background, colourRow, QStringLiteral("Grey"), 0);
  AddRadio(background, colourRow, QStringLiteral("White"), 1);
  QRadioButton* chosen = AddRadio(background, colourRow, QStringLiteral("&Choose Colour"), 2);
  // The top byte is masked off so that comparing against kSilver and kWhite looks only at the
  // colour bytes.
  chosenColour_ = view.BackgroundColor & 0xFFFFFF;
  background->button(chosenColour_ == kSilver ? 0 : chosenColour_ == kWhite ? 1 : 2)->setChecked(true);
  // The colour dialog opens on every click, even when Choose Colour is already checked; cancelling
  // it keeps the previous colour.
  connect(chosen, &QRadioButton::clicked, this, [this] { chooseColour(); });
  layout->addWidget(colourBox);

  circleCentres = new QCheckBox(QStringLiteral("Draw a point at Circle Centres"));
  circleCentres->setChecked(view.Rendering().drawCircleCentres);
  layout->addWidget(circleCentres);
  smoothBox = new QCheckBox(QStringLiteral("Smooth lines and text (turn off for crisp pixels)"));
  smoothBox->setChecked(view.Rendering().smooth);
  layout->addWidget(smoothBox);
  flickerFreeBox = new QCheckBox(QStringLiteral("Flicker free drawing (turn off for faster redraw)"));
  flickerFreeBox->setChecked(flickerFree);
  layout->addWidget(flickerFreeBox);
  // There is no checkbox for this, so applyTo writes it back unchanged unless the Shift
  // double-click has changed it.
  drawBoundingRects_ = view.Rendering().drawBoundingRects;

  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  layout->addWidget(buttons);
}

bool ViewOptionsForm::eventFilter(QObject* watched, QEvent* event) {
  // A Shift double-click on Auto switches the drawing of bounding rectangles (until the end).
  if (watched == autoCoords && event->type() == QEvent::MouseButtonDblClick &&
      static_cast<QMouseEvent*>(event)->modifiers().testFlag(Qt::ShiftModifier)) {
    // Yes turns the rectangles on and No turns them off; returning true keeps the double-click
    // from reaching the button.
    drawBoundingRects_ = Prompts().confirm(QStringLiteral("Draw bounding rectangles around objects?"));
    return true;
  }
  return QDialog::eventFilter(watched, event);
}

void ViewOptionsForm::chooseColour() {
  const QColor c = QColorDialog::getColor(ToQColor(chosenColour_), this);
  if (c.isValid()) chosenColour_ = FromQColor(c);
}

void ViewOptionsForm::applyTo(TMapViewState& view) const {
  view.ShowGrid = showGrid->isChecked();
  // checkedId gives -1 when no button is checked, which is written as 0 (None).
  view.GridType = std::max(0, gridLines->checkedId());
  if (autoCoords->isChecked())
    view.GridSystem = 0;
  else if (latLong->isChecked())
    view.GridSystem = IsGeogCoordSystem(viewSystem_) ? viewSystem_ : int(mcWGS84);
  else
    view.GridSystem = kGridOfRow[std::clamp(gridName->currentIndex(), 0, 2)];
  view.GridFormat = kFormatOfRow[std::clamp(angleFormat->currentIndex(), 0, 2)];
  // Off gives SnapMode 0 and leaves the snap kind as it was; Fine, Medium and Coarse give mode 2
  // with kinds 0, 1 and 2, so Coarse (id 3) sets kind 2.
  const int s = std::max(0, snap->checkedId());
  view.SnapMode = s == 0 ? 0 : 2;
  if (s > 0) view.SetSnapKind(uint8_t(s - 1));
  view.SetShowSnapPoints(showPoints->isChecked());
  const int b = background->checkedId();
  // Any id other than 0 or 1 takes the colour held in chosenColour_, which may still be the view's
  // original one.
  view.BackgroundColor = b == 0 ? kSilver : b == 1 ? kWhite : chosenColour_;
  // The settings are copied, three fields changed and the copy set back, so other rendering fields
  // keep their values.
  RenderSettings rendering = view.Rendering();
  rendering.drawCircleCentres = circleCentres->isChecked();
  rendering.drawBoundingRects = drawBoundingRects_;
  rendering.smooth = smoothBox->isChecked();
  view.SetRendering(rendering);
}

// Flicker-free drawing is not part of TMapViewState, so it is returned separately for the caller
// to store.
bool ViewOptionsForm::flickerFree() const { return flickerFreeBox->isChecked(); }

// flickerFree is both the starting value and the result; it and view change only when OK is
// pressed.
bool ShowViewOptions(TMapViewState& view, bool& flickerFree, QWidget* parent) {
  ViewOptionsForm form(view, flickerFree, parent);
  if (form.exec() != QDialog::Accepted) return false;
  form.applyTo(view);
  flickerFree = form.flickerFree();
  return true;
}

}  // namespace trevanix::ui
