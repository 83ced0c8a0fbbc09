// The style dialogs.
#include "ui/StyleDialogs.h"

#include "base/Errors.h"
#include "base/UserPrompts.h"
#include "render/Canvas.h"
#include "render/MapDraw.h"
#include "render/MapFonts.h"
#include "render/MapViewState.h"
#include "render/StyleSample.h"
#include "ui/QtPrompts.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFontDatabase>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>
#include <cmath>

namespace trevanix::ui {

namespace {

// Black in the packed layout that ToColourRef produces, with red in the low byte.
constexpr uint32_t kBlackRef = 0x000000;

// Packs red into bits 0-7, green into 8-15 and blue into 16-23; QColor(255, 128, 0) gives
// 0x0080FF.
uint32_t ToColourRef(const QColor& c) {
  return uint32_t(c.red()) | uint32_t(c.green()) << 8 | uint32_t(c.blue()) << 16;
}

// A push button showing a colour.
void ShowSwatch(QPushButton* button, uint32_t colour) {
  // A 28x14 swatch filled with the colour through MapColor. The packed value is also stored in the
  // button's "colour" property.
  QPixmap swatch(28, 14);
  swatch.fill(MapColor(colour));
  button->setIcon(QIcon(swatch));
  button->setIconSize(swatch.size());
  button->setProperty("colour", QVariant::fromValue(colour));
}

// Goes through the chooser held by StyleColourChooser, so whichever function is stored there at
// call time decides the colour.
std::optional<uint32_t> ChooseColour(uint32_t current, QWidget* parent) {
  return StyleColourChooser()(current, parent);
}

// Draws one sample of line pattern index `style` as a black one-pixel line across an 80x14 icon,
// the size the pattern combo shows.
QIcon LinePatternIcon(int style) {
  QPixmap pm(80, 14);
  pm.fill(Qt::white);
  QPainter p(&pm);
  TCanvas canvas(p);
  canvas.SetPen(kBlackRef, 1, style);
  canvas.MoveTo(QPointF(2, 7));
  canvas.LineTo(QPointF(78, 7));
  return QIcon(pm);
}

// Combo index 0 is drawn with pen width 1, index 1 with width 2, and so on, always with pattern 0.
QIcon LineWidthIcon(int index) {
  QPixmap pm(80, 14);
  pm.fill(Qt::white);
  QPainter p(&pm);
  TCanvas canvas(p);
  canvas.SetPen(kBlackRef, index + 1, 0);
  canvas.MoveTo(QPointF(2, 7));
  canvas.LineTo(QPointF(78, 7));
  return QIcon(pm);
}

// Tiles the hatch character over a pixmap twice as wide as it is high. Each row repeats the glyph
// width/w + 1 times so the row reaches the right edge; size 20 with a glyph 7 wide gives 40/7 + 1
// = 6 copies. The max(1, ...) guards keep the division and the row loop finite if the font
// measures zero.
QIcon HatchIcon(char c, int size) {
  QPixmap pm(size * 2, size);
  pm.fill(Qt::white);
  QPainter p(&pm);
  TCanvas canvas(p);
  canvas.SetFontByEmPixels(QString(kHatchFontFamily), size, {});
  canvas.SetTextColour(kBlackRef);
  // Going through uint8_t maps bytes above 127 to U+0080..U+00FF instead of a negative value.
  const QString ch = QString(QChar(char16_t(uint8_t(c))));
  const int w = std::max(1, canvas.TextWidth(ch)), h = std::max(1, canvas.TextHeight());
  const QString row = ch.repeated(pm.width() / w + 1);
  for (int y = 0; y < pm.height(); y += h) canvas.TextOut(0, y, row);
  return QIcon(pm);
}

// Runs at most once per process. A failed load still sets the flag, so it is not retried, and the
// list then shows only the installed families.
void RegisterMapFonts() {
  static bool done = false;
  if (done) return;
  try {
    LoadMapFonts(MapFontDir());
  } catch (const Exception&) {
    // The list shows what is installed; drawing reports missing map fonts itself.
  }
  done = true;
}

bool AskApply(const QString& question) { return Prompts().confirm(question); }

}  // namespace

// A function-local static held by reference, so the function can be replaced for every style
// dialog at once. The default returns nullopt when QColorDialog yields an invalid colour, as it
// does on Cancel.
ColourChooser& StyleColourChooser() {
  static ColourChooser chooser = [](uint32_t current, QWidget* parent) -> std::optional<uint32_t> {
    const QColor c = QColorDialog::getColor(MapColor(current), parent);
    if (!c.isValid()) return std::nullopt;
    return ToColourRef(c);
  };
  return chooser;
}

// Lists the installed families plus the names Arial and Times New Roman when they are not
// installed but DrawingFontFamily maps them to a family that is. The list is sorted without regard
// to case, and fontName is selected by a case-insensitive match, else row 0. An empty list selects
// nothing.
void FillFontList(QListWidget* list, const QString& fontName) {
  RegisterMapFonts();
  QStringList names = QFontDatabase::families();
  for (const char* standIn : {"Arial", "Times New Roman"}) {
    const QString name = QString::fromLatin1(standIn);
    if (!names.contains(name, Qt::CaseInsensitive) && names.contains(DrawingFontFamily(name))) names << name;
  }
  names.sort(Qt::CaseInsensitive);
  // After the sort, removeDuplicates drops exact repeats only, keeping the first occurrence.
  names.removeDuplicates();
  list->clear();
  list->addItems(names);
  int at = 0;
  for (int i = 0; i < names.size(); ++i)
    if (names[i].compare(fontName, Qt::CaseInsensitive) == 0) {
      at = i;
      break;
    }
  if (!names.isEmpty()) list->setCurrentRow(at);
}

// ---- the sample map ---------------------------------------------------------------------------------------

StyleSampleMap::StyleSampleMap(QWidget* parent) : QWidget(parent), manager_(std::make_unique<TMapManager>()) {
  // The sample has its own manager with the database switched off, so the sample map and its two
  // objects belong to this widget and not to the program's map.
  manager_->UseDatabase = false;
  map_ = TMap::Create(*manager_);
  map_->Description = QStringLiteral("SampleMap");
  map_->SetCoordSystem(mcLoMetric);
  TMapLayer* layer = map_->AddLayerGroup(QStringLiteral("Sample"))->AddLayer(QStringLiteral("Sample"));
  polygon_ = TMapObject::Create(layer, otPolygon);
  // Five polygon corners and a two-point line, all inside the 0..500 area that paintEvent shows.
  for (auto [x, y] : {std::pair{80, 280}, {260, 340}, {400, 175}, {400, 100}, {80, 100}}) polygon_->AddPoint(x, y, 0);
  line_ = TMapObject::Create(layer, otLine);
  line_->AddPoint(105, 380, 0);
  line_->AddPoint(375, 420, 0);
  // Bounds are recalculated after all points are added so drawing sees the finished shapes.
  polygon_->RecalcBounds();
  line_->RecalcBounds();
  setMinimumSize(160, 160);
}

StyleSampleMap::~StyleSampleMap() = default;

// Each call replaces both objects' styles and repaints; the line takes the same style, but only
// its line part is drawn.
void StyleSampleMap::setStyles(const TMapStyle& polygon, const TMapStyle& line, const TMapManager& fonts) {
  // The sample's manager has its own font table: the names carry over, not the numbers.
  auto local = [&](TMapStyle s) {
    // When the styles come from another manager, the font ID is translated through its name:
    // FontNameOf on the source, then FontIDOf here. With the sample's own manager the ID is kept
    // as is.
    if (&fonts != manager_.get()) s.FontID = manager_->FontIDOf(fonts.FontNameOf(s.FontID));
    return s;
  };
  polygon_->SetStyle(local(polygon));
  line_->SetStyle(local(line));
  update();
}

// A fresh view is built on every paint and fitted to the current widget size, so resizing needs no
// extra state.
void StyleSampleMap::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), Qt::white);
  TMapViewState view(manager_.get());
  view.AddMap(map_);
  view.ShowGrid = false;
  view.Resize(width(), height());
  view.SetExtent(0, 500, 500, 0);
  DrawMap(view, painter);
  painter.setPen(Qt::gray);
  painter.setBrush(Qt::NoBrush);
  // Shrinking by one pixel keeps the right and bottom edges of the grey border inside the widget.
  painter.drawRect(rect().adjusted(0, 0, -1, -1));
}

// ---- the style selector -----------------------------------------------------------------------------------

StyleSelectorForm::StyleSelectorForm(TMapLayer* layer, const TMapStyle& style, int32_t objectType, TMapManager& manager,
                                     QWidget* parent)
    : QDialog(parent), layer_(layer), manager_(manager), edited_(PrepareSelectorStyle(style)) {
  setWindowTitle(QStringLiteral("Style Selector"));
  // Registering the map fonts first lets HatchIcon draw with the hatch font instead of a
  // substitute.
  RegisterMapFonts();  // the pattern list draws with the hatch font
  // All widgets start from the controls derived from edited_, the style as PrepareSelectorStyle
  // returns it.
  const TStyleSelectorControls c = SelectorControlsOf(edited_);

  auto* lineGroup = new QGroupBox(QStringLiteral("Line Style"), this);
  auto* lineForm = new QFormLayout(lineGroup);
  linePattern = new QComboBox(lineGroup);
  for (int i = 0; i < kLinePatternCount; ++i) linePattern->addItem(LinePatternIcon(i), QString());
  linePattern->setIconSize(QSize(80, 14));
  linePattern->setCurrentIndex(c.LinePattern);
  lineWidth = new QComboBox(lineGroup);
  for (int i = 0; i < kLineWidthCount; ++i) lineWidth->addItem(LineWidthIcon(i), QString());
  lineWidth->setIconSize(QSize(80, 14));
  lineWidth->setCurrentIndex(c.LineWidth);
  lineColour = new QPushButton(QStringLiteral("Colour..."), lineGroup);
  lineColour_ = c.LineColour;
  ShowSwatch(lineColour, lineColour_);
  lineForm->addRow(QStringLiteral("Pattern"), linePattern);
  lineForm->addRow(QStringLiteral("Width"), lineWidth);
  lineForm->addRow(QStringLiteral("Colour"), lineColour);

  fillGroup = new QGroupBox(QStringLiteral("Fill Style"), this);
  auto* fillLayout = new QGridLayout(fillGroup);
  fillPattern = new QListWidget(fillGroup);
  fillPattern->setIconSize(QSize(64, 20));
  for (int i = 0; i < HatchCharCount(); ++i) {
    auto* item = new QListWidgetItem(HatchIcon(HatchCharAt(i), 20), QString(), fillPattern);
    item->setSizeHint(QSize(70, 24));
  }
  fillPattern->setCurrentRow(c.FillPattern);
  fillPattern->setFixedWidth(100);
  foreground = new QPushButton(QStringLiteral("Foreground"), fillGroup);
  foreground_ = c.Foreground;
  ShowSwatch(foreground, foreground_);
  background = new QPushButton(QStringLiteral("Background"), fillGroup);
  background_ = c.Background;
  ShowSwatch(background, background_);
  transparent = new QCheckBox(QStringLiteral("Transparent"), fillGroup);
  transparent->setChecked(c.Transparent);
  notFilled = new QCheckBox(QStringLiteral("Not Filled"), fillGroup);
  notFilled->setChecked(c.NotFilled);
  solidFill = new QPushButton(QStringLiteral("Solid Fill"), fillGroup);
  styleSize = new QSpinBox(fillGroup);
  // The style size is held to 20..1000; a stored value outside that range is clamped by the spin
  // box.
  styleSize->setRange(20, 1000);
  styleSize->setValue(c.StyleSize);
  sizeLabel_ = new QLabel(QStringLiteral("Style Size"), fillGroup);
  // The pattern list spans all six rows of the first column; the other controls stack in column 1.
  fillLayout->addWidget(fillPattern, 0, 0, 6, 1);
  fillLayout->addWidget(notFilled, 0, 1);
  fillLayout->addWidget(solidFill, 1, 1);
  fillLayout->addWidget(foreground, 2, 1);
  fillLayout->addWidget(background, 3, 1);
  fillLayout->addWidget(transparent, 4, 1);
  auto* sizeRow = new QHBoxLayout;
  sizeRow->addWidget(sizeLabel_);
  sizeRow->addWidget(styleSize);
  fillLayout->addLayout(sizeRow, 5, 1);
  // Line objects have no fill, so the whole fill group is hidden for them.
  fillGroup->setVisible(objectType != otLine);

  sample = new StyleSampleMap(this);
  applyToLayer = new QPushButton(QStringLiteral("Apply to Entire Layer"), this);
  // Apply to Entire Layer is offered only when the dialog has a layer; applyLayer checks for one
  // again.
  applyToLayer->setVisible(layer != nullptr);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);

  auto* left = new QVBoxLayout;
  left->addWidget(lineGroup);
  left->addWidget(fillGroup);
  auto* right = new QVBoxLayout;
  right->addWidget(sample, 1);
  right->addWidget(applyToLayer);
  auto* top = new QHBoxLayout;
  top->addLayout(left);
  top->addLayout(right, 1);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(top);
  layout->addWidget(buttons);

  // No handler is connected until every widget holds its start value, so the setters above fire
  // nothing here. Each handler runs through RunCommand.
  connect(linePattern, &QComboBox::currentIndexChanged, this, [this] { RunCommand([this] { lineChanged(); }); });
  connect(lineWidth, &QComboBox::currentIndexChanged, this, [this] { RunCommand([this] { lineChanged(); }); });
  connect(lineColour, &QPushButton::clicked, this, [this] {
    RunCommand([this] {
      if (const auto c = ChooseColour(lineColour_, this)) {
        lineColour_ = *c;
        ShowSwatch(lineColour, lineColour_);
        lineChanged();
      }
    });
  });
  // Captures the colour by reference: the button handlers below pass foreground_ or background_,
  // and the chosen value is written straight into that member before the swatch and sample update.
  auto pickFillColour = [this](QPushButton* button, uint32_t& colour) {
    RunCommand([&] {
      if (const auto c = ChooseColour(colour, this)) {
        colour = *c;
        ShowSwatch(button, colour);
        fillChanged();
      }
    });
  };
  connect(foreground, &QPushButton::clicked, this, [=, this] { pickFillColour(foreground, foreground_); });
  connect(background, &QPushButton::clicked, this, [=, this] { pickFillColour(background, background_); });
  connect(fillPattern, &QListWidget::currentRowChanged, this, [this] { RunCommand([this] { fillChanged(); }); });
  connect(transparent, &QCheckBox::toggled, this, [this] { RunCommand([this] { fillChanged(); }); });
  connect(notFilled, &QCheckBox::toggled, this, [this] { RunCommand([this] { fillChanged(); }); });
  connect(styleSize, &QSpinBox::valueChanged, this, [this] { RunCommand([this] { fillChanged(); }); });
  connect(solidFill, &QPushButton::clicked, this, [this] {
    RunCommand([this] {
      // The blockers stop each of the three setters from running fillChanged separately; one call
      // at the end takes the finished state (filled, pattern row 0, opaque).
      const QSignalBlocker a(notFilled), b(fillPattern), d(transparent);
      notFilled->setChecked(false);
      fillPattern->setCurrentRow(0);
      transparent->setChecked(false);
      fillChanged();
    });
  });
  connect(applyToLayer, &QPushButton::clicked, this, [this] { RunCommand([this] { applyLayer(); }); });
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

  // lineChanged and fillChanged return at once while loading_ is set; it is cleared only after all
  // widgets and connections exist.
  loading_ = false;
  // This call also draws the sample for the first time and sets the first visibility of the fill
  // controls.
  fillChanged();  // the fill part is taken once as the dialog opens
}

// Reads the widgets into one controls value; a -1 index or row (no selection) is read as 0.
TStyleSelectorControls StyleSelectorForm::controls() const {
  TStyleSelectorControls c;
  c.LinePattern = std::max(0, linePattern->currentIndex());
  c.LineWidth = std::max(0, lineWidth->currentIndex());
  c.LineColour = lineColour_;
  c.FillPattern = std::max(0, fillPattern->currentRow());
  c.Foreground = foreground_;
  c.Background = background_;
  c.Transparent = transparent->isChecked();
  c.NotFilled = notFilled->isChecked();
  c.StyleSize = styleSize->value();
  return c;
}

// Takes only the line part of the controls into edited_.
void StyleSelectorForm::lineChanged() {
  if (loading_) return;
  TakeLinePart(edited_, controls());
  // The copy holds the fill part taken so far: the polygon shows both, the line (which draws
  // with its line part alone) the same line.
  sample->setStyles(edited_, edited_, manager_);
}

// Takes the fill part into edited_; the manager is passed because TakeFillPart receives it along
// with the controls. Then the sample is redrawn and the fill controls are shown or hidden to
// match.
void StyleSelectorForm::fillChanged() {
  if (loading_) return;
  TakeFillPart(edited_, controls(), manager_);
  sample->setStyles(edited_, edited_, manager_);
  showFillControls();
}

// Not Filled hides every other fill control. The background colour is hidden also when the fill is
// transparent; the later setVisible overrides the loop for that one button.
void StyleSelectorForm::showFillControls() {
  const bool filled = !notFilled->isChecked();
  for (QWidget* w :
       {static_cast<QWidget*>(fillPattern), static_cast<QWidget*>(foreground), static_cast<QWidget*>(background),
        static_cast<QWidget*>(transparent), static_cast<QWidget*>(solidFill), static_cast<QWidget*>(styleSize),
        static_cast<QWidget*>(sizeLabel_)})
    w->setVisible(filled);
  background->setVisible(filled && !transparent->isChecked());
}

// Asks first. applied_ adds up the counts of every apply, so repeated applies in one session are
// all reported.
void StyleSelectorForm::applyLayer() {
  if (!layer_) return;
  if (!AskApply(QStringLiteral("Apply current style to all objects on \"") + layer_->Name() + QStringLiteral("\"?")))
    return;
  applied_ += ApplySelectorStyleToLayer(*layer_, edited_);
}

namespace {

// style is written only on OK. The return value counts the objects changed: Cancel after applying
// to 5 objects gives 5, OK without applying gives 1, and Cancel without applying gives 0.
int RunStyleSelector(TMapLayer* layer, TMapStyle& style, int32_t objectType, QWidget* parent, bool& accepted) {
  StyleSelectorForm form(layer, style, objectType, MapManager(), parent);
  accepted = form.exec() == QDialog::Accepted;
  if (!accepted) return form.appliedCount();
  style = form.editedStyle();
  return std::max(1, form.appliedCount());
}

}  // namespace

// For callers that only need the count, not whether OK was pressed.
int PickStyle(TMapLayer* layer, TMapStyle& style, int32_t objectType, QWidget* parent) {
  bool accepted = false;
  return RunStyleSelector(layer, style, objectType, parent, accepted);
}

// ---- the font picker --------------------------------------------------------------------------------------

CompassWidget::CompassWidget(QWidget* parent) : QWidget(parent) {
  // A fixed 64x64 widget; in paintEvent this gives a centre of (32, 32) and a radius of 30.
  setFixedSize(64, 64);
  setCursor(Qt::CrossCursor);
  setToolTip(QStringLiteral("Click to set the rotation"));
}

void CompassWidget::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QPointF c(width() / 2.0, height() / 2.0);
  const double r = std::min(width(), height()) / 2.0 - 2;
  p.setPen(Qt::black);
  p.setBrush(Qt::white);
  p.drawEllipse(c, r, r);
  // Ticks every 45 degrees, 8 pixels long at the four right angles and 4 at the diagonals. The y
  // term is subtracted because screen y grows downwards, so 90 degrees points up.
  for (int a = 0; a < 360; a += 45) {
    const double rad = a * M_PI / 180, inner = a % 90 == 0 ? r - 8 : r - 4;
    p.drawLine(QPointF(c.x() + inner * std::cos(rad), c.y() - inner * std::sin(rad)),
               QPointF(c.x() + r * std::cos(rad), c.y() - r * std::sin(rad)));
  }
}

void CompassWidget::mousePressEvent(QMouseEvent* e) {
  const QPointF at = e->position();
  // The click is passed to CompassAngle as an offset from the widget centre, in screen pixels.
  const int degrees = CompassAngle(at.x() - width() / 2.0, at.y() - height() / 2.0);
  // onAngle may be empty, in which case a click does nothing.
  if (onAngle) RunCommand([&] { onAngle(degrees); });
}

FontPickerForm::FontPickerForm(const TMapStyle& style, int coordSystem, TMapObject* object, TMapManager& manager,
                               QWidget* parent)
    : QDialog(parent), style_(style), object_(object), manager_(manager) {
  setWindowTitle(QStringLiteral("Font Picker"));
  // The controls are derived from the style, the coordinate system and the manager's font table;
  // the units offered come from the coordinate system.
  const TFontPickerControls c = FontControlsOf(style, coordSystem, manager);

  fontList = new QListWidget(this);
  FillFontList(fontList, c.FontName);
  fontList->setMinimumWidth(200);
  fontHeight = new QSpinBox(this);
  fontHeight->setRange(1, 1000);
  fontHeight->setValue(c.Height);
  units = new QComboBox(this);
  units->addItems(FontUnitsList(coordSystem));
  units->setCurrentIndex(c.Units);
  rotation = new QSpinBox(this);
  // Rotation runs from -180 to 180 in steps of 15. A compass angle outside that range is clamped
  // by the spin box.
  rotation->setRange(-180, 180);
  rotation->setSingleStep(15);
  rotation->setValue(c.Rotation);
  bold = new QCheckBox(QStringLiteral("Bold"), this);
  bold->setChecked(c.Bold);
  italic = new QCheckBox(QStringLiteral("Italic"), this);
  italic->setChecked(c.Italic);
  underline = new QCheckBox(QStringLiteral("Underline"), this);
  underline->setChecked(c.Underline);
  colour = new QPushButton(QStringLiteral("Colour..."), this);
  colour_ = c.Colour;
  ShowSwatch(colour, colour_);
  // Display only: disabled, and checked exactly when the first entry of the units list is chosen;
  // the units handler keeps it in step.
  sameHeight = new QCheckBox(QStringLiteral("Font always the same height irregardless of Zoom"), this);
  sameHeight->setEnabled(false);
  sameHeight->setChecked(c.Units == 0);
  auto* tip =
      new QLabel(QStringLiteral("Tip:  If you choose 'Points' as the font size, then it will stay the same size "
                                "on the map, regardless of Zoom.   Other sizes are enlarged/reduced according "
                                "to the magnification level when viewed."),
                 this);
  tip->setWordWrap(true);
  compass = new CompassWidget(this);
  compass->onAngle = [this](int degrees) { rotation->setValue(degrees); };
  applyToLayer = new QPushButton(QStringLiteral("Apply to entire layer"), this);
  // Applying to the layer needs an object that is on a layer; applyLayer checks the same.
  applyToLayer->setEnabled(object && object->Layer());
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);

  auto* form = new QFormLayout;
  auto* heightRow = new QHBoxLayout;
  heightRow->addWidget(fontHeight);
  heightRow->addWidget(units);
  form->addRow(QStringLiteral("Height :"), heightRow);
  auto* rotationRow = new QHBoxLayout;
  rotationRow->addWidget(rotation);
  rotationRow->addWidget(compass);
  form->addRow(QStringLiteral("Rotation:"), rotationRow);
  form->addRow(bold);
  form->addRow(italic);
  form->addRow(underline);
  form->addRow(colour);
  form->addRow(sameHeight);
  auto* top = new QHBoxLayout;
  top->addWidget(fontList);
  top->addLayout(form);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(top);
  layout->addWidget(tip);
  layout->addWidget(applyToLayer);
  layout->addWidget(buttons);

  connect(units, &QComboBox::currentIndexChanged, this, [this](int i) { sameHeight->setChecked(i == 0); });
  connect(colour, &QPushButton::clicked, this, [this] {
    RunCommand([this] {
      if (const auto c = ChooseColour(colour_, this)) {
        colour_ = *c;
        ShowSwatch(colour, colour_);
      }
    });
  });
  connect(applyToLayer, &QPushButton::clicked, this, [this] { RunCommand([this] { applyLayer(); }); });
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

TFontPickerControls FontPickerForm::controls() const {
  TFontPickerControls c;
  // With no current item the font name is empty.
  c.FontName = fontList->currentItem() ? fontList->currentItem()->text() : QString();
  c.Height = fontHeight->value();
  c.Units = std::max(0, units->currentIndex());
  c.Rotation = rotation->value();
  c.Bold = bold->isChecked();
  c.Italic = italic->isChecked();
  c.Underline = underline->isChecked();
  c.Colour = colour_;
  return c;
}

// Starts from the style the dialog was opened with, so fields that the controls do not cover keep
// their values.
TMapStyle FontPickerForm::editedStyle() const {
  TMapStyle s = style_;
  ReadFontControls(s, controls(), manager_);
  return s;
}

// Labels on the object's layer get editedStyle() after a confirmation; applied_ adds up the
// counts.
void FontPickerForm::applyLayer() {
  TMapLayer* layer = object_ ? object_->Layer() : nullptr;
  if (!layer) return;
  if (!AskApply(QStringLiteral("Apply this font style to all labels on \"%1\"").arg(layer->Name()) +
                QStringLiteral("?")))
    return;
  applied_ += ApplyFontToLayer(*layer, editedStyle());
}

// Returns true on OK, and on Cancel only if something was applied to the layer. style itself
// changes only on OK.
bool PickFont(TMapStyle& style, int coordSystem, TMapObject* object, QWidget* parent) {
  FontPickerForm form(style, coordSystem, object, MapManager(), parent);
  if (form.exec() != QDialog::Accepted) return form.appliedCount() > 0;
  style = form.editedStyle();
  return true;
}

// ---- the symbol picker ------------------------------------------------------------------------------------

SymbolGrid::SymbolGrid(QWidget* parent) : QWidget(parent) {
  // The symbol font must be registered before the first paint.
  RegisterMapFonts();
  setFixedSize(sizeHint());
}

// The extra pixel makes room for the last grid line on the right and bottom edges.
QSize SymbolGrid::sizeHint() const { return {kSymbolColumns * kCellWidth + 1, kSymbolRows * kCellHeight + 1}; }

void SymbolGrid::setSelected(int cell) {
  // Out-of-range cells are clamped, so -1 selects cell 0.
  selected_ = std::clamp(cell, 0, kSymbolColumns * kSymbolRows - 1);
  update();
}

void SymbolGrid::setColour(uint32_t colour) {
  colour_ = colour;
  update();
}

void SymbolGrid::paintEvent(QPaintEvent*) {
  QPainter p(this);
  TCanvas canvas(p);
  canvas.SetFontByCellHeight(QString(kSymbolFontFamily), kFontPixels, {});
  canvas.SetTextColour(colour_);
  const QColor highlight = palette().color(QPalette::Highlight);
  for (int cell = 0; cell < kSymbolColumns * kSymbolRows; ++cell) {
    // Cells run row by row: cell = column + kSymbolColumns * row, each kCellWidth by kCellHeight
    // pixels.
    const QRect r((cell % kSymbolColumns) * kCellWidth, (cell / kSymbolColumns) * kCellHeight, kCellWidth, kCellHeight);
    p.fillRect(r, cell == selected_ ? highlight : QColor(Qt::white));
    p.setPen(Qt::lightGray);
    p.setBrush(Qt::NoBrush);
    p.drawRect(r);
    const QString ch = QString(QChar(char16_t(uint8_t(SymbolCharAt(cell)))));
    canvas.TextOut(r.left() + (kCellWidth - canvas.TextWidth(ch)) / 2,
                   r.top() + (kCellHeight - canvas.TextHeight()) / 2, ch);
  }
}

void SymbolGrid::mousePressEvent(QMouseEvent* e) {
  // Clicks in the one-pixel margin from sizeHint give column == kSymbolColumns or row ==
  // kSymbolRows and are ignored.
  const int column = int(e->position().x()) / kCellWidth, row = int(e->position().y()) / kCellHeight;
  if (column >= 0 && column < kSymbolColumns && row >= 0 && row < kSymbolRows)
    setSelected(column + kSymbolColumns * row);
}

SymbolPickerForm::SymbolPickerForm(const TMapStyle& style, TMapObject* symbol, int coordSystem, TMapManager& manager,
                                   QWidget* parent)
    : QDialog(parent),
      choice_(symbol ? SymbolChoiceOf(*symbol, manager) : SymbolChoiceOfStyle(style, manager)),
      coordSystem_(coordSystem),
      manager_(manager) {
  setWindowTitle(QStringLiteral("Choose Symbol"));
  grid = new SymbolGrid(this);
  // SymbolCellOf's result goes through max(0, ...), so a negative cell number selects cell 0.
  grid->setSelected(std::max(0, SymbolCellOf(choice_.Char)));
  grid->setColour(choice_.Colour);
  colour = new QPushButton(QStringLiteral("Colour..."), this);
  ShowSwatch(colour, choice_.Colour);
  symbolHeight = new QSpinBox(this);
  symbolHeight->setRange(1, 1000);
  symbolHeight->setValue(choice_.Height);
  units = new QComboBox(this);
  units->addItems(FontUnitsList(coordSystem));
  // A unit index past the end of the list falls back to the first unit.
  units->setCurrentIndex(choice_.Units < units->count() ? choice_.Units : 0);
  symbolText = new QLineEdit(choice_.Text, this);
  fontButton = new QPushButton(QStringLiteral("Font..."), this);
  applySize = new QCheckBox(QStringLiteral("Apply symbol size only to entire layer"), this);
  applyAll = new QCheckBox(QStringLiteral("Apply all attributes to entire layer"), this);
  // Symbol text, its font and the two layer options apply only to a symbol on a layer, so they are
  // hidden otherwise and the size option is disabled.
  const bool onLayer = symbol && symbol->Layer();
  applySize->setEnabled(onLayer);
  auto* textLabel = new QLabel(QStringLiteral("Symbol Text:"), this);
  for (QWidget* w :
       {static_cast<QWidget*>(textLabel), static_cast<QWidget*>(symbolText), static_cast<QWidget*>(fontButton),
        static_cast<QWidget*>(applySize), static_cast<QWidget*>(applyAll)})
    w->setVisible(onLayer);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);

  auto* sizeRow = new QHBoxLayout;
  sizeRow->addWidget(new QLabel(QStringLiteral("Height :"), this));
  sizeRow->addWidget(symbolHeight);
  sizeRow->addWidget(units);
  sizeRow->addWidget(colour);
  sizeRow->addStretch();
  auto* textRow = new QHBoxLayout;
  textRow->addWidget(textLabel);
  textRow->addWidget(symbolText, 1);
  textRow->addWidget(fontButton);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(grid);
  layout->addLayout(sizeRow);
  layout->addLayout(textRow);
  layout->addWidget(applySize);
  layout->addWidget(applyAll);
  layout->addWidget(buttons);

  connect(colour, &QPushButton::clicked, this, [this] {
    RunCommand([this] {
      if (const auto c = ChooseColour(choice_.Colour, this)) {
        choice_.Colour = *c;
        ShowSwatch(colour, *c);
        grid->setColour(*c);
      }
    });
  });
  // The font dialog edits choice_.LabelStyle in place. With no object, its own Apply to Layer
  // button stays disabled.
  connect(fontButton, &QPushButton::clicked, this,
          [this] { RunCommand([this] { PickFont(choice_.LabelStyle, coordSystem_, nullptr, this); }); });
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

// Merges the widget values into a copy of choice_. A hidden text edit keeps the original text, and
// both layer flags stay false unless the symbol was on a layer, because both test applySize's
// enabled state.
TSymbolChoice SymbolPickerForm::choice() const {
  TSymbolChoice c = choice_;
  c.Char = SymbolCharAt(grid->selected());
  c.Height = symbolHeight->value();
  c.Units = std::max(0, units->currentIndex());
  c.Text = symbolText->isHidden() ? choice_.Text : symbolText->text();
  c.ApplySizeToLayer = applySize->isEnabled() && applySize->isChecked();
  c.ApplyAllToLayer = applySize->isEnabled() && applyAll->isChecked();
  return c;
}

// Returns 0 for a null symbol or Cancel. A symbol on no layer takes the choice into its own style
// and counts 1; otherwise ApplySymbolChoice's count is returned.
int PickSymbol(TMapObject* symbol, int coordSystem, QWidget* parent) {
  if (!symbol) return 0;
  TMapManager& manager = MapManager();
  SymbolPickerForm form(symbol->Style(), symbol, coordSystem, manager, parent);
  if (form.exec() != QDialog::Accepted) return 0;
  TSymbolChoice c = form.choice();
  if (!symbol->Layer()) {
    TMapStyle s = symbol->Style();
    TakeSymbolChoice(s, c, manager);
    symbol->SetStyle(s);
    return 1;
  }
  return ApplySymbolChoice(*symbol, c, manager);
}

// ---- the point style --------------------------------------------------------------------------------------

PointStyleForm::PointStyleForm(const TMapStyle& style, TMapLayer* layer, QWidget* parent)
    : QDialog(parent), layer_(layer), edited_(style) {
  setWindowTitle(QStringLiteral("Point Style"));
  lineColour = new QPushButton(QStringLiteral("Line Colour"), this);
  ShowSwatch(lineColour, edited_.LineColor);
  fillColour = new QPushButton(QStringLiteral("Fill Colour"), this);
  ShowSwatch(fillColour, edited_.FillColor);
  transparent = new QCheckBox(QStringLiteral("Transparent"), this);
  transparent->setChecked(PointStyleTransparent(edited_));
  sample = new QWidget(this);
  sample->setFixedSize(48, 48);
  // The sample has no paint code of its own; eventFilter draws it from edited_.
  sample->installEventFilter(this);
  applyToLayer = new QPushButton(QStringLiteral("Apply to Entire Layer"), this);
  applyToLayer->setVisible(layer != nullptr);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  auto* grid = new QGridLayout;
  grid->addWidget(lineColour, 0, 0);
  grid->addWidget(fillColour, 1, 0);
  grid->addWidget(transparent, 2, 0);
  grid->addWidget(sample, 0, 1, 3, 1);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(grid);
  layout->addWidget(applyToLayer);
  layout->addWidget(buttons);

  connect(lineColour, &QPushButton::clicked, this, [this] {
    RunCommand([this] {
      if (const auto c = ChooseColour(edited_.LineColor, this)) {
        edited_.LineColor = *c;
        ShowSwatch(lineColour, *c);
        sample->update();
      }
    });
  });
  connect(fillColour, &QPushButton::clicked, this, [this] {
    RunCommand([this] {
      if (const auto c = ChooseColour(edited_.FillColor, this)) {
        edited_.FillColor = *c;
        ShowSwatch(fillColour, *c);
        sample->update();
      }
    });
  });
  connect(transparent, &QCheckBox::toggled, this, [this](bool on) {
    SetPointStyleTransparent(edited_, on);
    sample->update();
  });
  connect(applyToLayer, &QPushButton::clicked, this, [this] { RunCommand([this] { applyLayer(); }); });
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

// Paints the sample and returns true so the plain widget paint does not follow; every other event
// goes on to QDialog.
bool PointStyleForm::eventFilter(QObject* watched, QEvent* event) {
  if (watched == sample && event->type() == QEvent::Paint) {
    QPainter p(sample);
    TCanvas canvas(p);
    DrawStyleSample(canvas, sample->rect(), edited_, otPoint);
    return true;
  }
  return QDialog::eventFilter(watched, event);
}

void PointStyleForm::applyLayer() {
  if (!layer_) return;
  if (!AskApply(QStringLiteral("Apply current style to all points on \"%1\"").arg(layer_->Name()) +
                QStringLiteral("?")))
    return;
  // The number of points changed is shown to the user straight after applying.
  const int n = ApplyPointStyleToLayer(*layer_, edited_);
  Prompts().information(QStringLiteral("%1 points updated").arg(n));
}

// The point's style and modified flag change only on OK; an apply to the layer on Cancel still
// returns false.
bool PickPointStyle(TMapObject* point, QWidget* parent) {
  if (!point) return false;
  PointStyleForm form(point->Style(), point->Layer(), parent);
  if (form.exec() != QDialog::Accepted) return false;
  point->SetStyle(form.editedStyle());
  point->SetModified(true);
  return true;
}

// ---- by object type ---------------------------------------------------------------------------------------

namespace {

// Throws EMapError for a type whose edit caps lack ecStyleSettings.
void RefuseWithoutStyleSettings(int32_t type) {
  if ((EditCapsOf(type) & ecStyleSettings) == 0)
    throw EMapError(QStringLiteral("No style settings available for selected object type..."));
}

}  // namespace

// Checks in order: text caps, then symbol, then point, else the general selector. Each branch
// returns the number of objects changed.
int EditObjectStyle(TMapObject* object, int coordSystem, QWidget* parent) {
  if (!object) return 0;
  const int32_t type = object->ObjectType();
  if (HasCap(object->GetEditCaps(), ecText)) {
    TMapStyle s = object->Style();
    const TMapStyle before = s;
    if (!PickFont(s, coordSystem, object, parent)) return 0;
    // After a Cancel that changed the layer, the object's own style stays as it was.
    if (s != before) object->SetStyle(s);
    // Reached on OK or after a layer apply, so the object is marked modified even when its own
    // style is unchanged.
    object->SetModified(true);
    return 1;
  }
  if (type == otSymbol) return PickSymbol(object, coordSystem, parent);
  if (type == otPoint) return PickPointStyle(object, parent) ? 1 : 0;
  RefuseWithoutStyleSettings(type);
  const TMapStyle before = object->Style();
  TMapStyle s = before;
  bool accepted = false;
  // The object's layer is passed, so Apply to Entire Layer is offered only for an object that is
  // on a layer.
  const int n = RunStyleSelector(object->Layer(), s, type, parent, accepted);
  if (accepted) {
    object->SetStyle(s);
    object->SetModified(true);
  } else if (n > 0 && object->Style() != before) {
    // Cancelled after "Apply to Entire Layer": the layer's other objects keep the applied
    // style, the object the dialog was opened on keeps its own.
    object->SetStyle(before);
  }
  // On Cancel this is the count from the layer applies; on OK it is at least 1.
  return n;
}

// Edits a bare style with no object or layer, so no dialog here offers applying to a layer, and
// style changes only on OK.
int EditStyleForType(TMapStyle& style, int32_t objectType, int coordSystem, QWidget* parent) {
  TMapManager& manager = MapManager();
  if (HasCap(EditCapsOf(objectType), ecText)) return PickFont(style, coordSystem, nullptr, parent) ? 1 : 0;
  if (objectType == otSymbol) {
    // Without a symbol object, the choice comes from the style and the text and layer controls are
    // hidden.
    SymbolPickerForm form(style, nullptr, coordSystem, manager, parent);
    if (form.exec() != QDialog::Accepted) return 0;
    TakeSymbolChoice(style, form.choice(), manager);
    return 1;
  }
  if (objectType == otPoint) {
    PointStyleForm form(style, nullptr, parent);
    if (form.exec() != QDialog::Accepted) return 0;
    style = form.editedStyle();
    return 1;
  }
  RefuseWithoutStyleSettings(objectType);
  // With no layer, PickStyle returns 1 on OK and 0 on Cancel.
  return PickStyle(nullptr, style, objectType, parent);
}

}  // namespace trevanix::ui
