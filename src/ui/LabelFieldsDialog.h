#pragma once
// The question of a shapefile import: which fields of its table become label objects. One
// row per text or number field with a sample value; a click on a row picks it or puts it
// back; OK with no row picked imports the shapes without labels.

#include "formats/Format.h"

#include <QDialog>
#include <optional>

class QLabel;
class QTableWidget;

namespace trevanix::ui {

class TMapFileShapeFieldSelectorForm : public QDialog {
  Q_OBJECT
public:
  TMapFileShapeFieldSelectorForm(const QString& table, const std::vector<ImportTarget::LabelField>& fields,
                                 QWidget* parent = nullptr);

  // Picks a row, or puts it back.
  void Toggle(int row);
  // The names of the picked fields, in the table's order.
  QStringList Chosen() const;

  QTableWidget* grid = nullptr;
  QLabel* countLabel = nullptr;

private:
  std::vector<bool> picked_;
};

// Shows the form: the picked fields (empty for none), nothing when cancelled.
std::optional<QStringList> ChooseLabelFields(QWidget* parent, const QString& table,
                                             const std::vector<ImportTarget::LabelField>& fields);

}  // namespace trevanix::ui
