#pragma once
// trevanix-cli: the batch command line. One table lists every subcommand; main() looks
// commands up there, and --help texts come from the same rows.

#include "app/cli/CliArgs.h"
#include "base/UserPrompts.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

namespace trevanix::cli {

struct CliContext {
  QString dbPath;     // --db, empty when not given
  QStringList args;   // the arguments after the command name
};

struct CliCommand {
  QString name;
  QString usage;    // the line after "trevanix-cli ", e.g. "distance --sys SYS[:ZONE] X1 Y1 X2 Y2"
  QString summary;  // one line for the command list
  QString help;     // the rest of --help
  // Empty while the capability behind the command has not been built.
  std::function<int(const CliContext&)> run;
};

const std::vector<CliCommand>& Commands();
int RunCli(const QStringList& arguments);

// Output helpers: UTF-8 lines on stdout / stderr.
void Out(const QString& line);
void Err(const QString& line);
// True when stderr is a terminal (progress is shown only then).
bool StderrIsTerminal();

// A message on one line: line breaks become blanks, runs of blanks one.
QString OneLine(QString text);

// Messages of the library go to stderr as "trevanix-cli: " + one line; questions are refused.
class CliPrompts : public NonInteractivePrompts {
public:
  void information(const QString& text) override;
};

}  // namespace trevanix::cli
