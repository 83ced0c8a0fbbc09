/*
 * Implements the print layout designer and its two small forms, one for picking a scale and one
 * for the title block. The designer owns a QPrinter and a TPrintLayout bound to the state of its
 * own TMapView, and it treats the page as a map. Menu and toolbar actions run through RunCommand,
 * change the layout or the edit mode, and then call redraw. A layout must be created or opened
 * before the dialog is shown; RunPrintDesigner calls NewLayout first and skips the dialog if that
 * declines. Statistics from the page view come back through statistic(), which updates the
 * position label, the section border option and the scale bars.
 */
#include "ui/PrintDesigner.h"

#include "base/Errors.h"
#include "base/Format.h"
#include "base/UserPrompts.h"
#include "render/MapDraw.h"
#include "render/MapEdit.h"
#include "store/db/ConfigStore.h"
#include "store/db/ViewStore.h"
#include "ui/LayerManagerDialog.h"
#include "ui/MapView.h"
#include "ui/QtPrompts.h"
#include "ui/ViewDialogs.h"
#include "ui/ViewOptionsDialog.h"

#include <QAction>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QIntValidator>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenuBar>
#include <QPageSetupDialog>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinterInfo>
#include <QPushButton>
#include <QStatusBar>
#include <QTimer>
#include <QToolBar>
#include <QVBoxLayout>

namespace trevanix::ui {

// ---- Scale Picker -------------------------------------------------------------------------------

ScalePickerForm::ScalePickerForm(double groundWidth, double pageWidth, double current, QWidget* parent)
    : QDialog(parent), choices_(ScalePickerList(groundWidth, pageWidth)) {
  setWindowTitle(QStringLiteral("Scale Picker"));
  ScaleList = new QListWidget(this);
  // The choices come from ScalePickerList, based on the section's ground width and the page width.
  for (const TScaleChoice& c : choices_) ScaleList->addItem(c.Text);
  ScaleEdit = new QLineEdit(this);
  // The validator limits typing to whole numbers from 1 to 100000000, but it still lets empty text
  // through; OkClick checks for that.
  ScaleEdit->setValidator(new QIntValidator(1, 100000000, ScaleEdit));
  auto* form = new QFormLayout;
  form->addRow(QStringLiteral("Scale -  1:"), ScaleEdit);
  auto* box = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(ScaleList);
  layout->addLayout(form);
  layout->addWidget(box);
  // Preselects the choice that matches the current scale; a result of -1 leaves the list
  // unselected and the edit empty.
  const int selected = ScalePickerSelection(choices_, current);
  if (selected >= 0) {
    ScaleList->setCurrentRow(selected);
    ScaleEdit->setText(QString::number(int64_t(choices_[size_t(selected)].Scale)));
  }
  // Picking a row copies its scale into the edit, where it can still be changed before OK.
  connect(ScaleList, &QListWidget::currentRowChanged, this, [this](int row) {
    if (row >= 0 && size_t(row) < choices_.size())
      ScaleEdit->setText(QString::number(int64_t(choices_[size_t(row)].Scale)));
  });
  // A double-click accepts through the same checks as the OK button.
  connect(ScaleList, &QListWidget::itemDoubleClicked, this, [this] { RunCommand([this] { OkClick(); }); });
  connect(box, &QDialogButtonBox::accepted, this, [this] { RunCommand([this] { OkClick(); }); });
  connect(box, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

void ScalePickerForm::OkClick() {
  // A row must be selected even when a valid scale has been typed.
  if (ScaleList->currentRow() < 0) {
    Prompts().information(QStringLiteral("Please pick a scale, or select Cancel..."));
    return;
  }
  bool ok = false;
  const qlonglong s = ScaleEdit->text().trimmed().toLongLong(&ok);
  // Catches empty or non-numeric text and 0, which the validator allows as intermediate input.
  if (!ok || s < 1) {
    Prompts().information(QStringLiteral("Please pick a scale, or select Cancel..."));
    return;
  }
  scale_ = s;
  accept();
}

// ---- Title Block --------------------------------------------------------------------------------

TitleBlockForm::TitleBlockForm(const TTitleBlock& block, QWidget* parent) : QDialog(parent) {
  setWindowTitle(QStringLiteral("Title Block"));
  auto* grid = new QGridLayout;
  TitleEdit = new QLineEdit(block.Title, this);
  DateEdit = new QLineEdit(block.Date, this);
  PreparedByEdit = new QLineEdit(block.PreparedBy, this);
  grid->addWidget(new QLabel(QStringLiteral("Title:"), this), 0, 0);
  grid->addWidget(TitleEdit, 0, 1);
  // There are always kMaxTitleRows edits; rows the block lacks start out blank.
  for (int i = 0; i < kMaxTitleRows; ++i) {
    auto* e = new QLineEdit(i < block.Rows.size() ? block.Rows[i] : QString(), this);
    RowEdits.push_back(e);
    grid->addWidget(new QLabel(QString::number(i + 1), this), i + 1, 0);
    grid->addWidget(e, i + 1, 1);
  }
  grid->addWidget(new QLabel(QStringLiteral("Date:"), this), kMaxTitleRows + 1, 0);
  grid->addWidget(DateEdit, kMaxTitleRows + 1, 1);
  grid->addWidget(new QLabel(QStringLiteral("Prepared By:"), this), kMaxTitleRows + 2, 0);
  grid->addWidget(PreparedByEdit, kMaxTitleRows + 2, 1);
  auto* box = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(grid);
  layout->addWidget(box);
  connect(box, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(box, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

TTitleBlock TitleBlockForm::Block() const {
  TTitleBlock b{TitleEdit->text().trimmed(), DateEdit->text().trimmed(), PreparedByEdit->text().trimmed(), {}};
  // Rows keep their places: an emptied row deletes its label, the ones after it stay.
  int last = -1;
  // For example, rows "A", "", "C", "", "" give last=2, so the result is "A", "", "C": the
  // trailing blanks are dropped and the inner one is kept.
  for (int i = 0; i < int(RowEdits.size()); ++i)
    if (!RowEdits[size_t(i)]->text().trimmed().isEmpty()) last = i;
  for (int i = 0; i <= last; ++i) b.Rows << RowEdits[size_t(i)]->text().trimmed();
  return b;
}

// ---- the designer ---------------------------------------------------------------------------------

TPrintInfo PrintDesigner::PageInfoOf(const QPrinter& printer) {
  const QPageLayout layout = printer.pageLayout();
  const QRectF printable = layout.paintRect(QPageLayout::Millimeter);
  // PDF output is named "PDF", which OpenLayout recognises and does not look up as an installed
  // printer.
  const QString name = printer.outputFormat() == QPrinter::PdfFormat ? QStringLiteral("PDF") : printer.printerName();
  // Orientation is encoded as 1 for landscape and 0 for portrait; the sizes are those of the
  // printable area in millimetres.
  return PrintInfoFromPage(name, layout.orientation() == QPageLayout::Landscape ? 1 : 0, printable.width(),
                           printable.height());
}

PrintDesigner::PrintDesigner(TMapViewState& mainView, QWidget* parent) : QDialog(parent), main_(mainView) {
  setWindowTitle(QStringLiteral("Print Map"));
  // Without an installed printer the page goes to a PDF file on a standard paper.
  if (QPrinterInfo::availablePrinters().isEmpty()) {
    printer_.setOutputFormat(QPrinter::PdfFormat);
    printer_.setPageSize(QPageSize(QPageSize::A4));
  }
  printer_.setDocName(QStringLiteral("Mapping"));
  // The page is shown by its own TMapView, which uses the main view's manager.
  pageView_ = new TMapView(mainView.Manager(), this);
  // The layout edits the page view's state; TMapSectionView::Make is passed in as the factory for
  // map sections.
  layout_ = std::make_unique<TPrintLayout>(pageView_->State(), TMapSectionView::Make);
  TMapViewState& page = pageView_->State();
  page.ShowGrid = false;
  page.BackgroundColor = 0xC0C0C0;
  page.SnapStepX = page.SnapStepY = 50;
  // Statistics from the page view go to statistic(), which keeps the status bar and section
  // options current.
  page.OnStatistics = [this](TStatisticID id, const TStatisticData& data) { statistic(id, data); };
  status_ = new QStatusBar(this);
  PositionLabel = new QLabel(status_);
  status_->addWidget(PositionLabel);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  // buildMenus reaches this->layout(), so the QVBoxLayout has to exist first. The toolbar it adds
  // lands above the page view, which is added after it.
  buildMenus();
  layout->addWidget(pageView_, 1);
  layout->addWidget(status_);
  resize(1000, 750);
}

PrintDesigner::~PrintDesigner() {
  // The layout map and the embedded views go with the window.
  if (layout_) layout_->Close();
}

void PrintDesigner::buildMenus() {
  auto* bar = new QMenuBar(this);
  static_cast<QVBoxLayout*>(this->layout())->setMenuBar(bar);
  // Every action wraps its work in RunCommand, so exceptions thrown inside, such as EMapError,
  // take the common error path.
  auto act = [this](QMenu* menu, const QString& caption, std::function<void()> run) {
    QAction* a = menu->addAction(caption);
    connect(a, &QAction::triggered, this, [run = std::move(run)] { RunCommand(run); });
    return a;
  };
  QMenu* file = bar->addMenu(QStringLiteral("&File"));
  act(file, QStringLiteral("&New Layout"), [this] { NewLayout(smCurrentView); });
  act(file, QStringLiteral("&Open Layout..."), [this] { OpenLayoutClick(); });
  // SaveAction is kept so that its enabled state can follow whether the layout has a stored view
  // ID.
  SaveAction = act(file, QStringLiteral("&Save Layout"), [this] { SaveLayout(); });
  act(file, QStringLiteral("Save Layout &As..."), [this] { SaveLayoutAsClick(); });
  file->addSeparator();
  act(file, QStringLiteral("&Print..."), [this] { PrintClick(); });
  act(file, QStringLiteral("Printer Set&up..."), [this] { PrinterSetupClick(); });
  file->addSeparator();
  act(file, QStringLiteral("&Close"), [this] { reject(); });

  QMenu* tools = bar->addMenu(QStringLiteral("&Tools"));
  act(tools, QStringLiteral("Insert North Arrow"), [this] {
    layout_->AddNorthArrow();
    redraw();
  });
  act(tools, QStringLiteral("Add Scale Bars to Embedded Maps"), [this] {
    layout_->AddScaleBars();
    redraw();
  });
  act(tools, QStringLiteral("Add Map Image(s) from Main Map"), [this] {
    layout_->AddFromPrintAreas(main_);
    redraw();
  });
  act(tools, QStringLiteral("Set Map Options..."), [this] {
    // Works only on a selected map section (or its scale bar) whose picture is a TMapSectionView.
    TMapObject* s = selectedSection();
    auto* ev = s ? dynamic_cast<TMapSectionView*>(s->Picture()) : nullptr;
    if (!ev) {
      Prompts().information(QStringLiteral("This button will only work when you have selected a Map View object..."));
      return;
    }
    bool flickerFree = true;
    if (ShowViewOptions(ev->View, flickerFree, this)) redraw();
  });
  act(tools, QStringLiteral("Edit Title Block..."), [this] { EditTitleBlockClick(); });
  tools->addSeparator();
  act(tools, QStringLiteral("Show Whole Page"), [this] { ShowWholePage(); });
  act(tools, QStringLiteral("&Zoom to Title Block"), [this] { ZoomToTitleBlock(); });

  QMenu* options = bar->addMenu(QStringLiteral("&Options"));
  // Every option runs optionsChanged, which reads all the checkboxes again, not just the one
  // clicked.
  auto check = [&](const QString& caption, bool on) {
    QAction* a = options->addAction(caption);
    a->setCheckable(true);
    a->setChecked(on);
    connect(a, &QAction::triggered, this, [this] { RunCommand([this] { optionsChanged(); }); });
    return a;
  };
  StickAction = check(QStringLiteral("Scales stick to Maps"), true);
  GridAction = check(QStringLiteral("Grid Visible"), false);
  SectionBorderAction = check(QStringLiteral("Draw Border around Map"), false);
  // Stays disabled until selectionChanged finds a selected section with an embedded view.
  SectionBorderAction->setEnabled(false);
  BorderAction = check(QStringLiteral("Border and Title Block Visible"), false);
  // The shadow setting is read from the stored configuration; optionsChanged writes it back.
  ShadowAction = check(QStringLiteral("Page Shadow Visible"), ReadBool(QStringLiteral("Shadow_Visible"), true));
  SnapAction = check(QStringLiteral("S&nap to Grid"), false);

  auto* tb = new QToolBar(this);
  static_cast<QVBoxLayout*>(this->layout())->addWidget(tb);
  auto tool = [&](const QString& caption, std::function<void()> run) {
    QAction* a = tb->addAction(caption);
    connect(a, &QAction::triggered, this, [run = std::move(run)] { RunCommand(run); });
    return a;
  };
  TMapViewState& page = pageView_->State();
  tool(QStringLiteral("Zoom In"), [&page] { page.ZoomIn(); });
  tool(QStringLiteral("Zoom Out"), [&page] { page.ZoomOut(); });
  tool(QStringLiteral("Whole Page"), [this] { ShowWholePage(); });
  tool(QStringLiteral("Title Box"), [this] { ZoomToTitleBlock(); });
  tool(QStringLiteral("Drag"), [&page] { page.SetEditMode(emDragMap); });
  tool(QStringLiteral("Select"), [this, &page] {
    // The editing tools make the layout's user layer active first, so selection and new objects
    // act on that layer.
    page.Edit().SetActiveLayer(layout_->UserLayer());
    page.SetEditMode(emSelectObject);
  });
  const std::pair<const char*, TMapEditMode> modes[] = {
      {"Move Points", emMovePoint}, {"Insert Point", emInsertPoint}, {"Delete Point", emDeletePoint}};
  for (const auto& [caption, mode] : modes)
    tool(QString::fromLatin1(caption), [this, &page, mode = mode] {
      page.Edit().SetActiveLayer(layout_->UserLayer());
      page.SetEditMode(mode);
    });
  tool(QStringLiteral("Delete Object"), [this] { DeleteObjectClick(); });
  tool(QStringLiteral("To Front"), [this, &page] {
    // With nothing selected, the thrown EMapError reaches the user through RunCommand.
    if (!page.SelectedObject) throw EMapError(QStringLiteral("Please choose an object first..."));
    page.Edit().BringToFront();
    redraw();
  });
  tool(QStringLiteral("To Back"), [this, &page] {
    if (!page.SelectedObject) throw EMapError(QStringLiteral("Please choose an object first..."));
    page.Edit().SendToBack();
    redraw();
  });
  tool(QStringLiteral("Layers"), [this] {
    TMapObject* s = selectedSection();
    auto* ev = s ? dynamic_cast<TMapSectionView*>(s->Picture()) : nullptr;
    // Needs a selected section whose view has a primary map.
    if (!ev || !ev->View.PrimaryMap()) throw EMapError(QStringLiteral("MapView is Nil!"));
    LayerManagerForm form(ev->View, ev->View.PrimaryMap(), nullptr, this);
    form.exec();
    redraw();
  });
  tool(QStringLiteral("Scale"), [this] { ScaleClick(); });
  const std::pair<const char*, int> types[] = {{"Polygon", otPolygon}, {"Circle", otCircle}, {"Rectangle", otRectangle},
                                               {"PolyLine", otLine},   {"Label", otLabel},   {"Symbol", otSymbol}};
  for (const auto& [caption, type] : types)
    tool(QString::fromLatin1(caption), [this, &page, type = type] {
      page.Edit().SetActiveLayer(layout_->UserLayer());
      page.Edit().SetCreateType(type);
      page.SetEditMode(emCreateObject);
    });
}

// Invalidates the page state and asks the view for a new picture; any drawing in progress is
// abandoned.
void PrintDesigner::redraw() {
  pageView_->State().Invalidate();
  pageView_->Redraw();
}

bool PrintDesigner::NewLayout(SourceMode mode) {
  TMapViewState& page = pageView_->State();
  // The page takes its size from the printer's current printable area before the layout is built.
  page.PrintInfo = PageInfoOf(printer_);
  // The option flags are copied in before NewLayout so that the new layout is built with them.
  layout_->ShadowVisible = ShadowAction->isChecked();
  layout_->BorderAndTitleVisible = BorderAction->isChecked();
  layout_->GridVisible = GridAction->isChecked();
  layout_->ScalesStickToMaps = StickAction->isChecked();
  try {
    layout_->NewLayout();
    std::vector<TMapObject*> sections;
    if (!main_.Maps().empty()) {
      // With no maps open, no sections are added; otherwise it adds one section per print area, or
      // a single section from the current view.
      if (mode == smPrintAreas)
        sections = layout_->AddFromPrintAreas(main_);
      else
        sections.push_back(layout_->AddFromCurrentView(main_));
    }
    // With no sections added, the user is asked whether to go on; declining returns false, and
    // RunPrintDesigner then never shows the dialog.
    if (sections.empty() &&
        !Prompts().confirm(QStringLiteral("No print area's found in your map.\r\rIf you want to print a section of "
                                          "your map, then you will need to draw a rectange using the \"Print Area's\" "
                                          "option under the Draw Menu.\r\rContinue without an image of your map?")))
      return false;
  } catch (const SilentAbort&) {
    throw;
  } catch (const Exception& e) {
    throw EMapError(QStringLiteral("New Print Layout: ") + e.message());
  }
  page.Edit().SetActiveLayer(layout_->UserLayer());
  page.SetEditMode(emSelectObject);
  // A new layout has no stored ID, so Save stays disabled until Save As gives it one.
  SaveAction->setEnabled(false);
  ShowWholePage();
  return true;
}

void PrintDesigner::OpenLayout(int32_t viewID) {
  layout_->ShadowVisible = ShadowAction->isChecked();
  layout_->BorderAndTitleVisible = BorderAction->isChecked();
  layout_->GridVisible = GridAction->isChecked();
  layout_->Open(viewID);
  TMapViewState& page = pageView_->State();
  // The layout's printer when it is installed; the page size and orientation it was saved with.
  const TPrintInfo saved = page.PrintInfo;
  // A PDF or unnamed printer leaves the current printer as it is.
  if (saved.Printer != QLatin1String("PDF") && !saved.Printer.isEmpty()) {
    bool found = false;
    for (const QPrinterInfo& p : QPrinterInfo::availablePrinters())
      if (p.printerName() == saved.Printer) found = true;
    if (found)
      printer_.setPrinterName(saved.Printer);
    else
      Prompts().information(
          QStringLiteral("Please Note:  The printer that this layout was designed on (") + saved.Printer +
          QStringLiteral(") was not found on your system.  The current default printer shall be used."));
  }
  // Only the orientation is restored; SetPage then takes the printable area of whichever printer
  // is now in use.
  printer_.setPageOrientation(saved.Orientation == 1 ? QPageLayout::Landscape : QPageLayout::Portrait);
  layout_->SetPage(PageInfoOf(printer_));
  page.Edit().SetActiveLayer(layout_->UserLayer());
  page.SetEditMode(emSelectObject);
  SaveAction->setEnabled(true);
  ShowWholePage();
}

void PrintDesigner::OpenLayoutClick() {
  int32_t id = -1;
  // A cancelled dialog leaves the current layout as it was.
  if (!OpenViewDialog(vtPrintLayout, id, this)) return;
  OpenLayout(id);
}

bool PrintDesigner::SaveLayout() {
  TMapViewState& page = pageView_->State();
  // An unnamed layout goes through Save As; the result is whether it now has an ID, so a cancelled
  // Save As returns false.
  if (page.ActiveView.trimmed().isEmpty()) {
    SaveLayoutAsClick();
    return page.ViewID != UnassignedID;
  }
  const bool saved = layout_->Save();
  SaveAction->setEnabled(page.ViewID != UnassignedID);
  return saved;
}

bool PrintDesigner::SaveLayoutAs(const QString& name) {
  const bool saved = layout_->SaveAs(name);
  SaveAction->setEnabled(pageView_->State().ViewID != UnassignedID);
  redraw();
  return saved;
}

void PrintDesigner::SaveLayoutAsClick() {
  const std::optional<QString> name = SaveViewAsDialog(pageView_->State(), this);
  if (name) SaveLayoutAs(*name);
}

void PrintDesigner::PrintTo(QPrinter& printer) {
  TMapViewState& page = pageView_->State();
  printer.setDocName(QStringLiteral("Mapping"));
  QPainter painter;
  if (!painter.begin(&printer)) throw EMapError(QStringLiteral("The printer could not be started"));
  // For example, at 600 dpi this gives 600 / 25.4 ≈ 23.62 dots per millimetre, applied on both
  // axes.
  const double dotsPerMm = printer.resolution() / 25.4;
  // The page is 1 mm smaller than the printable area: it sits in its middle.
  const QPointF origin(0.5 * dotsPerMm, 0.5 * dotsPerMm);
  PrintPage(page, painter, layout_->W(), layout_->H(), dotsPerMm, dotsPerMm, origin);
  painter.end();
  // The page view is redrawn once printing has drawn from its state.
  redraw();
}

void PrintDesigner::PrintClick() {
  // The file prompt is used only when the constructor fell back to PDF because no printer is
  // installed; otherwise the print dialog is shown.
  if (printer_.outputFormat() == QPrinter::PdfFormat && QPrinterInfo::availablePrinters().isEmpty()) {
    const std::optional<QString> file =
        Prompts().chooseFile(QStringLiteral("Print to PDF"), QStringLiteral("PDF files (*.pdf)"), QString(), true);
    if (!file) return;
    printer_.setOutputFileName(*file);
    PrintTo(printer_);
    return;
  }
  QPrintDialog dialog(&printer_, this);
  if (dialog.exec() == QDialog::Accepted) PrintTo(printer_);
}

void PrintDesigner::PrinterSetupClick() {
  QPageSetupDialog dialog(&printer_, this);
  if (dialog.exec() != QDialog::Accepted) return;
  // The layout takes the new printable area, and the whole page is then shown again.
  layout_->SetPage(PageInfoOf(printer_));
  ShowWholePage();
}

TMapObject* PrintDesigner::selectedSection() const {
  TMapObject* o = pageView_->State().SelectedObject;
  if (!o) return nullptr;
  // When a scale bar is selected, its ExtraID names its map section, and that section is returned;
  // any other object gives nullptr.
  if (o->ObjectType() == otMapSection) return o;
  if (o->ObjectType() == otScale)
    if (TMap* m = o->Map())
      if (TMapObject* s = m->FindObject(o->ExtraID()); s && s->ObjectType() == otMapSection) return s;
  return nullptr;
}

void PrintDesigner::ScaleClick() {
  TMapObject* section = selectedSection();
  if (!section) {
    Prompts().information(QStringLiteral("This button will only work when you have selected a Map View object..."));
    return;
  }
  const TMapRect area = layout_->PageArea();
  // The picker receives the section's ground width, the page area's width and the current scale
  // after rounding.
  ScalePickerForm picker(layout_->GroundWidth(*section), area.East - area.West, RoundScale(layout_->Scale(*section)),
                         this);
  if (picker.exec() != QDialog::Accepted || !picker.Scale()) return;
  layout_->SetScale(*section, double(*picker.Scale()));
  redraw();
}

void PrintDesigner::EditTitleBlockClick() {
  TitleBlockForm form(layout_->ReadTitleBlock(), this);
  if (form.exec() != QDialog::Accepted) return;
  layout_->ApplyTitleBlock(form.Block());
  redraw();
}

void PrintDesigner::ShowWholePage() {
  TMapViewState& page = pageView_->State();
  const double w = layout_->W(), h = layout_->H();
  // The limits are 10% beyond each edge. For example, w=2100 and h=2970 give x from -210 to 2310
  // and y from -297 to 3267; the extent is then the page, widened by ZoomBy(5).
  page.Limits = {-0.1 * w, 1.1 * h, 1.1 * w, -0.1 * h};
  page.SetLimited(true);
  page.SetExtent(0, h, w, 0);
  page.ZoomBy(5);
  redraw();
}

void PrintDesigner::ZoomToTitleBlock() {
  const TMapRect tb = layout_->TitleBlockRect();
  // Adds a 10% margin on each side; for example, a block 500 units wide gets 50 units on the left
  // and 50 on the right.
  const double mx = 0.1 * (tb.East - tb.West), my = 0.1 * (tb.North - tb.South);
  pageView_->State().SetExtent(tb.West - mx, tb.North + my, tb.East + mx, tb.South - my);
  redraw();
}

void PrintDesigner::DeleteObjectClick(bool ask) {
  // ask is false when Shift is held with ".", which is passed from keyPressEvent.
  pageView_->State().Edit().DeleteSelected(ask);
  redraw();
}

void PrintDesigner::optionsChanged() {
  layout_->ScalesStickToMaps = StickAction->isChecked();
  layout_->ShadowVisible = ShadowAction->isChecked();
  // The shadow choice is stored so that the next designer starts with it.
  WriteBool(QStringLiteral("Shadow_Visible"), ShadowAction->isChecked());
  layout_->BorderAndTitleVisible = BorderAction->isChecked();
  layout_->GridVisible = GridAction->isChecked();
  layout_->UpdateTrimmings();
  layout_->UpdateGrid();
  TMapViewState& page = pageView_->State();
  // Snap mode 2 when checked, 0 when not.
  page.SnapMode = SnapAction->isChecked() ? 2 : 0;
  // The border applies only to the embedded view of the selected section, or of the section its
  // scale bar belongs to.
  if (TMapObject* s = selectedSection())
    if (auto* ev = dynamic_cast<TEmbeddedView*>(s->Picture())) ev->Frame = SectionBorderAction->isChecked();
  redraw();
}

void PrintDesigner::selectionChanged() {
  TMapObject* s = selectedSection();
  auto* ev = s ? dynamic_cast<TEmbeddedView*>(s->Picture()) : nullptr;
  // The border option follows the selection: it is enabled and checked from Frame only when the
  // selection leads to an embedded view.
  SectionBorderAction->setEnabled(ev != nullptr);
  SectionBorderAction->setChecked(ev && ev->Frame);
}

void PrintDesigner::statistic(TStatisticID id, const TStatisticData& data) {
  switch (id) {
    case siMousePosition:
      if (const TMapXY* p = std::get_if<TMapXY>(&data))
        PositionLabel->setText(Format("X: %.1fmm  Y: %.1fmm", {p->X / 10, (layout_->H() - p->Y) / 10}));
      break;
    case siObjectSelected:
    case siObjectDeselected: selectionChanged(); break;
    case siObjectDragged:
    case siPointDragged:
      // A dragged corner is told before it moves: the scale bars follow once it has.
      QTimer::singleShot(0, this, [this] {
        RunCommand([this] {
          // Only a dragged map section updates the layout; other objects are left as they are.
          if (TMapObject* o = pageView_->State().SelectedObject; o && o->ObjectType() == otMapSection)
            layout_->SectionChanged(*o);
        });
      });
      break;
    default: break;
  }
}

void PrintDesigner::keyPressEvent(QKeyEvent* event) {
  // The "." key deletes the selection, asking first unless Shift is held; other keys go to
  // QDialog.
  if (event->text() == QLatin1String(".")) {
    const bool ask = !(event->modifiers() & Qt::ShiftModifier);
    RunCommand([this, ask] { DeleteObjectClick(ask); });
    return;
  }
  QDialog::keyPressEvent(event);
}

void RunPrintDesigner(TMapViewState& mainView, PrintDesigner::SourceMode mode, QWidget* parent) {
  PrintDesigner designer(mainView, parent);
  // A declined or empty new layout means the designer is never shown.
  if (!designer.NewLayout(mode)) return;
  designer.setWindowState(Qt::WindowMaximized);
  designer.exec();
}

}  // namespace trevanix::ui
