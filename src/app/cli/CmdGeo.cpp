// trevanix-cli convert and distance.
#include "app/cli/CmdGeo.h"

#include "app/cli/Cli.h"
#include "app/cli/Commands.h"
#include "base/Errors.h"
#include "base/Format.h"
#include "base/Numbers.h"
#include "base/UserPrompts.h"
#include "geo/CoordSystems.h"
#include "geo/CoordText.h"
#include "geo/CoordinateFile.h"

#include <QFileInfo>
#include <QSaveFile>

#include <QFile>
#include <cmath>
#include <cstdio>
#include <string>
#include <string_view>

namespace trevanix::cli {

namespace {

// SYS[:ZONE], where a zone is only accepted for a zoned system.
SystemArg ParseSystem(const QString& text, const QString& option) {
  // ParseSystemArg splits SYS[:ZONE]. A zone given for a system without zones is a usage error
  // here, not silently dropped.
  const SystemArg s = ParseSystemArg(text, option);
  if (s.hasZone && !CoordSystemHasZone(s.system))
    throw UsageError(QStringLiteral("--%1: %2 has no zones").arg(option, CoordSystemName(s.system)));
  return s;
}

// Skips any run of blanks, tabs and commas, then takes characters up to the next separator, and
// drops all of that from rest, so repeated calls walk the fields. Runs of separators count as one:
// for " 1.5,,2 " the calls return "1.5", then "2", then "" once only separators remain.
std::string_view NextField(std::string_view& rest) {
  size_t i = 0;
  while (i < rest.size() && (rest[i] == ' ' || rest[i] == '\t' || rest[i] == ',')) ++i;
  size_t j = i;
  while (j < rest.size() && rest[j] != ' ' && rest[j] != '\t' && rest[j] != ',') ++j;
  std::string_view field = rest.substr(i, j - i);
  // The separator after the field stays in rest and is skipped by the next call.
  rest.remove_prefix(j);
  return field;
}

}  // namespace

// The steps run in a fixed order: parse the fields, settle the zone, validate the input, convert,
// check for shown messages, settle the output zone, then validate the result. Every Exception or
// SilentAbort is caught and becomes the error text with nullopt, so one bad line never stops a
// caller.
std::optional<ConvertedLine> LineConverter::convert(std::string_view text, QString& error) {
  // Lets CRLF input parse: without this the last field would end in '\r' and fail to read as a
  // number.
  if (!text.empty() && text.back() == '\r') text.remove_suffix(1);
  // Installs prompts_ for this call, so messages the conversion shows land in prompts_.shown.
  ScopedPrompts scope(prompts_);
  std::string_view rest = text;
  // Three fields are read up front; a fourth is checked for below.
  const std::string_view fx = NextField(rest), fy = NextField(rest), fz = NextField(rest);
  try {
    const auto x = TryStrToFloat(fx), y = TryStrToFloat(fy);
    std::optional<int64_t> lineZone;
    // A third field that is not an integer leaves lineZone empty, and the next check rejects the
    // line.
    if (!fz.empty()) lineZone = TryStrToInt(fz);
    // Rejects a line whose X or Y does not read as a number, whose third field is present but not
    // an integer, or that has a fourth field, such as "1 2 3 4".
    if (!x || !y || !NextField(rest).empty() || (!fz.empty() && !lineZone))
      throw Exception(QStringLiteral("expected 'X Y' but read '%1'").arg(QString::fromUtf8(text.data(), qsizetype(text.size()))));
    // The zone is parsed as int64 and must fit in int before the cast below. For example,
    // 5000000000 is refused here instead of wrapping.
    if (lineZone && (*lineZone < INT32_MIN || *lineZone > INT32_MAX))
      throw Exception(Format("zone %d does not exist", {*lineZone}));
    // A zone on the line overrides the zone given with --from.
    const int inZone = lineZone ? int(*lineZone) : from_.zone;
    if (CoordSystemHasZone(from_.system) && inZone == 0)
      throw Exception(QStringLiteral("no zone given for %1").arg(CoordSystemName(from_.system)));
    // Input and result each lie inside the valid range of their system: outside it the grid
    // formulas give numbers that mean nothing.
    ValidatePosition(from_.system, *x, *y, inZone);
    // inX, inY and inZone keep the position read; ConvertCoords fills x, y and zone.
    ConvertedLine line{*x, *y, inZone, 0, 0, 0};
    // prompts_ lives across lines, so a message left from an earlier line must not fail this one.
    prompts_.shown.clear();
    ConvertCoords(from_.system, to_.system, line.x, line.y, line.zone, *x, *y, inZone);
    // A message shown during the conversion turns the line into an error even though ConvertCoords
    // returned normally.
    if (!prompts_.shown.isEmpty()) throw Exception(prompts_.shown);
    // Output for a system without zones always prints zone 0, whatever ConvertCoords left there.
    if (!CoordSystemHasZone(to_.system)) line.zone = 0;
    // When --to named a zone, the result is re-expressed in that zone instead of the one the
    // conversion chose.
    if (to_.hasZone) GridToZone(to_.system, line.x, line.y, line.zone, to_.zone);
    ValidateConversion(from_.system, *x, *y, inZone, to_.system, line.x, line.y, line.zone);
    return line;
  } catch (const SilentAbort&) {
    // A SilentAbort carries no message of its own, so the error is whatever was last shown,
    // possibly empty.
    error = prompts_.shown;
  } catch (const Exception& e) {
    error = e.message();
  }
  return std::nullopt;
}

bool LineConverter::append(std::string_view text, std::string& out) {
  QString error;
  const std::optional<ConvertedLine> line = convert(text, error);
  if (!line) {
    out += "error: ";
    // OneLine keeps a multi-line message on one output line, so every input line gives exactly one
    // output line.
    out += OneLine(error).toStdString();
    out.push_back('\n');
    return false;
  }
  // dms has no effect on grid targets; they always take the numeric branch below.
  if (dms && IsGeogCoordSystem(to_.system)) {
    out += (FormatLatLong(true, 0, line->x) + QLatin1Char('\t') + FormatLatLong(false, 0, line->y)).toStdString();
    out += "\t" + std::to_string(line->zone) + "\n";
    return true;
  }
  const int decimals = IsGeogCoordSystem(to_.system) ? 9 : 3;
  AppendFixed(out, line->x, decimals);
  out.push_back(' ');
  AppendFixed(out, line->y, decimals);
  out.push_back(' ');
  out += std::to_string(line->zone);
  out.push_back('\n');
  return true;
}

// Converts every line of a file or of stdin. A failed line still writes its "error:" line,
// processing goes on, and the exit status is 1 if any line failed.
int RunConvert(const CliContext& ctx) {
  CliArgs args(ctx.args, {{"from", true}, {"to", true}, {"dms", false}});
  args.expectPositional(0, 1);
  const SystemArg from = ParseSystem(args.required("from"), "from");
  const SystemArg to = ParseSystem(args.required("to"), "to");

  FILE* in = stdin;
  if (!args.positional().isEmpty()) {
    in = std::fopen(QFile::encodeName(args.positional()[0]).constData(), "rb");
    if (!in) throw Exception(QStringLiteral("cannot open %1").arg(args.positional()[0]));
  }

  LineConverter converter(from, to);
  converter.dms = args.has("dms");
  bool anyFailed = false;
  std::string out;
  out.reserve(1 << 20);
  // Holds a line that is split across two fread blocks until its newline arrives.
  std::string line;
  char buf[1 << 16];
  auto convertLine = [&](std::string_view text) {
    if (!converter.append(text, out)) anyFailed = true;
  };

  // Lines are cut out of large blocks; nothing is allocated per line but the rare long line.
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, in)) > 0) {
    std::string_view chunk(buf, n);
    while (!chunk.empty()) {
      const size_t nl = chunk.find('\n');
      // No newline is left in this block, so the tail is carried over into the next one.
      if (nl == std::string_view::npos) {
        line.append(chunk);
        break;
      }
      // A line wholly inside the block is converted straight from buf with no copy.
      if (line.empty()) {
        convertLine(chunk.substr(0, nl));
      } else {
        line.append(chunk.substr(0, nl));
        convertLine(line);
        line.clear();
      }
      chunk.remove_prefix(nl + 1);
      // Flushes when output is within 256 bytes of 1 MiB. The reserve is not a cap: a long error
      // line can still grow the string past it.
      if (out.size() > (1 << 20) - 256) {
        std::fwrite(out.data(), 1, out.size(), stdout);
        out.clear();
      }
    }
  }
  // A last line without a newline is still converted. Input ending in '\n' leaves line empty, so
  // no extra empty line is converted.
  if (!line.empty()) convertLine(line);
  // Only a file this function opened is closed; stdin is left alone.
  if (in != stdin) std::fclose(in);
  std::fwrite(out.data(), 1, out.size(), stdout);
  return anyFailed ? 1 : 0;
}

int RunDistance(const CliContext& ctx) {
  CliArgs args(ctx.args, {{"sys", true}});
  args.expectPositional(4, 4);
  const SystemArg sys = ParseSystem(args.required("sys"), "sys");
  double v[4];
  for (int i = 0; i < 4; ++i) {
    const auto d = TryStrToFloat(args.positional()[i]);
    if (!d) throw UsageError(QStringLiteral("'%1' is not a number").arg(args.positional()[i]));
    v[i] = *d;
  }
  // Only geographic positions are range-checked here; grid inputs go straight to GroundDistance.
  if (IsGeogCoordSystem(sys.system)) {
    ValidateGeoPoint(sys.system, v[0], v[1]);
    ValidateGeoPoint(sys.system, v[2], v[3]);
  }
  const double d = GroundDistance(sys.system, {v[0], v[1]}, {v[2], v[3]});
  // Written as !(d < 1e300) so that NaN and infinity are refused too.
  if (!(d < 1e300)) throw Exception(QStringLiteral("no ground distance can be computed between these positions"));
  Out(Format("%.3f", {d}));
  return 0;
}

int RunCoordFile(const CliContext& ctx) {
  CliArgs args(ctx.args, {{"from", true}, {"to", true}, {"out", true}, {"force", false}});
  args.expectPositional(1, 1);
  const SystemArg from = ParseSystem(args.required("from"), "from");
  const SystemArg to = ParseSystem(args.required("to"), "to");
  // Both systems must be ones the coordinate-file conversion handles.
  for (const auto& [arg, option] : {std::pair{from, "from"}, std::pair{to, "to"}})
    if (!CoordinateFileSystems().contains(arg.system))
      throw UsageError(QStringLiteral("--%1: the conversion tool reads and writes AMG84, WGS84, GDA94, AGD66, AGD84 or MGA94")
                           .arg(QString::fromLatin1(option)));
  const QString in = args.positional().front(), out = args.required("out");
  const QFileInfo inInfo(in), outInfo(out);
  if (!inInfo.exists()) throw Exception(QStringLiteral("Source file \"%1\" not found!").arg(in));
  // The result never replaces its own input, and an existing file only when asked to.
  if (outInfo.exists() && (inInfo.canonicalFilePath() == outInfo.canonicalFilePath()))
    throw Exception(QStringLiteral("The output file is the input file: choose another"));
  if (outInfo.exists() && !args.has("force"))
    throw Exception(QStringLiteral("%1 exists: give --force to replace it").arg(out));

  CliPrompts prompts;
  ScopedPrompts scoped(prompts);
  const TCoordConversion result =
      ConvertCoordinateLines(ReadTextLines(in), from.system, from.hasZone ? from.zone : 50, to.system, to.hasZone ? to.zone : 0);
  // QSaveFile writes to a temporary file and replaces out only on commit, so a failed write leaves
  // an existing file as it was.
  QSaveFile file(out);
  if (!file.open(QIODevice::WriteOnly)) throw Exception(QStringLiteral("Cannot write %1: %2").arg(out, file.errorString()));
  // Lines are joined with CRLF, and the last line also ends with CRLF.
  file.write((result.output.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n")).toUtf8());
  if (!file.commit()) throw Exception(QStringLiteral("Cannot write %1: %2").arg(out, file.errorString()));
  // Problems go to stderr after the file is written; they do not change the exit status of 0.
  for (const QString& p : result.problems) Err(QStringLiteral("trevanix-cli coordfile: ") + p);
  Out(OneLine(ConversionCompleteMessage(result)));
  return 0;
}

}  // namespace trevanix::cli
