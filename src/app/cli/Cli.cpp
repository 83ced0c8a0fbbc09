/*
 * Runs the command line: options before the command name are read, the command is looked up by
 * name in the Commands() table, and its run function gets the remaining arguments. The usage and
 * help texts come from the same table rows. Exceptions leaving a command become a message on
 * stderr and an exit status, 2 for usage errors and 1 for cancellation or any other failure. Out
 * and Err write UTF-8 lines to stdout and stderr.
 */
#include "app/cli/Cli.h"

#include "base/Errors.h"
#include "base/Version.h"

#include <QLatin1StringView>
#include <cstdio>
#include <unistd.h>

namespace trevanix::cli {

void Out(const QString& line) {
  const QByteArray b = line.toUtf8();
  std::fwrite(b.constData(), 1, size_t(b.size()), stdout);
  std::fputc('\n', stdout);
}

void Err(const QString& line) {
  // Flushing stdout first keeps lines already printed ahead of the error when both streams go to
  // one terminal.
  std::fflush(stdout);
  const QByteArray b = line.toUtf8();
  std::fwrite(b.constData(), 1, size_t(b.size()), stderr);
  std::fputc('\n', stderr);
}

bool StderrIsTerminal() { return isatty(STDERR_FILENO) == 1; }

// "a\r\nb  c" becomes "a  b  c" after the replacements, then "a b c" once simplified trims and
// collapses the blanks.
QString OneLine(QString text) {
  text.replace(QLatin1Char('\r'), QLatin1Char(' '));
  text.replace(QLatin1Char('\n'), QLatin1Char(' '));
  return text.simplified();
}

void CliPrompts::information(const QString& text) { Err(QStringLiteral("trevanix-cli: ") + OneLine(text)); }

namespace {

const QString kProgram = QStringLiteral("trevanix-cli");

QString GeneralUsage() {
  QString text = QStringLiteral("usage: trevanix-cli [--db FILE] COMMAND [OPTIONS] [ARGS]\n"
                                "       trevanix-cli --version\n"
                                "       trevanix-cli COMMAND --help\n\ncommands:\n");
  // The negative field width pads each name to 10 characters on the left side of the line; rows
  // without a run function get a marker at the end.
  for (const auto& c : Commands()) {
    text += QStringLiteral("  %1%2%3\n")
                .arg(c.name, -10)
                .arg(c.summary)
                .arg(c.run ? QString() : QStringLiteral(" (not available yet)"));
  }
  text += QStringLiteral(
      "\n  --db FILE  the mapping database (default: alias \"Mapping\" in the settings,\n"
      "             else Mapping.db in the user's data folder); a PostgreSQL server\n"
      "             (postgresql://... or a libpq connection string) serves copy for now");
  return text;
}

QString CommandHelp(const CliCommand& c) {
  QString text = QStringLiteral("usage: trevanix-cli [--db FILE] ") + c.usage + QStringLiteral("\n\n") + c.summary;
  if (!c.help.isEmpty()) text += QStringLiteral("\n\n") + c.help;
  if (!c.run) text += QStringLiteral("\n\nThis command is not available yet in this build.");
  return text;
}

}  // namespace

int RunCli(const QStringList& arguments) {
  CliContext ctx;
  qsizetype i = 0;
  // Global options before the command.
  while (i < arguments.size() && arguments[i].startsWith(QLatin1String("-"))) {
    const QString& a = arguments[i];
    if (a == QLatin1String("--version")) {
      Out(QStringLiteral("trevanix-cli %1").arg(QLatin1StringView(kProgramVersion)));
      return 0;
    }
    if (a == QLatin1String("--help") || a == QLatin1String("-h")) {
      Out(GeneralUsage());
      return 0;
    }
    // "--db FILE" uses two arguments and "--db=FILE" one; mid(5) drops the five characters
    // "--db=".
    if (a == QLatin1String("--db")) {
      if (i + 1 >= arguments.size()) {
        Err(QStringLiteral("trevanix-cli: option --db needs a value\n") + GeneralUsage());
        return 2;
      }
      ctx.dbPath = arguments[i + 1];
      i += 2;
      continue;
    }
    if (a.startsWith(QLatin1String("--db="))) {
      ctx.dbPath = a.mid(5);
      ++i;
      continue;
    }
    Err(QStringLiteral("trevanix-cli: unknown option %1\n").arg(a) + GeneralUsage());
    return 2;
  }
  // Global options alone, such as just "--db x.db", are a usage error with status 2.
  if (i >= arguments.size()) {
    Err(QStringLiteral("trevanix-cli: no command given\n") + GeneralUsage());
    return 2;
  }
  const QString name = arguments[i];
  const CliCommand* command = nullptr;
  // The loop keeps the last row with a matching name if a name appears twice.
  for (const auto& c : Commands())
    if (c.name == name) command = &c;
  if (!command) {
    Err(QStringLiteral("trevanix-cli: unknown command '%1'\n").arg(name) + GeneralUsage());
    return 2;
  }
  ctx.args = arguments.mid(i + 1);
  // --help or -h anywhere after the command name wins over everything else, and it is checked
  // before the run function, so commands that are not built still show their help.
  if (ctx.args.contains(QLatin1String("--help")) || ctx.args.contains(QLatin1String("-h"))) {
    Out(CommandHelp(*command));
    return 0;
  }
  if (!command->run) {
    Err(QStringLiteral("trevanix-cli: '%1' is not available yet in this build").arg(name));
    return 1;
  }
  // UsageError derives from std::runtime_error, so it has to be caught before std::exception or it
  // would be reported with status 1.
  try {
    return command->run(ctx);
  } catch (const UsageError& e) {
    Err(QStringLiteral("trevanix-cli %1: %2\nusage: trevanix-cli [--db FILE] %3").arg(name, e.text, command->usage));
    return 2;
  } catch (const SilentAbort&) {
    Err(QStringLiteral("trevanix-cli %1: cancelled").arg(name));
    return 1;
  } catch (const Exception& e) {
    Err(QStringLiteral("trevanix-cli %1: %2").arg(name, e.message()));
    return 1;
  } catch (const std::exception& e) {
    Err(QStringLiteral("trevanix-cli %1: %2").arg(name, QString::fromUtf8(e.what())));
    return 1;
  }
}

}  // namespace trevanix::cli
