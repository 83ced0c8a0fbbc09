// Builds the database of docs/print-layout.pdf: trevanix_print_sample DATABASE
#include "PrintSamples.h"

#include "base/Errors.h"

#include <QGuiApplication>
#include <cstdio>
#include <exception>

int main(int argc, char** argv) {
  // The offscreen platform is set only when the caller chose none, so a chosen platform is kept;
  // it must be set before QGuiApplication is built.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  // These names must match the ones the command line uses, so both find the same user data folder.
  QCoreApplication::setOrganizationName(QStringLiteral("Tallorin"));
  QCoreApplication::setApplicationName(QStringLiteral("Mapping"));
  if (argc != 2) {
    std::fprintf(stderr, "usage: trevanix_print_sample DATABASE\n");
    return 2;
  }
  try {
    trevanix::test::BuildSampleLayout(QString::fromLocal8Bit(argv[1]));
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  }
  return 0;
}
