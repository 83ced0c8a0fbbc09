// The stored GPS line in the configuration store, Garmin USB units as the receiver sees
// them, and the check that offers to switch between a serial port and a USB unit.
#include "GpsTestSupport.h"
#include "TempMappingDatabase.h"

#include "base/UserPrompts.h"
#include "gps/GPS.h"
#include "gps/GPSConfig.h"
#include "gps/GarminUsb.h"
#include "store/db/ConfigStore.h"
#include "store/db/Database.h"
#include "store/db/MapDatabase.h"

#include <QFile>
#include <QTemporaryDir>

#include <memory>

namespace trevanix {
namespace {

// A fresh mapping database holds the settings.
struct GpsConfig : ::testing::Test {
  // Members are built in declaration order, so this comma expression makes the application before
  // TempMappingDatabase opens the database; the bool itself is never read.
  bool app = (testing_support::App(), true);  // the application exists before the database opens
  test::TempMappingDatabase database;
};

// The identifier is "usb:" plus the description, so units built here with different descriptions
// never share an identifier.
TGarminDeviceItem Unit(const QString& description) {
  TGarminDeviceItem u;
  u.Description = description;
  u.Identifier = QStringLiteral("usb:") + description;
  return u;
}

// A stored simulation file stands in for the port; without one the stored line is used.
TEST_F(GpsConfig, TheSimulationFileStandsInForTheReceiver) {
  QTemporaryDir dir;
  const QString file = dir.filePath("drive.nmea");
  QFile log(file);
  ASSERT_TRUE(log.open(QIODevice::WriteOnly));
  log.write("$GPGGA,123519,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,*47\r\n");
  log.close();
  // The path is passed with a space on each side; SimulationFile gives it back trimmed, as the
  // next check shows.
  StoreSimulationFile(" " + file + " ");
  EXPECT_EQ(SimulationFile(), file);
  TGPS gps;
  int fixes = 0;
  // Counts each position the receiver reports; the single GGA sentence written above should give
  // exactly one on Poll.
  gps.OnPosition = [&](double, double, double, TGPSQuality, int, double, double, double) { ++fixes; };
  ApplyStoredGPSSetup(gps);
  EXPECT_EQ(gps.DevicePath(), file);
  gps.SetActive(true);
  ASSERT_TRUE(gps.IsActive());
  gps.Poll();
  EXPECT_EQ(fixes, 1);

  // An empty name clears the stored file. No GPS_Setup is stored, so the default text's port 00
  // applies, and index 0 maps to /dev/ttyUSB0.
  StoreSimulationFile(QString());
  ApplyStoredGPSSetup(gps);
  EXPECT_EQ(gps.DevicePath(), "/dev/ttyUSB0");
}

TEST_F(GpsConfig, ConfigurationLoadsAndSavesThroughTheStore) {
  TtlIOConfig c;
  ASSERT_TRUE(c.Load());  // nothing stored: the default text
  // The fifteen digits read as port index in two digits (Port minus one), parity, data bits, stop
  // bits, then baud and transfer baud in five digits each: 00, 0, 8, 1, 04800, 09600.
  EXPECT_EQ(EncodeGPSSetup(c), "000810480009600");
  EXPECT_EQ(c.StopBits, 1);

  c.Port = 4;
  c.Parity = 1;
  c.DataBits = 7;
  c.StopBits = 2;
  c.Baud = 19200;
  c.TransferBaud = 4800;
  ASSERT_TRUE(c.Save());
  // In the same layout, Port 4 is stored as 03, followed by 1, 7, 2, 19200 and 04800.
  EXPECT_EQ(ReadStr("GPS_Setup"), "031721920004800");
  TtlIOConfig back;
  ASSERT_TRUE(back.Load());
  EXPECT_EQ(back.Port, 4);
  EXPECT_EQ(back.SettingName, "GPS_Setup");
  EXPECT_EQ(EncodeGPSSetup(back), "031721920004800");

  // Ten digits instead of fifteen, so Load falls back to the whole default text rather than
  // reading part of this one.
  WriteStr("GPS_Setup", "0317219200");  // too short: the default text
  ASSERT_TRUE(back.Load());
  EXPECT_EQ(EncodeGPSSetup(back), "000810480009600");

  // Another setting name keeps its own text.
  TtlIOConfig other;
  other.SettingName = "GPS_SetupSpare";
  other.Port = 9;
  ASSERT_TRUE(other.Save());
  // Port 9 is stored as 08, and the GPS_Setup text written above is left as it was.
  EXPECT_EQ(ReadStr("GPS_SetupSpare").left(2), "08");
  EXPECT_EQ(ReadStr("GPS_Setup"), "0317219200");
}

TEST_F(GpsConfig, WithoutADatabaseNothingIsRaisedAndFailuresAreReported) {
  // Drops every place the configuration is read from, so Load and Save have no store to use.
  ClearConfigLocations();
  TtlIOConfig c;
  c.Port = 5;
  QString error;
  EXPECT_FALSE(c.Load(&error));
  EXPECT_EQ(error, "ConfigFiler: Database not set");
  EXPECT_EQ(c.Port, 5);  // the fields keep what they had
  error.clear();
  EXPECT_FALSE(c.Save(&error));
  EXPECT_FALSE(error.isEmpty());
  EXPECT_EQ(ConfiguredPortPath(2), "/dev/ttyS0");  // the defaults serve without a store
  // Even with no store and no units, the check returns, giving index 0.
  EXPECT_EQ(CheckGarminUSBConfig("Trevanix", GarminUsbDevices()), 0);
}

TEST_F(GpsConfig, PortPathsAreStoredPerIndexAndReachTheReceiver) {
  // Index 9 onward belongs to USB units, so index 9 has no serial path, while indices 0 to 4 have
  // defaults.
  EXPECT_EQ(ConfiguredPortPath(0), "/dev/ttyUSB0");
  EXPECT_EQ(ConfiguredPortPath(9), "");
  // Index 3 is stored under GPS_PortPath4 (index plus one), with the surrounding spaces trimmed.
  StorePortPath(3, " /dev/serial/by-id/gps-puck ");
  EXPECT_EQ(ReadStr("GPS_PortPath4"), "/dev/serial/by-id/gps-puck");
  EXPECT_EQ(ConfiguredPortPath(3), "/dev/serial/by-id/gps-puck");
  EXPECT_EQ(ConfiguredPortPath(4), "/dev/ttyACM1");
  StorePortPath(3, "/dev/ttyUSB1");  // the default again: stored as empty, follows the default
  EXPECT_EQ(ReadStr("GPS_PortPath4"), "");
  EXPECT_EQ(ConfiguredPortPath(3), "/dev/ttyUSB1");

  StorePortPath(1, "/dev/pts/9");
  TGPS gps;
  // Port digits 01 become Port 2 in the config and receiver port 1, whose path was stored just
  // above.
  TtlIOConfig c = DecodeGPSSetup(u"011710960019200");  // COM 2, odd, 7 bits, 1 stop, 9600
  ApplyGPSConfig(gps, c);
  EXPECT_EQ(gps.Port(), 1);
  EXPECT_EQ(gps.DevicePath(), "/dev/pts/9");
  EXPECT_EQ(gps.PortBaud(), 9600);
  EXPECT_EQ(gps.PortParity(), cpOdd);
  EXPECT_EQ(gps.PortDatabits(), 7);
  EXPECT_EQ(gps.PortStopBits(), 1);
  // Port digits 10 are the second USB unit, because 09 to 12 address the four USB units, so the
  // receiver gets no device path; the fifth digit gives stop bits 2.
  ApplyGPSConfig(gps, DecodeGPSSetup(u"100820480009600"));  // USB unit 2: no serial device
  EXPECT_EQ(gps.Port(), 10);
  EXPECT_TRUE(gps.IsUSBDevice());
  EXPECT_EQ(gps.DevicePath(), "");
  EXPECT_EQ(gps.PortStopBits(), 2);
}

TEST(GarminUsb, DescriptionsAndTheReceiversView) {
  const std::pair<QString, QString> texts[] = {
      {"eTrex Legend HCx Software Version 2.80", "eTrex Legend HCx"},
      {"  GPSMAP 60CSx SOFTWARE v4.00", "GPSMAP 60CSx"},
      {" Edge 305 ", "Edge 305"},
      {"software 3.1", ""},
  };
  // The description is the text before the word "software" in any case, trimmed; text that begins
  // with that word gives an empty description.
  for (const auto& [text, description] : texts) EXPECT_EQ(GarminDeviceDescription(text), description) << text.toStdString();

  testing_support::App();
  TFakeGarminUsbDevices fake;
  // Attached before ScopedGarminUsbDevices installs the fake, so no handler runs, though the
  // receiver made next still lists Unit A.
  fake.Attach(Unit("Unit A"));  // before any receiver: nobody is told
  ScopedGarminUsbDevices scoped(fake);
  TGPS gps;
  ASSERT_EQ(gps.GarminUSBDevicesList().size(), 1u);
  std::vector<std::pair<char, size_t>> events;  // kind and the list size the event saw
  gps.OnUSBDetectArrival = [&] { events.push_back({'+', gps.GarminUSBDevicesList().size()}); };
  gps.OnUSBDetectRemove = [&] { events.push_back({'-', gps.GarminUSBDevicesList().size()}); };
  // Four more units make five; the arrival events see 2, 3, 4 and 4 entries, because the list
  // stops at four.
  for (const char* name : {"Unit B", "Unit C", "Unit D", "Unit E"}) fake.Attach(Unit(name));
  EXPECT_EQ(gps.GarminUSBDevicesList().size(), 4u);  // a fifth unit has no line index
  EXPECT_EQ(gps.GarminUSBDevicesList().back().Description, "Unit D");
  // Removing Unit A leaves four units, so Unit E takes the freed place and the remove event sees
  // 4; index 7 names no unit, so Detach reports false.
  EXPECT_TRUE(fake.Detach(0));
  EXPECT_FALSE(fake.Detach(7));
  EXPECT_EQ(gps.GarminUSBDevicesList().front().Description, "Unit B");
  EXPECT_EQ(events, (std::vector<std::pair<char, size_t>>{{'+', 2}, {'+', 3}, {'+', 4}, {'+', 4}, {'-', 4}}));

  // A receiver that goes away while the units are being announced (its window closed by an
  // earlier listener) is not told, and one that goes in its own event does no harm.
  auto second = std::make_unique<TGPS>();
  auto third = std::make_unique<TGPS>();
  int secondTold = 0;
  second->OnUSBDetectArrival = [&] {
    ++secondTold;
    third.reset();
    second.reset();
  };
  third->OnUSBDetectArrival = [] { FAIL() << "a destroyed receiver was told"; };
  fake.Attach(Unit("Unit F"));
  EXPECT_EQ(secondTold, 1);
  EXPECT_EQ(third, nullptr);
}

TEST_F(GpsConfig, UsbCheckAsksAndStoresByTheCase) {
  const QString t = "Trevanix";
  const QString resetQuestion =
      "Trevanix has detected that currently your GPS device configuration is set to a Garmin USB device.\n\n"
      "No Garmin USB devices have been detected on your system at present.\n\n"
      "Do you wish Trevanix to reset your GPS device configuration now?\n\n"
      "If you proceed, Trevanix will reset your GPS device configuration to Serial Port COM1";
  const QString switchQuestion =
      "Trevanix has found one or more Garmin USB devices connected to your system.\n\n"
      "Would you like Trevanix to automatically configure your GPS device configuration to \n\n"
      "eTrex Vista USB GPS Device?";
  const QString futureQuestion =
      "Do you wish Trevanix to attempt to detect Garmin USB devices in the future?\n\n"
      "You can enable/disable this option via the GPS Setup menu option at anytime.";
  struct Case {
    const char* name;
    QString stored;
    int units;
    QString autoDetect;               // stored AutoDetectUSBGPS ("" = never set)
    std::vector<bool> answers;
    QStringList questions;
    // The port index CheckGarminUSBConfig returns: 0 after a reset to COM1, 9 after a switch to
    // the first USB unit, otherwise the stored index.
    int result;
    QString storedAfter;
    QString autoDetectAfter;
  };
  // A reset rewrites only the two port digits, to 00; a switch rewrites them to 09, the first USB
  // unit; the other thirteen digits stay. After No to the switch, a second question about future
  // detection follows, and its answer is stored as 1 or 0; a stored 0 skips both questions.
  const Case cases[] = {
      {"USB configured, none attached, Yes", "090810480019200", 0, "", {true}, {resetQuestion}, 0,
       "000810480019200", ""},
      {"USB configured, none attached, No", "090810480019200", 0, "", {false}, {resetQuestion}, 9,
       "090810480019200", ""},
      {"USB unit 3 configured, none attached", "112710960009600", 0, "", {true}, {resetQuestion}, 0,
       "002710960009600", ""},
      {"USB configured and attached", "090810480009600", 1, "", {}, {}, 9, "090810480009600", ""},
      {"serial, unit attached, Yes", "022720960019200", 2, "", {true}, {switchQuestion}, 9,
       "092720960019200", ""},
      {"serial, unit attached, No and keep looking", "022720960019200", 1, "1", {false, true},
       {switchQuestion, futureQuestion}, 2, "022720960019200", "1"},
      {"serial, unit attached, No and stop looking", "022720960019200", 1, "", {false, false},
       {switchQuestion, futureQuestion}, 2, "022720960019200", "0"},
      {"serial, unit attached, detection off", "022720960019200", 1, "0", {}, {}, 2, "022720960019200", "0"},
      {"serial, nothing attached", "022720960019200", 0, "", {}, {}, 2, "022720960019200", ""},
      {"index beyond the USB units", "150810480009600", 0, "", {}, {}, 15, "150810480009600", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Both settings are written on every pass, so no case sees what the case before it stored.
    WriteStr("GPS_Setup", c.stored);
    WriteStr("AutoDetectUSBGPS", c.autoDetect);
    TFakeGarminUsbDevices fake;
    // The first unit is named eTrex Vista, which is the device the switch question offers.
    for (int i = 0; i < c.units; ++i) fake.Attach(Unit(i == 0 ? "eTrex Vista" : "GPS 18"));
    ScriptedPrompts prompts;
    for (bool a : c.answers) prompts.reply(a);
    ScopedPrompts scoped(prompts);
    EXPECT_EQ(CheckGarminUSBConfig(t, fake), c.result);
    EXPECT_EQ(prompts.questions, c.questions);
    // Every scripted answer must be used, so a case cannot ask fewer questions than it scripted.
    EXPECT_TRUE(prompts.replies.empty());
    EXPECT_EQ(ReadStr("GPS_Setup"), c.storedAfter);
    EXPECT_EQ(ReadStr("AutoDetectUSBGPS"), c.autoDetectAfter);
  }
}

}  // namespace
}  // namespace trevanix
