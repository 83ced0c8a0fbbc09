#include "ui/MainWindow.h"

namespace trevanix::ui {

MainWindow::MainWindow(QWidget* parent) : QMainWindow(parent) {
  setWindowTitle(QStringLiteral("Trevanix"));
  resize(1024, 768);
}

}  // namespace trevanix::ui
