#pragma once
// Runs a program to its end and keeps its exit status and what it printed: the command line
// (RunCli, where the test target defines TREVANIX_CLI) and the outside tools tests compare
// with (ogr2ogr, gdal_create, gpsbabel, pdftoppm ...).

#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

#include <functional>
#include <optional>

namespace trevanix::test {

struct ToolRun {
  int code = -1;  // -1 when the program did not start or did not end in time
  QString out, err;
  // The standard output's lines, without empty ones.
  QStringList Lines() const { return out.split(QLatin1Char('\n'), Qt::SkipEmptyParts); }
};

struct ToolOptions {
  QByteArray input;                        // written to the standard input, which is then closed
  std::optional<QProcessEnvironment> env;  // else this process's environment
  QString workingDir;                      // else this process's
  // Called once the program has started, before waiting for its end (to play the other end
  // of a line, to read what it prints as it goes, to stop it).
  std::function<void(QProcess&)> afterStart;
  int timeoutMs = 120000;  // then the program is killed and the run fails the test

  ToolOptions& Input(QByteArray bytes) {
    input = std::move(bytes);
    return *this;
  }
  ToolOptions& Env(QProcessEnvironment environment) {
    env = std::move(environment);
    return *this;
  }
  ToolOptions& In(QString folder) {
    workingDir = std::move(folder);
    return *this;
  }
  ToolOptions& OnStart(std::function<void(QProcess&)> f) {
    afterStart = std::move(f);
    return *this;
  }
};

// This process's environment with the settings and data folders under `home` ("config",
// "data"), so a command sees the settings a test wrote there.
inline QProcessEnvironment HomeEnvironment(const QString& home) {
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/config"));
  env.insert(QStringLiteral("XDG_DATA_HOME"), home + QStringLiteral("/data"));
  return env;
}

inline ToolRun RunTool(const QString& program, const QStringList& args, const ToolOptions& options = {}) {
  QProcess p;
  if (options.env) p.setProcessEnvironment(*options.env);
  if (!options.workingDir.isEmpty()) p.setWorkingDirectory(options.workingDir);
  p.start(program, args);
  if (!p.waitForStarted(10000)) {
    ADD_FAILURE() << program.toStdString() << " did not start (scripts/setup installs the tools tests use)";
    return {};
  }
  if (!options.input.isEmpty()) p.write(options.input);
  p.closeWriteChannel();
  if (options.afterStart) options.afterStart(p);
  const bool ended = p.state() == QProcess::NotRunning || p.waitForFinished(options.timeoutMs);
  if (!ended) {
    p.kill();
    p.waitForFinished(5000);
    ADD_FAILURE() << program.toStdString() << " " << args.join(QLatin1Char(' ')).toStdString() << " did not end in "
                  << options.timeoutMs << " ms";
  }
  return {ended ? p.exitCode() : -1, QString::fromUtf8(p.readAllStandardOutput()),
          QString::fromUtf8(p.readAllStandardError())};
}

#ifdef TREVANIX_CLI
inline ToolRun RunCli(const QStringList& args, const ToolOptions& options = {}) {
  return RunTool(QStringLiteral(TREVANIX_CLI), args, options);
}
#endif

}  // namespace trevanix::test
