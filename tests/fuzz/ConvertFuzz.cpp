// Lines of trevanix-cli convert between a pair of systems: a line either fails, or its
// result lies inside the valid range of the target system, prints as the numbers it is, and
// (for pairs whose two directions are each other's inverse) converts back to the position it
// came from within a few centimetres on the ground.
//
// Input: two bytes choosing the systems from and to, then lines.
#include "FuzzSupport.h"

#include "app/cli/CmdGeo.h"
#include "base/Errors.h"
#include "base/Numbers.h"
#include "geo/CoordSystems.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>

namespace trevanix::fuzz {

namespace {

constexpr const char* kName = "convert";
// Lines converted per input: enough for every seed, few enough to stay fast.
constexpr int kMaxLines = 64;
// How far a position may move on a trip there and back: the grid series agree to about a
// centimetre inside their valid range, the datum shifts to far less.
constexpr double kRoundTripMetres = 0.05;

const cli::SystemArg kSystems[] = {
    {mcGDA94, 0, false}, {mcWGS84, 0, false},  {mcAGD84, 0, false}, {mcAGD66, 0, false},
    {mcMGA94, 0, false}, {mcMGA94, 55, true},  {mcMGA94, 56, true}, {mcAMG84, 0, false},
    {mcAMG84, 55, true}, {mcNZMG, 0, false},   {mcMGA94, 50, true}, {mcAMG84, 54, true},
};
constexpr size_t kSystemCount = sizeof kSystems / sizeof kSystems[0];

// Pairs whose conversions undo each other. Geographic positions go to AMG84 with the datum
// shift only from WGS84 (GDA94 and AGD84 keep their ellipsoid without a shift) while AMG84
// always comes back through the shift; AGD66 goes to the grids but nothing comes back to it;
// between geographic systems only AGD84 to WGS84 or GDA94 exists, not its reverse; NZMG
// pairs only with WGS84 and GDA94.
bool Reversible(int from, int to) {
  auto pair = [&](std::initializer_list<int> a, std::initializer_list<int> b) {
    auto in = [](int s, std::initializer_list<int> set) { return std::find(set.begin(), set.end(), s) != set.end(); };
    return (in(from, a) && in(to, b)) || (in(from, b) && in(to, a));
  };
  return from == to || pair({mcWGS84, mcGDA94}, {mcWGS84, mcGDA94}) || pair({mcWGS84, mcGDA94, mcAGD84}, {mcMGA94}) ||
         pair({mcWGS84, mcAGD84}, {mcAMG84}) || pair({mcMGA94}, {mcAMG84}) || pair({mcWGS84, mcGDA94}, {mcNZMG});
}

// Metres between two positions of a system (geographic: on a sphere, enough for a tolerance).
double MetresApart(int system, double x1, double y1, double x2, double y2) {
  if (!IsGeogCoordSystem(system)) return std::hypot(x2 - x1, y2 - y1);
  constexpr double kMetresPerDegree = 111320;
  double dx = std::fabs(x2 - x1);
  if (dx > 180) dx = 360 - dx;
  return kMetresPerDegree * std::hypot(dx * std::cos((y1 + y2) / 2 * M_PI / 180), y2 - y1);
}

std::string Num(double v) {
  char buf[40];
  std::snprintf(buf, sizeof buf, "%.17g", v);
  return buf;
}

}  // namespace

int ConvertSystemIndex(int system, int zone) {
  for (size_t i = 0; i < kSystemCount; ++i)
    if (kSystems[i].system == system && kSystems[i].zone == zone && kSystems[i].hasZone == (zone != 0)) return int(i);
  return -1;
}

int FuzzConvert(const uint8_t* data, size_t size) {
  Input in(data, size);
  const cli::SystemArg from = kSystems[in.byte() % kSystemCount];
  const cli::SystemArg to = kSystems[in.byte() % kSystemCount];
  std::string_view text = in.rest();
  cli::LineConverter there(from, to);
  for (int n = 0; n < kMaxLines && !text.empty(); ++n) {
    const size_t nl = text.find('\n');
    const std::string_view line = text.substr(0, nl);
    text.remove_prefix(nl == std::string_view::npos ? text.size() : nl + 1);

    QString error;
    const std::optional<cli::ConvertedLine> c = there.convert(line, error);
    std::string printed;
    const bool ok = there.append(line, printed);
    FUZZ_CHECK(kName, ok == bool(c), "the printed line and the conversion disagree: " + printed);
    if (!c) {
      FUZZ_CHECK(kName, printed.rfind("error: ", 0) == 0 && printed.find('\n') == printed.size() - 1,
                 "an error is one line: " + printed);
      continue;
    }
    const std::string what = CoordSystemName(from.system).toStdString() + " " + Num(c->inX) + " " + Num(c->inY) + " " +
                             std::to_string(c->inZone) + " to " + CoordSystemName(to.system).toStdString() + " " +
                             Num(c->x) + " " + Num(c->y) + " " + std::to_string(c->zone);
    try {
      ValidatePosition(to.system, c->x, c->y, c->zone);
    } catch (const Exception& e) {
      Fail(kName, what + ": " + Text(e.message()));
    }
    // The printed numbers are the result, rounded to the decimals of the target system.
    const int decimals = IsGeogCoordSystem(to.system) ? 9 : 3;
    const QStringList f = QString::fromStdString(printed).trimmed().split(QLatin1Char(' '));
    FUZZ_CHECK(kName, f.size() == 3, what + " printed as " + printed);
    const double half = 0.5 * std::pow(10.0, -decimals);
    const std::optional<double> px = TryStrToFloat(QStringView(f[0])), py = TryStrToFloat(QStringView(f[1]));
    FUZZ_CHECK(kName, px && py && std::fabs(*px - c->x) <= half * 1.01 + std::fabs(c->x) * 1e-15 &&
                          std::fabs(*py - c->y) <= half * 1.01 + std::fabs(c->y) * 1e-15 && f[2] == QString::number(c->zone),
               what + " printed as " + printed);

    if (!Reversible(from.system, to.system)) continue;
    const bool toZoned = CoordSystemHasZone(to.system), fromZoned = CoordSystemHasZone(from.system);
    cli::LineConverter back({to.system, toZoned ? c->zone : 0, toZoned}, {from.system, fromZoned ? c->inZone : 0, fromZoned});
    const std::string backLine = Num(c->x) + " " + Num(c->y);
    QString backError;
    const std::optional<cli::ConvertedLine> r = back.convert(backLine, backError);
    if (!r) Fail(kName, what + " does not convert back: " + Text(backError));
    const double moved = MetresApart(from.system, c->inX, c->inY, r->x, r->y);
    FUZZ_CHECK(kName, moved <= kRoundTripMetres, what + " came back " + Num(moved) + " m away at " + Num(r->x) + " " + Num(r->y));
  }
  return 0;
}

}  // namespace trevanix::fuzz
