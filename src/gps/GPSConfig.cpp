/*
 * Connects the configuration store to the receiver. TtlIOConfig loads and saves its encoded text
 * under its own key. The port-path and simulation-file reads fall back to defaults when the store
 * fails. ApplyStoredGPSSetup combines these into a receiver ready for SetActive.
 * CheckGarminUSBConfig asks through Prompts() and saves only the changes the user accepts.
 */
#include "gps/GPSConfig.h"

#include "base/Errors.h"
#include "base/Format.h"
#include "base/UserPrompts.h"
#include "gps/GPS.h"
#include "gps/GarminUsb.h"
#include "gps/SerialLine.h"
#include "store/db/ConfigStore.h"

namespace trevanix {

namespace {

const QString kAutoDetectKey = QStringLiteral("AutoDetectUSBGPS");

}  // namespace

bool TtlIOConfig::Load(QString* error) {
  try {
    const QString text = ReadStr(SettingName);
    // The decoded value replaces the whole object, SettingName included, so the key is kept and
    // restored. On a read or decode error the object is left as it was.
    const QString name = SettingName;
    *this = DecodeGPSSetup(text);
    SettingName = name;
    return true;
  } catch (const Exception& e) {
    if (error) *error = e.message();
    return false;
  }
}

bool TtlIOConfig::Save(QString* error) const {
  try {
    WriteStr(SettingName, EncodeGPSSetup(*this));
    return true;
  } catch (const Exception& e) {
    if (error) *error = e.message();
    return false;
  }
}

QString PortPathKey(int portIndex) { return QStringLiteral("GPS_PortPath") + QString::number(portIndex + 1); }

QString ConfiguredPortPath(int portIndex) {
  const QString fallback = SerialPortPath(portIndex);
  // The default is checked first, so an index without one never touches the store.
  if (fallback.isEmpty()) return {};
  try {
    const QString stored = ReadStr(PortPathKey(portIndex)).trimmed();
    return stored.isEmpty() ? fallback : stored;
  } catch (const Exception&) {
    return fallback;
  }
}

QString SimulationFile() {
  try {
    return ReadStr(QStringLiteral("GPS_SimulationFile")).trimmed();
  } catch (const Exception&) {
    return {};
  }
}

void StoreSimulationFile(const QString& file) { WriteStr(QStringLiteral("GPS_SimulationFile"), file.trimmed()); }

void ApplyStoredGPSSetup(TGPS& gps) {
  TtlIOConfig config;
  // A failed Load is ignored, and the default-constructed configuration is applied instead.
  config.Load();
  ApplyGPSConfig(gps, config);
  const QString simulation = SimulationFile();
  // This must follow ApplyGPSConfig, which would otherwise overwrite the path. With the path set,
  // DevicePath is non-empty, so SetActive opens the paced file line even when a USB index is
  // configured.
  if (!simulation.isEmpty()) {
    gps.SetLineFactory([] { return std::make_unique<TPacedFileLine>(); });
    gps.SetPortPath(simulation);
  } else {
    gps.SetLineFactory({});
  }
}

void StorePortPath(int portIndex, const QString& devicePath) {
  const QString fallback = SerialPortPath(portIndex);
  if (fallback.isEmpty()) return;
  const QString path = devicePath.trimmed();
  WriteStr(PortPathKey(portIndex), path == fallback ? QString() : path);
}

void ApplyGPSConfig(TGPS& gps, const TtlIOConfig& config) {
  const int index = config.PortIndex();
  gps.SetPort(index);
  // A USB index gets an empty path, so DevicePath is empty and SetActive opens the USB unit rather
  // than a serial line.
  gps.SetPortPath(index >= 0 && index < kSerialPortCount ? ConfiguredPortPath(index) : QString());
  gps.SetPortBaud(config.Baud);
  gps.SetPortParity(TCommParity(config.Parity));
  gps.SetPortDatabits(config.DataBits);
  gps.SetPortStopBits(config.StopBits);
}

QString GPSPortText(int portIndex) {
  if (portIndex >= 0 && portIndex < kSerialPortCount) return QStringLiteral("serial port COM") + QString::number(portIndex + 1);
  if (portIndex >= kFirstUSBIndex && portIndex <= kLastUSBIndex) return QStringLiteral("USB Device");
  return QStringLiteral("unknown port COM?");
}

int CheckGarminUSBConfig(const QString& appTitle, TGarminUsbDevices& devices) {
  TtlIOConfig config;
  config.Load();
  const int index = config.PortIndex();
  const std::vector<TGarminDeviceItem> units = devices.Units();
  const QString& t = appTitle;

  if (index >= kFirstUSBIndex && index <= kLastUSBIndex && units.empty()) {
    const QString question =
        t + QStringLiteral(" has detected that currently your GPS device configuration is set to a Garmin USB device.") +
        QStringLiteral("\n\nNo Garmin USB devices have been detected on your system at present.") +
        QStringLiteral("\n\nDo you wish ") + t + QStringLiteral(" to reset your GPS device configuration now?") +
        QStringLiteral("\n\nIf you proceed, ") + t +
        QStringLiteral(" will reset your GPS device configuration to Serial Port COM1");
    if (!Prompts().confirm(question)) return index;
    // Port is stored one above the returned index: Port 1 means COM 1, index 0.
    config.Port = 1;
    config.USB = false;
    config.Save();
    return 0;
  }

  // AutoDetectUSBGPS counts as on when it was never stored, and only the first attached unit is
  // offered.
  if (index >= 0 && index < kSerialPortCount && !units.empty() && ReadBool(kAutoDetectKey, true)) {
    const QString question =
        t + QStringLiteral(" has found one or more Garmin USB devices connected to your system.") +
        QStringLiteral("\n\nWould you like ") + t +
        QStringLiteral(" to automatically configure your GPS device configuration to ") + QStringLiteral("\n\n") +
        Format("%s USB GPS Device", {units.front().Description}) + QStringLiteral("?");
    if (Prompts().confirm(question)) {
      config.Port = kFirstUSBIndex + 1;
      config.USB = true;
      config.Save();
      return kFirstUSBIndex;
    }
    const QString again = QStringLiteral("Do you wish ") + t +
                          QStringLiteral(" to attempt to detect Garmin USB devices in the future?") +
                          QStringLiteral("\n\nYou can enable/disable this option via the GPS Setup menu option at anytime.");
    if (!Prompts().confirm(again)) {
      try {
        WriteBool(kAutoDetectKey, false);
      } catch (const Exception&) {
        // like the configuration itself: a setting that cannot be written is not stored
      }
    }
  }
  // Declining an offer, or needing none, returns the configured index unchanged.
  return index;
}

}  // namespace trevanix
