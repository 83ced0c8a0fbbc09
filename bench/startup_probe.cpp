// Times the main window's start on a mapping database, offscreen: from before the window is
// made until its first picture of the map is drawn and the events are processed, as a user
// would first see it. Prints the milliseconds and the resident memory after start-up.
//   startup_probe DATABASE [VIEW_ID]      (VIEW_ID: the view to start on, as if shown last)
#include "ProcessStatus.h"
#include "render/MapFonts.h"
#include "store/db/ConfigStore.h"
#include "store/db/MapDatabase.h"
#include "store/model/MapManager.h"
#include "ui/MainWindow.h"
#include "ui/MapView.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <cstdio>
#include <cstdlib>

using trevanix::bench::StatusKb;

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  QApplication::setOrganizationName(QStringLiteral("Tallorin"));
  QApplication::setApplicationName(QStringLiteral("Mapping"));
  if (argc != 2 && argc != 3) {
    std::fprintf(stderr, "usage: startup_probe DATABASE [VIEW_ID]\n");
    return 2;
  }
  if (argc == 3) {
    trevanix::TMapDatabase loader;
    trevanix::TMapManager manager;
    trevanix::OpenMappingDatabase(QString::fromLocal8Bit(argv[1]), manager, loader);
    trevanix::WriteInt(QStringLiteral("LastMapViewID"), std::atoi(argv[2]));
    trevanix::CloseMappingDatabase(manager);
  }
  trevanix::LoadMapFonts(trevanix::MapFontDir());
  const long before = StatusKb("VmRSS:");
  QElapsedTimer clock;
  clock.start();
  trevanix::ui::MainWindow window(QString::fromLocal8Bit(argv[1]));
  if (!window.databaseOpen()) return 1;
  window.resize(1280, 900);
  window.show();
  QApplication::processEvents();
  // Usable: shown, painted once and its events processed; the map is still being drawn in
  // slices between events.
  const qint64 usable = clock.elapsed();
  window.mapView()->FinishDrawing();
  QApplication::processEvents();
  const qint64 drawn = clock.elapsed();
  std::printf("usable window %lld ms, whole map drawn %lld ms, resident memory %ld kB (before the window %ld kB); "
              "status: %s\n",
              static_cast<long long>(usable), static_cast<long long>(drawn), StatusKb("VmRSS:"), before,
              qPrintable(window.statusTexts().join(QStringLiteral(" | "))));
  return 0;
}
