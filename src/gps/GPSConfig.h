#pragma once
// The GPS line as the configuration store keeps it: the device paths of the serial port
// indices, the receiver set up from a stored configuration, and the check that offers to
// switch between a serial port and a Garmin USB unit as units come and go.
//
// Settings (User location): "GPS_Setup" (TtlIOConfig), "GPS_PortPath1".."GPS_PortPath9"
// (device path of COM 1..COM 9; empty means SerialPortPath's default), "AutoDetectUSBGPS"
// (offer a Garmin USB unit when one is found; default on).

#include "gps/GPSSetup.h"

#include <QString>

namespace trevanix {

class TGPS;
class TGarminUsbDevices;

inline constexpr int kSerialPortCount = 9;  // COM 1..COM 9: indices 0..8
inline constexpr int kFirstUSBIndex = 9;     // USB units 1..4: indices 9..12
inline constexpr int kLastUSBIndex = 12;

// The configuration key of a serial index's device path ("GPS_PortPath1" for index 0).
QString PortPathKey(int portIndex);
// The device path of a serial index: the stored one, else SerialPortPath's default (also
// when the store cannot be read). Empty outside 0..8.
QString ConfiguredPortPath(int portIndex);
// Stores the device path of a serial index; the default path (or an empty text) is stored
// as empty, so the index follows the default. Raises the store's error.
void StorePortPath(int portIndex, const QString& devicePath);

// The setting "GPS_SimulationFile": a recorded NMEA log that, when set, stands in for the
// receiver while tracking (played at its recorded pace), so tracking can be tried without
// a GPS. Empty when none is set or the store cannot be read.
QString SimulationFile();
void StoreSimulationFile(const QString& file);
// The receiver as stored: the simulation file when one is set, else the configured line.
void ApplyStoredGPSSetup(TGPS& gps);

// Sets the receiver's port, device path and serial parameters from a configuration.
void ApplyGPSConfig(TGPS& gps, const TtlIOConfig& config);

// The text "Port" of status messages: "serial port COM<n>", "USB Device" or "unknown port COM?".
QString GPSPortText(int portIndex);

// The check run when the program starts, when Garmin USB units arrive or go, and by the
// setup dialog. It reads the stored configuration and asks through Prompts():
//  - a USB unit is configured but none is attached: offer to go back to COM 1;
//  - a serial port is configured, a unit is attached and AutoDetectUSBGPS is on: offer the
//    first unit, and when refused, whether to keep looking for units in the future.
// Returns the port index to use (0-based). appTitle names the program in the questions.
int CheckGarminUSBConfig(const QString& appTitle, TGarminUsbDevices& devices);

}  // namespace trevanix
