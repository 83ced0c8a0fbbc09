#pragma once

#include <QMainWindow>

namespace trevanix::ui {

class MainWindow : public QMainWindow {
  Q_OBJECT
public:
  explicit MainWindow(QWidget* parent = nullptr);
};

}  // namespace trevanix::ui
