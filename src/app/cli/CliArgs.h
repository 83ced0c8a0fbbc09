#pragma once
// Argument reading for trevanix-cli subcommands. "--name value" and "--name=value" are
// options; everything else (negative numbers included) is a positional argument.

#include "geo/CoordSystems.h"
#include <QMap>
#include <QString>
#include <QStringList>
#include <stdexcept>

namespace trevanix::cli {

// Bad usage: reported with the command's usage text and exit status 2.
class UsageError : public std::runtime_error {
public:
  explicit UsageError(const QString& message) : std::runtime_error(message.toStdString()), text(message) {}
  QString text;
};

struct OptionSpec {
  QString name;       // without the dashes
  bool takesValue;
  bool repeatable = false;
};

// A coordinate system option "SYS[:ZONE]" ("MGA94:55"). Unknown names and zones outside 1..60
// are usage errors naming the option.
struct SystemArg {
  int system = 0;
  int zone = 0;
  bool hasZone = false;
};
SystemArg ParseSystemArg(const QString& text, const QString& option);

class CliArgs {
public:
  // Raises UsageError for an unknown option, a missing value, or an option given twice.
  CliArgs(const QStringList& args, const QList<OptionSpec>& options);

  bool has(const QString& name) const { return values_.contains(name); }
  QString value(const QString& name, const QString& fallback = QString()) const;
  QStringList values(const QString& name) const { return values_.value(name); }
  const QStringList& positional() const { return positional_; }
  bool help() const { return help_; }

  // Raises UsageError unless the positional count lies in [min, max].
  void expectPositional(int min, int max) const;
  // Raises UsageError when the option is missing.
  QString required(const QString& name) const;

private:
  QMap<QString, QStringList> values_;
  QStringList positional_;
  bool help_ = false;
};

// An --extent value "W,N,E,S": four numbers enclosing an area, else UsageError.
TMapRect ParseExtent(const QString& text);

}  // namespace trevanix::cli
