/*
 * Loads and stores the map view's drawing options as integer configuration values, one key per
 * field.
 */
#include "store/db/ViewOptions.h"

#include "store/db/ConfigStore.h"

#include <QString>

namespace trevanix {

ViewOptions ViewOptions::Read() {
  ViewOptions o;
  // The default 16777215 equals 0xFFFFFF, the struct's own default. The mask keeps only the three
  // colour bytes of whatever is stored.
  o.background = uint32_t(ReadInt(QStringLiteral("MA_BGColor"), 16777215)) & 0xFFFFFF;
  // Any nonzero stored value reads as true.
  o.showGrid = ReadInt(QStringLiteral("MA_GridVisible"), 1) != 0;
  o.gridType = ReadInt(QStringLiteral("MA_GridType"), 2);
  o.gridSystem = ReadInt(QStringLiteral("MA_GridSystem"), 3);
  o.gridFormat = ReadInt(QStringLiteral("MA_GridDispType"), 0);
  o.flickerFree = ReadInt(QStringLiteral("MA_FlickerFree"), 1) != 0;
  o.drawCircleCentres = ReadInt(QStringLiteral("MA_DrawCircleCentres"), 1) != 0;
  o.smooth = ReadInt(QStringLiteral("MA_Smooth"), 1) != 0;
  return o;
}

void ViewOptions::write() const {
  // The colour is masked again on the way out, so only three bytes are ever stored.
  WriteInt(QStringLiteral("MA_BGColor"), int(background & 0xFFFFFF));
  WriteBool(QStringLiteral("MA_GridVisible"), showGrid);
  WriteInt(QStringLiteral("MA_GridType"), gridType);
  WriteInt(QStringLiteral("MA_GridSystem"), gridSystem);
  WriteInt(QStringLiteral("MA_GridDispType"), gridFormat);
  WriteBool(QStringLiteral("MA_FlickerFree"), flickerFree);
  WriteBool(QStringLiteral("MA_DrawCircleCentres"), drawCircleCentres);
  WriteBool(QStringLiteral("MA_Smooth"), smooth);
}

}  // namespace trevanix
