// One QGuiApplication for the image tests (decoding and painting need one), with temporary
// settings and data folders so that no test touches a real user's files.
#include <QGuiApplication>
#include <QTemporaryDir>
#include <memory>

#include <gtest/gtest.h>

namespace {

class QtApp : public ::testing::Environment {
public:
  void SetUp() override {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("XDG_CONFIG_HOME", home_.filePath(QStringLiteral("config")).toLocal8Bit());
    qputenv("XDG_DATA_HOME", home_.filePath(QStringLiteral("data")).toLocal8Bit());
    app_ = std::make_unique<QGuiApplication>(argc_, argv_);
    QCoreApplication::setOrganizationName(QStringLiteral("Tallorin"));
    QCoreApplication::setApplicationName(QStringLiteral("Mapping"));
  }
  void TearDown() override { app_.reset(); }

private:
  QTemporaryDir home_;
  int argc_ = 1;
  char name_[12] = "test_images";
  char* argv_[2] = {name_, nullptr};
  std::unique_ptr<QGuiApplication> app_;
};

[[maybe_unused]] ::testing::Environment* const kQtApp = ::testing::AddGlobalTestEnvironment(new QtApp);

}  // namespace
