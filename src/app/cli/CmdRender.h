#pragma once
// trevanix-cli render.
#include "app/cli/Cli.h"

namespace trevanix::cli {

int RunRender(const CliContext& ctx);
extern const char* const kRenderHelp;

// True when the arguments run a command that draws (it needs the graphical application object).
bool CommandNeedsGui(const QStringList& arguments);

}  // namespace trevanix::cli
