/*
 * Keeps the prompts in use behind a global pointer, with NonInteractivePrompts as the default.
 * ScopedPrompts swaps the pointer and restores the one it found, so nested scopes unwind in
 * reverse order. NonInteractivePrompts prints messages and raises EMapError for every question,
 * and ScriptedPrompts takes queued replies in order, records each question and checks each reply's
 * kind with Expect.
 */
#include "base/UserPrompts.h"

#include "base/Errors.h"

#include <cstdio>

namespace trevanix {

namespace {
NonInteractivePrompts gDefaultPrompts;
UserPrompts* gPrompts = &gDefaultPrompts;

[[noreturn]] void NoAnswer(const QString& question) {
  throw EMapError(QStringLiteral("No answer available for the question: ") + question);
}
}  // namespace

UserPrompts& Prompts() { return *gPrompts; }

// Saving the previous pointer lets nested scopes restore in turn, provided they end in reverse
// order of creation.
ScopedPrompts::ScopedPrompts(UserPrompts& prompts) : previous_(gPrompts) { gPrompts = &prompts; }
ScopedPrompts::~ScopedPrompts() { gPrompts = previous_; }

void NonInteractivePrompts::information(const QString& text) {
  std::fprintf(stderr, "%s\n", text.toLocal8Bit().constData());
}
// NoAnswer is [[noreturn]], so these methods need no return statement.
bool NonInteractivePrompts::confirm(const QString& text) { NoAnswer(text); }
Answer NonInteractivePrompts::confirmCancel(const QString& text) { NoAnswer(text); }
std::optional<QString> NonInteractivePrompts::inputText(const QString&, const QString& prompt, const QString&) {
  NoAnswer(prompt);
}
std::optional<QString> NonInteractivePrompts::chooseFile(const QString& caption, const QString&, const QString&, bool) {
  NoAnswer(caption);
}
std::optional<QStringList> NonInteractivePrompts::chooseItems(const QString& caption, const QStringList&, bool) {
  NoAnswer(caption);
}

ScriptedPrompts::Reply ScriptedPrompts::next(const QString& question) {
  // Recorded before the empty check, so an unscripted question still shows up in questions.
  questions.append(question);
  if (replies.empty()) throw EMapError(QStringLiteral("Unscripted question: ") + question);
  Reply r = std::move(replies.front());
  replies.pop_front();
  return r;
}

template <class T>
static T Expect(const ScriptedPrompts::Reply& r, const QString& question) {
  // A reply of another kind, such as Cancelled for confirm, raises instead of being converted.
  if (const T* v = std::get_if<T>(&r)) return *v;
  throw EMapError(QStringLiteral("Scripted answer of the wrong kind for: ") + question);
}

void ScriptedPrompts::information(const QString& text) { messages.append(text); }

bool ScriptedPrompts::confirm(const QString& text) { return Expect<bool>(next(text), text); }

Answer ScriptedPrompts::confirmCancel(const QString& text) { return Expect<Answer>(next(text), text); }

std::optional<ReportChoice> ScriptedPrompts::errorReport(const TErrorReport& report) {
  reports.push_back(report);
  // Only peeks at the front: a reply of another kind stays for the next question and no report
  // window is assumed, while the report is kept in any case.
  if (replies.empty() || !std::holds_alternative<bool>(replies.front())) return std::nullopt;
  const bool abort = std::get<bool>(next(QStringLiteral("Error Trap: ") + report.Message));
  return abort ? ReportChoice::Abort : ReportChoice::Ignore;
}

std::optional<QString> ScriptedPrompts::inputText(const QString&, const QString& prompt, const QString&) {
  Reply r = next(prompt);
  // Cancelled is turned into nullopt before the kind check, so text, file and item questions
  // accept it but confirm does not.
  if (std::holds_alternative<Cancelled>(r)) return std::nullopt;
  return Expect<QString>(r, prompt);
}

std::optional<QString> ScriptedPrompts::chooseFile(const QString& caption, const QString&, const QString&, bool) {
  Reply r = next(caption);
  if (std::holds_alternative<Cancelled>(r)) return std::nullopt;
  return Expect<QString>(r, caption);
}

std::optional<QStringList> ScriptedPrompts::chooseItems(const QString& caption, const QStringList&, bool) {
  Reply r = next(caption);
  if (std::holds_alternative<Cancelled>(r)) return std::nullopt;
  return Expect<QStringList>(r, caption);
}

}  // namespace trevanix
