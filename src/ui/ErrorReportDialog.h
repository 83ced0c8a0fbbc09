#pragma once
// The error report window ("Error Trap..."): an unexpected error of long work with the routine
// that failed, the error's class and message and, for database errors, the engine's codes and
// the dataset; the user aborts the work (the default) or ignores the error.

#include "base/UserPrompts.h"

#include <QDialog>

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace trevanix::ui {

class ErrorTrapForm : public QDialog {
  Q_OBJECT
public:
  static constexpr int kShortHeight = 326, kTallHeight = 480;

  explicit ErrorTrapForm(const TErrorReport& report, QWidget* parent = nullptr);
  ReportChoice choice() const { return choice_; }
  // Shows or hides the details ("Details >>" / "No Details <<").
  void toggleDetails();

  QLineEdit* FunctionEdit = nullptr;
  QLineEdit* ClassEdit = nullptr;
  QPlainTextEdit* MessageMemo = nullptr;
  QPushButton* AbortButton = nullptr;
  QPushButton* IgnoreButton = nullptr;
  QPushButton* DetailsButton = nullptr;
  QPlainTextEdit* DetailsMemo = nullptr;

private:
  ReportChoice choice_ = ReportChoice::Abort;
};

// Shows the window modally, with the normal arrow cursor while it shows; Abort when closed.
ReportChoice ShowErrorReport(const TErrorReport& report, QWidget* parent);

}  // namespace trevanix::ui
