#pragma once
// Print layouts saved into a mapping database for the print command's tests and for
// docs/print-layout.pdf.

#include <QString>

namespace trevanix::test {

// The map "Square" (MGA94 zone 55) with a 1 km square filled blue (no outline) whose
// north-west corner holds a red 100 m x 50 m marker, and the layout "Measured" on A4: the
// square's section at 1:10,000 (on an extent 1.5 km wide), its scale bar, the north arrow, a
// black ruler 100 mm x 5 mm with its top-left corner at page (100, 2800), and the title
// "Ruler test".
inline const QString kMeasuredLayout = QStringLiteral("Measured");
void BuildMeasuredLayout(const QString& path);

// The sample farm (SampleFarm.h) and the layout "Glenrock layout" on A4: a section of the
// farm with its scale bar, the north arrow and a filled-in title block.
inline const QString kSampleLayout = QStringLiteral("Glenrock layout");
void BuildSampleLayout(const QString& path);

}  // namespace trevanix::test
