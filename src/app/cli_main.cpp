#include "app/cli/Cli.h"
#include "app/cli/CmdRender.h"
#include "base/Version.h"
#include "gps/GarminLibUsb.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QLocale>
#include <memory>

int main(int argc, char** argv) {
  // Commands that draw get the graphical application object, on Qt's offscreen platform unless
  // another is asked for; all others run without a display.
  QStringList raw;
  for (int i = 1; i < argc; ++i) raw << QString::fromLocal8Bit(argv[i]);
  std::unique_ptr<QCoreApplication> app;
  if (trevanix::cli::CommandNeedsGui(raw)) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    app = std::make_unique<QGuiApplication>(argc, argv);
  } else {
    app = std::make_unique<QCoreApplication>(argc, argv);
  }
  QCoreApplication::setOrganizationName(QStringLiteral("Tallorin"));
  QCoreApplication::setApplicationName(QStringLiteral("Mapping"));
  QCoreApplication::setApplicationVersion(QString::fromLatin1(trevanix::kProgramVersion));
  QLocale::setDefault(QLocale::c());
  // Garmin units on USB, looked for when a command first asks.
  trevanix::TLibUsbGarminDevices usbDevices;
  trevanix::ScopedGarminUsbDevices installed(usbDevices);
  return trevanix::cli::RunCli(QCoreApplication::arguments().mid(1));
}
