#pragma once
// The stored configuration of the GPS line (setting "GPS_Setup"): a text of 15 digits,
// port index (2, zero-padded, 0-based), parity (1), data bits (1), stop bits (1),
// baud rate (5, zero-padded), transfer baud rate (5, zero-padded).
// The codec functions are pure; Load and Save (GPSConfig.cpp) keep the text in the
// configuration store.

#include <QString>
#include <QStringView>

namespace trevanix {

struct TtlIOConfig {
  bool USB = false;         // the device is a Garmin USB unit
  int Port = 1;             // 1-based: 1..9 serial COM1..COM9, 10..13 Garmin USB units 1..4
  int Baud = 4800;
  int TransferBaud = 9600;  // for Garmin waypoint transfers
  int Parity = 0;           // 0 none, 1 odd, 2 even, 3 mark, 4 space
  int StopBits = 0;         // 0 until read
  int DataBits = 8;
  QString SettingName = QStringLiteral("GPS_Setup");

  int PortIndex() const { return Port - 1; }  // the 0-based index consumers use

  // Reads the setting (User location) as DecodeGPSSetup does. When the store fails the
  // fields keep what they had, the message goes to *error and the result is false.
  bool Load(QString* error = nullptr);
  // Writes EncodeGPSSetup's text. When the store fails nothing is raised: the message goes
  // to *error and the result is false.
  bool Save(QString* error = nullptr) const;
};

inline constexpr char kDefaultGPSSetup[] = "000810480009600";

// Text -> configuration. An empty or short text is the default text; each piece that is
// not all digits gives its default (index 0, parity 0, data bits 8, stop bits 1, baud 4800,
// transfer 9600).
TtlIOConfig DecodeGPSSetup(QStringView text);
// Configuration -> text, always 15 digits: the port is written as its 0-based index, and a
// value that does not fit its piece is written as that piece's default.
QString EncodeGPSSetup(const TtlIOConfig& config);

}  // namespace trevanix
