/*
 * Builds the editing dialogs and floating tool windows: a one-row-per-object picker, a prompt for
 * one-line or multi-line text, a measuring readout, and the drawing-tools palette. The palette
 * turns button clicks, snap choices and style edits into changes on the view's TMapViewState, each
 * wrapped in RunCommand. syncWithView then copies the resulting edit mode and create type back
 * into the checked buttons. The style sample widget has no paint code of its own: the palette's
 * event filter paints it from the selected object's style, or from the current style. The
 * palette's position is saved on every move and read back, clamped to the screen, when it is
 * built.
 */
#include "ui/EditDialogs.h"

#include "base/Format.h"
#include "base/UserPrompts.h"
#include "geo/GeometryTools.h"
#include "render/StyleSample.h"
#include "store/db/ConfigStore.h"
#include "ui/MapView.h"
#include "ui/QtPrompts.h"
#include "ui/StyleDialogs.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QColorDialog>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QScreen>
#include <QShortcut>
#include <QTableWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace trevanix::ui {

// ---- Choose Object ---------------------------------------------------------------------------------

ChooseObjectForm::ChooseObjectForm(const std::vector<TMapObject*>& objects, QWidget* parent)
    : QDialog(parent), objects_(objects) {
  setWindowTitle(QStringLiteral("Choose Object"));
  // One row per object in the given order, so a row index is also an index into objects_, which
  // chosen() relies on.
  grid = new QTableWidget(int(objects.size()), 4, this);
  grid->setHorizontalHeaderLabels(
      {QStringLiteral("Object"), QStringLiteral("Points"), QStringLiteral("Layer"), QStringLiteral("Area")});
  grid->setSelectionBehavior(QAbstractItemView::SelectRows);
  grid->setSelectionMode(QAbstractItemView::SingleSelection);
  grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
  grid->verticalHeader()->hide();
  for (int r = 0; r < int(objects.size()); ++r) {
    TMapObject& o = *objects[size_t(r)];
    const QStringList cells{ObjectTypeName(o.ObjectType()), QString::number(o.PointCount()),
                            o.Layer() ? o.Layer()->Name() : QString(), o.AreaText()};
    for (int c = 0; c < 4; ++c) grid->setItem(r, c, new QTableWidgetItem(cells[c]));
  }
  grid->resizeColumnsToContents();
  // Preselecting row 0 lets OK return the first object without a click. With an empty list no row
  // is current, and chosen() yields null.
  if (!objects.empty()) grid->selectRow(0);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  // A double-click makes its row current before accept(), so chosen() returns that row's object.
  connect(grid, &QTableWidget::cellDoubleClicked, this, [this](int, int) { accept(); });
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(grid);
  layout->addWidget(buttons);
  resize(420, 240);
}

TMapObject* ChooseObjectForm::chosen() const {
  const int r = grid->currentRow();
  // currentRow() is -1 when nothing is current, so the range check turns that case into null.
  return r >= 0 && r < int(objects_.size()) ? objects_[size_t(r)] : nullptr;
}

TMapObject* ChooseObject(const std::vector<TMapObject*>& objects, QWidget* parent) {
  ChooseObjectForm form(objects, parent);
  // Cancel, closing the window, or an empty list all give null.
  return form.exec() == QDialog::Accepted ? form.chosen() : nullptr;
}

// ---- text dialogs -------------------------------------------------------------------------------------

namespace {
class TextForm : public QDialog {
public:
  // note selects a multi-line editor under the title "Note". Exactly one of memo_ and edit_ is
  // created, and text() reads whichever is non-null.
  TextForm(const QString& current, bool note, QWidget* parent) : QDialog(parent) {
    setWindowTitle(note ? QStringLiteral("Note") : QStringLiteral("Get Text..."));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(note ? QStringLiteral("Enter your text:") : QStringLiteral("Text:"), this));
    if (note) {
      memo_ = new QPlainTextEdit(current, this);
      layout->addWidget(memo_);
    } else {
      edit_ = new QLineEdit(current, this);
      layout->addWidget(edit_);
    }
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
  }
  QString text() const { return memo_ ? memo_->toPlainText() : edit_->text(); }
  // An empty entry keeps the dialog open, so an accepted form never yields zero-length text. Text
  // made only of spaces still passes.
  void accept() override {
    if (text().isEmpty()) {
      Prompts().information(QStringLiteral("No text entered!"));
      return;
    }
    QDialog::accept();
  }

private:
  QLineEdit* edit_ = nullptr;
  QPlainTextEdit* memo_ = nullptr;
};
}  // namespace

std::optional<QString> AskObjectText(const QString& current, bool note, QWidget* parent) {
  TextForm form(current, note, parent);
  // nullopt separates Cancel from accepted text.
  if (form.exec() != QDialog::Accepted) return std::nullopt;
  return form.text();
}

// ---- Measuring ------------------------------------------------------------------------------------------

MeasuringForm::MeasuringForm(QWidget* parent) : QWidget(parent, Qt::Tool | Qt::WindowStaysOnTopHint) {
  setWindowTitle(QStringLiteral("Measuring"));
  auto* form = new QFormLayout(this);
  // Each row pairs a caption with a value label. The 180-pixel minimum stops the window from
  // resizing as the values change.
  auto row = [&](const char* caption) {
    auto* l = new QLabel(this);
    l->setMinimumWidth(180);
    form->addRow(QString::fromLatin1(caption), l);
    return l;
  };
  distanceText = row("Distance:");
  eastWestText = row("East/West:");
  northSouthText = row("North/South:");
  cumulativeText = row("Cumulative:");
  areaText = row("Area:");
  bearingText = row("Bearing:");
}

void MeasuringForm::showMeasure(const TMapMeasure& m) {
  distanceText->setText(FormatDistance(m.Distance));
  eastWestText->setText(FormatDistance(m.EastWest));
  northSouthText->setText(FormatDistance(m.NorthSouth));
  cumulativeText->setText(FormatDistance(m.Cumulative));
  areaText->setText(FormatArea(m.Area));
  // The compass name is taken from the mirrored angle, while the number shows the raw bearing.
  // Bearing 90 gives fmod(270, 360) = 270. Bearing 0 gives fmod(360, 360) = 0.
  bearingText->setText(Format("%s  (%.2f\u00B0)", {CompassPointName(std::fmod(360 - m.Bearing, 360)), m.Bearing}));
  // The first measurement brings the window up; later calls only refresh the text.
  if (!isVisible()) QWidget::show();
}

void MeasuringForm::hideEvent(QHideEvent* e) {
  QWidget::hideEvent(e);
  // Runs on every hide, including when the user closes the window; skipped when no callback is
  // set.
  if (onHidden) RunCommand(onHidden);
}

// ---- Drawing Tools ----------------------------------------------------------------------------------------

DrawingToolsForm::DrawingToolsForm(TMapView* view, QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::WindowStaysOnTopHint), view_(view) {
  setWindowTitle(QStringLiteral("Drawing Tools"));
  auto* layout = new QVBoxLayout(this);
  // Each button has a key of its own, in the hint; the keys work while any window of the
  // program is active, so a tool can be picked without leaving the map.
  auto button = [&](QButtonGroup* group, int tag, const char* text, const char* hint, QGridLayout* grid, int at,
                    const char* key) {
    auto* b = new QToolButton(this);
    b->setText(QString::fromUtf8(text));
    b->setToolTip(QString::fromUtf8(hint) + QStringLiteral(" (") + QString::fromLatin1(key) + QLatin1Char(')'));
    auto* shortcut = new QShortcut(QKeySequence(QString::fromLatin1(key)), this);
    shortcut->setContext(Qt::ApplicationShortcut);
    connect(shortcut, &QShortcut::activated, b, &QToolButton::click);
    // Tag 104 (Delete Obj) is a one-shot action, so it is never left pressed.
    b->setCheckable(tag != 104);
    b->setMinimumWidth(78);
    group->addButton(b, tag);
    // Buttons fill two columns row by row: at = 5 lands in row 2, column 1.
    grid->addWidget(b, at / 2, at % 2);
    return b;
  };
  modeButtons = new QButtonGroup(this);
  auto* modes = new QGridLayout;
  // These tags must match the switch in the mode handler below and the one in syncWithView.
  const struct {
    int tag;
    const char *text, *hint, *key;
  } modeList[] = {{5, "Pan", "Map Panning Tool", "H"},
                  {99, "Select", "Object Selector", "S"},
                  {100, "Insert Pts", "Insert Points", "I"},
                  {101, "Delete Pts", "Delete Points", "D"},
                  {102, "Move Pts", "Move Points", "M"},
                  {103, "Create", "Create Object", "C"},
                  {104, "Delete Obj", "Delete Object", "Shift+Del"}};
  int at = 0;
  for (const auto& m : modeList) button(modeButtons, m.tag, m.text, m.hint, modes, at++, m.key);
  // Non-exclusive so that syncWithView can leave every mode button unchecked when the edit mode
  // maps to no tag.
  modeButtons->setExclusive(false);
  layout->addLayout(modes);

  objectButtons = new QButtonGroup(this);
  auto* objects = new QGridLayout;
  const struct {
    int tag;
    const char *text, *key;
  } objectList[] = {{2001, "Polygon", "1"},  {2004, "Circle/Ellipse", "2"}, {2011, "Rectangle", "3"},
                    {2002, "Polyline", "4"}, {2006, "Label", "5"},          {2005, "Symbol", "6"},
                    {2003, "Point", "7"}};
  at = 0;
  for (const auto& o : objectList) button(objectButtons, o.tag, o.text, o.text, objects, at++, o.key);
  layout->addLayout(objects);

  auto* styleRow = new QHBoxLayout;
  auto* style = new QToolButton(this);
  style->setText(QStringLiteral("Style"));
  style->setToolTip(QStringLiteral("Style of the selected object, or of the objects to draw"));
  auto* layers = new QToolButton(this);
  layers->setText(QStringLiteral("Layers"));
  layers->setToolTip(QStringLiteral("The layer to draw onto"));
  // Painted through eventFilter/paintSample, which intercept its Paint events.
  styleSample = new QWidget(this);
  styleSample->setFixedSize(60, 24);
  styleSample->installEventFilter(this);
  styleRow->addWidget(style);
  styleRow->addWidget(styleSample);
  styleRow->addWidget(layers);
  layout->addLayout(styleRow);

  auto* snapRow = new QHBoxLayout;
  snapRow->addWidget(new QLabel(QStringLiteral("Snap:"), this));
  snapCombo = new QComboBox(this);
  snapCombo->addItems({QStringLiteral("Off"), QStringLiteral("Fine"), QStringLiteral("Coarse")});
  snapRow->addWidget(snapCombo);
  showPointsCheck = new QCheckBox(QStringLiteral("Show Points?"), this);
  snapRow->addWidget(showPointsCheck);
  layout->addLayout(snapRow);
  layerLabel = new QLabel(QStringLiteral("(No layer selected)"), this);
  layout->addWidget(layerLabel);

  // Only used for the snap combo's starting value below.
  TMapViewState& s = view_->State();
  connect(modeButtons, &QButtonGroup::idClicked, this, [this](int tag) {
    RunCommand([&] {
      TMapViewState& st = view_->State();
      switch (tag) {
        case 5: st.SetEditMode(emDragMap); break;
        case 99: st.SetEditMode(emSelectObject); break;
        case 100: st.SetEditMode(emInsertPoint); break;
        case 101: st.SetEditMode(emDeletePoint); break;
        case 102: st.SetEditMode(emMovePoint); break;
        case 103:
          // Create mode needs a target layer, so the user is asked first. The mode is set even if
          // the user cancels the picker.
          if (!st.ActiveLayer) pickLayer();
          st.SetEditMode(emCreateObject);
          break;
        case 104:
          // Deletes the selection, then falls back to select mode.
          st.Edit().DeleteSelected();
          st.SetEditMode(emSelectObject);
          break;
        default: break;
      }
    });
    // Clicking a checkable button toggles it by itself; re-syncing makes the checked buttons match
    // the mode that was actually set.
    syncWithView();
  });
  connect(objectButtons, &QButtonGroup::idClicked, this, [this](int tag) {
    RunCommand([&] {
      TMapViewState& st = view_->State();
      const int32_t type = tag - 2000;
      st.Edit().SetCreateType(type);
      // The chosen type is remembered on the selected object's layer if there is one, else on the
      // active layer.
      TMapLayer* l = st.SelectedObject ? st.SelectedObject->Layer() : st.ActiveLayer;
      if (l) l->SetLastObjectType(type);
      // Switching type while already creating keeps the mode as it is; otherwise create mode is
      // entered, asking for a layer if none is active.
      if (st.EditMode() != emCreateObject) {
        if (!st.ActiveLayer) pickLayer();
        st.SetEditMode(emCreateObject);
      }
    });
    syncWithView();
  });
  connect(style, &QToolButton::clicked, this, [this] {
    RunCommand([&] {
      TMapViewState& st = view_->State();
      TMapEdit& e = st.Edit();
      if (TMapObject* o = st.SelectedObject) {
        // A copy taken before editing, so RecordStyle can store the previous style.
        const TMapStyle before = o->Style();
        // A result of zero or less counts as cancelled: nothing is recorded and the sample is not
        // repainted.
        if (EditObjectStyle(o, st.CoordSystem(), this) <= 0) return;
        e.CurrentStyle = o->Style();
        e.RecordStyle(o, before);
        st.Invalidate();
      } else {
        // With no create type chosen, the style is edited as a polygon's.
        const int32_t type = e.CreateType == otNoObjectType ? otPolygon : e.CreateType;
        if (EditStyleForType(e.CurrentStyle, type, st.CoordSystem(), this) <= 0) return;
        if (TMapLayer* l = st.ActiveLayer) l->SetStyle(e.CurrentStyle);
      }
      styleSample->update();
    });
  });
  connect(layers, &QToolButton::clicked, this, [this] { RunCommand([this] { pickLayer(); }); });
  // Set before connecting, so the initial value does not fire the handler. SnapMode 0 gives Off
  // (0); otherwise SnapKind 0 gives Fine (1), and anything else gives Coarse (2).
  snapCombo->setCurrentIndex(s.SnapMode == 0 ? 0 : s.SnapKind == 0 ? 1 : 2);
  connect(snapCombo, &QComboBox::currentIndexChanged, this, [this](int i) {
    RunCommand([&] {
      TMapViewState& st = view_->State();
      st.SnapMode = i == 0 ? 0 : 1;
      // Off clears only SnapMode and leaves the kind unchanged. Fine sets kind 0, Coarse kind 2.
      if (i > 0) st.SetSnapKind(i == 1 ? 0 : 2);
    });
  });
  connect(showPointsCheck, &QCheckBox::toggled, this,
          [this](bool on) { RunCommand([&] { view_->State().SetShowSnapPoints(on); }); });

  adjustSize();
  // Falls back to a width of 1024 when the form has no screen yet.
  const int screenWidth = screen() ? screen()->availableGeometry().width() : 1024;
  // limit is the largest left edge that keeps the palette on screen. It is also the default left,
  // so a first start places the palette at the right edge.
  const int limit = std::max(0, screenWidth - width());
  move(std::clamp(ReadInt(QStringLiteral("MA_DrawToolLeft"), limit), 0, limit),
       std::clamp(ReadInt(QStringLiteral("MA_DrawToolTop"), 0), 0, limit));
  syncWithView();
}

void DrawingToolsForm::pickLayer() {
  TMapViewState& s = view_->State();
  QStringList names;
  std::vector<TMapLayer*> layers;
  for (const TLayerEntry& e : s.LayerEntries())
    if (e.Layer->HasFlag(TMapLayer::lfEdit) && !e.Layer->Work()) {
      names << e.Layer->Group()->Name() + QStringLiteral(" - ") + e.Layer->Name();
      layers.push_back(e.Layer);
    }
  if (names.isEmpty()) {
    Prompts().information(QStringLiteral("There is no layer that can be edited."));
    return;
  }
  // When the active layer is not listed, find returns end, giving index == size. The check in the
  // call below turns that into 0: with 3 layers, index 3 becomes 0.
  const int current = std::max(0, int(std::find(layers.begin(), layers.end(), s.ActiveLayer) - layers.begin()));
  bool ok = false;
  const QString name = QInputDialog::getItem(this, QStringLiteral("Layers"), QStringLiteral("Draw onto the layer:"),
                                             names, current < names.size() ? current : 0, false, &ok);
  if (!ok) return;
  // The chosen text is mapped back by its first match, so two identical "group - layer" names both
  // resolve to the earlier layer.
  s.Edit().SetActiveLayer(layers[size_t(names.indexOf(name))]);
}

void DrawingToolsForm::syncWithView() {
  TMapViewState& s = view_->State();
  int tag = 0;
  // Sub-states share a button: dragging in progress shows Pan, and moving a new point shows Insert
  // Pts. Any other mode leaves tag 0, so no mode button is checked.
  switch (s.EditMode()) {
    case emDragMap:
    case emDraggingMap: tag = 5; break;
    case emSelectObject: tag = 99; break;
    case emCreateObject: tag = 103; break;
    case emInsertPoint:
    case emMoveNewPoint: tag = 100; break;
    case emMovePoint: tag = 102; break;
    case emDeletePoint: tag = 101; break;
    default: break;
  }
  for (QAbstractButton* b : modeButtons->buttons()) b->setChecked(modeButtons->id(b) == tag);
  // The object button whose tag is 2000 + CreateType is checked; for example, CreateType 6 checks
  // tag 2006.
  for (QAbstractButton* b : objectButtons->buttons()) b->setChecked(objectButtons->id(b) == 2000 + s.Edit().CreateType);
  styleSample->update();
}

void DrawingToolsForm::setLayerText(const QString& text) {
  layerLabel->setText(text);
  styleSample->update();
}

bool DrawingToolsForm::eventFilter(QObject* watched, QEvent* event) {
  // Paint events of the sample are drawn here and consumed, so the plain QWidget never paints
  // itself.
  if (watched == styleSample && event->type() == QEvent::Paint) {
    paintSample();
    return true;
  }
  return QWidget::eventFilter(watched, event);
}

void DrawingToolsForm::paintSample() {
  if (!styleSample->isVisible()) return;
  TMapViewState& s = view_->State();
  const TMapStyle st = s.SelectedObject ? s.SelectedObject->Style() : s.Edit().CurrentStyle;
  QPainter p(styleSample);
  // If the painter could not start, a new update is queued instead of drawing.
  if (!p.isActive()) {
    styleSample->update();
    return;
  }
  // The sample shape uses the selected object's type, else the create type, else a polygon.
  const int32_t type = s.SelectedObject                        ? s.SelectedObject->ObjectType()
                       : s.Edit().CreateType == otNoObjectType ? otPolygon
                                                               : s.Edit().CreateType;
  TCanvas canvas(p);
  DrawStyleSample(canvas, styleSample->rect(), st, type, s.Manager());
}

void DrawingToolsForm::moveEvent(QMoveEvent* e) {
  QWidget::moveEvent(e);
  // Every move writes both keys, which the constructor reads back on the next start.
  RunCommand([this] {
    WriteInt(QStringLiteral("MA_DrawToolTop"), y());
    WriteInt(QStringLiteral("MA_DrawToolLeft"), x());
  });
}

void DrawingToolsForm::closeEvent(QCloseEvent* e) {
  // Closing the palette returns the view to select mode, so no drawing mode stays active without
  // its tools.
  RunCommand([this] { view_->State().SetEditMode(emSelectObject); });
  QWidget::closeEvent(e);
}

}  // namespace trevanix::ui
