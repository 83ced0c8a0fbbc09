/*
 * Shows long work in a window-modal QProgressDialog scaled to 0..1000, and keeps a file-wide list
 * of the progresses that have begun so that Front can find the innermost open window. begin makes
 * the dialog and puts this progress at the end of the list; setPosition rescales and pumps events;
 * end and the destructor take it out of the list again.
 */
#include "ui/QtProgress.h"

#include <QApplication>
#include <QProgressDialog>
#include <vector>

namespace trevanix::ui {

namespace {
// Holds pointers only; each progress removes itself in end and in its destructor.
std::vector<QtProgress*> active;  // innermost last
}

QtProgress::QtProgress(QWidget* parent) : parent_(parent) {}
QtProgress::~QtProgress() { std::erase(active, this); }

QWidget* QtProgress::Front() {
  for (auto it = active.rbegin(); it != active.rend(); ++it)
    if ((*it)->dialog_) return (*it)->dialog_.get();
  return nullptr;
}

void QtProgress::begin(const QString& caption, const QString& task, const QString& information, int64_t maximum) {
  task_ = task;
  // At least 1, so setPosition never divides by zero: a maximum of 0 counts as 1.
  maximum_ = std::max<int64_t>(maximum, 1);
  dialog_ = std::make_unique<QProgressDialog>(task + QStringLiteral("\n") + information, QStringLiteral("&Abort"), 0,
                                              1000, parent_);
  dialog_->setWindowTitle(caption);
  dialog_->setWindowModality(Qt::WindowModal);
  dialog_->setMinimumDuration(300);
  // With both off, reaching 1000 neither hides nor resets the dialog, so wasCanceled stays
  // readable until end.
  dialog_->setAutoClose(false);
  dialog_->setAutoReset(false);
  dialog_->setValue(0);
  // Erased first so that a second begin leaves one entry, moved to the innermost place.
  std::erase(active, this);
  active.push_back(this);
}

void QtProgress::setInformation(const QString& text) {
  if (dialog_) dialog_->setLabelText(task_ + QStringLiteral("\n") + text);
}

void QtProgress::setPosition(int64_t position) {
  if (!dialog_) return;
  // For example, position 250 of maximum 2000 gives 125; a position past the maximum stops at
  // 1000. processEvents keeps the Abort button answering during the work.
  dialog_->setValue(int(std::clamp<int64_t>(position * 1000 / maximum_, 0, 1000)));
  QApplication::processEvents();
}

bool QtProgress::cancelled() { return dialog_ && dialog_->wasCanceled(); }

void QtProgress::end(bool) {
  std::erase(active, this);
  dialog_.reset();
}

}  // namespace trevanix::ui
