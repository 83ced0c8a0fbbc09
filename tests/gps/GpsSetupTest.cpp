// The stored line configuration and the names of serial ports.
#include "gps/GPSSetup.h"
#include "gps/SerialLine.h"

#include <gtest/gtest.h>

namespace trevanix {
namespace {

TEST(GpsSetup, DecodesTextsPieceByPiece) {
  struct Row {
    const char* text;
    int port, parity, dataBits, stopBits, baud, transfer;
    bool usb;
  };
  const Row rows[] = {
      {"000810480009600", 1, 0, 8, 1, 4800, 9600, false},  // the default text
      {"", 1, 0, 8, 1, 4800, 9600, false},
      {"0227209600", 1, 0, 8, 1, 4800, 9600, false},       // too short: the default
      {"022720960019200", 3, 2, 7, 2, 9600, 19200, false},
      {"090810480009600", 10, 0, 8, 1, 4800, 9600, true},  // the first USB unit
      {"1208104800096001", 13, 0, 8, 1, 4800, 9600, true}, // longer: the first 15 count
      {"x1?8a4800X9600y", 1, 0, 8, 1, 4800, 9600, false},  // every piece bad: its default
      {"-10719600 1200A", 1, 0, 7, 1, 4800, 9600, false},  // signs and blanks are not digits
  };
  for (const Row& r : rows) {
    const TtlIOConfig c = DecodeGPSSetup(QString::fromLatin1(r.text));
    SCOPED_TRACE(r.text);
    EXPECT_EQ(c.Port, r.port);
    EXPECT_EQ(c.USB, r.usb);
    EXPECT_EQ(c.Parity, r.parity);
    EXPECT_EQ(c.DataBits, r.dataBits);
    EXPECT_EQ(c.StopBits, r.stopBits);
    EXPECT_EQ(c.Baud, r.baud);
    EXPECT_EQ(c.TransferBaud, r.transfer);
  }
}

TEST(GpsSetup, EncodesFifteenDigitsAndRoundTrips) {
  TtlIOConfig c;  // COM 3, 9600 baud, even parity, 7 data bits, 2 stop bits, transfer 19200
  c.Port = 3;
  c.Baud = 9600;
  c.Parity = 2;
  c.DataBits = 7;
  c.StopBits = 2;
  c.TransferBaud = 19200;
  EXPECT_EQ(EncodeGPSSetup(c), "022720960019200");
  // Reading and writing again keeps the port (the text holds the 0-based index).
  for (const char* text : {"000810480009600", "022720960019200", "120810480009600"})
    EXPECT_EQ(EncodeGPSSetup(DecodeGPSSetup(QString::fromLatin1(text))), text);
  // Values that do not fit their piece are written as its default, never widening the text.
  c.Baud = 115200;
  c.TransferBaud = -1;
  c.Parity = 12;
  EXPECT_EQ(EncodeGPSSetup(c), "020720480009600");
}

TEST(SerialPorts, NamesAndIndicesBecomeDevicePaths) {
  const std::pair<QString, QString> rows[] = {
      {"COM 1", "/dev/ttyUSB0"}, {"com2", "/dev/ttyACM0"},    {"COM3", "/dev/ttyS0"},
      {"COM 4", "/dev/ttyUSB1"}, {"COM 9", "/dev/ttyS2"},     {"/dev/pts/7", "/dev/pts/7"},
      {" /dev/ttyUSB3 ", "/dev/ttyUSB3"}, {"COM 10", ""}, {"COM 0", ""}, {"LPT1", ""},
  };
  for (const auto& [name, path] : rows) EXPECT_EQ(SerialPortPath(name), path) << name.toStdString();
  EXPECT_EQ(SerialPortPath(9), "");  // a USB unit has no serial device
  EXPECT_EQ(SerialPortPath(-1), "");
}

}  // namespace
}  // namespace trevanix
