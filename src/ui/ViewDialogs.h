#pragma once
// The Open and Save As dialogs of saved views, and the lists they show.

#include "store/model/SavedViews.h"

#include <QDialog>
#include <optional>

class QGroupBox;
class QPrinter;
class QLineEdit;
class QListWidget;
class QPushButton;
class QWidget;

namespace trevanix::ui {

// Fills a list box (QListWidget) or combo box (QComboBox) with the descriptions of the views
// of a type, sorted, hiding "@@@Z" names; each entry carries its ViewID (Qt::UserRole) and the
// entry of selectID is selected. EMapError "Unsupported control in FillMapViews" for any other
// widget.
void FillMapViews(QWidget* list, int32_t viewType, int32_t selectID);

// The page settings of a print layout from a printer (its physical page, orientation and name),
// and from the current printer.
TPrintInfo InitPrintInfo(const QPrinter& printer);
TPrintInfo InitPrintInfo();

// "Open...": the views of a type; OK or a double click gives the selected one's ViewID.
class OpenViewForm : public QDialog {
  Q_OBJECT
public:
  OpenViewForm(int32_t viewType, QWidget* parent = nullptr);
  void OkClick();
  // Asks "Delete view "NAME"?" and deletes the selected view unless No.
  void DeleteClick();
  std::optional<int32_t> SelectedViewID() const;

  QGroupBox* Panel = nullptr;
  QListWidget* ViewList = nullptr;
  QPushButton* OkButton = nullptr;
  QPushButton* DeleteButton = nullptr;
  QPushButton* CancelButton = nullptr;

private:
  int32_t viewType_;
};

// "Save As...": the views of a type and the name to save under.
class SaveViewAsForm : public QDialog {
  Q_OBJECT
public:
  SaveViewAsForm(int32_t viewType, const QString& name, QWidget* parent = nullptr);
  // An empty name is refused; a listed name (in any case) asks "Overwrite existing "NAME"?".
  void OkClick();
  // An empty name is refused; a listed one asks "Delete view "NAME"?" and deletes it unless No.
  void DeleteClick();
  // The name without surrounding blanks, and the ViewID of the listed view of that name or -1.
  QString Name() const;
  int32_t MatchingViewID() const;

  QGroupBox* Panel = nullptr;
  QListWidget* ViewList = nullptr;
  QLineEdit* NameEdit = nullptr;
  QPushButton* OkButton = nullptr;
  QPushButton* DeleteButton = nullptr;
  QPushButton* CancelButton = nullptr;
  QPushButton* HelpButton = nullptr;

private:
  int32_t viewType_;
};

// The "Open..." dialog: false with "No views available..." when there are none.
bool OpenViewDialog(int32_t viewType, int32_t& viewID, QWidget* parent = nullptr);
// The "Save As..." dialog: the name chosen, nothing on Cancel.
std::optional<QString> SaveViewAsDialog(const TSavedViewHost& view, QWidget* parent = nullptr);

}  // namespace trevanix::ui
