#pragma once
// The splash window "Welcome" shown while the program starts. It never holds up the event loop:
// timers close it once the main window shows and the minimum time has passed (the user setting
// SplashMinimumMs, 3000 by default; 0 closes it as soon as the window shows), and after 12 s
// whatever happens.

#include <QElapsedTimer>
#include <QWidget>

namespace trevanix::ui {

class SplashForm : public QWidget {
  Q_OBJECT
public:
  SplashForm();
  // Closes the splash when the minimum time since it was made has passed.
  void closeWhenDue();

private:
  QElapsedTimer shown_;
  int minimumMs_;
};

}  // namespace trevanix::ui
