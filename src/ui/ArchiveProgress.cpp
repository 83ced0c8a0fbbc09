/*
 * Holds what the backup and restore progress dialogs share. The constructor creates the bar and
 * the abort button without placing them, subclasses lay them out with addBar and addAbort, and
 * startRun resets each run. Position updates and cancel checks pump the event loop, so the window
 * repaints and button clicks are handled during the work. Both Abort and Escape reach abort(),
 * which sets the cancel flag only after the user confirms.
 */
#include "ui/ArchiveProgress.h"

#include "base/UserPrompts.h"

#include <QApplication>
#include <QBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <algorithm>

namespace trevanix::ui {

QLabel* ArchiveTitle(const QString& text) {
  auto* l = new QLabel(text);
  QFont f = l->font();
  f.setBold(true);
  f.setPointSizeF(f.pointSizeF() * 1.3);
  l->setFont(f);
  l->setTextFormat(Qt::PlainText);
  return l;
}

ArchiveProgressForm::ArchiveProgressForm(QWidget* parent) : QDialog(parent) {
  setWindowModality(Qt::ApplicationModal);
  bar = new QProgressBar;
  bar->setRange(0, 100);
  btAbort = new QPushButton(QStringLiteral("&Abort"));
  connect(btAbort, &QPushButton::clicked, this, [this] { abort(); });
}

void ArchiveProgressForm::addBar(QBoxLayout* layout, int stretch) { layout->addWidget(bar, stretch); }

void ArchiveProgressForm::addAbort(QBoxLayout* layout) { layout->addWidget(btAbort, 0, Qt::AlignRight); }

void ArchiveProgressForm::startRun() {
  bar->setValue(0);
  cancelled_ = false;
  show();
  QApplication::processEvents();
}

void ArchiveProgressForm::setPosition(int64_t position) {
  // Values outside 0..100 are clamped, so 140 shows a full bar.
  bar->setValue(int(std::clamp<int64_t>(position, 0, 100)));
  QApplication::processEvents();
}

bool ArchiveProgressForm::cancelled() {
  QApplication::processEvents();
  return cancelled_;
}

void ArchiveProgressForm::end(bool) { hide(); }

void ArchiveProgressForm::reject() { abort(); }

void ArchiveProgressForm::abort() {
  // Once cancelled, further presses ask nothing.
  if (!cancelled_ && Prompts().confirm(cancelQuestion())) cancelled_ = true;
}

}  // namespace trevanix::ui
