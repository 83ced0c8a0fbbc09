#pragma once
// Questions and messages of the library shown as the program's own dialogs, and the one
// wrapper every command, key handler and timer of the windows runs inside.

#include "base/UserPrompts.h"

#include <functional>

class QWidget;

namespace trevanix::ui {

class QtPrompts : public UserPrompts {
public:
  explicit QtPrompts(QWidget* parent = nullptr) : parent_(parent) {}
  void information(const QString& text) override;
  bool confirm(const QString& text) override;
  Answer confirmCancel(const QString& text) override;
  std::optional<QString> inputText(const QString& caption, const QString& prompt, const QString& initial) override;
  std::optional<QString> chooseFile(const QString& caption, const QString& filter, const QString& folder,
                                    bool forSaving) override;
  std::optional<QStringList> chooseItems(const QString& caption, const QStringList& items, bool several) override;
  // The error report window.
  std::optional<ReportChoice> errorReport(const TErrorReport& report) override;

private:
  // The window a question belongs to: the progress window of the work that asks it when
  // there is one, so that the question comes in front of it and is never blocked by it;
  // else the window the prompts were made for.
  QWidget* owner() const;

  QWidget* parent_;
};

// Converts a filter "Title|*.a;*.b|Other|*.c" into Qt's "Title (*.a *.b);;Other (*.c)".
QString QtFileFilter(const QString& filter);

// Runs a command: the program's own errors are shown through Prompts() in the standard error
// box, a silent abort shows nothing, and an error nobody expected (a database engine failure,
// an error of the runtime) goes to the error report window under the command's name. Returns
// false when the command ended with an error or an abort. No exception leaves it.
bool RunCommand(const std::function<void()>& command, const QString& name = QString());

}  // namespace trevanix::ui
