// A database target typed by the user (--db, an alias): a file path or a PostgreSQL
// connection. A target read as a server connection either is refused with EDatabaseError or
// gives parts that, written out again as the driver is given them, read back to the same
// parts; a password is never among them.
//
// Input: the target's text (UTF-8).
#include "FuzzSupport.h"

#include "base/Errors.h"
#include "store/db/SqlDialect.h"

namespace trevanix::fuzz {

namespace {
constexpr const char* kName = "servertarget";

QString Quote(const QString& v) {
  QString q = v;
  q.replace(QLatin1Char('\\'), QLatin1String("\\\\")).replace(QLatin1Char('\''), QLatin1String("\\'"));
  return QLatin1Char('\'') + q + QLatin1Char('\'');
}
}  // namespace

int FuzzServertarget(const uint8_t* data, size_t size) {
  const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
  if (!IsServerTarget(text)) return 0;
  TServerTarget t;
  try {
    t = ParseServerTarget(text);
  } catch (const EDatabaseError&) {
    return 0;
  }
  // The words the driver joins into its connection string: its own four, then the options
  // with ";" read as a separator.
  QStringList words;
  if (!t.Host.isEmpty()) words << QStringLiteral("host=") + Quote(t.Host);
  if (!t.Port.isEmpty()) words << QStringLiteral("port=") + Quote(t.Port);
  if (!t.Database.isEmpty()) words << QStringLiteral("dbname=") + Quote(t.Database);
  if (!t.User.isEmpty()) words << QStringLiteral("user=") + Quote(t.User);
  if (!t.Options.isEmpty()) words << QString(t.Options).replace(QLatin1Char(';'), QLatin1Char(' '));
  if (words.isEmpty()) return 0;
  const QString again = words.join(QLatin1Char(' '));
  FUZZ_CHECK(kName,
             !again.contains(QLatin1String("password="), Qt::CaseInsensitive) ||
                 text.contains(QLatin1String("password"), Qt::CaseInsensitive),
             "a password appeared from nowhere");
  TServerTarget back;
  try {
    back = ParseServerTarget(again);
  } catch (const EDatabaseError& e) {
    FUZZ_CHECK(kName, false, "the driver's string is refused: " + e.message().toStdString());
  }
  FUZZ_CHECK(kName, back.Host == t.Host && back.Port == t.Port && back.Database == t.Database && back.User == t.User,
             "the parts do not read back: " + again.toStdString());
  FUZZ_CHECK(kName, back.Options == t.Options, "the options do not read back: " + again.toStdString());
  return 0;
}

}  // namespace trevanix::fuzz
