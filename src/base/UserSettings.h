#pragma once
// The user's own settings of the program (organisation "Tallorin", application "Mapping"),
// kept by the desktop's settings store rather than in the mapping database.

#include <QString>
#include <optional>

namespace trevanix {

// The whole number stored under the name; none when it is missing or not a number.
std::optional<int> ReadUserSettingInt(const QString& name);

}  // namespace trevanix
