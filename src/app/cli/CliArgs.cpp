/*
 * Reads a subcommand's arguments against its OptionSpec rows: options are collected by name in the
 * order given, everything else is kept as positional, and anything the rows do not allow throws
 * UsageError. Helpers parse a coordinate system option with an optional zone, and an extent of
 * four numbers. Every error here is a UsageError, so RunCli reports it with the command's usage
 * line and status 2.
 */
#include "app/cli/CliArgs.h"

#include "base/Errors.h"
#include "base/Numbers.h"
#include "geo/CoordSystems.h"

#include <cmath>

namespace trevanix::cli {

// "MGA94:55" gives name MGA94 and zone 55; "MGA94:0", "MGA94:61" or "MGA94:x" throw. Without a
// colon hasZone stays false and zone 0. An unknown name's ECoordsError is rethrown as a UsageError
// prefixed with the option.
SystemArg ParseSystemArg(const QString& text, const QString& option) {
  SystemArg s;
  QString name = text;
  if (const qsizetype colon = text.indexOf(QLatin1Char(':')); colon >= 0) {
    name = text.left(colon);
    const auto zone = TryStrToInt(QStringView(text).mid(colon + 1));
    if (!zone || *zone < 1 || *zone > 60) throw UsageError(QStringLiteral("--%1: bad zone in '%2'").arg(option, text));
    s.zone = int(*zone);
    s.hasZone = true;
  }
  try {
    s.system = CoordSystemFromName(name);
  } catch (const ECoordsError& e) {
    throw UsageError(QStringLiteral("--%1: %2").arg(option, e.message()));
  }
  return s;
}

CliArgs::CliArgs(const QStringList& args, const QList<OptionSpec>& options) {
  for (qsizetype i = 0; i < args.size(); ++i) {
    const QString& a = args[i];
    if (a == QLatin1String("--help") || a == QLatin1String("-h")) {
      help_ = true;
      continue;
    }
    // After "--" every argument is positional, even one that starts with dashes.
    if (a == QLatin1String("--")) {
      positional_ += args.mid(i + 1);
      break;
    }
    // Only arguments starting with two dashes are options, so "-12.5" or "-3" count as positional
    // numbers.
    if (!a.startsWith(QLatin1String("--"))) {
      positional_.append(a);
      continue;
    }
    QString name = a.mid(2);
    QString value;
    bool inlineValue = false;
    if (const qsizetype eq = name.indexOf(QLatin1Char('=')); eq >= 0) {
      value = name.mid(eq + 1);
      name.truncate(eq);
      inlineValue = true;
    }
    const OptionSpec* option = nullptr;
    for (const auto& o : options)
      if (o.name == name) option = &o;
    if (!option) throw UsageError(QStringLiteral("unknown option --%1").arg(name));
    // An option that takes a value and has no "=" takes the next argument as it stands, even one
    // starting with "--".
    if (option->takesValue && !inlineValue) {
      if (i + 1 >= args.size()) throw UsageError(QStringLiteral("option --%1 needs a value").arg(name));
      value = args[++i];
    } else if (!option->takesValue && inlineValue) {
      throw UsageError(QStringLiteral("option --%1 takes no value").arg(name));
    }
    // A repeatable option appends each value in the order given; any other option given twice
    // throws.
    if (values_.contains(name) && !option->repeatable)
      throw UsageError(QStringLiteral("option --%1 given more than once").arg(name));
    values_[name].append(value);
  }
}

// An option without a value is stored as one empty string, so value() returns an empty string for
// it rather than the fallback; has() tells whether it was given.
QString CliArgs::value(const QString& name, const QString& fallback) const {
  const auto it = values_.find(name);
  return it == values_.end() || it->isEmpty() ? fallback : it->constLast();
}

// A negative max means no upper limit. With positional a b c and max 2, the error names "c", which
// is positional_[2].
void CliArgs::expectPositional(int min, int max) const {
  if (positional_.size() < min) throw UsageError(QStringLiteral("missing arguments"));
  if (max >= 0 && positional_.size() > max)
    throw UsageError(QStringLiteral("unexpected argument '%1'").arg(positional_[max]));
}

QString CliArgs::required(const QString& name) const {
  if (!has(name)) throw UsageError(QStringLiteral("option --%1 is required").arg(name));
  return value(name);
}

TMapRect ParseExtent(const QString& text) {
  const QStringList parts = text.split(QLatin1Char(','));
  double v[4];
  bool ok = parts.size() == 4;
  for (int i = 0; ok && i < 4; ++i) {
    const auto d = TryStrToFloat(parts[i].trimmed());
    ok = d.has_value() && std::isfinite(*d);
    if (ok) v[i] = *d;
  }
  // "1,2,3", "1,x,3,4" or "inf,2,3,4" fail the number checks; "5,2,5,4" fails because west equals
  // east, leaving no width.
  if (!ok || v[0] == v[2] || v[1] == v[3])
    throw UsageError(QStringLiteral("--extent must be four numbers W,N,E,S enclosing an area"));
  return TMapRect{v[0], v[1], v[2], v[3]};
}

}  // namespace trevanix::cli
