// Draws the "Print Map" designer on the sample farm into a PNG, to look at it without a display:
//   trevanix_print_designer_shot OUT.png
#include "SampleFarm.h"
#include "base/UserPrompts.h"
#include "render/MapFonts.h"
#include "store/db/ConfigStore.h"
#include "store/db/MapCatalogue.h"
#include "store/db/MapDatabase.h"
#include "store/db/ViewOptions.h"
#include "ui/MapView.h"
#include "ui/PrintDesigner.h"

#include <QApplication>
#include <QDir>
#include <QPixmap>
#include <QTemporaryDir>
#include <cstdio>

using namespace trevanix;

int main(int argc, char** argv) {
  // The offscreen platform is chosen only when the caller set none, and it must be set before
  // QApplication is constructed.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  QApplication::setOrganizationName(QStringLiteral("Tallorin"));
  QApplication::setApplicationName(QStringLiteral("Mapping"));
  // Exits with 2 on a wrong argument count and with 1 when the PNG cannot be saved.
  if (argc != 2) {
    std::fprintf(stderr, "usage: trevanix_print_designer_shot OUT.png\n");
    return 2;
  }
  QTemporaryDir dir;
  const QString db = dir.filePath(QStringLiteral("sample.db"));
  // The sample database lives in the temporary folder, which is deleted when main returns.
  test::BuildSampleFarm(db);
  LoadMapFonts(MapFontDir());
  ScriptedPrompts prompts;
  ScopedPrompts scoped(prompts);
  TMapDatabase loader;
  TMapManager manager;
  OpenMappingDatabase(db, manager, loader);
  int result = 0;
  {
    TMapViewState main(&manager);
    ViewOptions::Read().applyTo(main);
    TMap* map = manager.GetMap(*MapCatalogue().mapNamed(test::kSampleMapName));
    main.AddMap(map);
    main.Resize(520, 390);
    // A 1040 by 780 extent on the 520 by 390 view: 2 units per pixel on both axes.
    main.SetExtent(499980, 6100780, 501020, 6100000);
    ui::PrintDesigner designer(main);
    designer.Printer().setOutputFormat(QPrinter::PdfFormat);
    designer.Printer().setPageSize(QPageSize(QPageSize::A4));
    designer.BorderAction->setChecked(true);
    designer.NewLayout(ui::PrintDesigner::smCurrentView);
    designer.Layout().ApplyTitleBlock({QStringLiteral("Glenrock - paddocks and water"),
                                       QStringLiteral("14 December 2026"),
                                       QStringLiteral("J. Citizen"),
                                       {}});
    designer.resize(900, 1000);
    designer.show();
    designer.ShowWholePage();
    // The page is finished, events are run, and it is finished again so the grab captures a
    // complete drawing.
    designer.PageView()->FinishDrawing();
    QApplication::processEvents();
    designer.PageView()->FinishDrawing();
    if (!designer.grab().save(QString::fromLocal8Bit(argv[1]))) result = 1;
    // The layout is closed while the designer still exists.
    designer.Layout().Close();
  }
  CloseMappingDatabase(manager);
  return result;
}
