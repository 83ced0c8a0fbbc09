#pragma once
// Help: pages of data/help named by their help context number (30000.html for the main window),
// with contents.html as the contents, shown in one help window.

#include <QString>

class QWidget;

namespace trevanix::ui {

// The folder of the help pages (installed beside the program, else the source tree's).
QString HelpDir();
// The page of a help context; the contents page for a context without one.
QString HelpPage(int context);
// With the command line's "showhelpid", every help request first asks
// "Help Context N\n\nShow Help?".
void SetAskHelpContext(bool ask);
// Shows the page of the context in the help window (made on first use).
void ShowHelpContext(int context, QWidget* parent = nullptr);
// The help window, while it exists (tests).
QWidget* HelpWindow();

}  // namespace trevanix::ui
