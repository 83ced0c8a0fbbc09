// The scale arithmetic of print layouts: rounding at each step boundary, set-scale widths,
// the scale picker's list, sections made from a view and stacked print areas.
#include "base/Errors.h"
#include "print/PrintScale.h"

#include <gtest/gtest.h>

namespace trevanix::test {
namespace {

TEST(PrintScale, RoundsToTheStepOfEachRange) {
  struct Case {
    double scale, step, rounded;
  };
  const Case cases[] = {
      // below 100: steps of 10; a scale that would round to 0 takes the smallest step
      {0, 10, 10},
      {4, 10, 10},
      {-50, 10, 10},
      {7, 10, 10},
      {14.9, 10, 10},
      {15, 10, 20},
      {99, 10, 100},
      // 100..999: steps of 100
      {100, 100, 100},
      {149, 100, 100},
      {150, 100, 200},
      {999, 100, 1000},
      // 1000..9999: steps of 500
      {1000, 500, 1000},
      {1249, 500, 1000},
      {1250, 500, 1500},
      {9999, 500, 10000},
      // 10000..99999: steps of 1000
      {10000, 1000, 10000},
      {12345, 1000, 12000},
      {12500, 1000, 13000},
      {99999, 1000, 100000},
      // 100000..249999: steps of 5000
      {100000, 5000, 100000},
      {102499, 5000, 100000},
      {249999, 5000, 250000},
      // 250000..500000: steps of 10000; above: 50000
      {250000, 10000, 250000},
      {500000, 10000, 500000},
      {500001, 50000, 500000},
      {1234567, 50000, 1250000},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ScaleStep(c.scale), c.step) << c.scale;
    EXPECT_EQ(RoundScale(c.scale), c.rounded) << c.scale;
  }
  EXPECT_EQ(RoundScale(std::numeric_limits<double>::quiet_NaN()), kSmallestScaleStep);
}

TEST(PrintScale, SectionScaleAndTheWidthForAScale) {
  // 1 km of ground on 100 mm of paper is 1:10,000, and back.
  EXPECT_DOUBLE_EQ(SectionScale(1000, 1000), 10000);
  EXPECT_DOUBLE_EQ(WidthAtScale(1000, 10000), 1000);
  EXPECT_DOUBLE_EQ(SectionScale(2000, 1900), 2000 * 1000 / 190.0);
  EXPECT_DOUBLE_EQ(SectionScale(1000, 0), 1);   // no width: scale 1
  EXPECT_DOUBLE_EQ(WidthAtScale(1, 0), 10000);  // scale 0 counts as 1
  EXPECT_DOUBLE_EQ(WidthAtScale(1, -3), 10000);
  for (double g : {0.5, 37.0, 2000.0, 125000.0})
    for (double s : {10.0, 12000.0, 250000.0}) EXPECT_NEAR(SectionScale(g, WidthAtScale(g, s)), s, 1e-6 * s);
}

TEST(PrintScale, PickerListForAnExtentAndASection) {
  // 2000 m of ground on a page area 1900 units wide: the page is filled at 1:10526, which
  // rounds to 1:11000 (18 cm); then a step of the current scale each.
  const std::vector<TScaleChoice> list = ScalePickerList(2000, 1900);
  ASSERT_GE(list.size(), 3u);
  EXPECT_EQ(list[0].Text, QStringLiteral("1:11000   (18 cm)"));
  EXPECT_EQ(list[1].Text, QStringLiteral("1:12000   (17 cm)"));
  for (size_t i = 1; i < list.size(); ++i) EXPECT_EQ(list[i].Scale, list[i - 1].Scale + ScaleStep(list[i - 1].Scale));
  // It ends with the first entry under 2 cm: 1:135000 is 1.48 cm.
  EXPECT_EQ(list.back().Text, QStringLiteral("1:135000   (1 cm)"));
  for (size_t i = 0; i + 1 < list.size(); ++i) EXPECT_GE(list[i].WidthCm, 2) << list[i].Text.toStdString();
  // The selection: the largest scale not above the current one.
  EXPECT_EQ(list[size_t(ScalePickerSelection(list, 12345))].Scale, 12000);
  EXPECT_EQ(list[size_t(ScalePickerSelection(list, 11000))].Scale, 11000);
  EXPECT_EQ(ScalePickerSelection(list, 10000), -1);

  // A tiny extent: the list stops where the map would be 1 cm wide, before any entry reaches
  // it; nothing for no ground at all.
  const std::vector<TScaleChoice> tiny = ScalePickerList(1, 1900);
  ASSERT_FALSE(tiny.empty());
  EXPECT_EQ(tiny[0].Text, QStringLiteral("1:10   (10 cm)"));
  for (const TScaleChoice& c : tiny) EXPECT_LT(c.Scale, 100);
  EXPECT_TRUE(ScalePickerList(0, 1900).empty());
}

TEST(PrintScale, SectionFromAViewTwiceAsWideAsHigh) {
  // A page 1905 units wide (R = 1900): 1900 x 950 before the 5 % inset, 1710 x 855 after,
  // centred on (R / 2, (H - 5) / 2).
  const TMapRect r = SectionRectForView(2000, 1000, 1905, 2775);
  EXPECT_NEAR(r.East - r.West, 1710, 1e-9);
  EXPECT_NEAR(r.North - r.South, 855, 1e-9);
  EXPECT_NEAR((r.West + r.East) / 2, 950, 1e-9);
  EXPECT_NEAR((r.North + r.South) / 2, 1385, 1e-9);
  EXPECT_THROW(SectionRectForView(0, 1000, 1905, 2775), EMapError);
  // A square view on a landscape page would be taller than the page: it keeps its shape at the
  // page's height (2085), centred, then the inset.
  const TMapRect sq = SectionRectForView(1000, 1000, 2960, 2090);
  EXPECT_NEAR(sq.East - sq.West, 0.9 * 2085, 1e-9);
  EXPECT_NEAR(sq.North - sq.South, 0.9 * 2085, 1e-9);
  EXPECT_NEAR((sq.West + sq.East) / 2, 2955 / 2.0, 1e-9);
  EXPECT_NEAR((sq.North + sq.South) / 2, 2085 / 2.0, 1e-9);
}

TEST(PrintScale, PrintAreasStackDownThePageShrunkByOneFactor) {
  // Page 2005 x 2005 (R = 2000, H - 5 = 2000). Three areas whose paper heights are 1000, 500
  // and 500 (2000 in all, more than 85 % of the page): all shrink by 0.85 x 2000 / 2000.
  const std::vector<TGroundSize> areas{{1000, 500}, {400, 100}, {2000, 500}};
  const std::vector<TMapRect> rects = StackPrintAreas(areas, 2005, 2005);
  ASSERT_EQ(rects.size(), 3u);
  const double a = 0.85, heights[] = {1000, 500, 500};
  double top = 0.95 * 2000;
  for (size_t i = 0; i < 3; ++i) {
    const double w = 2000 * a, h = heights[i] * a;
    EXPECT_NEAR(rects[i].East - rects[i].West, 0.9 * w, 1e-9) << i;
    EXPECT_NEAR(rects[i].North - rects[i].South, 0.9 * h, 1e-9) << i;
    EXPECT_NEAR((rects[i].West + rects[i].East) / 2, 1000, 1e-9) << i;  // centred across
    EXPECT_NEAR(rects[i].North, top - 0.05 * h, 1e-9) << i;
    top -= h;
  }
  // Small areas are not enlarged: the factor is at most 1.
  const std::vector<TMapRect> small = StackPrintAreas({{1000, 100}}, 2005, 2005);
  EXPECT_NEAR(small[0].North - small[0].South, 0.9 * 200, 1e-9);
  // No height at all.
  try {
    StackPrintAreas({{1000, 0}, {0, 0}}, 2005, 2005);
    FAIL() << "no error";
  } catch (const EMapError& e) {
    EXPECT_EQ(e.message(), QStringLiteral("Total Height of Maps = 0?"));
  }
  EXPECT_THROW(StackPrintAreas({}, 2005, 2005), EMapError);
}

}  // namespace
}  // namespace trevanix::test
