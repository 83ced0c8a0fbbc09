#pragma once
// A pseudo-terminal that plays the receiver, a line that stays silent, and bounded waits on
// the event loop.
#include "gps/SerialLine.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <gtest/gtest.h>

#include <cerrno>
#include <fcntl.h>
#include <functional>
#include <poll.h>
#include <pty.h>
#include <string>
#include <termios.h>
#include <unistd.h>

namespace trevanix::testing_support {

// A line that opens and stays silent: tests call the receiver's events themselves.
class SilentLine : public TSerialLine {
public:
  bool Open(const TSerialSettings&) override { return open_ = true; }
  void Close() override { open_ = false; }
  bool IsOpen() const override { return open_; }
  qint64 Read(char*, qint64) override { return 0; }
  qint64 Write(QByteArrayView) override { return -1; }

private:
  bool open_ = false;
};

// The application of the test program: the one that exists (a window test's), else one made here.
inline QCoreApplication& App() {
  if (QCoreApplication* existing = QCoreApplication::instance()) return *existing;
  static int argc = 1;
  static char name[] = "test_gps";
  static char* argv[] = {name, nullptr};
  static QCoreApplication app(argc, argv);
  return app;
}

// Runs the event loop until the condition holds or the time is up; returns the condition.
inline bool WaitUntil(const std::function<bool()>& condition, int ms) {
  App();
  QElapsedTimer t;
  t.start();
  while (!condition()) {
    if (t.elapsed() > ms) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    usleep(5000);
  }
  return true;
}

inline void RunFor(int ms) {
  WaitUntil([] { return false; }, ms);
}

class Pty {
public:
  Pty() {
    if (openpty(&master_, &slave_, nullptr, nullptr, nullptr) != 0) return;
    termios t{};
    tcgetattr(slave_, &t);
    cfmakeraw(&t);
    tcsetattr(slave_, TCSANOW, &t);
    fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
    path_ = ttyname(slave_);
  }
  ~Pty() {
    if (master_ >= 0) close(master_);
    if (slave_ >= 0) close(slave_);
  }
  bool ok() const { return master_ >= 0 && !path_.empty(); }
  const std::string& path() const { return path_; }

  // Writes everything, letting the event loop run while the terminal's buffer is full.
  bool write(const std::string& bytes, int ms = 5000) {
    size_t done = 0;
    return WaitUntil(
        [&] {
          const ssize_t n = ::write(master_, bytes.data() + done, bytes.size() - done);
          if (n > 0) done += size_t(n);
          return done == bytes.size();
        },
        ms);
  }

  // Reads what the receiver's side wrote until `until` appears or the time is up.
  std::string readUntil(const std::string& until, int ms) {
    std::string got;
    WaitUntil(
        [&] {
          char buf[256];
          const ssize_t n = ::read(master_, buf, sizeof buf);
          if (n > 0) got.append(buf, size_t(n));
          return got.find(until) != std::string::npos;
        },
        ms);
    return got;
  }

private:
  int master_ = -1, slave_ = -1;
  std::string path_;
};

}  // namespace trevanix::testing_support
