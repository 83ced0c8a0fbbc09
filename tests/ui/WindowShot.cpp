// Draws the main window on a database into a PNG, to look at it without a display:
//   trevanix_window_shot DATABASE OUT.png [WIDTHxHEIGHT]
#include "render/MapFonts.h"
#include "ui/MainWindow.h"
#include "ui/MapView.h"

#include <QApplication>
#include <QPixmap>
#include <cstdio>

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  QApplication::setOrganizationName(QStringLiteral("Tallorin"));
  QApplication::setApplicationName(QStringLiteral("Mapping"));
  if (argc < 3) {
    std::fprintf(stderr, "usage: trevanix_window_shot DATABASE OUT.png [WIDTHxHEIGHT]\n");
    return 2;
  }
  trevanix::LoadMapFonts(trevanix::MapFontDir());
  trevanix::ui::MainWindow window(QString::fromLocal8Bit(argv[1]));
  int w = 1100, h = 800;
  if (argc > 3) std::sscanf(argv[3], "%dx%d", &w, &h);
  window.resize(w, h);
  window.show();
  QApplication::processEvents();
  window.mapView()->FinishDrawing();
  QApplication::processEvents();
  return window.grab().save(QString::fromLocal8Bit(argv[2])) ? 0 : 1;
}
