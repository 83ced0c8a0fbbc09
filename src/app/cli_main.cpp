#include "app/cli/Cli.h"

#include <QCoreApplication>
#include <QLocale>

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  QCoreApplication::setOrganizationName(QStringLiteral("Tallorin"));
  QCoreApplication::setApplicationName(QStringLiteral("Mapping"));
  QCoreApplication::setApplicationVersion(QStringLiteral(TREVANIX_VERSION));
  QLocale::setDefault(QLocale::c());
  return trevanix::cli::RunCli(QCoreApplication::arguments().mid(1));
}
