// Draws the style dialogs into PNGs, to look at them without a display:
//   trevanix_style_shot selector|symbol|font OUT.png
#include "render/MapFonts.h"
#include "ui/StyleDialogs.h"

#include <QApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QPixmap>
#include <cstdio>
#include <cstring>

using namespace trevanix;

int main(int argc, char** argv) {
  // Offscreen is chosen only when QT_QPA_PLATFORM is unset, so a caller can still pick another
  // platform.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  // Organisation and application names are set before anything reads settings, as in the test
  // runner.
  QApplication::setOrganizationName(QStringLiteral("Tallorin"));
  QApplication::setApplicationName(QStringLiteral("Mapping"));
  // Both a dialog kind and an output path are needed; usage errors and unknown kinds exit with 2.
  if (argc < 3) {
    std::fprintf(stderr, "usage: trevanix_style_shot selector|symbol|font OUT.png\n");
    return 2;
  }
  // The map fonts are loaded before any dialog is built, so the font and pattern lists can show
  // them.
  LoadMapFonts(MapFontDir());
  TMapManager manager;
  manager.UseDatabase = false;
  TMap* map = TMap::Create(manager);
  map->SetCoordSystem(mcMGA94);
  TMapLayer* layer = map->AddLayerGroup(QStringLiteral("Farm"))->AddLayer(QStringLiteral("Paddocks"));

  std::unique_ptr<QDialog> dialog;
  const char* what = argv[1];
  if (std::strcmp(what, "selector") == 0) {
    TMapStyle s = manager.DefaultStyle();
    s.LineColor = 0x1E5A0A;
    s.LineWidth = 2;
    s.FillStyle = 11;
    s.FillChar = '$';
    s.FillColor = 0xD8F0E0;
    s.FontColor = 0x2E8B57;
    s.FontHeight = 35;
    auto form = std::make_unique<ui::StyleSelectorForm>(layer, s, otPolygon, manager);
    // Scrolls the fill list so the selected pattern is visible in the picture.
    form->fillPattern->scrollToItem(form->fillPattern->currentItem());
    dialog = std::move(form);
  } else if (std::strcmp(what, "symbol") == 0) {
    TMapObject* symbol = TMapObject::CreateSymbol(layer, 500000, 6100000, 0, fuPoints, 14, 'B', 0x8B0000,
                                                  QStringLiteral("Windmill"), 0, 10, fuPoints);
    dialog = std::make_unique<ui::SymbolPickerForm>(symbol->Style(), symbol, mcMGA94, manager);
  } else if (std::strcmp(what, "font") == 0) {
    TMapStyle s = manager.DefaultStyle();
    s.FontHeight = 14;
    s.FontEscapement = 450;
    s.FontStyle = fsBold;
    dialog = std::make_unique<ui::FontPickerForm>(s, mcMGA94, nullptr, manager);
  } else {
    std::fprintf(stderr, "unknown dialog %s\n", what);
    return 2;
  }
  // Sizing, showing and processing events lays out and paints the dialog before the grab. The exit
  // code is 0 if the PNG was written, 1 if not.
  dialog->adjustSize();
  dialog->show();
  QApplication::processEvents();
  return dialog->grab().save(QString::fromLocal8Bit(argv[2])) ? 0 : 1;
}
