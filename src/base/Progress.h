#pragma once
// Progress and cancel for long work. The desktop program shows a modal window with an
// "&Abort" button, trevanix-cli a line on the terminal, tests record what was shown.

#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <vector>

namespace trevanix {

class Progress {
public:
  virtual ~Progress() = default;
  // Shows the window: caption, task text, information line, a bar from 0 to maximum.
  virtual void begin(const QString& caption, const QString& task, const QString& information, int64_t maximum) = 0;
  virtual void setInformation(const QString& text) = 0;
  // Moves the bar; the place to let the user interface breathe.
  virtual void setPosition(int64_t position) = 0;
  // True once the user asked to stop.
  virtual bool cancelled() = 0;
  // Closes the window: completed (OK) or cancelled.
  virtual void end(bool completed) = 0;
};

// What the work sees while it runs.
class ProgressStep {
public:
  ProgressStep(Progress& progress, int64_t maximum) : progress_(progress), maximum_(maximum) {}
  // Reports the position. The bar moves only when the position has advanced by more than
  // 1% of the maximum since it last moved, or gone back. Raises SilentAbort once cancelled.
  void report(int64_t position);
  void setInformation(const QString& text) { progress_.setInformation(text); }
  int64_t maximum() const { return maximum_; }

private:
  Progress& progress_;
  int64_t maximum_;
  int64_t shown_ = 0;
};

// Runs the work inside the progress display: caption "Progress", or "Progress - " + caption.
// When the work ends the bar is filled and the display closes with OK; a cancel closes it with
// Cancel and the SilentAbort travels on to the command that started the work.
void RunWithProgress(Progress& progress, const QString& task, const QString& information, int64_t maximum,
                     const QString& caption, const std::function<void(ProgressStep&)>& work);

// Shows nothing and never cancels.
class NullProgress : public Progress {
public:
  void begin(const QString&, const QString&, const QString&, int64_t) override {}
  void setInformation(const QString&) override {}
  void setPosition(int64_t) override {}
  bool cancelled() override { return false; }
  void end(bool) override {}
};

// Records what was shown; cancels after a given number of cancel checks when asked to.
class ScriptedProgress : public Progress {
public:
  void begin(const QString& caption, const QString& task, const QString& information, int64_t maximum) override;
  void setInformation(const QString& text) override { informations.append(text); }
  void setPosition(int64_t position) override { positions.push_back(position); }
  bool cancelled() override;
  void end(bool completed) override;

  int cancelAfterChecks = -1;  // -1: never
  QString caption, task;
  QStringList informations;
  int64_t maximum = 0;
  std::vector<int64_t> positions;
  int checks = 0;
  bool ended = false, completed = false;
};

// The busy cursor: a process-wide counter. BeginWait increments it and shows the busy cursor,
// EndWait decrements it (never below 0) and restores the normal cursor at 0, ResetWait sets it to 0.
void BeginWait();
void EndWait();
void ResetWait();
int WaitCount();
// The desktop program sets this to switch the cursor: called with true when the count
// leaves 0 and false when it returns to 0.
void SetWaitCursorHook(std::function<void(bool busy)> hook);

// BeginWait for as long as it lives.
class WaitCursor {
public:
  WaitCursor() { BeginWait(); }
  ~WaitCursor() { EndWait(); }
  WaitCursor(const WaitCursor&) = delete;
  WaitCursor& operator=(const WaitCursor&) = delete;
};

}  // namespace trevanix
