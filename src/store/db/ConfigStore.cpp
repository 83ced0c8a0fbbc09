/*
 * Keeps named text settings in a table `Config`, separately for a Global and a User location, each
 * pointed at a database connection by SetConfigLocation. Every read and write goes through
 * FindConfig, which finds the row with the lowest rowid for the name. For User with a user name
 * set, it only looks at that user's rows. WriteConfig updates the row it finds or inserts a new
 * one. The typed readers and writers turn numbers into decimal text and booleans into "1"/"0", and
 * give the default for empty or non-integer text. A location must be set before it is used, or
 * ConfigDatabase throws.
 */
#include "store/db/ConfigStore.h"

#include "base/Errors.h"
#include "base/Numbers.h"
#include "store/db/Database.h"

#include <QDir>
#include <QFileInfo>
#include <limits>
#include <optional>

namespace trevanix {

namespace {

// The connection name of a location and, for User only, the user name that narrows lookups and
// inserts to that user's rows.
struct LocationState {
  QString database;
  QString userName;
};

// Indexed by the int value of TConfigLocation: 0 is Global and 1 is User. Shared by the whole
// process.
LocationState gLocations[2];

LocationState& State(TConfigLocation location) {
  const int i = int(location);
  // Guards the array index: a location cast from any int outside 0..1 throws instead of reading
  // past the array.
  if (i < 0 || i > 1) throw Exception(QStringLiteral("Unsupported Config Location"));
  return gLocations[i];
}

// The row of a setting: its rowid, or nullopt when there is none.
std::optional<qlonglong> FindConfig(TConfigLocation location, const QString& name, QVariant* value) {
  // An empty name throws before any database access. ConfigDatabase then throws if the location
  // has no connection set.
  if (name.isEmpty()) throw Exception(QStringLiteral("No domain supplied for ConfigFiler"));
  const QString db = ConfigDatabase(location);
  const LocationState& s = State(location);
  try {
    // User without a user name takes the Domain-only query, so the first matching row is used
    // whoever it belongs to.
    const bool byUser = location == TConfigLocation::User && !s.userName.isEmpty();
    QSqlQuery q =
        byUser ? FetchSQL(QStringLiteral("SELECT rowid, Value1 FROM Config WHERE UserName=? AND Domain=? "
                                         "ORDER BY rowid LIMIT 1"),
                          {s.userName, name}, db)
               : FetchSQL(QStringLiteral("SELECT rowid, Value1 FROM Config WHERE Domain=? ORDER BY rowid LIMIT 1"),
                          {name}, db);
    // No row: `value` is left untouched.
    if (!q.next()) return std::nullopt;
    // `value` may be null, as in WriteConfig, which needs only the rowid.
    if (value) *value = q.value(1);
    return q.value(0).toLongLong();
  } catch (const Exception& e) {
    // Any failure of the lookup or query is wrapped once with this prefix and the original
    // message.
    throw Exception(QStringLiteral("Unable to access configuration information - ") + e.message());
  }
}

// Example: " 42 " gives 42. Text that TryStrToInt rejects, or a value beyond int's range, gives
// nullopt, so the callers fall back to their default.
std::optional<int> ToInt(const QString& text) {
  const auto v = TryStrToInt(QStringView(text).trimmed());
  if (!v || *v < std::numeric_limits<int>::min() || *v > std::numeric_limits<int>::max()) return std::nullopt;
  return int(*v);
}

QString ReadStrAt(TConfigLocation l, const QString& name, const QString& def) {
  const QString v = ReadConfig(l, name);
  // A missing row and a stored null both read as empty, so both give `def`.
  return v.isEmpty() ? def : v;
}

int ReadIntAt(TConfigLocation l, const QString& name, int def) {
  // Errors from ReadConfig reach the caller here; only ReadBoolAt turns them into the default.
  const std::optional<int> v = ToInt(ReadConfig(l, name));
  return v ? *v : def;
}

// "2" gives true, "0" gives false, and "yes" or "" give `def`. Any Exception also gives `def`,
// including an unset location or an empty name.
bool ReadBoolAt(TConfigLocation l, const QString& name, bool def) {
  try {
    const std::optional<int> v = ToInt(ReadConfig(l, name));
    return v ? *v != 0 : def;
  } catch (const Exception&) {
    return def;
  }
}

}  // namespace

void SetConfigLocation(TConfigLocation location, const QString& database, const QString& userName) {
  LocationState& s = State(location);
  s.database = database;
  // For Global, `userName` is ignored. For User, it replaces the earlier name, even with an empty
  // one.
  if (location == TConfigLocation::User) s.userName = userName;
}

void SetConfigLocation(int location, const QString& database, const QString& userName) {
  // Same range as State, checked before the int is cast to the enum.
  if (location != 0 && location != 1) throw Exception(QStringLiteral("Unsupported Config Location"));
  SetConfigLocation(TConfigLocation(location), database, userName);
}

void ClearConfigLocations() {
  // Afterwards every read and write throws "Database not set" until a location is set again.
  for (LocationState& s : gLocations) s = {};
}

QString ConfigDatabase(TConfigLocation location) {
  const QString& db = State(location).database;
  if (db.isEmpty()) throw Exception(QStringLiteral("ConfigFiler: Database not set"));
  return db;
}

QString ReadConfig(TConfigLocation location, const QString& name) {
  QVariant value;
  // ReadConfig cannot tell a missing setting from a null or empty one: each gives an empty string.
  if (!FindConfig(location, name, &value)) return {};
  return value.isNull() ? QString() : value.toString();
}

void WriteConfig(TConfigLocation location, const QString& name, const QString& value) {
  const std::optional<qlonglong> row = FindConfig(location, name, nullptr);
  const QString db = ConfigDatabase(location);
  const LocationState& s = State(location);
  // An empty value becomes a typed null QString, which ReadConfig later returns as empty.
  const QVariant stored = value.isEmpty() ? QVariant(QMetaType(QMetaType::QString)) : QVariant(value);
  try {
    if (row) {
      ExecSQL(QStringLiteral("UPDATE Config SET Value1=? WHERE rowid=?"), {stored, *row}, db);
    } else {
      // The same rule as FindConfig, so the row inserted here is the one the next read finds.
      // UserName is stored as null for Global or when no user is set.
      const bool byUser = location == TConfigLocation::User && !s.userName.isEmpty();
      ExecSQL(QStringLiteral("INSERT INTO Config (Domain, UserName, Value1) VALUES (?, ?, ?)"),
              {name, byUser ? QVariant(s.userName) : QVariant(QMetaType(QMetaType::QString)), stored}, db);
    }
  } catch (const Exception& e) {
    throw Exception(QStringLiteral("Unable to access configuration information - ") + e.message());
  }
}

QString ReadStr(const QString& name, const QString& def) { return ReadStrAt(TConfigLocation::User, name, def); }

QString ReadDir(const QString& name, const QString& def) {
  const QString v = ReadConfig(TConfigLocation::User, name);
  // The folder is checked at read time. A stored path that no longer names an existing folder
  // gives `def`.
  if (v.isEmpty() || !QFileInfo(v).isDir()) return def;
  return v;
}

int ReadInt(const QString& name, int def) { return ReadIntAt(TConfigLocation::User, name, def); }
bool ReadBool(const QString& name, bool def) { return ReadBoolAt(TConfigLocation::User, name, def); }
void WriteStr(const QString& name, const QString& value) { WriteConfig(TConfigLocation::User, name, value); }
// Decimal text, which ReadInt parses back to the same number.
void WriteInt(const QString& name, int value) { WriteConfig(TConfigLocation::User, name, QString::number(value)); }
void WriteBool(const QString& name, bool value) {
  // ReadBool treats any non-zero integer text as true, so "1"/"0" round-trip.
  WriteConfig(TConfigLocation::User, name, value ? QStringLiteral("1") : QStringLiteral("0"));
}

QString ReadStrGlobal(const QString& name, const QString& def) { return ReadStrAt(TConfigLocation::Global, name, def); }
int ReadIntGlobal(const QString& name, int def) { return ReadIntAt(TConfigLocation::Global, name, def); }
bool ReadBoolGlobal(const QString& name, bool def) { return ReadBoolAt(TConfigLocation::Global, name, def); }
void WriteStrGlobal(const QString& name, const QString& value) { WriteConfig(TConfigLocation::Global, name, value); }
void WriteIntGlobal(const QString& name, int value) {
  WriteConfig(TConfigLocation::Global, name, QString::number(value));
}
void WriteBoolGlobal(const QString& name, bool value) {
  WriteConfig(TConfigLocation::Global, name, value ? QStringLiteral("1") : QStringLiteral("0"));
}

}  // namespace trevanix
