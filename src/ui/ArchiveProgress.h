#pragma once
// What the progress windows of the backup and the restore share: a bar from 0 to 100 and
// "&Abort" (also Escape), which asks before it cancels the run.

#include "base/Progress.h"

#include <QDialog>

class QBoxLayout;
class QLabel;
class QProgressBar;
class QPushButton;

namespace trevanix::ui {

// The bold, larger heading of the backup and restore windows (plain text, never markup).
QLabel* ArchiveTitle(const QString& text);

class ArchiveProgressForm : public QDialog, public Progress {
  Q_OBJECT
public:
  void setPosition(int64_t position) override;
  bool cancelled() override;
  void end(bool completed) override;
  void reject() override;  // Escape

  QProgressBar* bar = nullptr;
  QPushButton* btAbort = nullptr;

protected:
  explicit ArchiveProgressForm(QWidget* parent);
  // Puts the bar into a row or column of the window, and "&Abort" below everything.
  void addBar(QBoxLayout* layout, int stretch = 0);
  void addAbort(QBoxLayout* layout);
  // A run begins: the bar at 0, nothing cancelled, the window shown.
  void startRun();
  // The question "&Abort" asks.
  virtual QString cancelQuestion() const = 0;

private:
  void abort();
  bool cancelled_ = false;
};

}  // namespace trevanix::ui
