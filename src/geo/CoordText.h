#pragma once
// Texts of angles and positions.

#include <QString>

namespace trevanix {

// Angle display modes: 0 degrees, minutes and seconds (three decimals), 1 decimal degrees,
// 2 degrees and decimal minutes; any other value counts as 0.
// One angle without hemisphere letter; "<invalid>" when it cannot be written.
QString FormatAngle(int Mode, double Value);
// One angle of its magnitude followed by "E"/"W" (longitude) or "N"/"S" (latitude).
QString FormatLatLong(bool IsLongitude, int Mode, double Value);

}  // namespace trevanix
