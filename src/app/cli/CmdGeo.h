#pragma once
// The line converter of trevanix-cli convert, also driven directly by the fuzz harness.
#include "app/cli/CliArgs.h"
#include "base/UserPrompts.h"

#include <QString>
#include <optional>
#include <string>
#include <string_view>

namespace trevanix::cli {

// One converted line: the position read and the position written.
struct ConvertedLine {
  double inX = 0, inY = 0;
  int inZone = 0;
  double x = 0, y = 0;
  int zone = 0;  // 0 for systems without zones
};

// Converts lines of "X Y [ZONE]" (blanks, tabs or commas between) from one system to another.
// The input must lie inside the valid range of its system (ValidatePosition) and the result
// must be sound (ValidateConversion); messages the conversion shows become the line's error.
class LineConverter {
public:
  LineConverter(const SystemArg& from, const SystemArg& to) : from_(from), to_(to) {}

  // One line without its line end (a CR at its end is dropped); nullopt, with the message,
  // when it cannot be converted.
  std::optional<ConvertedLine> convert(std::string_view text, QString& error);
  // Appends the output line of one input line: "X Y ZONE" (geographic to 9 decimals, grid to
  // 3) or "error: MESSAGE"; false for an error.
  bool append(std::string_view text, std::string& out);

  // Geographic results as the program's degrees, minutes and seconds texts ("35° 18' 0.000"S"),
  // the fields then separated by tabs since the texts hold blanks.
  bool dms = false;

private:
  // Messages shown while converting one line become that line's error.
  class LinePrompts : public NonInteractivePrompts {
  public:
    void information(const QString& text) override { shown = text; }
    QString shown;
  };

  SystemArg from_, to_;
  LinePrompts prompts_;
};

}  // namespace trevanix::cli
