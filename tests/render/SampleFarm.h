#pragma once
// A small sample farm that shows every object type the map view draws, both map fonts and
// the grid: used by the render command's tests and to draw docs/sample-farm.png.

#include <QString>

namespace trevanix::test {

inline const QString kSampleMapName = QStringLiteral("Glenrock Sample");

// Creates (or extends) the mapping database at path with the map "Glenrock Sample"
// (MGA94 zone 55) and the view options the picture uses (full grid lines labelled in MGA94).
void BuildSampleFarm(const QString& path);

}  // namespace trevanix::test
