// One QGuiApplication for every test of this program (fonts and painting need one).
// Without a display the tests use Qt's offscreen platform.
#include <QGuiApplication>
#include <memory>

#include <gtest/gtest.h>

namespace {

class QtApp : public ::testing::Environment {
public:
  void SetUp() override {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    app_ = std::make_unique<QGuiApplication>(argc_, argv_);
  }
  void TearDown() override { app_.reset(); }

private:
  int argc_ = 1;
  char name_[12] = "test_render";
  char* argv_[2] = {name_, nullptr};
  std::unique_ptr<QGuiApplication> app_;
};

[[maybe_unused]] ::testing::Environment* const kQtApp = ::testing::AddGlobalTestEnvironment(new QtApp);

}  // namespace
