/*
 * Finds the help folder, maps a context number to its page and keeps one help window alive between
 * requests. The window is held by a guarded pointer that turns null when the window deletes itself
 * on close. Only the request that creates the window supplies its parent.
 */
#include "ui/HelpWindow.h"

#include "base/UserPrompts.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QTextBrowser>
#include <QUrl>

namespace trevanix::ui {

namespace {

bool gAsk = false;
QPointer<QTextBrowser> gWindow;

}  // namespace

QString HelpDir() {
  if (QCoreApplication::instance()) {
    // The installed folder wins only when it holds contents.html; otherwise, or before an
    // application object exists, the build-time folder is used.
    const QDir installed(QCoreApplication::applicationDirPath() + QStringLiteral("/../share/trevanix/help"));
    if (installed.exists(QStringLiteral("contents.html"))) return installed.absolutePath();
  }
  return QStringLiteral(TREVANIX_HELP_DIR);
}

QString HelpPage(int context) {
  const QDir dir(HelpDir());
  const QString page = dir.filePath(QString::number(context) + QStringLiteral(".html"));
  return QFileInfo::exists(page) ? page : dir.filePath(QStringLiteral("contents.html"));
}

void SetAskHelpContext(bool ask) { gAsk = ask; }

void ShowHelpContext(int context, QWidget* parent) {
  if (gAsk &&
      !Prompts().confirm(QStringLiteral("Help Context ") + QString::number(context) + QStringLiteral("\n\nShow Help?")))
    return;
  // After the user closes the window, WA_DeleteOnClose destroys it and the QPointer clears, so the
  // next request builds a fresh one.
  if (!gWindow) {
    gWindow = new QTextBrowser(parent);
    gWindow->setWindowFlag(Qt::Window);
    gWindow->setAttribute(Qt::WA_DeleteOnClose);
    gWindow->setWindowTitle(QStringLiteral("Trevanix Help"));
    gWindow->setOpenLinks(true);
    gWindow->resize(640, 560);
  }
  gWindow->setSearchPaths({HelpDir()});
  gWindow->setSource(QUrl::fromLocalFile(HelpPage(context)));
  gWindow->show();
  gWindow->raise();
}

QWidget* HelpWindow() { return gWindow.data(); }

}  // namespace trevanix::ui
