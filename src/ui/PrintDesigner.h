#pragma once
// The "Print Map" designer: a page view on a print layout with its menus and tool bar, the
// "Scale Picker" and the "Title Block" dialog. It prints through Qt's print support with the
// printer in high resolution; with no printer installed it prints to a PDF file on the
// standard paper sizes.

#include "print/PrintLayout.h"

#include <QDialog>
#include <QPrinter>
#include <memory>
#include <optional>

class QAction;
class QLabel;
class QLineEdit;
class QListWidget;
class QStatusBar;

namespace trevanix {
class TMapViewState;
}

namespace trevanix::ui {

class TMapView;

// "Scale Picker": the scales for a section's ground width on the page, the current one chosen.
class ScalePickerForm : public QDialog {
  Q_OBJECT
public:
  ScalePickerForm(double groundWidth, double pageWidth, double current, QWidget* parent = nullptr);
  // Needs a chosen entry ("Please pick a scale, or select Cancel...") and takes the whole number
  // in the box.
  void OkClick();
  std::optional<int64_t> Scale() const { return scale_; }

  QListWidget* ScaleList = nullptr;
  QLineEdit* ScaleEdit = nullptr;

private:
  std::vector<TScaleChoice> choices_;
  std::optional<int64_t> scale_;
};

// "Title Block": the title, "Date:", "Prepared By:" and six rows.
class TitleBlockForm : public QDialog {
  Q_OBJECT
public:
  TitleBlockForm(const TTitleBlock& block, QWidget* parent = nullptr);
  TTitleBlock Block() const;

  QLineEdit* TitleEdit = nullptr;
  QLineEdit* DateEdit = nullptr;
  QLineEdit* PreparedByEdit = nullptr;
  std::vector<QLineEdit*> RowEdits;
};

class PrintDesigner : public QDialog {
  Q_OBJECT
public:
  enum SourceMode { smCurrentView = 0, smPrintAreas = 1 };
  // mainView: the main window's view, whose maps the sections show.
  PrintDesigner(TMapViewState& mainView, QWidget* parent = nullptr);
  ~PrintDesigner() override;

  // A new layout with sections from the main view; false when the user chose not to go on.
  bool NewLayout(SourceMode mode);
  void OpenLayout(int32_t viewID);
  void OpenLayoutClick();
  bool SaveLayout();
  bool SaveLayoutAs(const QString& name);
  void SaveLayoutAsClick();
  // Prints on the printer as it is set up (a PDF file when it prints to a file).
  void PrintTo(QPrinter& printer);
  void PrintClick();
  void PrinterSetupClick();
  void ScaleClick();
  void EditTitleBlockClick();
  void ShowWholePage();
  void ZoomToTitleBlock();
  void DeleteObjectClick(bool ask = true);

  TPrintLayout& Layout() { return *layout_; }
  TMapView* PageView() const { return pageView_; }
  QPrinter& Printer() { return printer_; }
  // The page settings of the printer: its printable area and orientation.
  static TPrintInfo PageInfoOf(const QPrinter& printer);

  QAction* SaveAction = nullptr;
  QAction* StickAction = nullptr;
  QAction* GridAction = nullptr;
  QAction* BorderAction = nullptr;
  QAction* ShadowAction = nullptr;
  QAction* SnapAction = nullptr;
  QAction* SectionBorderAction = nullptr;
  QLabel* PositionLabel = nullptr;

protected:
  void keyPressEvent(QKeyEvent* event) override;

private:
  void buildMenus();
  void statistic(TStatisticID id, const TStatisticData& data);
  void optionsChanged();
  void selectionChanged();
  TMapObject* selectedSection() const;
  void redraw();

  TMapViewState& main_;
  TMapView* pageView_ = nullptr;
  std::unique_ptr<TPrintLayout> layout_;
  QPrinter printer_{QPrinter::HighResolution};
  QStatusBar* status_ = nullptr;
};

// Opens the designer over the main view, maximised and modal: a new layout from the current
// view or from the print areas.
void RunPrintDesigner(TMapViewState& mainView, PrintDesigner::SourceMode mode, QWidget* parent);

}  // namespace trevanix::ui
