#pragma once
#include "app/cli/Cli.h"

namespace trevanix::cli {
// trevanix-cli nmea (--replay FILE | --port DEVICE [--baud N]) [--limit N]
int RunNmea(const CliContext& ctx);
extern const char* const kNmeaHelp;
}  // namespace trevanix::cli
