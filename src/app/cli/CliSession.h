#pragma once
// What trevanix-cli import and export share: the database opened for the command, the map
// named by --map, the terminal progress line and the answers to the importers' questions.

#include "app/cli/Cli.h"
#include "base/Progress.h"
#include "base/UserPrompts.h"
#include "store/db/MapDatabase.h"
#include "store/model/MapManager.h"

#include <memory>
#include <optional>

namespace trevanix::cli {

// The mapping database opened for one command (--db, else the alias, else the user's data
// folder); a missing file is created with the current schema, as the desktop program does.
class CliSession {
public:
  // checkEveryTable compares every table with its definition even when the schema date says
  // nothing changed.
  explicit CliSession(const CliContext& ctx, bool checkEveryTable = false);
  ~CliSession();
  CliSession(const CliSession&) = delete;
  CliSession& operator=(const CliSession&) = delete;

  TMapManager& manager() { return manager_; }
  TMapDatabase& loader() { return loader_; }
  // The map called name (the first of that name), or, without a name, the database's only map.
  // nullptr when there is none; EMapError when a name is needed to choose between several.
  TMap* findMap(const std::optional<QString>& name);

  QString path;           // the file, absolute
  bool created = false;   // it did not exist before
  TSchemaRunResult schema;

private:
  TMapManager manager_;
  TMapDatabase loader_;
};

// A CliSession for commands that ask nothing: the library's messages go to stderr.
struct CliMessageSession {
  explicit CliMessageSession(const CliContext& ctx, bool checkEveryTable = false) : db(ctx, checkEveryTable) {}
  TMapManager& manager() { return db.manager(); }
  CliPrompts prompts;
  ScopedPrompts scoped{prompts};
  CliSession db;
};

// A progress line on stderr ("TASK  NN%"), cancelled by Ctrl-C.
class TerminalProgress : public Progress {
public:
  TerminalProgress();
  ~TerminalProgress() override;
  void begin(const QString& caption, const QString& task, const QString& information, int64_t maximum) override;
  void setInformation(const QString&) override {}
  void setPosition(int64_t position) override;
  bool cancelled() override;
  void end(bool completed) override;

private:
  QString task_;
  int64_t maximum_ = 0;
  int shown_ = -1;
};

// Terminal progress when stderr is a terminal, else none.
std::unique_ptr<Progress> MakeCliProgress();

// Answers from the options of the command; a question without an answer is an error that
// names the option to give. Messages go to stderr.
class OptionPrompts : public NonInteractivePrompts {
public:
  std::optional<int> fromSystem;  // --from
  int fromZone = -1;
  std::optional<QStringList> labels;  // --labels
  QString file;  // the file being read, for messages

  void information(const QString& text) override;
  std::optional<QString> inputText(const QString& caption, const QString& prompt, const QString& initial) override;
  std::optional<QStringList> chooseItems(const QString& caption, const QStringList& items, bool several) override;
};

}  // namespace trevanix::cli
