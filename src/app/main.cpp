#include "base/Errors.h"
#include "base/Progress.h"
#include "base/Version.h"
#include "render/MapFonts.h"
#include "ui/MainWindow.h"

#include <QApplication>
#include <QCursor>
#include <QLocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Without a display the toolkit would abort with a long message; say what to do instead.
bool DisplayAvailable() {
  if (const char* platform = std::getenv("QT_QPA_PLATFORM"); platform && *platform) return true;
  const char* x = std::getenv("DISPLAY");
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  return (x && *x) || (wayland && *wayland);
}

}  // namespace

int main(int argc, char** argv) {
  // Answered without a display, like the command line's --version.
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--version") == 0) {
      std::printf("trevanix %s\n", trevanix::kProgramVersion);
      return 0;
    }
    if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
      std::printf(
          "usage: trevanix [--db FILE]\n"
          "Opens the farm mapping program on the mapping database FILE (without --db: the file of the\n"
          "alias \"Mapping\" in the settings, else Mapping.db in the user's data folder, created when\n"
          "missing). Needs a display; under a virtual X server: xvfb-run -a trevanix.\n"
          "  --version  print the version and exit\n"
          "  --help     print this text and exit\n"
          "Jobs without a window (imports, exports, conversions, renders) run in trevanix-cli.\n");
      return 0;
    }
  }
  if (!DisplayAvailable()) {
    std::fprintf(stderr,
                 "trevanix: no display (DISPLAY is not set); run it under a virtual X server: xvfb-run -a %s\n",
                 argv[0]);
    return 1;
  }
  QApplication app(argc, argv);
  QApplication::setOrganizationName(QStringLiteral("Tallorin"));
  QApplication::setApplicationName(QStringLiteral("Mapping"));
  QApplication::setApplicationDisplayName(QStringLiteral("Trevanix"));
  QApplication::setApplicationVersion(QString::fromLatin1(trevanix::kProgramVersion));
  QLocale::setDefault(QLocale::c());
  trevanix::SetWaitCursorHook([](bool busy) {
    if (busy)
      QApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
    else
      QApplication::restoreOverrideCursor();
  });

  try {
    trevanix::LoadMapFonts(trevanix::MapFontDir());
  } catch (const trevanix::Exception& e) {
    std::fprintf(stderr, "trevanix: %s\n", e.message().toLocal8Bit().constData());
  }
  const QStringList args = QApplication::arguments();
  const int db = int(args.indexOf(QStringLiteral("--db")));
  trevanix::ui::MainWindow window(db > 0 && db + 1 < args.size() ? args[db + 1] : QString());
  window.show();
  return app.exec();
}
