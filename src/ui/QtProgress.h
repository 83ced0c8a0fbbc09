#pragma once
// Progress of long work in a modal window with an "&Abort" button.

#include "base/Progress.h"

#include <memory>

class QProgressDialog;
class QWidget;

namespace trevanix::ui {

class QtProgress : public Progress {
public:
  explicit QtProgress(QWidget* parent = nullptr);
  ~QtProgress() override;
  void begin(const QString& caption, const QString& task, const QString& information, int64_t maximum) override;
  void setInformation(const QString& text) override;
  void setPosition(int64_t position) override;
  bool cancelled() override;
  void end(bool completed) override;

  // The window of the innermost progress shown now (nullptr when none): questions asked by
  // the work it follows are shown over it (a progress window is modal to its parent and would
  // block a question shown on that parent).
  static QWidget* Front();

private:
  QWidget* parent_;
  std::unique_ptr<QProgressDialog> dialog_;
  QString task_;
  int64_t maximum_ = 0;
};

}  // namespace trevanix::ui
