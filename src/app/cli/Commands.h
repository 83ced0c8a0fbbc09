#pragma once
// The run functions of the subcommands that have landed, one per command.
#include "app/cli/Cli.h"

namespace trevanix::cli {

int RunConvert(const CliContext& ctx);
int RunDistance(const CliContext& ctx);

}  // namespace trevanix::cli
