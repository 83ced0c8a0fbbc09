/*
 * Opens the mapping database for a command and answers the library's questions from command-line
 * options. CliSession takes the --db path or the default one, refuses server targets, opens the
 * file with terminal progress and closes it when destroyed; findMap picks a map by name or the
 * only one. TerminalProgress prints a percentage on stderr and turns Ctrl-C into cancellation
 * through a flag set by a signal handler. OptionPrompts answers questions about coordinate system,
 * zone and label fields from the options, and throws EMapError naming the missing option
 * otherwise.
 */
#include "app/cli/CliSession.h"

#include "store/db/MapCatalogue.h"

#include "base/Errors.h"
#include "formats/Format.h"
#include "images/MapImage.h"
#include "store/db/Database.h"
#include "store/db/SchemaDefinition.h"
#include "store/db/SqlDialect.h"

#include <QDir>
#include <QFileInfo>
#include <csignal>
#include <cstdio>

namespace trevanix::cli {

CliSession::CliSession(const CliContext& ctx, bool checkEveryTable) {
  // The server check comes first, before any path is made absolute or anything opened.
  if (IsServerTarget(ctx.dbPath.isEmpty() ? MappingDatabasePath() : ctx.dbPath))
    throw EMapError(
        QStringLiteral("Not available yet: this command on a PostgreSQL database. Copy it to a file with "
                       "\"trevanix-cli --db FILE copy --from CONNECTION\" to work on it."));
  path = QFileInfo(ctx.dbPath.isEmpty() ? MappingDatabasePath() : ctx.dbPath).absoluteFilePath();
  // A file that does not exist yet is created by the open, but only inside a folder that already
  // exists.
  created = !QFileInfo::exists(path);
  if (created && !QFileInfo(path).dir().exists())
    throw EDatabaseError(QStringLiteral("the folder of %1 does not exist").arg(path));
  manager_.UseDatabase = true;
  RegisterImagePictures(manager_);
  try {
    TerminalProgress progress;
    // TerminalProgress is used here whether or not stderr is a terminal.
    schema = OpenMappingDatabase(path, manager_, loader_, checkEveryTable, &progress);
  } catch (...) {
    CloseMappingDatabase(manager_);
    throw;
  }
}

CliSession::~CliSession() { CloseMappingDatabase(manager_); }

// With a name, the map of that name; without one, the database may hold at most one map. Returns
// nullptr when no map has the name or the database holds none.
TMap* CliSession::findMap(const std::optional<QString>& name) {
  const MapCatalogue catalogue;
  std::optional<int32_t> id;
  if (name) {
    id = catalogue.mapNamed(*name);
  } else {
    const int64_t count = catalogue.mapCount();
    if (count > 1) throw EMapError(QStringLiteral("the database holds %1 maps: name one with --map").arg(count));
    id = catalogue.firstMap();
  }
  if (!id) return nullptr;
  return manager_.GetMap(*id);
}

// ---- progress -----------------------------------------------------------------------------------

namespace {
// The handler only sets a volatile sig_atomic_t flag, the kind of object a signal handler may
// write; cancelled() reads it.
volatile std::sig_atomic_t gInterrupted = 0;
void OnInterrupt(int) { gInterrupted = 1; }
}  // namespace

// Clearing the flag keeps an interrupt from an earlier progress from cancelling this one; the
// destructor restores the default action for SIGINT.
TerminalProgress::TerminalProgress() {
  gInterrupted = 0;
  std::signal(SIGINT, OnInterrupt);
}

TerminalProgress::~TerminalProgress() { std::signal(SIGINT, SIG_DFL); }

void TerminalProgress::begin(const QString&, const QString& task, const QString&, int64_t maximum) {
  task_ = task;
  maximum_ = maximum;
  shown_ = -1;
  setPosition(0);
}

void TerminalProgress::setPosition(int64_t position) {
  // Position 250 of 1000 shows 25%; a position past the maximum shows 100%, and so does a maximum
  // of 0. Only a change of the percentage is redrawn, and "\r" draws it over the same line.
  const int percent = maximum_ > 0 ? int(std::min<int64_t>(100, position * 100 / maximum_)) : 100;
  if (percent == shown_) return;
  shown_ = percent;
  std::fprintf(stderr, "\r%s  %3d%%", task_.toUtf8().constData(), percent);
  std::fflush(stderr);
}

bool TerminalProgress::cancelled() { return gInterrupted != 0; }

// The newline ends the percentage line so later output starts on a fresh one.
void TerminalProgress::end(bool completed) {
  std::fprintf(stderr, completed ? "\n" : "  cancelled\n");
  std::fflush(stderr);
}

// When stderr is not a terminal, NullProgress keeps redirected output free of "\r" percentage
// lines.
std::unique_ptr<Progress> MakeCliProgress() {
  if (StderrIsTerminal()) return std::make_unique<TerminalProgress>();
  return std::make_unique<NullProgress>();
}

// ---- answers ------------------------------------------------------------------------------------

void OptionPrompts::information(const QString& text) { Err(QStringLiteral("trevanix-cli: ") + OneLine(text)); }

// The zone question is answered from fromZone, which is negative when no zone was given.
std::optional<QString> OptionPrompts::inputText(const QString& caption, const QString& prompt, const QString& initial) {
  if (caption == kCoordSelectorCaption && prompt == kZonePrompt) {
    if (fromZone < 0)
      throw EMapError(QStringLiteral("%1: the zone of the data is needed: give it with --from %2:ZONE")
                          .arg(file, CoordSystemName(fromSystem.value_or(mcMGA94))));
    return QString::number(fromZone);
  }
  return NonInteractivePrompts::inputText(caption, prompt, initial);
}

std::optional<QStringList> OptionPrompts::chooseItems(const QString& caption, const QStringList& items, bool several) {
  if (caption == kCoordSelectorCaption) {
    if (!fromSystem)
      throw EMapError(QStringLiteral("%1: the system of the coordinates is needed: give their system with --from SYS[:ZONE] (%2)")
                          .arg(file, items.join(QStringLiteral(", "))));
    const QString name = CoordSystemName(*fromSystem);
    // The system given with --from must be among those offered, compared without regard to case.
    if (!items.contains(name, Qt::CaseInsensitive))
      throw EMapError(QStringLiteral("%1: --from %2 cannot be right for this data; choose one of %3")
                          .arg(file, name, items.join(QStringLiteral(", "))));
    return QStringList{name};
  }
  if (caption == kLabelFieldsCaption) {
    if (!labels)
      throw EMapError(QStringLiteral("%1: the table has several text fields (%2): choose the label fields with "
                                     "--labels FIELD,... (--labels= for none)")
                          .arg(file, items.join(QStringLiteral(", "))));
    QStringList chosen;
    // The labels are matched without regard to case, returned in the table's spelling and in the
    // order given; "--labels=" gives an empty list and so chooses no fields.
    for (const QString& l : *labels) {
      bool found = false;
      for (const QString& item : items)
        if (item.compare(l, Qt::CaseInsensitive) == 0) {
          chosen << item;
          found = true;
          break;
        }
      if (!found)
        throw EMapError(QStringLiteral("%1: no text or number field \"%2\" in the table (%3)")
                            .arg(file, l, items.join(QStringLiteral(", "))));
    }
    return chosen;
  }
  // Every other question goes to NonInteractivePrompts.
  return NonInteractivePrompts::chooseItems(caption, items, several);
}

}  // namespace trevanix::cli
