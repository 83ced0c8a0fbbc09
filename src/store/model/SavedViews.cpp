/*
 * Builds print-layout page settings in tenths of a millimetre from a printer's physical page size.
 */
#include "store/model/SavedViews.h"

#include "base/Numbers.h"

#include <algorithm>

namespace trevanix {

TPrintInfo PrintInfoFromPage(const QString& printer, uint8_t orientation, double widthMM, double heightMM) {
  TPrintInfo p;
  p.Printer = printer;
  p.Orientation = orientation;
  // Multiplying by 10 turns millimetres into tenths, and 0 is used when TryRound yields no value.
  // For example, 210 mm gives 2100 and a printable width of 2090.
  const int32_t width = int32_t(std::clamp<int64_t>(TryRound(10 * widthMM).value_or(0), 0, 1000000));
  const int32_t height = int32_t(std::clamp<int64_t>(TryRound(10 * heightMM).value_or(0), 0, 1000000));
  p.PrintableWidth = width - 10;
  p.PrintableHeight = height - 10;
  p.PageWidth = p.PrintableWidth;
  p.PageHeight = p.PrintableHeight;
  p.MarginX = p.MarginY = 5;
  p.DrawWidth = p.PageWidth - 5;
  p.DrawHeight = height - 15;
  return p;
}

}  // namespace trevanix
