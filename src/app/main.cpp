#include "base/Errors.h"
#include "base/Progress.h"
#include "base/Version.h"
#include "gps/GarminLibUsb.h"
#include "render/MapFonts.h"
#include "ui/HelpWindow.h"
#include "ui/MainWindow.h"
#include "ui/SplashForm.h"

#include <QApplication>
#include <QCursor>
#include <QLocale>
#include <QTimer>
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
          "usage: trevanix [--compact] [[--db] FILE]\n"
          "Opens the farm mapping program on the mapping database FILE (without one: the file of the\n"
          "alias \"Mapping\" in the settings, else Mapping.db in the user's data folder, created when\n"
          "missing). Needs a display; under a virtual X server: xvfb-run -a trevanix.\n"
          "  --compact  compact the database before opening it (or hold Ctrl+Shift at start)\n"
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
  // The database as --db FILE or as the one plain argument (what a file manager passes).
  const QStringList args = QApplication::arguments();
  QString database;
  trevanix::ui::StartOptions options;
  const Qt::KeyboardModifiers held = QGuiApplication::queryKeyboardModifiers();
  options.compact = held.testFlag(Qt::ControlModifier) && held.testFlag(Qt::ShiftModifier);
  for (qsizetype i = 1; i < args.size(); ++i) {
    const QString& a = args[i];
    if (a == QLatin1String("--compact")) {
      options.compact = true;
      continue;
    }
    if (a.compare(QLatin1String("showhelpid"), Qt::CaseInsensitive) == 0) {
      trevanix::ui::SetAskHelpContext(true);
      continue;
    }
    const bool option = a == QLatin1String("--db");
    if ((option && i + 1 >= args.size()) || (!option && a.startsWith(QLatin1Char('-'))) || !database.isEmpty()) {
      std::fprintf(stderr, "trevanix: unexpected argument \"%s\"; see trevanix --help\n", a.toLocal8Bit().constData());
      return 2;
    }
    database = option ? args[++i] : a;
  }
  // Garmin units on USB: arrivals and removals are found by looking every two seconds. The
  // bus is scanned and new units are asked what they are on a worker thread, so a unit that
  // is slow to answer never holds the window.
  // (The timer outlives the devices: their worker may still post to it while they stop.)
  QTimer usbPoll;
  trevanix::TLibUsbGarminDevices usbDevices;
  trevanix::ScopedGarminUsbDevices installedUsb(usbDevices);
  usbDevices.RunInBackground([&usbPoll](std::function<void()> poll) {
    QMetaObject::invokeMethod(&usbPoll, std::move(poll), Qt::QueuedConnection);
  });
  QObject::connect(&usbPoll, &QTimer::timeout, [&usbDevices] { usbDevices.Poll(); });
  usbPoll.start(2000);
  auto* splash = new trevanix::ui::SplashForm;
  splash->show();
  QApplication::processEvents();
  trevanix::ui::MainWindow window(database, options);
  if (!window.databaseOpen()) {
    splash->close();
    return 1;  // the reason was shown; no window without a database
  }
  window.show();
  splash->closeWhenDue();
  return app.exec();
}
