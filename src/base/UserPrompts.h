#pragma once
// Questions and messages from code below the windows. The desktop program answers with
// dialogs, trevanix-cli from its options and the terminal, tests from a script.

#include <QString>
#include <QStringList>
#include <deque>
#include <optional>
#include <variant>
#include <vector>

namespace trevanix {

enum class Answer { Yes, No, Cancel };

// What the error report window shows of an error that long work did not expect.
struct TErrorReport {
  QString FunctionName;  // the routine that failed, as its caller names it
  QString ClassName;     // the error's class, with "  (Database)" when a dataset is named
  QString Message;
  bool HasDetails = false;  // errors of the database engine, or a dataset given
  QStringList Details;      // "Code N/M: text" per engine entry, then the dataset line
};
enum class ReportChoice { Abort, Ignore };

class UserPrompts {
public:
  virtual ~UserPrompts() = default;
  // A message with an OK button.
  virtual void information(const QString& text) = 0;
  // Yes/No question; true for Yes.
  virtual bool confirm(const QString& text) = 0;
  // Yes/No/Cancel question.
  virtual Answer confirmCancel(const QString& text) = 0;
  // A line of text; nullopt when cancelled.
  virtual std::optional<QString> inputText(const QString& caption, const QString& prompt, const QString& initial) = 0;
  // A file to open or to save; nullopt when cancelled. Filters are "Title|*.ext;*.ext2|...".
  virtual std::optional<QString> chooseFile(const QString& caption, const QString& filter, const QString& folder,
                                            bool forSaving) = 0;
  // Some of the given items (at least one); nullopt when cancelled.
  virtual std::optional<QStringList> chooseItems(const QString& caption, const QStringList& items, bool several) = 0;
  // An unexpected error of long work in the error report window, and what the user chose;
  // nullopt where there is no such window: the caller reports the error its usual way.
  virtual std::optional<ReportChoice> errorReport(const TErrorReport&) { return std::nullopt; }
};

// The prompts that code below the windows uses; the program sets them at start.
UserPrompts& Prompts();
// Installs other prompts for as long as it lives (tests, the command line), then restores the previous ones.
class ScopedPrompts {
public:
  explicit ScopedPrompts(UserPrompts& prompts);
  ~ScopedPrompts();
  ScopedPrompts(const ScopedPrompts&) = delete;
  ScopedPrompts& operator=(const ScopedPrompts&) = delete;

private:
  UserPrompts* previous_;
};

// Shows messages on stderr and refuses every question with EMapError naming it:
// the right behaviour for batch work where nobody can answer.
class NonInteractivePrompts : public UserPrompts {
public:
  void information(const QString& text) override;
  bool confirm(const QString& text) override;
  Answer confirmCancel(const QString& text) override;
  std::optional<QString> inputText(const QString& caption, const QString& prompt, const QString& initial) override;
  std::optional<QString> chooseFile(const QString& caption, const QString& filter, const QString& folder,
                                    bool forSaving) override;
  std::optional<QStringList> chooseItems(const QString& caption, const QStringList& items, bool several) override;
};

// Answers from a script, in order, and records every text shown or asked.
// A question without a scripted answer, or an answer of the wrong kind, raises EMapError.
class ScriptedPrompts : public UserPrompts {
public:
  struct Cancelled {};
  using Reply = std::variant<bool, Answer, QString, QStringList, Cancelled>;

  ScriptedPrompts& reply(Reply r) {
    replies.push_back(std::move(r));
    return *this;
  }

  void information(const QString& text) override;
  bool confirm(const QString& text) override;
  Answer confirmCancel(const QString& text) override;
  std::optional<QString> inputText(const QString& caption, const QString& prompt, const QString& initial) override;
  std::optional<QString> chooseFile(const QString& caption, const QString& filter, const QString& folder,
                                    bool forSaving) override;
  std::optional<QStringList> chooseItems(const QString& caption, const QStringList& items, bool several) override;
  // Keeps the report in reports; a bool reply next in the script answers it (true for Abort),
  // else there is no report window.
  std::optional<ReportChoice> errorReport(const TErrorReport& report) override;

  std::deque<Reply> replies;
  std::vector<TErrorReport> reports;
  QStringList messages;   // every information text, in order
  QStringList questions;  // every question text, in order

private:
  Reply next(const QString& question);
};

}  // namespace trevanix
