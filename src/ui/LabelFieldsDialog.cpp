/*
 * Builds a modal picker over a shapefile's label fields. The constructor fills a read-only
 * two-column table with one row per field, and a click on either cell of a row flips that row's
 * entry in picked_, recolours the row and recounts. Chosen reads picked_ in row order and returns
 * the plain names stored under Qt::UserRole, so the " (number)" suffix shown in the table never
 * reaches the caller. ChooseLabelFields runs the form modally and returns nullopt for Cancel, or
 * the list (possibly empty) for OK.
 */
#include "ui/LabelFieldsDialog.h"

#include <QDialogButtonBox>
#include <QFileInfo>
#include <QHeaderView>
#include <QLabel>
#include <QTableWidget>
#include <QVBoxLayout>

namespace trevanix::ui {

TMapFileShapeFieldSelectorForm::TMapFileShapeFieldSelectorForm(const QString& table,
                                                               const std::vector<ImportTarget::LabelField>& fields,
                                                               QWidget* parent)
    : QDialog(parent), picked_(fields.size(), false) {
  setWindowTitle(kLabelFieldsCaption);
  auto* layout = new QVBoxLayout(this);
  auto* intro = new QLabel(QStringLiteral("ESRI files support many labels per shape.  These can be imported as label "
                                          "objects. ") +
                           QStringLiteral("Which fields of %1 should become labels?").arg(QFileInfo(table).fileName()));
  intro->setWordWrap(true);
  layout->addWidget(intro);
  layout->addWidget(
      new QLabel(QStringLiteral("Click on each row to indicate which fields will be imported as labels...")));
  grid = new QTableWidget(int(fields.size()), 2, this);
  grid->setHorizontalHeaderLabels({QStringLiteral("Field"), QStringLiteral("Sample value")});
  grid->verticalHeader()->hide();
  grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
  // With selection off, the yellow background set by Toggle is the only sign that a row is picked.
  grid->setSelectionMode(QAbstractItemView::NoSelection);
  grid->horizontalHeader()->setStretchLastSection(true);
  for (size_t r = 0; r < fields.size(); ++r) {
    const ImportTarget::LabelField& f = fields[r];
    // Fields that are not text show a suffix, e.g. "AREA (number)"; the bare name is kept in
    // UserRole below for Chosen.
    grid->setItem(int(r), 0, new QTableWidgetItem(f.text ? f.name : f.name + QStringLiteral(" (number)")));
    grid->setItem(int(r), 1, new QTableWidgetItem(f.sample.isEmpty() ? QStringLiteral("(no value)") : f.sample));
    grid->item(int(r), 0)->setData(Qt::UserRole, f.name);
  }
  // The column is ignored, so a click on either cell toggles the whole row.
  connect(grid, &QTableWidget::cellClicked, this, [this](int row, int) { Toggle(row); });
  layout->addWidget(grid);
  countLabel = new QLabel;
  layout->addWidget(countLabel);
  auto* note = new QLabel(QStringLiteral("OK with no field picked imports the shapes without labels."));
  note->setWordWrap(true);
  layout->addWidget(note);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  layout->addWidget(buttons);
  resize(520, 360);
  // Each pair of calls flips a row from false to true and back, so the form opens with no row
  // picked.
  for (int r = 0; r < grid->rowCount(); ++r) Toggle(r), Toggle(r);  // paints every row and the count
}

void TMapFileShapeFieldSelectorForm::Toggle(int row) {
  // Rows outside the table are ignored, since Toggle is public and may be called with any number.
  if (row < 0 || size_t(row) >= picked_.size()) return;
  picked_[size_t(row)] = !picked_[size_t(row)];
  const QBrush brush(picked_[size_t(row)] ? QColor(Qt::yellow) : QColor(Qt::white));
  for (int c = 0; c < grid->columnCount(); ++c)
    if (QTableWidgetItem* item = grid->item(row, c)) item->setBackground(brush);
  // The count is recomputed through Chosen on every toggle, e.g. three picked rows show "3 Labels
  // Selected".
  countLabel->setText(QStringLiteral("%1 Labels Selected").arg(Chosen().size()));
}

QStringList TMapFileShapeFieldSelectorForm::Chosen() const {
  QStringList out;
  for (size_t r = 0; r < picked_.size(); ++r)
    if (picked_[r]) out << grid->item(int(r), 0)->data(Qt::UserRole).toString();
  return out;
}

std::optional<QStringList> ChooseLabelFields(QWidget* parent, const QString& table,
                                             const std::vector<ImportTarget::LabelField>& fields) {
  TMapFileShapeFieldSelectorForm form(table, fields, parent);
  // Keeping nullopt apart from an empty list lets the caller tell Cancel from "import without
  // labels".
  if (form.exec() != QDialog::Accepted) return std::nullopt;
  return form.Chosen();
}

}  // namespace trevanix::ui
