// Draws the main window on a database into a PNG, to look at it without a display, and with
// --options the view options window as it opens over it, and with --gps the window while it
// tracks a recorded drive (the log played as the receiver), the GPS panel docked beside the map,
// and with --satellites the satellite window as the drive's GSV sentences left it:
//   trevanix_window_shot DATABASE OUT.png [WIDTHxHEIGHT] [--options OPTIONS.png] [--gps LOG GPS.png]
//                        [--satellites SATELLITES.png]
#include "gps/GPSConfig.h"
#include "gps/GPSFeed.h"
#include "render/MapEdit.h"
#include "render/MapFonts.h"
#include "render/MapViewState.h"
#include "store/db/ConfigStore.h"
#include "ui/GPSPanel.h"
#include "ui/GPSSatelliteWindow.h"
#include "ui/GPSTracking.h"
#include "ui/MainWindow.h"
#include "ui/MapView.h"
#include "ui/ViewOptionsDialog.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPixmap>
#include <QToolButton>
#include <cstdio>
#include <cstring>

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  QApplication::setOrganizationName(QStringLiteral("Tallorin"));
  QApplication::setApplicationName(QStringLiteral("Mapping"));
  if (argc < 3) {
    std::fprintf(stderr, "usage: trevanix_window_shot DATABASE OUT.png [WIDTHxHEIGHT] [--options OPTIONS.png]\n");
    return 2;
  }
  trevanix::LoadMapFonts(trevanix::MapFontDir());
  trevanix::ui::MainWindow window(QString::fromLocal8Bit(argv[1]));
  int w = 1100, h = 800;
  QString optionsShot, gpsLog, gpsShot, satellitesShot;
  for (int i = 3; i < argc; ++i) {
    if (std::strcmp(argv[i], "--options") == 0 && i + 1 < argc) {
      optionsShot = QString::fromLocal8Bit(argv[++i]);
    } else if (std::strcmp(argv[i], "--gps") == 0 && i + 2 < argc) {
      gpsLog = QString::fromLocal8Bit(argv[++i]);
      gpsShot = QString::fromLocal8Bit(argv[++i]);
    } else if (std::strcmp(argv[i], "--satellites") == 0 && i + 1 < argc) {
      satellitesShot = QString::fromLocal8Bit(argv[++i]);
    } else if (std::sscanf(argv[i], "%dx%d", &w, &h) != 2)
      return 2;
  }
  window.resize(w, h);
  window.show();
  QApplication::processEvents();
  window.mapView()->FinishDrawing();
  QApplication::processEvents();
  if (!window.grab().save(QString::fromLocal8Bit(argv[2]))) return 1;
  if (!optionsShot.isEmpty()) {
    trevanix::ui::ViewOptionsForm form(window.mapView()->State(), true, &window);
    form.adjustSize();
    form.show();
    QApplication::processEvents();
    if (!form.grab().save(optionsShot)) return 1;
  }
  if (!gpsLog.isEmpty()) {
    // Tracking as the GPS menu starts it, the log standing in for the receiver: the panel's
    // Line button records a line on the first layer every 20 metres.
    trevanix::StoreSimulationFile(gpsLog);
    trevanix::WriteInt(QStringLiteral("GPS_PointModeUser"), 0);
    trevanix::TMapViewState& state = window.mapView()->State();
    for (trevanix::TMap* m : state.Maps())
      for (trevanix::TMapLayerGroup* g : m->LayerGroups())
        for (trevanix::TMapLayer* l : g->Layers())
          if (!state.ActiveLayer && !g->Work() && !l->Work()) state.Edit().SetActiveLayer(l);
    window.command(QStringLiteral("&GPS"), QStringLiteral("Start &Tracking"))->trigger();
    trevanix::TGPSFeed* feed = trevanix::ui::GpsTrackingFeed(window);
    auto* panel = window.findChild<trevanix::ui::GPSPanel*>(QStringLiteral("GPSPanel"));
    if (!feed || !panel) return 1;
    panel->LineButton->click();
    if (!satellitesShot.isEmpty())
      window.command(QStringLiteral("&GPS"), QStringLiteral("Satellite &Information..."))->trigger();
    QElapsedTimer t;
    t.start();
    while (!feed->Receiver().LineAtEnd() && t.elapsed() < 120000)
      QApplication::processEvents(QEventLoop::AllEvents, 50);
    QApplication::processEvents();
    window.mapView()->FinishDrawing();
    QApplication::processEvents();
    bool saved = window.grab().save(gpsShot);
    if (auto* satellites = trevanix::ui::GpsSatelliteWindow(window); satellites && !satellitesShot.isEmpty()) {
      satellites->resize(trevanix::ui::GPSSatelliteForm::kWide, trevanix::ui::GPSSatelliteForm::kHeight);
      QApplication::processEvents();
      saved = satellites->grab().save(satellitesShot) && saved;
    }
    window.command(QStringLiteral("&GPS"), QStringLiteral("Start &Tracking"))->trigger();
    trevanix::StoreSimulationFile(QString());
    if (!saved) return 1;
  }
  return 0;
}
