#pragma once
// The export options shared by the exporters: where to write (a file with the format's
// extension, or a folder for formats that write a file per layer) and which objects of the
// visible layers: all of them, or only those within the view, with or without the ones the
// view shows in part.

#include <QDialog>
#include <optional>

class QButtonGroup;
class QComboBox;
class QLabel;
class QLineEdit;
class QRadioButton;

namespace trevanix::ui {

struct ExportChoice {
  QString path;
  bool restrictToVisible = false;
  bool includePartial = false;
};

class TMapExportLayersForm : public QDialog {
  Q_OBJECT
public:
  // `extension` (".tvx") is forced on the file name; empty: a folder is chosen.
  TMapExportLayersForm(const QString& extension, QWidget* parent = nullptr);

  // Checks the choice ("Please enter a filename...", "Please choose an export option..."),
  // saves the folder and file for next time and closes; a refused choice keeps the form open.
  void accept() override;
  ExportChoice Choice() const;

  QLineEdit* edDir = nullptr;
  QRadioButton* rbRestrict = nullptr;
  QRadioButton* rbAll = nullptr;
  QComboBox* cbRestrict = nullptr;

private:
  void pick();
  void forceExtension();
  QString extension_;
};

// Shows the form; the choice, or nothing when it was cancelled.
std::optional<ExportChoice> ShowExportDialog(const QString& extension, QWidget* parent);

}  // namespace trevanix::ui
