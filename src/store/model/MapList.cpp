/*
 * Out-of-line helpers shared by TMapList and TMapOwnedList: the index error they raise, the
 * capacity growth rule, the capacity check and the message shown when a delete fails.
 */
#include "store/model/MapList.h"

#include "base/UserPrompts.h"

namespace trevanix::maplist {

void IndexError() { throw Exception(QStringLiteral("IndexError in TMapList")); }

// For example, 32 grows to 64, 64 grows to 128, and 128 grows to 256.
int GrownCapacity(int capacity) {
  if (capacity <= 32) return capacity + 32;
  if (capacity <= 64) return capacity + 64;
  return capacity + 128;
}

void CheckCapacity(int capacity, int count) {
  if (capacity > 0x7FFFFFF || capacity < count) IndexError();
}

void ReportDeleteError(const QString& message, int index, int count, const char* className) {
  Prompts().information(QStringLiteral("Error in MapList.Delete - ") + message + QStringLiteral(" .. Index=") +
                        QString::number(index) + QStringLiteral(", Count=") + QString::number(count) +
                        QStringLiteral(", Class=") + QString::fromLatin1(className));
}

}  // namespace trevanix::maplist
