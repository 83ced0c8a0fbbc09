// One QCoreApplication for the database tests, with temporary settings and data folders so
// that no test touches a real user's files.
#include <QCoreApplication>
#include <QTemporaryDir>
#include <memory>

#include <gtest/gtest.h>

int main(int argc, char** argv) {
  QTemporaryDir home;
  qputenv("XDG_CONFIG_HOME", home.filePath(QStringLiteral("config")).toLocal8Bit());
  qputenv("XDG_DATA_HOME", home.filePath(QStringLiteral("data")).toLocal8Bit());
  QCoreApplication app(argc, argv);
  QCoreApplication::setOrganizationName(QStringLiteral("Tallorin"));
  QCoreApplication::setApplicationName(QStringLiteral("Mapping"));
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
