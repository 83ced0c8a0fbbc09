/*
 * Reads whole numbers from the desktop settings store under organisation "Tallorin", application
 * "Mapping".
 */
#include "base/UserSettings.h"

#include <QSettings>
#include <QVariant>

namespace trevanix {

std::optional<int> ReadUserSettingInt(const QString& name) {
  const QSettings settings(QStringLiteral("Tallorin"), QStringLiteral("Mapping"));
  const QVariant v = settings.value(name);
  bool ok = false;
  const int n = v.toInt(&ok);
  // A missing key gives an invalid QVariant and text such as "abc" fails toInt; both give nullopt.
  if (!v.isValid() || !ok) return std::nullopt;
  return n;
}

}  // namespace trevanix
