#pragma once
// trevanix-cli render.
#include "app/cli/Cli.h"

#include <QImage>
#include <QSize>

namespace trevanix {
class TMapViewState;
}

namespace trevanix::cli {

int RunRender(const CliContext& ctx);
extern const char* const kRenderHelp;

// A --size value "WxH", each side from 2 to 20000 pixels, else UsageError.
QSize ParseSize(const QString& text);
// Drawing settings as the main window keeps them (the view options of the database).
void ApplyViewSettings(TMapViewState& view);
// The view drawn as render draws it into a white picture of that size (at 96 pixels per inch).
QImage DrawViewPicture(TMapViewState& view, QSize size);

// True when the arguments run a command that draws (it needs the graphical application object).
bool CommandNeedsGui(const QStringList& arguments);

}  // namespace trevanix::cli
