// The configuration store: typed settings with defaults, per user and global.
#include "DbTestSupport.h"

namespace trevanix::test {
namespace {

// The fixture adds nothing to DbFixture.
struct ConfigFixture : DbFixture {};

TEST_F(ConfigFixture, SettingsRoundTripWithTheirDefaults) {
  // A name that was never written reads as the default given.
  EXPECT_EQ(ReadStr("ColorSchemeMap", "Blue Yonder"), "Blue Yonder");  // never written
  EXPECT_EQ(ReadInt("MA_BGColor", 0xFFFFFF), 0xFFFFFF);
  EXPECT_TRUE(ReadBool("MA_GridVisible", true));

  WriteStr("ColorSchemeMap", "Desert");
  WriteInt("MA_GridType", -3);
  WriteBool("MA_FlickerFree", false);
  WriteInt("QB_Width", 240);
  EXPECT_EQ(ReadStr("ColorSchemeMap", "Blue Yonder"), "Desert");
  EXPECT_EQ(ReadInt("MA_GridType", 2), -3);
  EXPECT_FALSE(ReadBool("MA_FlickerFree", true));
  // Reading finds the row whatever the case of the name, and the row keeps the spelling of its
  // first write.
  EXPECT_EQ(ReadInt("qb_width", 0), 240);  // names compare without case
  EXPECT_EQ(FetchValue("SELECT count(*) FROM Config WHERE Domain='QB_Width'").toInt(), 1);

  // Writing again edits the row rather than adding one.
  WriteInt("qb_WIDTH", 250);
  EXPECT_EQ(FetchValue("SELECT count(*) FROM Config WHERE Domain='QB_Width'").toInt(), 1);
  EXPECT_EQ(ReadInt("QB_Width", 0), 250);

  // Empty text is stored as null and reads as the default; text that is no integer too.
  WriteStr("ColorSchemeMap", "");
  EXPECT_TRUE(FetchValue("SELECT Value1 FROM Config WHERE Domain='ColorSchemeMap'").isNull());
  EXPECT_EQ(ReadStr("ColorSchemeMap", "Blue Yonder"), "Blue Yonder");
  struct Case {
    const char* stored;
    int asInt;
    bool asBool;
  };
  // Empty, partly numeric and out-of-range texts read as the integer default 7; for booleans only
  // "0" reads false here, and with a default of true any other text reads true.
  for (const Case& c : {Case{"abc", 7, true}, Case{"", 7, true}, Case{"12x", 7, true}, Case{"0", 0, false},
                        Case{"-1", -1, true}, Case{"99999999999", 7, true}}) {
    WriteStr("Probe", QString::fromLatin1(c.stored));
    EXPECT_EQ(ReadInt("Probe", 7), c.asInt) << c.stored;
    EXPECT_EQ(ReadBool("Probe", true), c.asBool) << c.stored;
  }
}

TEST_F(ConfigFixture, WithoutAUserNameBothLocationsShareOneRowPerName) {
  // With no user name set, the user and global readers and writers reach the same row for each
  // name.
  WriteInt("LastMapViewID", 42);
  EXPECT_EQ(ReadIntGlobal("LastMapViewID", -1), 42);
  WriteBoolGlobal("$FixMTArea", true);
  EXPECT_TRUE(ReadBool("$FixMTArea", false));
  WriteStrGlobal("Shared", "g");
  EXPECT_EQ(ReadStrGlobal("Shared"), "g");

  // A user name gives the user a row of their own.
  SetConfigLocation(TConfigLocation::User, dbnames::MappingLocal, "alice");
  // Once a user is set, the user read does not fall back to the global row and returns its own
  // default.
  EXPECT_EQ(ReadInt("LastMapViewID", -1), -1);
  WriteInt("LastMapViewID", 7);
  EXPECT_EQ(ReadInt("LastMapViewID", -1), 7);
  EXPECT_EQ(ReadIntGlobal("LastMapViewID", -1), 42);
  EXPECT_EQ(FetchValue("SELECT UserName FROM Config WHERE Value1='7'").toString(), "alice");
}

TEST_F(ConfigFixture, ErrorsNameTheirCause) {
  // The lambda returns the message of the Exception thrown, or an empty string when nothing is
  // thrown.
  auto message = [](const std::function<void()>& f) {
    try {
      f();
    } catch (const Exception& e) {
      return e.message();
    }
    return QString();
  };
  EXPECT_EQ(message([] { ReadConfig(TConfigLocation::User, ""); }), "No domain supplied for ConfigFiler");
  EXPECT_EQ(message([] { SetConfigLocation(2, "x"); }), "Unsupported Config Location");
  // With the table renamed, every read and write fails with the access message.
  ExecSQL("ALTER TABLE Config RENAME TO ConfigGone");
  EXPECT_TRUE(message([] { ReadStr("A"); }).startsWith("Unable to access configuration information - "));
  EXPECT_TRUE(message([] { WriteStr("A", "1"); }).startsWith("Unable to access configuration information - "));
  // The boolean readers return their default instead of throwing.
  EXPECT_TRUE(ReadBool("A", true));  // the boolean readers fall back to their default
  EXPECT_FALSE(ReadBoolGlobal("A", false));
  // With no locations left, reads fail before any database is reached.
  ClearConfigLocations();
  EXPECT_EQ(message([] { ReadStr("A"); }), "ConfigFiler: Database not set");
}

TEST_F(ConfigFixture, ReadDirNeedsAnExistingFolder) {
  // ReadDir returns the stored folder only while it exists; otherwise it returns the default.
  WriteStr("MA_LastPath", dir.path());
  EXPECT_EQ(ReadDir("MA_LastPath", "none"), dir.path());
  WriteStr("MA_LastPath", dir.filePath("gone"));
  EXPECT_EQ(ReadDir("MA_LastPath", "none"), "none");
}

}  // namespace
}  // namespace trevanix::test
