#pragma once
// The style dialogs: the "Style Selector" for lines and fills, the "Font Picker", the
// "Choose Symbol" picker with the symbol's label, the "Point Style" dialog, and the entry
// points that choose among them by object type. Each edits a copy of the style and writes it
// back on OK; what the controls write is in render/StyleEdits.h.

#include "render/StyleEdits.h"

#include <QDialog>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QSpinBox;

namespace trevanix::ui {

// Picks a colour (0x00BBGGRR); nullopt when cancelled. The colour dialog unless replaced.
using ColourChooser = std::function<std::optional<uint32_t>(uint32_t current, QWidget* parent)>;
ColourChooser& StyleColourChooser();

// Fills a list with the names of the installed fonts (the map fonts registered first, and
// the names "Arial" and "Times New Roman" that the map data uses for its stand-ins) and
// selects fontName ignoring case, else the first entry.
void FillFontList(QListWidget* list, const QString& fontName);

// The sample of the style selector: a page map "SampleMap" (0..500 both ways) with a polygon
// and a line drawn in the edited style, in a view of its own.
class StyleSampleMap : public QWidget {
  Q_OBJECT
public:
  explicit StyleSampleMap(QWidget* parent = nullptr);
  ~StyleSampleMap() override;
  // The polygon takes the whole style, the line its line part; font identifiers are those
  // of the manager fonts.
  void setStyles(const TMapStyle& polygon, const TMapStyle& line, const TMapManager& fonts);
  TMapObject* polygon() const { return polygon_; }
  TMapObject* line() const { return line_; }
  QSize sizeHint() const override { return {220, 220}; }

protected:
  void paintEvent(QPaintEvent* e) override;

private:
  std::unique_ptr<TMapManager> manager_;
  TMap* map_ = nullptr;
  TMapObject* polygon_ = nullptr;
  TMapObject* line_ = nullptr;
};

// "Style Selector".
class StyleSelectorForm : public QDialog {
  Q_OBJECT
public:
  // layer may be nullptr (no "Apply to Entire Layer").
  StyleSelectorForm(TMapLayer* layer, const TMapStyle& style, int32_t objectType, TMapManager& manager,
                    QWidget* parent = nullptr);
  const TMapStyle& editedStyle() const { return edited_; }
  int appliedCount() const { return applied_; }
  TStyleSelectorControls controls() const;

  QComboBox* linePattern;
  QComboBox* lineWidth;
  QPushButton* lineColour;
  QGroupBox* fillGroup;
  QListWidget* fillPattern;
  QPushButton* foreground;
  QPushButton* background;
  QCheckBox* transparent;
  QCheckBox* notFilled;
  QPushButton* solidFill;
  QSpinBox* styleSize;
  QPushButton* applyToLayer;
  StyleSampleMap* sample;

  // Reads the controls into the copy (line part, or line and fill part) and the sample.
  void lineChanged();
  void fillChanged();
  void applyLayer();

private:
  void showFillControls();
  QLabel* sizeLabel_ = nullptr;
  TMapLayer* layer_;
  TMapManager& manager_;
  TMapStyle edited_;
  uint32_t lineColour_ = 0, foreground_ = 0, background_ = 0;
  int applied_ = 0;
  bool loading_ = true;
};
// Runs the selector on style; the number of objects changed (at least 1 on OK).
int PickStyle(TMapLayer* layer, TMapStyle& style, int32_t objectType, QWidget* parent = nullptr);

// The compass of the font picker: a click sets the rotation.
class CompassWidget : public QWidget {
  Q_OBJECT
public:
  explicit CompassWidget(QWidget* parent = nullptr);
  QSize sizeHint() const override { return {64, 64}; }
  std::function<void(int degrees)> onAngle;

protected:
  void paintEvent(QPaintEvent* e) override;
  void mousePressEvent(QMouseEvent* e) override;
};

// "Font Picker".
class FontPickerForm : public QDialog {
  Q_OBJECT
public:
  // object (optional) offers "Apply to entire layer" when it lies on a layer.
  FontPickerForm(const TMapStyle& style, int coordSystem, TMapObject* object, TMapManager& manager,
                 QWidget* parent = nullptr);
  TFontPickerControls controls() const;
  // The style with the controls read into it.
  TMapStyle editedStyle() const;
  int appliedCount() const { return applied_; }

  QListWidget* fontList;
  QSpinBox* fontHeight;
  QComboBox* units;
  QSpinBox* rotation;
  QCheckBox* bold;
  QCheckBox* italic;
  QCheckBox* underline;
  QPushButton* colour;
  QCheckBox* sameHeight;
  CompassWidget* compass;
  QPushButton* applyToLayer;

  void applyLayer();

private:
  TMapStyle style_;
  TMapObject* object_;
  TMapManager& manager_;
  uint32_t colour_ = 0;
  int applied_ = 0;
};
bool PickFont(TMapStyle& style, int coordSystem, TMapObject* object, QWidget* parent = nullptr);

// The 13 x 5 grid of symbol characters.
class SymbolGrid : public QWidget {
  Q_OBJECT
public:
  explicit SymbolGrid(QWidget* parent = nullptr);
  static constexpr int kCellWidth = 30, kCellHeight = 30, kFontPixels = 20;
  int selected() const { return selected_; }
  void setSelected(int cell);
  void setColour(uint32_t colour);
  QSize sizeHint() const override;

protected:
  void paintEvent(QPaintEvent* e) override;
  void mousePressEvent(QMouseEvent* e) override;

private:
  int selected_ = 0;
  uint32_t colour_ = 0;
};

// "Choose Symbol".
class SymbolPickerForm : public QDialog {
  Q_OBJECT
public:
  // symbol (optional) brings its label; without one, or off any layer, only the symbol's
  // own settings are offered.
  SymbolPickerForm(const TMapStyle& style, TMapObject* symbol, int coordSystem, TMapManager& manager,
                   QWidget* parent = nullptr);
  TSymbolChoice choice() const;

  SymbolGrid* grid;
  QPushButton* colour;
  QSpinBox* symbolHeight;
  QComboBox* units;
  QLineEdit* symbolText;
  QPushButton* fontButton;
  QCheckBox* applySize;
  QCheckBox* applyAll;

private:
  TSymbolChoice choice_;
  int coordSystem_;
  TMapManager& manager_;
};
int PickSymbol(TMapObject* symbol, int coordSystem, QWidget* parent = nullptr);

// "Point Style".
class PointStyleForm : public QDialog {
  Q_OBJECT
public:
  // layer (optional) offers "Apply to Entire Layer".
  PointStyleForm(const TMapStyle& style, TMapLayer* layer, QWidget* parent = nullptr);
  const TMapStyle& editedStyle() const { return edited_; }

  QPushButton* lineColour;
  QPushButton* fillColour;
  QCheckBox* transparent;
  QWidget* sample;
  QPushButton* applyToLayer;

  void applyLayer();

protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  void colourChosen();
  TMapLayer* layer_;
  TMapStyle edited_;
};
bool PickPointStyle(TMapObject* point, QWidget* parent = nullptr);

// The dialog suited to the object's type; the number of objects changed (0: nothing).
// EMapError "No style settings available for selected object type..." for types without
// style settings.
int EditObjectStyle(TMapObject* object, int coordSystem, QWidget* parent = nullptr);
// The same for a style of no object (new objects, GPS tracks): style is replaced when the
// result is above 0. Nothing is offered for a whole layer.
int EditStyleForType(TMapStyle& style, int32_t objectType, int coordSystem, QWidget* parent = nullptr);

}  // namespace trevanix::ui
