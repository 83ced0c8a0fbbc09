#pragma once
// The configuration store: named text values in the table `Config` of the mapping
// database, kept per user (User) or once for everyone (Global). Names are compared without
// regard to case; numbers and booleans are stored as decimal text, and an empty value is
// stored as null.

#include <QString>

namespace trevanix {

enum class TConfigLocation { Global = 0, User = 1 };

// Points a location at a connection (and, for User, a user name). An int other than 0 or 1
// raises "Unsupported Config Location".
void SetConfigLocation(TConfigLocation location, const QString& database, const QString& userName = {});
void SetConfigLocation(int location, const QString& database, const QString& userName = {});
// Forgets both locations (program end).
void ClearConfigLocations();
// The connection name of a location; "ConfigFiler: Database not set" when there is none.
QString ConfigDatabase(TConfigLocation location);

// The stored text of a setting, or empty. "No domain supplied for ConfigFiler" for an empty
// name; database errors become "Unable to access configuration information - MESSAGE".
QString ReadConfig(TConfigLocation location, const QString& name);
// Edits the setting's row or adds one; an empty value is stored as null.
void WriteConfig(TConfigLocation location, const QString& name, const QString& value);

// User location. Readers give the default for an empty text and, for numbers, for a text
// that is not an integer; ReadBool also for any error.
QString ReadStr(const QString& name, const QString& def = {});
// The text when a folder of that name exists, else the default.
QString ReadDir(const QString& name, const QString& def = {});
int ReadInt(const QString& name, int def);
bool ReadBool(const QString& name, bool def);
void WriteStr(const QString& name, const QString& value);
void WriteInt(const QString& name, int value);
void WriteBool(const QString& name, bool value);

// Global location.
QString ReadStrGlobal(const QString& name, const QString& def = {});
int ReadIntGlobal(const QString& name, int def);
bool ReadBoolGlobal(const QString& name, bool def);
void WriteStrGlobal(const QString& name, const QString& value);
void WriteIntGlobal(const QString& name, int value);
void WriteBoolGlobal(const QString& name, bool value);

}  // namespace trevanix
