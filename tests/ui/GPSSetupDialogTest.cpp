// The dialog "GPS Device Configuration" driven offscreen: the stored configuration in and
// out, Garmin USB units played by a fake, and the live test against a pseudo-terminal.
#include "../gps/GpsTestSupport.h"
#include "TempMappingDatabase.h"

#include "base/UserPrompts.h"
#include "gps/GPS.h"
#include "gps/GPSConfig.h"
#include "gps/GarminUsb.h"
#include "store/db/ConfigStore.h"
#include "store/db/Database.h"
#include "store/db/MapDatabase.h"
#include "ui/GPSSetupDialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace trevanix::test {
namespace {

using testing_support::Pty;
using testing_support::WaitUntil;
using ui::GPSSetupForm;

// A fresh mapping database holds the settings.
struct GPSSetupDialog : ::testing::Test {
  // Prompts are recorded instead of shown; scoped is declared after prompts so prompts exists when
  // it is installed, and the database holds the settings each test reads and writes.
  ScriptedPrompts prompts;
  ScopedPrompts scoped{prompts};
  TempMappingDatabase database;
};

// A fake Garmin unit whose identifier, usb: followed by its description, appears in the
// open-failure status text.
TGarminDeviceItem Unit(const QString& description) {
  TGarminDeviceItem u;
  u.Description = description;
  u.Identifier = "usb:" + description;
  return u;
}

// The five serial controls that selecting a USB unit disables and selecting a port enables again.
std::vector<QWidget*> SerialControls(GPSSetupForm& f) {
  return {f.baudRate, f.parity, f.dataBits, f.stopBits, f.transferBaud};
}

// Status messages start with a time and a separator, so only their ends are compared.
bool StatusEndsWith(GPSSetupForm& f, const QString& text) {
  return f.statusBar->currentMessage().endsWith("  -  " + text);
}

std::string Sentence(const std::string& body) { return "$" + body + "*" + nmea::Checksum(body) + "\r\n"; }

TEST_F(GPSSetupDialog, StoredConfigurationOpensAndConfirmedChoicesAreStored) {
  // As the form shows it, the text holds the device index in two digits, then one digit each for
  // parity, data bits and stop bits, then five digits for the line rate and five for the transfer
  // rate: COM 1, None, 8, 1, 4800, 9600.
  WriteStr("GPS_Setup", "000810480009600");
  WriteInt("GPS_Pos", 17);
  {
    GPSSetupForm form;
    EXPECT_EQ(form.windowTitle(), "GPS Device Configuration");
    // Without USB units only the nine ports are listed, each with its device path.
    ASSERT_EQ(form.device->count(), 9);  // no USB units
    EXPECT_EQ(form.device->itemText(0), "COM 1 (/dev/ttyUSB0)");
    EXPECT_EQ(form.device->itemText(8), "COM 9 (/dev/ttyS2)");
    EXPECT_EQ(form.device->currentIndex(), 0);
    EXPECT_EQ(form.baudRate->currentText(), "4800");
    EXPECT_EQ(form.parity->currentText(), "None");
    EXPECT_EQ(form.dataBits->currentText(), "Eight Bits");
    EXPECT_EQ(form.stopBits->currentText(), "One Bit");
    EXPECT_EQ(form.transferBaud->currentText(), "9600");
    EXPECT_TRUE(form.autoDetect->isChecked());
    EXPECT_EQ(form.receiver().PortBaud(), 4800);  // the receiver was given every control

    form.device->setCurrentIndex(2);
    form.baudRate->setCurrentText("9600");
    form.parity->setCurrentText("Even");
    form.dataBits->setCurrentText("Seven Bits");
    form.stopBits->setCurrentText("Two Bits");
    form.transferBaud->setCurrentText("19200");
    TGPS& gps = form.receiver();
    EXPECT_EQ(gps.Port(), 2);
    EXPECT_EQ(gps.DevicePath(), "/dev/ttyS0");
    EXPECT_EQ(gps.PortBaud(), 9600);  // the transfer rate is not the line's
    EXPECT_EQ(gps.PortParity(), cpEven);
    EXPECT_EQ(gps.PortDatabits(), 7);
    EXPECT_EQ(gps.PortStopBits(), 2);
    // OK closes the live line, so the receiver is inactive afterwards.
    form.okButton->click();
    EXPECT_EQ(form.result(), QDialog::Accepted);
    EXPECT_FALSE(gps.IsActive());
  }
  // COM 3, Even, 7 bits, 2 stop bits, 9600 and 19200 give 02, 2, 7, 2, 09600, 19200; GPS_Pos is
  // written as 0.
  EXPECT_EQ(ReadStr("GPS_Setup"), "022720960019200");
  EXPECT_EQ(ReadInt("GPS_Pos", -1), 0);

  GPSSetupForm again;
  EXPECT_EQ(again.device->currentText(), "COM 3 (/dev/ttyS0)");
  EXPECT_EQ(again.transferBaud->currentText(), "19200");
  EXPECT_FALSE(again.receiver().IsUSBDevice());
  again.baudRate->setCurrentText("300");
  again.autoDetect->setChecked(false);  // the check box is stored at once
  // Cancel leaves GPS_Setup as it was, but the check box change already stored stays.
  again.cancelButton->click();
  EXPECT_EQ(again.result(), QDialog::Rejected);
  EXPECT_EQ(ReadStr("GPS_Setup"), "022720960019200");
  EXPECT_EQ(ReadStr("AutoDetectUSBGPS"), "0");
  EXPECT_TRUE(prompts.messages.isEmpty()) << prompts.messages.join('|').toStdString();
}

TEST_F(GPSSetupDialog, StoredValuesSelectTheirEntriesOrTheDefaults) {
  struct Row {
    QString stored, device, baud, parity, dataBits, stopBits, transfer;
  };
  // Each field falls back to its default on its own: in the third row parity 7, data bits 6, 57600
  // and 12345 show None, Eight Bits, 4800 and 9600, while the device 01 still selects COM 2.
  const Row rows[] = {
      {"084710030019200", "COM 9 (/dev/ttyS2)", "300", "Space", "Seven Bits", "One Bit", "19200"},
      {"0227209600", "COM 1 (/dev/ttyUSB0)", "4800", "None", "Eight Bits", "One Bit", "9600"},  // too short
      {"017635760012345", "COM 2 (/dev/ttyACM0)", "4800", "None", "Eight Bits", "Two Bits", "9600"},
      {"110810960004800", "COM 1 (/dev/ttyUSB0)", "9600", "None", "Eight Bits", "One Bit", "4800"},  // no unit 3
      {"000910000000300", "COM 1 (/dev/ttyUSB0)", "4800", "None", "Eight Bits", "One Bit", "300"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.stored.toStdString());
    WriteStr("GPS_Setup", r.stored);
    GPSSetupForm form;
    EXPECT_EQ(form.device->currentText(), r.device);
    EXPECT_EQ(form.baudRate->currentText(), r.baud);
    EXPECT_EQ(form.parity->currentText(), r.parity);
    EXPECT_EQ(form.dataBits->currentText(), r.dataBits);
    EXPECT_EQ(form.stopBits->currentText(), r.stopBits);
    EXPECT_EQ(form.transferBaud->currentText(), r.transfer);
    // The receiver takes the line rate the form shows, defaults included.
    EXPECT_EQ(form.receiver().PortBaud(), r.baud.toInt());
  }
  // Confirming what a too-short text showed writes the default text.
  WriteStr("GPS_Setup", "0227209600");
  GPSSetupForm form;
  // Accepting writes the default text, the same text the first test started from.
  ASSERT_TRUE(form.tryAccept());
  EXPECT_EQ(ReadStr("GPS_Setup"), "000810480009600");
}

TEST_F(GPSSetupDialog, SelectingAUsbUnitDisablesTheSerialSettings) {
  TFakeGarminUsbDevices fake;
  fake.Attach(Unit("eTrex Legend"));
  // The unit is attached before the form opens, so it is listed at once without a question.
  ScopedGarminUsbDevices usb(fake);
  WriteStr("GPS_Setup", "022720960019200");
  GPSSetupForm form;
  // The unit follows the nine ports at index 9, named by its description and USB GPS Device.
  ASSERT_EQ(form.device->count(), 10);
  EXPECT_EQ(form.device->itemText(9), "eTrex Legend USB GPS Device");
  for (QWidget* w : SerialControls(form)) EXPECT_TRUE(w->isEnabled());

  // Selecting the unit disables the serial controls, makes the receiver a USB one and starts the
  // live test on it.
  form.device->setCurrentIndex(9);
  for (QWidget* w : SerialControls(form)) EXPECT_FALSE(w->isEnabled()) << w->objectName().toStdString();
  EXPECT_TRUE(form.receiver().IsUSBDevice());
  // The live test opens the unit itself; this one cannot be opened.
  EXPECT_TRUE(StatusEndsWith(form, "Could not open USB Device. (the unit usb:eTrex Legend cannot be opened here)"))
      << form.statusBar->currentMessage().toStdString();
  // Accepting with the unit selected changes only the device digits, to 09.
  ASSERT_TRUE(form.tryAccept());
  EXPECT_EQ(ReadStr("GPS_Setup"), "092720960019200");  // the serial parameters stay as they were

  // Back on a port, the controls return and the receiver takes that port's path.
  form.device->setCurrentIndex(4);
  for (QWidget* w : SerialControls(form)) EXPECT_TRUE(w->isEnabled());
  EXPECT_EQ(form.receiver().DevicePath(), "/dev/ttyACM1");
  EXPECT_TRUE(prompts.questions.isEmpty());  // opening runs no USB check
}

TEST_F(GPSSetupDialog, UsbArrivalAndRemovalRunTheCheckAndFollowItsAnswer) {
  TFakeGarminUsbDevices fake;
  ScopedGarminUsbDevices usb(fake);
  // COM 2 is selected, so the checks below show the unit's arrival and removal moving the
  // selection.
  WriteStr("GPS_Setup", "010810480009600");  // COM 2
  GPSSetupForm form;
  ASSERT_EQ(form.device->currentIndex(), 1);

  prompts.reply(true);  // switch to the unit
  // Attach asks at once, so the reply had to be queued first; Yes selects the unit and stores
  // 090810480009600 without OK.
  fake.Attach(Unit("GPSMAP 76"));
  ASSERT_EQ(prompts.questions.size(), 1);
  EXPECT_TRUE(prompts.questions[0].startsWith(ui::AppTitle() + " has found one or more Garmin USB devices"));
  EXPECT_TRUE(prompts.questions[0].endsWith("\n\nGPSMAP 76 USB GPS Device?"));
  EXPECT_EQ(form.device->count(), 10);
  EXPECT_EQ(form.device->currentIndex(), 9);
  EXPECT_TRUE(form.receiver().IsUSBDevice());
  EXPECT_FALSE(form.baudRate->isEnabled());
  EXPECT_EQ(ReadStr("GPS_Setup"), "090810480009600");

  prompts.reply(true);  // the unit went: back to COM 1
  // Detaching asks again; Yes moves back to COM 1 and stores 000810480009600.
  ASSERT_TRUE(fake.Detach(0));
  ASSERT_EQ(prompts.questions.size(), 2);
  EXPECT_TRUE(prompts.questions[1].contains("No Garmin USB devices have been detected on your system at present."));
  EXPECT_EQ(form.device->count(), 9);
  EXPECT_EQ(form.device->currentIndex(), 0);
  EXPECT_EQ(form.receiver().Port(), 0);
  EXPECT_TRUE(form.baudRate->isEnabled());
  EXPECT_EQ(ReadStr("GPS_Setup"), "000810480009600");

  prompts.reply(false).reply(false);  // not now, and not in the future
  // Two No answers leave COM 1 selected and untick auto detection, storing it as 0, while the unit
  // is still listed.
  fake.Attach(Unit("GPSMAP 76"));
  EXPECT_EQ(prompts.questions.size(), 4);
  EXPECT_EQ(form.device->count(), 10);
  EXPECT_EQ(form.device->currentIndex(), 0);
  EXPECT_FALSE(form.autoDetect->isChecked());
  EXPECT_EQ(ReadStr("AutoDetectUSBGPS"), "0");
  fake.Attach(Unit("Edge 305"));  // detection is off: no more questions
  EXPECT_EQ(prompts.questions.size(), 4);
  EXPECT_EQ(form.device->count(), 11);
  EXPECT_TRUE(prompts.messages.isEmpty()) << prompts.messages.join('|').toStdString();

  // After reject the form stops following arrivals, so the count stays 11.
  form.reject();
  fake.Attach(Unit("Edge 705"));  // a closed dialog no longer reacts
  EXPECT_EQ(form.device->count(), 11);
}

TEST_F(GPSSetupDialog, TypedDevicesSelectPortsOrSetTheirPaths) {
  TFakeGarminUsbDevices fake;
  fake.Attach(Unit("Foretrex"));
  ScopedGarminUsbDevices usb(fake);
  GPSSetupForm form;
  // Typed text is trimmed and matched against the port names without regard to case.
  EXPECT_TRUE(form.deviceTyped(" com 3 "));
  EXPECT_EQ(form.device->currentIndex(), 2);
  EXPECT_TRUE(form.deviceTyped("/dev/ttyACM1"));  // the path of a listed port selects it
  EXPECT_EQ(form.device->currentIndex(), 4);
  // A unit's name is matched without regard to case too.
  EXPECT_TRUE(form.deviceTyped("foretrex usb gps device"));
  EXPECT_EQ(form.device->currentIndex(), 9);
  EXPECT_TRUE(form.deviceTyped("/dev/serial/by-id/usb-u-blox"));  // from a USB unit: COM 1 takes it
  EXPECT_EQ(form.device->currentIndex(), 0);
  // COM 1's entry then shows the typed path and the receiver uses it.
  EXPECT_EQ(form.device->itemText(0), "COM 1 (/dev/serial/by-id/usb-u-blox)");
  EXPECT_EQ(form.receiver().DevicePath(), "/dev/serial/by-id/usb-u-blox");
  EXPECT_TRUE(form.baudRate->isEnabled());

  // A name that is neither a port nor a path is refused with one message, and the selection stays.
  EXPECT_FALSE(form.deviceTyped("LPT1"));
  ASSERT_EQ(prompts.messages.size(), 1);
  EXPECT_TRUE(prompts.messages[0].startsWith("'LPT1' is not a serial port")) << prompts.messages[0].toStdString();
  EXPECT_EQ(form.device->currentIndex(), 0);
  EXPECT_EQ(form.device->currentText(), "COM 1 (/dev/serial/by-id/usb-u-blox)");

  // Text still in the field when OK is pressed counts: it goes to the selected port.
  form.device->setCurrentIndex(5);
  // Index 5 is COM 6, so the pending path is stored under GPS_PortPath6; these keys count from 1,
  // while StorePortPath and ConfiguredPortPath take the index from 0.
  form.device->setEditText("/dev/ttyXRUSB0");
  form.okButton->click();
  EXPECT_EQ(form.result(), QDialog::Accepted);
  EXPECT_EQ(ReadStr("GPS_Setup").left(2), "05");
  EXPECT_EQ(ReadStr("GPS_PortPath6"), "/dev/ttyXRUSB0");
  EXPECT_EQ(ReadStr("GPS_PortPath1"), "/dev/serial/by-id/usb-u-blox");
  EXPECT_EQ(ReadStr("GPS_PortPath2"), "");  // untouched ports follow their defaults

  GPSSetupForm again;
  EXPECT_EQ(again.device->currentText(), "COM 6 (/dev/ttyXRUSB0)");
  // A typed path changes only the open form until OK.
  again.deviceTyped("/dev/pts/99");
  again.reject();  // Cancel stores no path
  EXPECT_EQ(ConfiguredPortPath(5), "/dev/ttyXRUSB0");
}

TEST_F(GPSSetupDialog, LiveStatusFollowsTheLine) {
  Pty pty;
  ASSERT_TRUE(pty.ok());
  const QString path = QString::fromStdString(pty.path());
  // Index 1 is COM 2, given a path that does not exist, so selecting it fails to open.
  StorePortPath(1, "/nonexistent/gps");
  GPSSetupForm form;
  QStringList shown;
  QObject::connect(form.statusBar, &QStatusBar::messageChanged, [&](const QString& m) { shown << m; });

  form.device->setCurrentIndex(1);
  EXPECT_TRUE(StatusEndsWith(form, "Could not open serial port COM2. (no such device (is the receiver plugged in?))"))
      << form.statusBar->currentMessage().toStdString();
  // The tooltip and the missing icon mark the absent path.
  EXPECT_EQ(form.device->itemData(1, Qt::ToolTipRole).toString(), "/nonexistent/gps is not present on this machine");
  EXPECT_TRUE(form.device->itemIcon(1).isNull());
  EXPECT_TRUE(form.statusBar->currentMessage().at(0).isDigit());  // the time comes first

  form.device->setCurrentIndex(0);
  // Typing the pseudo-terminal's path into COM 1 opens the line live.
  ASSERT_TRUE(form.deviceTyped(path));
  ASSERT_TRUE(form.receiver().IsActive());
  EXPECT_EQ(form.device->itemData(0, Qt::ToolTipRole).toString(), path + " is present on this machine");
  EXPECT_FALSE(form.device->itemIcon(0).isNull());
  // SetTimeout(1) shortens the wait before silence is reported, so the waits below can stay short.
  form.receiver().SetTimeout(1);
  ASSERT_TRUE(WaitUntil([&] { return StatusEndsWith(form, "No communication received from serial port COM1."); }, 3000))
      << form.statusBar->currentMessage().toStdString();

  // A GGA fix the receiver parses counts as GPS messages.
  ASSERT_TRUE(pty.write(Sentence("GPGGA,120001.00,3158.3620,S,11550.9200,E,1,08,0.9,12.5,M,-29.0,M,,")));
  ASSERT_TRUE(WaitUntil([&] { return StatusEndsWith(form, "NMEA GPS messages received on serial port COM1."); }, 3000))
      << form.statusBar->currentMessage().toStdString();

  // A sentence the receiver does not parse is shown field by field; the line carries NMEA.
  ASSERT_TRUE(pty.write(Sentence("GPZDA,201530.00,04,07,2002,00,00")));
  ASSERT_TRUE(WaitUntil([&] { return StatusEndsWith(form, "NMEA messages received on serial port COM1."); }, 3000))
      << form.statusBar->currentMessage().toStdString();
  // The unparsed ZDA sentence reaches the status bar as GP.ZDA.201530.00 followed by one field per
  // line.
  EXPECT_TRUE(shown.contains("GP.ZDA.201530.00\n04\n07\n2002\n00\n00")) << shown.join('|').toStdString();

  // Once the line goes quiet again the silence status returns.
  ASSERT_TRUE(WaitUntil([&] { return StatusEndsWith(form, "No communication received from serial port COM1."); }, 4000))
      << form.statusBar->currentMessage().toStdString();
  // Bytes that are not NMEA show as communication without NMEA messages.
  ASSERT_TRUE(pty.write("\x55\xAA noise at the wrong baud rate\r\n"));
  ASSERT_TRUE(
      WaitUntil([&] { return StatusEndsWith(form, "Communication on serial port COM1, but no NMEA Messages."); }, 3000))
      << form.statusBar->currentMessage().toStdString();

  // Changing a setting reopens the line.
  form.baudRate->setCurrentText("9600");
  // The line is open again at the new rate.
  EXPECT_TRUE(form.receiver().IsActive());
  EXPECT_EQ(form.receiver().PortBaud(), 9600);

  // OK closes the line and stores the typed path under GPS_PortPath1 along with the 9600 line
  // rate.
  form.okButton->click();
  EXPECT_FALSE(form.receiver().IsActive());
  EXPECT_EQ(ReadStr("GPS_PortPath1"), path);
  EXPECT_EQ(ReadStr("GPS_Setup"), "000810960009600");
}

// With no store, opening reports the load error once and shows the defaults, and tryAccept fails
// with a second message rather than report a store.
TEST_F(GPSSetupDialog, OpensWithoutAStoreAndDoesNotClaimToHaveStored) {
  ClearConfigLocations();
  GPSSetupForm form;
  ASSERT_EQ(prompts.messages.size(), 1);
  EXPECT_EQ(prompts.messages[0], "ConfigFiler: Database not set error loading com settings...continuing");
  EXPECT_EQ(form.device->currentIndex(), 0);
  EXPECT_EQ(form.baudRate->currentText(), "4800");
  EXPECT_FALSE(form.tryAccept());
  ASSERT_EQ(prompts.messages.size(), 2);
  EXPECT_TRUE(prompts.messages[1].contains("Database not set")) << prompts.messages[1].toStdString();
}

}  // namespace
}  // namespace trevanix::test
