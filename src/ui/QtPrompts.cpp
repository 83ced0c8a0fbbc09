/*
 * Implements the library's prompts with Qt dialogs, each owned by the innermost open progress
 * window when there is one, and converts pipe-separated file filters into Qt's form with patterns
 * that match either case. RunCommand runs a command and sends each kind of exception to its own
 * way of being shown, so that none leaves it.
 */
#include "ui/QtPrompts.h"

#include "ui/ErrorReportDialog.h"
#include "ui/QtProgress.h"

#include "base/Errors.h"
#include "store/db/Database.h"
#include "store/db/ErrorReport.h"

#include <QFileDialog>
#include <QInputDialog>
#include <QListWidget>
#include <QMessageBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QVBoxLayout>

namespace trevanix::ui {

QWidget* QtPrompts::owner() const {
  // A progress window is modal to its parent, so a box on that parent could not be answered.
  if (QWidget* progress = QtProgress::Front()) return progress;
  return parent_;
}

void QtPrompts::information(const QString& text) {
  QMessageBox::information(owner(), QStringLiteral("Trevanix"), text);
}

bool QtPrompts::confirm(const QString& text) {
  return QMessageBox::question(owner(), QStringLiteral("Confirm"), text, QMessageBox::Yes | QMessageBox::No) ==
         QMessageBox::Yes;
}

Answer QtPrompts::confirmCancel(const QString& text) {
  switch (QMessageBox::question(owner(), QStringLiteral("Confirm"), text,
                                QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel)) {
    case QMessageBox::Yes: return Answer::Yes;
    case QMessageBox::No: return Answer::No;
    // Anything else, such as closing the box with Escape, counts as Cancel.
    default: return Answer::Cancel;
  }
}

std::optional<QString> QtPrompts::inputText(const QString& caption, const QString& prompt, const QString& initial) {
  bool ok = false;
  const QString text = QInputDialog::getText(owner(), caption, prompt, QLineEdit::Normal, initial, &ok);
  // Cancelling gives no value at all; an accepted empty field gives an empty string.
  if (!ok) return std::nullopt;
  return text;
}

namespace {

// "*.shp" as "*.[sS][hH][pP]": the file dialog compares names with case on this system, and
// files from other systems come as PADDOCKS.SHP as often as paddocks.shp.
QString AnyCase(const QString& pattern) {
  QString out;
  for (const QChar c : pattern) {
    // Only characters that have two different cases are bracketed; '*', '.' and digits pass
    // unchanged.
    if (c.isLetter() && c.toLower() != c.toUpper())
      out += QLatin1Char('[') + c.toLower() + c.toUpper() + QLatin1Char(']');
    else
      out += c;
  }
  return out;
}

}  // namespace

QString QtFileFilter(const QString& filter) {
  const QStringList parts = filter.split(QLatin1Char('|'));
  QStringList out;
  // Takes the entries in title and pattern pairs; a last title that has no pattern after it is
  // dropped.
  for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
    QString title = parts[i];
    QStringList globs;
    for (const QString& p : parts[i + 1].split(QLatin1Char(';'), Qt::SkipEmptyParts)) globs << AnyCase(p.trimmed());
    const QString patterns = globs.join(QLatin1Char(' '));
    // Cuts the title's own parenthesised list so it is not shown twice: "Shapes (*.shp)|*.shp"
    // becomes "Shapes (*.[sS][hH][pP])".
    if (title.contains(QLatin1Char('('))) title = title.left(title.indexOf(QLatin1Char('('))).trimmed();
    out << title + QStringLiteral(" (") + patterns + QStringLiteral(")");
  }
  return out.join(QStringLiteral(";;"));
}

std::optional<QString> QtPrompts::chooseFile(const QString& caption, const QString& filter, const QString& folder,
                                             bool forSaving) {
  const QString path = forSaving ? QFileDialog::getSaveFileName(owner(), caption, folder, QtFileFilter(filter))
                                 : QFileDialog::getOpenFileName(owner(), caption, folder, QtFileFilter(filter));
  // The dialogs return an empty path on cancel.
  if (path.isEmpty()) return std::nullopt;
  return path;
}

std::optional<QStringList> QtPrompts::chooseItems(const QString& caption, const QStringList& items, bool several) {
  QDialog dialog(owner());
  dialog.setWindowTitle(caption);
  auto* list = new QListWidget(&dialog);
  list->addItems(items);
  list->setSelectionMode(several ? QAbstractItemView::MultiSelection : QAbstractItemView::SingleSelection);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
  QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
  QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
  auto* layout = new QVBoxLayout(&dialog);
  layout->addWidget(list);
  layout->addWidget(buttons);
  // Accepting with nothing selected counts the same as cancelling.
  if (dialog.exec() != QDialog::Accepted || list->selectedItems().isEmpty()) return std::nullopt;
  QStringList chosen;
  for (auto* item : list->selectedItems()) chosen << item->text();
  return chosen;
}

std::optional<ReportChoice> QtPrompts::errorReport(const TErrorReport& report) {
  return ShowErrorReport(report, owner());
}

namespace {

// An unexpected error in the error report window; its message in the standard box where the
// prompts have no such window. Either way the command has ended.
void ReportUnexpected(const std::exception& e, const QString& name) {
  // A returned choice means the report window was shown; otherwise the message goes to the plain
  // box, using the program's own text when the error is one of its Exceptions.
  if (Prompts().errorReport(DescribeError(e, name.isEmpty() ? QStringLiteral("(command)") : name))) return;
  const auto* own = dynamic_cast<const Exception*>(&e);
  Prompts().information(own ? own->message() : QString::fromUtf8(e.what()));
}

}  // namespace

bool RunCommand(const std::function<void()>& command, const QString& name) {
  try {
    command();
    return true;
  } catch (const SilentAbort&) {
  } catch (const EDatabaseError& e) {
    // Database errors are caught ahead of the program's own Exception so that they reach the error
    // report window.
    try {
      // Each handler is wrapped again so that a failure while showing the error cannot escape
      // RunCommand.
      ReportUnexpected(e, name);
    } catch (...) {
    }
  } catch (const Exception& e) {
    try {
      Prompts().information(e.message());
    } catch (...) {
    }
  } catch (const std::exception& e) {
    try {
      ReportUnexpected(e, name);
    } catch (...) {
    }
  }
  // Reached only after an abort or a handled error.
  return false;
}

}  // namespace trevanix::ui
