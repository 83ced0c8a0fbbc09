/*
 * Connects long work to a Progress display. ProgressStep throttles bar moves and turns a cancel
 * into SilentAbort, and RunWithProgress brackets the work with begin and end, closing the display
 * on any exception before rethrowing it. ScriptedProgress records every call and cancels after a
 * set number of checks, and the wait counter calls its hook only when the count leaves or returns
 * to 0.
 */
#include "base/Progress.h"

#include "base/Errors.h"

namespace trevanix {

void ProgressStep::report(int64_t position) {
  // The cancel check comes before the throttle, so each report call is a check even when the bar
  // stays put.
  if (progress_.cancelled()) throw SilentAbort();
  // Integer division: maximum 250 gives step 2, so the bar moves at 3 after 0; a maximum below 100
  // gives step 0 and every advance moves it.
  const int64_t step = maximum_ / 100;
  if (position - shown_ > step || position < shown_) {
    shown_ = position;
    progress_.setPosition(position);
  }
}

void RunWithProgress(Progress& progress, const QString& task, const QString& information, int64_t maximum,
                     const QString& caption, const std::function<void(ProgressStep&)>& work) {
  const QString title = caption.isEmpty() ? QStringLiteral("Progress") : QStringLiteral("Progress - ") + caption;
  progress.begin(title, task, information, maximum);
  ProgressStep step(progress, maximum);
  try {
    work(step);
  } catch (...) {
    // Any exception closes the display as not completed, not only SilentAbort.
    progress.end(false);
    throw;
  }
  progress.setPosition(maximum);
  progress.end(true);
}

void ScriptedProgress::begin(const QString& c, const QString& t, const QString& information, int64_t m) {
  caption = c;
  task = t;
  informations.append(information);
  maximum = m;
}

bool ScriptedProgress::cancelled() {
  ++checks;
  // With cancelAfterChecks 2 the third call returns true; 0 cancels at the first.
  return cancelAfterChecks >= 0 && checks > cancelAfterChecks;
}

void ScriptedProgress::end(bool c) {
  ended = true;
  completed = c;
}

namespace {
int gWaitCount = 0;
std::function<void(bool)> gWaitHook;
}  // namespace

void BeginWait() {
  if (gWaitCount++ == 0 && gWaitHook) gWaitHook(true);
}

void EndWait() {
  // Extra EndWait calls at 0 do nothing and do not fire the hook.
  if (gWaitCount == 0) return;
  if (--gWaitCount == 0 && gWaitHook) gWaitHook(false);
}

void ResetWait() {
  const bool wasBusy = gWaitCount > 0;
  gWaitCount = 0;
  if (wasBusy && gWaitHook) gWaitHook(false);
}

int WaitCount() { return gWaitCount; }

void SetWaitCursorHook(std::function<void(bool)> hook) { gWaitHook = std::move(hook); }

}  // namespace trevanix
