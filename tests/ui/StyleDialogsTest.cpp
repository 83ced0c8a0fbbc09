// The style dialogs offscreen: what their controls show and write, the dispatch by object
// type, and the layer-wide changes with their questions.
#include "ui/StyleDialogs.h"

#include "base/Errors.h"
#include "base/UserPrompts.h"
#include "render/MapFonts.h"
#include "ui/QtPrompts.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QImage>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>
#include <QTimer>
#include <deque>
#include <gtest/gtest.h>

namespace trevanix::test {
namespace {

using namespace trevanix::ui;

// Runs `act` on the dialog of type Form once its modal loop runs; any dialog still open
// after five seconds is closed so that a failed test cannot hang.
template <class Form>
void WhenShown(std::function<void(Form&)> act) {
  // The zero-delay timer fires only after the call that follows has entered its modal loop, so the
  // lookup finds the dialog that call opened. The active modal widget is tried first; otherwise
  // the visible top-level widgets of type Form are searched, and the last match wins.
  QTimer::singleShot(0, [act] {
    Form* form = qobject_cast<Form*>(QApplication::activeModalWidget());
    if (!form)
      for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* f = qobject_cast<Form*>(w); f && f->isVisible()) form = f;
    // ADD_FAILURE records the failure but does not return, so the test goes on to its later
    // checks; act runs only on a form that was found.
    if (!form) ADD_FAILURE() << "the dialog did not open";
    if (form) act(*form);
  });
  // This timer is not tied to the dialog found above: five seconds on, it rejects every visible
  // QDialog open at that moment, which makes a blocking exec return.
  QTimer::singleShot(5000, [] {
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* d = qobject_cast<QDialog*>(w); d && d->isVisible()) d->reject();
  });
}
// Each test gets a fresh manager without a database, one map with the "Farm" group holding the
// "Paddocks" layer, scripted prompts in place of message boxes, and a colour chooser fed from
// colours.
struct StyleDialogs : ::testing::Test {
  ScriptedPrompts prompts;
  // Declared after prompts, so prompts is already built when scoped is constructed from it, and it
  // is destroyed after scoped.
  ScopedPrompts scoped{prompts};
  TMapManager manager;
  TMap* map = nullptr;
  TMapLayer* layer = nullptr;
  std::deque<uint32_t> colours;  // what the colour dialog answers, in turn
  // StyleColourChooser() returns an assignable shared hook; the chooser in place before the test
  // is kept here, and the destructor puts it back so later tests see the original.
  ColourChooser colourDialog = StyleColourChooser();

  StyleDialogs() {
    // With no database the maps and objects live only in memory.
    manager.UseDatabase = false;
    map = TMap::Create(manager);
    map->SetCoordSystem(mcMGA94);
    layer = map->AddLayerGroup("Farm")->AddLayer("Paddocks");
    // Each colour click takes the next queued value. With the queue empty it returns nullopt, as a
    // cancelled colour dialog would. The lambda captures this, so the hook must be restored before
    // the fixture dies, which the destructor does.
    StyleColourChooser() = [this](uint32_t, QWidget*) -> std::optional<uint32_t> {
      if (colours.empty()) return std::nullopt;
      const uint32_t c = colours.front();
      colours.pop_front();
      return c;
    };
  }
  ~StyleDialogs() override { StyleColourChooser() = colourDialog; }

  // Creates an object of the given type on the layer and adds each (x, y) point with 0 as the
  // third argument. The modified flag is then cleared, so a test can tell whether a dialog set it.
  TMapObject* add(int32_t type, std::initializer_list<std::pair<double, double>> points) {
    TMapObject* o = TMapObject::Create(layer, type);
    for (auto [x, y] : points) o->AddPoint(x, y, 0);
    o->SetModified(false);
    return o;
  }
  // A triangle of three points on the test layer.
  TMapObject* polygon() { return add(otPolygon, {{0, 0}, {10, 0}, {10, 10}}); }
};

// A fill given as FillStyle 0 with a blank FillChar is shown on the "!" row and comes back as
// FillStyle 11 with FillChar '!' in the hatch font, while FillColor stays as it was.
TEST_F(StyleDialogs, SolidFilledPolygonKeepsItsFillWhenOnlyTheLineChanges) {
  TMapObject* p = polygon();
  TMapStyle s = p->Style();
  s.FillStyle = 0;  // a solid brush
  s.FillChar = ' ';
  s.FillColor = 0x3366CC;
  p->SetStyle(s);
  // One queued colour, taken by the single lineColour click below.
  colours = {0x0000FF};
  WhenShown<StyleSelectorForm>([](StyleSelectorForm& f) {
    EXPECT_FALSE(f.notFilled->isChecked());
    EXPECT_EQ(f.fillPattern->currentRow(), 0);  // "!", the solid fill
    f.lineColour->click();
    f.accept();
  });
  // After OK on an object the call returns 1; the layer test below shows it returning object
  // counts and 0.
  EXPECT_EQ(EditObjectStyle(p, mcMGA94), 1);
  EXPECT_EQ(p->Style().LineColor, 0x0000FFu);
  EXPECT_EQ(p->Style().FillStyle, 11);
  EXPECT_EQ(p->Style().FillChar, '!');
  EXPECT_EQ(p->Style().FillColor, 0x3366CCu);
  EXPECT_EQ(manager.FontNameOf(p->Style().FontID), "Tallorin Hatch Patterns");
  EXPECT_TRUE(p->Modified());
}

TEST_F(StyleDialogs, SelectorControlsAndWhatTheyShow) {
  TMapStyle s = manager.DefaultStyle();
  // No layer means no Apply to layer button, and a line has no fill group.
  StyleSelectorForm lineForm(nullptr, s, otLine, manager);
  EXPECT_EQ(lineForm.windowTitle(), "Style Selector");
  EXPECT_TRUE(lineForm.fillGroup->isHidden());
  EXPECT_TRUE(lineForm.applyToLayer->isHidden());
  EXPECT_EQ(lineForm.linePattern->count(), 6);
  EXPECT_EQ(lineForm.lineWidth->count(), 6);
  // The fill list holds its 57 patterns even while its group is hidden.
  EXPECT_EQ(lineForm.fillPattern->count(), 57);

  s.FillStyle = 11;
  s.FillChar = '#';
  StyleSelectorForm form(layer, s, otPolygon, manager);
  EXPECT_FALSE(form.applyToLayer->isHidden());
  EXPECT_FALSE(form.fillGroup->isHidden());
  EXPECT_EQ(form.styleSize->minimum(), 20);
  // The combo index is stored as the value itself: width index 4 gives LineWidth 4, pattern index
  // 2 gives LineStyle 2.
  form.lineWidth->setCurrentIndex(4);
  form.linePattern->setCurrentIndex(2);
  EXPECT_EQ(form.editedStyle().LineWidth, 4);
  EXPECT_EQ(form.editedStyle().LineStyle, 2);
  // The sample shows the edited style.
  EXPECT_EQ(form.sample->line()->Style().LineWidth, 4);
  EXPECT_EQ(form.sample->polygon()->Style().LineStyle, 2);
  EXPECT_EQ(form.sample->polygon()->Style().FillChar, '#');

  // Not filled writes a blank FillChar and hides the three controls that only apply to a fill.
  form.notFilled->setChecked(true);
  EXPECT_EQ(form.editedStyle().FillChar, ' ');
  EXPECT_TRUE(form.fillPattern->isHidden());
  EXPECT_TRUE(form.transparent->isHidden());
  EXPECT_TRUE(form.solidFill->isHidden());
  form.notFilled->setChecked(false);
  // Transparent writes FillStyle 12 and hides the background control.
  form.transparent->setChecked(true);
  EXPECT_EQ(form.editedStyle().FillStyle, 12);
  EXPECT_TRUE(form.background->isHidden());  // no background behind a transparent fill
  form.styleSize->setValue(60);
  EXPECT_EQ(form.editedStyle().FontHeight, 60);
  // The solid button sets '!' with FillStyle 11, unticks Not filled, and shows the background
  // again since the fill is no longer transparent.
  form.solidFill->click();
  EXPECT_EQ(form.editedStyle().FillChar, '!');
  EXPECT_EQ(form.editedStyle().FillStyle, 11);
  EXPECT_FALSE(form.notFilled->isChecked());
  EXPECT_FALSE(form.background->isHidden());
}

TEST_F(StyleDialogs, SampleMapShowsThePolygonInTheFillAndTheLine) {
  TMapStyle s = manager.DefaultStyle();
  s.FillStyle = 11;
  s.FillChar = '!';
  s.FillColor = 0x00FF00;  // green, solid
  s.LineColor = 0x0000FF;  // red
  s.LineWidth = 3;
  StyleSelectorForm form(nullptr, s, otPolygon, manager);
  // The pixel-count limits below assume this 250 by 250 size.
  form.sample->resize(250, 250);
  const QImage shot = form.sample->grab().toImage();
  // The polygon filled green below the red line: the line (page y 380..420) lies above the
  // polygon (y 100..340), page y growing upwards.
  int green = 0, red = 0, topGreen = shot.height(), topRed = shot.height();
  // Counts exact green and exact red pixels and records the topmost row of each; a smaller y is
  // higher in the image.
  for (int y = 0; y < shot.height(); ++y)
    for (int x = 0; x < shot.width(); ++x) {
      const QColor c(shot.pixel(x, y));
      // Only exact matches are counted, so blended edge pixels fall in neither count.
      if (c == QColor(0, 255, 0)) {
        ++green;
        topGreen = std::min(topGreen, y);
      } else if (c == QColor(255, 0, 0)) {
        ++red;
        topRed = std::min(topRed, y);
      }
    }
  EXPECT_GT(green, 2000);
  EXPECT_GT(red, 300);
  // Image rows grow downwards, so the line drawn above the polygon starts first: with topRed 30
  // the check needs topGreen of 41 or more.
  EXPECT_LT(topRed + 10, topGreen);
}

TEST_F(StyleDialogs, ApplyToLayerThenCancelKeepsTheLayerChangesAndNotTheCopy) {
  TMapObject* a = polygon();
  TMapObject* b = polygon();
  TMapObject* line = add(otLine, {{0, 0}, {5, 5}});
  TMapStyle s = a->Style();
  // Kept to show that Cancel leaves the caller's style untouched even though the layer changed.
  const TMapStyle original = s;
  colours = {0x00FF00};
  // Queued Yes for the question that Apply to layer asks.
  prompts.reply(true);
  WhenShown<StyleSelectorForm>([](StyleSelectorForm& f) {
    f.lineColour->click();
    // Applying copies the edited style, with its new line colour, to every object on the layer,
    // the line as well as the polygons.
    f.applyToLayer->click();
    EXPECT_TRUE(f.isVisible());  // the dialog stays open
    f.reject();
  });
  // The result counts the objects changed: 3 for a, b and line, each counted once.
  EXPECT_EQ(PickStyle(layer, s, otPolygon), 3);  // each object once
  EXPECT_EQ(prompts.questions, QStringList{"Apply current style to all objects on \"Paddocks\"?"});
  EXPECT_EQ(s, original);
  for (TMapObject* o : {a, b, line}) {
    EXPECT_EQ(o->Style().LineColor, 0x00FF00u);
    EXPECT_TRUE(o->Modified());
  }

  // Opened on an object: after Cancel the object itself keeps its own style.
  TMapObject* c = polygon();
  // c sits on the same layer, so applying changes it as well.
  const TMapStyle cBefore = c->Style();
  colours = {0x0000FF};
  prompts.reply(true);
  WhenShown<StyleSelectorForm>([](StyleSelectorForm& f) {
    f.lineColour->click();
    f.applyToLayer->click();
    f.reject();
  });
  // The 4 counts c among the layer's objects, yet after Cancel c's own style is set back to
  // cBefore, while the other three keep the new line colour.
  EXPECT_EQ(EditObjectStyle(c, mcMGA94), 4);
  EXPECT_EQ(c->Style(), cBefore);
  for (TMapObject* o : {a, b, line}) EXPECT_EQ(o->Style().LineColor, 0x0000FFu);

  // Answered No: nothing changes; Cancel then gives 0.
  prompts.reply(false);
  // With No answered, applying does nothing, and Cancel reports 0.
  WhenShown<StyleSelectorForm>([](StyleSelectorForm& f) {
    f.applyToLayer->click();
    f.reject();
  });
  EXPECT_EQ(PickStyle(layer, s, otPolygon), 0);
}

TEST_F(StyleDialogs, DispatchByObjectType) {
  TMapObject* scale = add(otScale, {{0, 0}, {5, 0}});
  try {
    EditObjectStyle(scale, mcMGA94);
    // Reached only when no EMapError is thrown.
    FAIL() << "no error";
  } catch (const EMapError& e) {
    EXPECT_EQ(e.message(), "No style settings available for selected object type...");
  }
  TMapStyle s;
  // A style edited by type, with no object, throws for a north arrow too.
  EXPECT_THROW(EditStyleForType(s, otNorthArrow, mcMGA94), EMapError);

  // Text: the font picker; Point: the point style; areas: the selector without the layer button.
  TMapObject* label = add(otLabel, {{1, 1}});
  // The label has a layer, so the font picker enables its layer button.
  WhenShown<FontPickerForm>([](FontPickerForm& f) {
    EXPECT_TRUE(f.applyToLayer->isEnabled());
    f.fontHeight->setValue(33);
    f.accept();
  });
  EXPECT_EQ(EditObjectStyle(label, mcMGA94), 1);
  EXPECT_EQ(label->Style().FontHeight, 33);

  TMapObject* point = add(otPoint, {{1, 1}});
  WhenShown<PointStyleForm>([](PointStyleForm& f) {
    EXPECT_FALSE(f.applyToLayer->isHidden());
    // Toggles whatever the starting state is, so the test does not depend on the default style.
    f.transparent->setChecked(!f.transparent->isChecked());
    f.accept();
  });
  const bool wasTransparent = PointStyleTransparent(point->Style());
  EXPECT_EQ(EditObjectStyle(point, mcMGA94), 1);
  EXPECT_EQ(PointStyleTransparent(point->Style()), !wasTransparent);

  // Editing by type has no layer, so the selector hides its layer button.
  s = manager.DefaultStyle();
  WhenShown<StyleSelectorForm>([](StyleSelectorForm& f) {
    EXPECT_TRUE(f.applyToLayer->isHidden());
    f.lineWidth->setCurrentIndex(3);
    f.accept();
  });
  EXPECT_EQ(EditStyleForType(s, otPolygon, mcMGA94), 1);
  EXPECT_EQ(s.LineWidth, 3);

  WhenShown<PointStyleForm>([](PointStyleForm& f) {
    EXPECT_TRUE(f.applyToLayer->isHidden());
    f.reject();
  });
  // Kept to show that a cancelled edit leaves s unchanged and returns 0.
  const TMapStyle before = s;
  EXPECT_EQ(EditStyleForType(s, otPoint, mcMGA94), 0);
  EXPECT_EQ(s, before);
}

TEST_F(StyleDialogs, PointStyleAppliesToEveryPointOfTheLayer) {
  TMapObject* a = add(otPoint, {{1, 1}});
  TMapObject* b = add(otPoint, {{2, 2}});
  colours = {0x0000FF};
  prompts.reply(true);
  // Built directly rather than run, so its buttons work without WhenShown; the question and
  // message still go through the scripted prompts.
  PointStyleForm form(a->Style(), layer);
  EXPECT_EQ(form.windowTitle(), "Point Style");
  form.lineColour->click();
  form.applyToLayer->click();
  EXPECT_EQ(prompts.questions, QStringList{"Apply current style to all points on \"Paddocks\"?"});
  // The message counts the points changed, here a and b.
  EXPECT_EQ(prompts.messages, QStringList{"2 points updated"});
  EXPECT_EQ(a->Style().LineColor, 0x0000FFu);
  EXPECT_EQ(b->Style().LineColor, 0x0000FFu);
}

TEST_F(StyleDialogs, FontPickerControls) {
  TMapStyle s = manager.DefaultStyle();
  s.FontUnits = fuMetres;
  s.FontEscapement = 300;
  // With mcLoMetric the units show "points" although the style holds fuMetres; Same height is
  // ticked but locked. With no object, the layer button is disabled. FontEscapement 300 shows as
  // rotation 30, in steps of 15.
  FontPickerForm page(s, mcLoMetric, nullptr, manager);
  EXPECT_EQ(page.windowTitle(), "Font Picker");
  EXPECT_EQ(page.units->count(), 3);
  EXPECT_EQ(page.units->currentText(), "points");
  EXPECT_TRUE(page.sameHeight->isChecked());
  EXPECT_FALSE(page.sameHeight->isEnabled());
  EXPECT_FALSE(page.applyToLayer->isEnabled());
  EXPECT_EQ(page.rotation->value(), 30);
  EXPECT_EQ(page.rotation->singleStep(), 15);
  EXPECT_EQ(page.fontList->currentItem()->text(), "Arial");

  // Under mcMGA94 the stored metres show, and Same height starts unticked.
  FontPickerForm form(s, mcMGA94, nullptr, manager);
  EXPECT_EQ(form.units->currentText(), "metres");
  EXPECT_FALSE(form.sameHeight->isChecked());
  // A click on the compass sets the rotation to the direction of the click.
  const QPoint centre(form.compass->width() / 2, form.compass->height() / 2);
  for (auto [offset, degrees] : {std::pair{QPoint(20, 0), 0},
                                 {QPoint(0, -20), 90},
                                 {QPoint(-20, 0), 180},
                                 {QPoint(0, 20), -90},
                                 {QPoint(-20, -20), 135}}) {
    QTest::mouseClick(form.compass, Qt::LeftButton, {}, centre + offset);
    EXPECT_EQ(form.rotation->value(), degrees);
  }
  form.bold->setChecked(true);
  colours = {0x00AA00};
  form.colour->click();
  const TMapStyle edited = form.editedStyle();
  // The last compass click left 135, kept as 1350, ten times the shown value.
  EXPECT_EQ(edited.FontEscapement, 1350);
  EXPECT_EQ(edited.FontStyle & fsBold, fsBold);
  EXPECT_EQ(edited.FontColor, 0x00AA00u);
}

TEST_F(StyleDialogs, FontListSelectsTheNameIgnoringCase) {
  QListWidget list;
  // The name is matched ignoring case and the list's own spelling is selected.
  FillFontList(&list, "arial");
  ASSERT_TRUE(list.currentItem());
  EXPECT_EQ(list.currentItem()->text(), "Arial");
  EXPECT_FALSE(list.findItems("Tallorin Symbols", Qt::MatchExactly).isEmpty());  // the map fonts are there
  // An unknown name falls back to the first row.
  FillFontList(&list, "No Such Font Anywhere");
  EXPECT_EQ(list.currentRow(), 0);
}

TEST_F(StyleDialogs, SymbolPickerMakesTheLabelFromTheGridAndText) {
  TMapObject* symbol = add(otSymbol, {{100, 200}});
  WhenShown<SymbolPickerForm>([](SymbolPickerForm& f) {
    EXPECT_EQ(f.windowTitle(), "Choose Symbol");
    EXPECT_FALSE(f.symbolText->isHidden());
    EXPECT_TRUE(f.applySize->isEnabled());
    // Row 4, column 12: "k".
    QTest::mouseClick(f.grid, Qt::LeftButton, {}, QPoint(12 * 30 + 15, 4 * 30 + 15));
    // Indexing by fuMetres relies on the units combo listing entries in enum order.
    f.units->setCurrentIndex(fuMetres);
    f.symbolHeight->setValue(4);
    f.symbolText->setText("Gate");
    f.accept();
  });
  EXPECT_EQ(PickSymbol(symbol, mcMGA94), 1);
  EXPECT_EQ(symbol->Style().FillChar, 'k');
  // The label is found through the symbol's ExtraID.
  TMapObject* label = manager.FindObject(symbol->ExtraID());
  ASSERT_TRUE(label);
  EXPECT_EQ(label->PointText(0), "Gate");
  EXPECT_EQ(label->Point(0).Y, 196);

  // Cancel changes nothing.
  const TMapStyle before = symbol->Style();
  // Cancel with the text cleared keeps the style and the linked label and returns 0.
  WhenShown<SymbolPickerForm>([](SymbolPickerForm& f) {
    f.symbolText->clear();
    f.reject();
  });
  EXPECT_EQ(PickSymbol(symbol, mcMGA94), 0);
  EXPECT_EQ(symbol->Style(), before);
  EXPECT_TRUE(manager.FindObject(symbol->ExtraID()));

  // The chosen cell is painted in the highlight colour, the others white.
  SymbolGrid grid;
  // Pixels are sampled 3 pixels inside each cell's corner, clear of the cell borders.
  grid.setSelected(SymbolCellOf('k'));
  const QImage cells = grid.grab().toImage();
  EXPECT_EQ(QColor(cells.pixel(12 * 30 + 3, 4 * 30 + 3)), grid.palette().color(QPalette::Highlight));
  EXPECT_EQ(QColor(cells.pixel(11 * 30 + 3, 4 * 30 + 3)), QColor(Qt::white));

  // A symbol of no object: the label's controls are hidden.
  TMapStyle s = manager.DefaultStyle();
  // With no object there is no label to edit, so its text, font and size controls are hidden.
  SymbolPickerForm loose(s, nullptr, mcMGA94, manager);
  EXPECT_TRUE(loose.symbolText->isHidden());
  EXPECT_TRUE(loose.fontButton->isHidden());
  EXPECT_TRUE(loose.applySize->isHidden());
}

TEST_F(StyleDialogs, SymbolLinkedToANonLabelIsAnErrorNotAnAbort) {
  TMapObject* symbol = add(otSymbol, {{1, 1}});
  TMapObject* line = add(otLine, {{0, 0}, {5, 5}});
  symbol->SetExtraID(line->ObjectID());
  bool ran = false;
  // RunCommand catches the error from the style edit, returns false and shows one message; the
  // code after the failing call never runs.
  const bool ok = RunCommand([&] {
    EditObjectStyle(symbol, mcMGA94);
    ran = true;
  });
  EXPECT_FALSE(ok);
  EXPECT_FALSE(ran);
  EXPECT_EQ(prompts.messages.size(), 1);
  EXPECT_TRUE(prompts.messages.value(0).contains("Label Text is not a Label!"))
      << prompts.messages.value(0).toStdString();
}

}  // namespace
}  // namespace trevanix::test
