// Draws the main window on a database into a PNG, to look at it without a display, and with
// --options the view options window as it opens over it:
//   trevanix_window_shot DATABASE OUT.png [WIDTHxHEIGHT] [--options OPTIONS.png]
#include "render/MapFonts.h"
#include "ui/MainWindow.h"
#include "ui/MapView.h"
#include "ui/ViewOptionsDialog.h"

#include <QApplication>
#include <QPixmap>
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
  QString optionsShot;
  for (int i = 3; i < argc; ++i) {
    if (std::strcmp(argv[i], "--options") == 0 && i + 1 < argc)
      optionsShot = QString::fromLocal8Bit(argv[++i]);
    else if (std::sscanf(argv[i], "%dx%d", &w, &h) != 2)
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
  return 0;
}
