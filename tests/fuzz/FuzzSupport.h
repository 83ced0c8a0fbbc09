#pragma once
// What the fuzz harnesses share. Each harness takes one input, runs a reader on it and checks
// invariants of what was read, not only that nothing crashed; a broken invariant stops the
// process with a message, which the fuzzer records as a finding and the replay as a failure.
//
// Inputs that hold several files or choices are cut with Input: one-byte choices, pieces with
// a three-byte little-endian length, and the rest.

#include "geo/CoordSystems.h"

#include <QString>
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace trevanix::fuzz {

using Harness = int (*)(const uint8_t* data, size_t size);

struct Target {
  const char* name;  // also the folder of its corpus
  Harness run;
};

int FuzzShapefile(const uint8_t* data, size_t size);
int FuzzDbf(const uint8_t* data, size_t size);
int FuzzTvx(const uint8_t* data, size_t size);
int FuzzNmea(const uint8_t* data, size_t size);
int FuzzConvert(const uint8_t* data, size_t size);
int FuzzGeotiff(const uint8_t* data, size_t size);
int FuzzGeoref(const uint8_t* data, size_t size);
int FuzzDxf(const uint8_t* data, size_t size);
int FuzzMif(const uint8_t* data, size_t size);
int FuzzXmltable(const uint8_t* data, size_t size);
int FuzzSkymapper(const uint8_t* data, size_t size);
int FuzzGpsfile(const uint8_t* data, size_t size);
int FuzzPalette(const uint8_t* data, size_t size);
int FuzzGarmin(const uint8_t* data, size_t size);
int FuzzMagellan(const uint8_t* data, size_t size);
int FuzzGarminUsb(const uint8_t* data, size_t size);
int FuzzFlights(const uint8_t* data, size_t size);
int FuzzRinex(const uint8_t* data, size_t size);
int FuzzFieldfile(const uint8_t* data, size_t size);
int FuzzSimulation(const uint8_t* data, size_t size);
int FuzzPicture(const uint8_t* data, size_t size);
int FuzzServertarget(const uint8_t* data, size_t size);
int FuzzLayfile(const uint8_t* data, size_t size);

// Every harness, in a fixed order.
extern const Target kTargets[];
extern const size_t kTargetCount;

// A broken invariant: the harness name and what broke go to stderr, then the process aborts.
[[noreturn]] void Fail(const char* harness, const std::string& what);
#define FUZZ_CHECK(harness, condition, what)                                                    \
  do {                                                                                          \
    if (!(condition)) ::trevanix::fuzz::Fail(harness, std::string(#condition) + ": " + (what)); \
  } while (0)

// Once per process: settings and data folders in a scratch place, so that no run touches a
// user's files, and the scratch folder the harnesses write their files into.
const QString& ScratchDir();
void WriteFile(const QString& path, std::string_view bytes);
void RemoveFile(const QString& path);

class Input {
public:
  Input(const uint8_t* data, size_t size) : rest_(reinterpret_cast<const char*>(data), size) {}
  uint8_t byte() {
    if (rest_.empty()) return 0;
    const uint8_t b = uint8_t(rest_.front());
    rest_.remove_prefix(1);
    return b;
  }
  // A piece of at most its stated length (less when the input ends first).
  std::string_view piece() {
    size_t n = byte();
    n |= size_t(byte()) << 8;
    n |= size_t(byte()) << 16;
    n = std::min(n, rest_.size());
    const std::string_view p = rest_.substr(0, n);
    rest_.remove_prefix(n);
    return p;
  }
  std::string_view rest() {
    const std::string_view r = rest_;
    rest_ = {};
    return r;
  }

private:
  std::string_view rest_;
};

// The counterpart of Input::piece for making seeds.
inline void AppendPiece(std::string& out, std::string_view piece) {
  const size_t n = std::min<size_t>(piece.size(), 0xFFFFFF);
  out.push_back(char(n & 0xFF));
  out.push_back(char((n >> 8) & 0xFF));
  out.push_back(char((n >> 16) & 0xFF));
  out.append(piece.substr(0, n));
}

std::string Text(const QString& s);

// The index of a system (zone 0: none given) in the convert harness's table; -1 when absent.
int ConvertSystemIndex(int system, int zone);

// The maps an import harness reads into, picked by the input's first byte.
struct MapSystem {
  TMapCoordSystem system;
  int zone;
};
constexpr MapSystem kMapSystems[] = {{mcWGS84, 0}, {mcMGA94, 55}, {mcGDA94, 0}, {mcAMG84, 56}};

// The answers to an import's coordinate question (grid, zone, or cancelled).
struct Reply {
  const char* system;
  const char* zone;
  bool cancel;
};
constexpr Reply kReplies[] = {
    {"MGA94", "55", false}, {"AMG84", "54", false}, {"NZMG", "", false}, {"MGA94", "55", true}};

}  // namespace trevanix::fuzz
