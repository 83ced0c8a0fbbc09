/*
 * Builds the Open and Save As dialogs for saved views of one view type, plus helpers that fill a
 * list or combo box from ListViews and derive print page settings from a printer. Both forms fill
 * ViewList through FillMapViews and identify a view by the ViewID stored under Qt::UserRole: the
 * Open form reads it from the current item, while Save As finds it by matching the typed name,
 * ignoring case, against the list texts. OK, Delete and double-clicks run OkClick or DeleteClick
 * through RunCommand, and every deletion refills the list so it matches the store again.
 * OpenViewDialog and SaveViewAsDialog run the forms modally and give a result only when the form
 * is accepted.
 */
#include "ui/ViewDialogs.h"

#include "base/Errors.h"
#include "base/UserPrompts.h"
#include "store/db/ViewStore.h"
#include "ui/QtPrompts.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPrinter>
#include <QPrinterInfo>
#include <QPushButton>
#include <QVBoxLayout>

namespace trevanix::ui {

namespace {

// Wraps a view name in double quotes for the prompts, e.g. Main becomes "Main" in Delete view
// "Main"?
QString Quoted(const QString& s) { return QLatin1Char('"') + s + QLatin1Char('"'); }

// The list is cleared first so that a refill after a deletion does not keep old entries; if
// several entries carry selectID, the last one stays current.
void Fill(QListWidget& list, int32_t viewType, int32_t selectID) {
  list.clear();
  for (const TViewListEntry& e : ListViews(viewType)) {
    auto* item = new QListWidgetItem(e.Description, &list);
    // This ViewID is what SelectedViewID and MatchingViewID read back to name a view.
    item->setData(Qt::UserRole, e.ViewID);
    if (e.ViewID == selectID) list.setCurrentItem(item);
  }
}

}  // namespace

// Picks the widget kind by qobject_cast, list box first; a nullptr or any other widget fails both
// casts and reaches the throw.
void FillMapViews(QWidget* list, int32_t viewType, int32_t selectID) {
  if (auto* l = qobject_cast<QListWidget*>(list)) {
    Fill(*l, viewType, selectID);
    return;
  }
  if (auto* c = qobject_cast<QComboBox*>(list)) {
    c->clear();
    for (const TViewListEntry& e : ListViews(viewType)) {
      c->addItem(e.Description, e.ViewID);
      // count() - 1 is the index of the entry just added, so the matching view becomes the current
      // one.
      if (e.ViewID == selectID) c->setCurrentIndex(c->count() - 1);
    }
    return;
  }
  throw EMapError(QStringLiteral("Unsupported control in FillMapViews"));
}

// The page size comes in millimetres from the full paper rectangle, margins included, and already
// follows the orientation, so A4 landscape gives 297 by 210; the orientation is passed as 1 for
// landscape and 0 otherwise.
TPrintInfo InitPrintInfo(const QPrinter& printer) {
  const QPageLayout layout = printer.pageLayout();
  const QRectF page = layout.fullRect(QPageLayout::Millimeter);
  return PrintInfoFromPage(printer.printerName(), layout.orientation() == QPageLayout::Landscape ? 1 : 0, page.width(),
                           page.height());
}

TPrintInfo InitPrintInfo() {
  QPrinter printer(QPrinterInfo::defaultPrinter());
  return InitPrintInfo(printer);
}

// ---- Open -------------------------------------------------------------------------------------

OpenViewForm::OpenViewForm(int32_t viewType, QWidget* parent) : QDialog(parent), viewType_(viewType) {
  setWindowTitle(QStringLiteral("Open..."));
  Panel = new QGroupBox(QStringLiteral("Open"), this);
  ViewList = new QListWidget(Panel);
  auto* panelLayout = new QVBoxLayout(Panel);
  panelLayout->addWidget(ViewList);
  auto* box = new QDialogButtonBox(this);
  OkButton = box->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole);
  DeleteButton = box->addButton(QStringLiteral("Delete"), QDialogButtonBox::ActionRole);
  CancelButton = box->addButton(QStringLiteral("Cancel"), QDialogButtonBox::RejectRole);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(Panel);
  layout->addWidget(box);
  // OK and a double-click both lead to OkClick, so a double-click opens the clicked view just as
  // OK does.
  connect(OkButton, &QPushButton::clicked, this, [this] { RunCommand([this] { OkClick(); }); });
  connect(DeleteButton, &QPushButton::clicked, this, [this] { RunCommand([this] { DeleteClick(); }); });
  connect(CancelButton, &QPushButton::clicked, this, &QDialog::reject);
  connect(ViewList, &QListWidget::itemDoubleClicked, this, [this] { RunCommand([this] { OkClick(); }); });
  FillMapViews(ViewList, viewType_, -1);
  // Selects the first row so that OK works at once; with no views there is no current item and
  // OkClick does nothing.
  if (ViewList->count() > 0) ViewList->setCurrentRow(0);
}

std::optional<int32_t> OpenViewForm::SelectedViewID() const {
  const QListWidgetItem* item = ViewList->currentItem();
  if (!item) return std::nullopt;
  return item->data(Qt::UserRole).toInt();
}

void OpenViewForm::OkClick() {
  // Without a selection the dialog simply stays open.
  if (SelectedViewID()) accept();
}

void OpenViewForm::DeleteClick() {
  const std::optional<int32_t> id = SelectedViewID();
  if (!id) return;
  if (!Prompts().confirm(QStringLiteral("Delete view ") + Quoted(ViewList->currentItem()->text()) + QLatin1Char('?')))
    return;
  DeleteView(*id);
  // The deleted entry is gone, so the list is rebuilt and the first row selected again; after
  // deleting the last view the list is empty.
  FillMapViews(ViewList, viewType_, -1);
  if (ViewList->count() > 0) ViewList->setCurrentRow(0);
}

bool OpenViewDialog(int32_t viewType, int32_t& viewID, QWidget* parent) {
  // Checks for views before building the form, so the user never sees an empty Open dialog.
  if (ListViews(viewType).empty()) {
    Prompts().information(QStringLiteral("No views available..."));
    return false;
  }
  OpenViewForm form(viewType, parent);
  if (form.exec() != QDialog::Accepted || !form.SelectedViewID()) return false;
  viewID = *form.SelectedViewID();
  return true;
}

// ---- Save As ----------------------------------------------------------------------------------

SaveViewAsForm::SaveViewAsForm(int32_t viewType, const QString& name, QWidget* parent)
    : QDialog(parent), viewType_(viewType) {
  setWindowTitle(QStringLiteral("Save As..."));
  Panel = new QGroupBox(QStringLiteral("Save As"), this);
  ViewList = new QListWidget(Panel);
  NameEdit = new QLineEdit(name, Panel);
  auto* panelLayout = new QVBoxLayout(Panel);
  panelLayout->addWidget(ViewList);
  auto* nameRow = new QHBoxLayout;
  nameRow->addWidget(new QLabel(QStringLiteral("Name:"), Panel));
  nameRow->addWidget(NameEdit);
  panelLayout->addLayout(nameRow);
  auto* box = new QDialogButtonBox(this);
  OkButton = box->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole);
  DeleteButton = box->addButton(QStringLiteral("Delete"), QDialogButtonBox::ActionRole);
  CancelButton = box->addButton(QStringLiteral("Cancel"), QDialogButtonBox::RejectRole);
  HelpButton = box->addButton(QStringLiteral("Help"), QDialogButtonBox::HelpRole);
  HelpButton->setEnabled(false);  // the program has no help pages yet
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(Panel);
  layout->addWidget(box);
  connect(OkButton, &QPushButton::clicked, this, [this] { RunCommand([this] { OkClick(); }); });
  connect(DeleteButton, &QPushButton::clicked, this, [this] { RunCommand([this] { DeleteClick(); }); });
  connect(CancelButton, &QPushButton::clicked, this, &QDialog::reject);
  // Copying the clicked name into NameEdit makes MatchingViewID find that view, so OK then asks
  // before overwriting it.
  connect(ViewList, &QListWidget::itemClicked, this,
          [this](QListWidgetItem* item) { NameEdit->setText(item->text()); });
  connect(ViewList, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem* item) {
    NameEdit->setText(item->text());
    RunCommand([this] { OkClick(); });
  });
  FillMapViews(ViewList, viewType_, -1);
}

// Trimming makes "  Main " match a listed "Main" and lets a name of blanks count as empty.
QString SaveViewAsForm::Name() const { return NameEdit->text().trimmed(); }

// A linear scan that returns the first entry equal to Name() ignoring case, so "main" finds
// "Main"; -1 when nothing matches.
int32_t SaveViewAsForm::MatchingViewID() const {
  for (int i = 0; i < ViewList->count(); ++i)
    if (ViewList->item(i)->text().compare(Name(), Qt::CaseInsensitive) == 0)
      return ViewList->item(i)->data(Qt::UserRole).toInt();
  return -1;
}

void SaveViewAsForm::OkClick() {
  if (Name().isEmpty()) {
    Prompts().information(QStringLiteral("Please enter a name..."));
    return;
  }
  // Only a name that is already listed needs confirming; a new name is accepted at once.
  if (MatchingViewID() >= 0 &&
      !Prompts().confirm(QStringLiteral("Overwrite existing ") + Quoted(Name()) + QLatin1Char('?')))
    return;
  accept();
}

void SaveViewAsForm::DeleteClick() {
  // Unlike OkClick this throws instead of prompting, so the message travels out through
  // RunCommand.
  if (Name().isEmpty()) throw EMapError(QStringLiteral("Please choose a name first..."));
  const int32_t id = MatchingViewID();
  // A name that is not in the list has nothing to delete, and nothing is asked.
  if (id < 0) return;
  if (!Prompts().confirm(QStringLiteral("Delete view ") + Quoted(Name()) + QLatin1Char('?'))) return;
  DeleteView(id);
  // The name is cleared because it no longer refers to any view.
  NameEdit->clear();
  FillMapViews(ViewList, viewType_, -1);
}

// The form starts with ActiveView as the name; only the trimmed name is returned, and nothing is
// saved here.
std::optional<QString> SaveViewAsDialog(const TSavedViewHost& view, QWidget* parent) {
  SaveViewAsForm form(view.ViewType, view.ActiveView, parent);
  if (form.exec() != QDialog::Accepted) return std::nullopt;
  return form.Name();
}

}  // namespace trevanix::ui
