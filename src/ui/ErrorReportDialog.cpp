/*
 * Builds the modal "Error Trap..." dialog from a TErrorReport and hands back the user's choice.
 * The constructor lays out read-only fields for the function, class and message, the three buttons
 * and a hidden details memo. Abort and Ignore store their choice in choice_ and accept the dialog.
 * Details calls toggleDetails, which switches the window between two fixed heights and centres it
 * again. ShowErrorReport shows the arrow cursor for as long as the dialog is modal.
 */
#include "ui/ErrorReportDialog.h"

#include <QApplication>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

namespace trevanix::ui {

ErrorTrapForm::ErrorTrapForm(const TErrorReport& report, QWidget* parent) : QDialog(parent) {
  setWindowTitle(QStringLiteral("Error Trap..."));
  setModal(true);
  auto* layout = new QVBoxLayout(this);
  auto* heading = new QLabel(QStringLiteral("Unexpected Error"));
  QFont big = heading->font();
  big.setBold(true);
  // The heading is scaled by 1.4, so a 10 pt font becomes 14 pt.
  big.setPointSizeF(big.pointSizeF() * 1.4);
  heading->setFont(big);
  heading->setAutoFillBackground(true);
  layout->addWidget(heading);
  auto* intro = new QLabel(
      QStringLiteral("An unexpected error has occurred.   The following information is to assist technical support "
                     "staff in decoding how the problem may have occured."));
  intro->setWordWrap(true);
  layout->addWidget(intro);

  auto* fields = new QFormLayout;
  FunctionEdit = new QLineEdit(report.FunctionName);
  FunctionEdit->setReadOnly(true);
  ClassEdit = new QLineEdit(report.ClassName);
  ClassEdit->setReadOnly(true);
  MessageMemo = new QPlainTextEdit(report.Message);
  MessageMemo->setReadOnly(true);
  MessageMemo->setMaximumHeight(80);
  fields->addRow(QStringLiteral("Function:"), FunctionEdit);
  fields->addRow(QStringLiteral("Class:"), ClassEdit);
  fields->addRow(QStringLiteral("Message:"), MessageMemo);
  layout->addLayout(fields);

  auto* buttons = new QHBoxLayout;
  AbortButton = new QPushButton(QStringLiteral("Abort     (recommended)"));
  // Abort is the default button, so Enter aborts. The other buttons turn off autoDefault so that
  // having focus does not let them take over Enter.
  AbortButton->setDefault(true);
  AbortButton->setAutoDefault(true);
  IgnoreButton = new QPushButton(QStringLiteral("Ignore"));
  IgnoreButton->setAutoDefault(false);
  DetailsButton = new QPushButton(QStringLiteral("Details >>"));
  DetailsButton->setAutoDefault(false);
  // The Details button appears only when the report has details. The memo below stays hidden
  // either way until the button toggles it.
  DetailsButton->setVisible(report.HasDetails);
  buttons->addWidget(AbortButton);
  buttons->addWidget(IgnoreButton);
  buttons->addStretch(1);
  buttons->addWidget(DetailsButton);
  layout->addLayout(buttons);

  DetailsMemo = new QPlainTextEdit(report.Details.join(QLatin1Char('\n')));
  DetailsMemo->setReadOnly(true);
  DetailsMemo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  DetailsMemo->setVisible(false);
  layout->addWidget(DetailsMemo, 1);

  connect(AbortButton, &QPushButton::clicked, this, [this] {
    choice_ = ReportChoice::Abort;
    accept();
  });
  connect(IgnoreButton, &QPushButton::clicked, this, [this] {
    choice_ = ReportChoice::Ignore;
    accept();
  });
  connect(DetailsButton, &QPushButton::clicked, this, &ErrorTrapForm::toggleDetails);
  // The fixed height of kShortHeight leaves no room for the memo, which is also hidden at this
  // point.
  setFixedSize(520, kShortHeight);
  AbortButton->setFocus();
}

void ErrorTrapForm::toggleDetails() {
  // The current height decides the direction, and any height other than kTallHeight counts as
  // collapsed. The first press, at 326, shows the memo and grows the window to 480.
  const bool show = height() != kTallHeight;
  DetailsMemo->setVisible(show);
  DetailsButton->setText(show ? QStringLiteral("No Details <<") : QStringLiteral("Details >>"));
  setFixedSize(width(), show ? kTallHeight : kShortHeight);
  if (const QScreen* screen = this->screen()) {
    const QRect area = screen->availableGeometry();
    // The window is centred vertically in the screen's available area and keeps its x. With an
    // area at top 0 and height 1000, the 480-high window moves to y = 500 - 240 = 260.
    move(x(), area.top() + area.height() / 2 - height() / 2);
  }
}

ReportChoice ShowErrorReport(const TErrorReport& report, QWidget* parent) {
  ErrorTrapForm form(report, parent);
  // The override cursor is pushed before exec and popped after it returns, so the two calls stay
  // paired. Closing the window with Escape or the title bar returns the initial choice_, which is
  // Abort.
  QApplication::setOverrideCursor(Qt::ArrowCursor);
  form.exec();
  QApplication::restoreOverrideCursor();
  return form.choice();
}

}  // namespace trevanix::ui
