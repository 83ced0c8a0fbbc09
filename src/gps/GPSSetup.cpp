/*
 * Reads and writes the fixed-position 15-digit line setup text, where each piece falls back to its
 * own default on its own.
 */
#include "gps/GPSSetup.h"

namespace trevanix {

namespace {

// The digits of text[from, from + length) as a number, or the fallback when any is not a digit.
int Piece(QStringView text, qsizetype from, qsizetype length, int fallback) {
  int v = 0;
  for (qsizetype i = from; i < from + length; ++i) {
    const QChar c = text[i];
    // A single non-digit rejects the whole piece, so "0x" gives the fallback, not 0.
    if (c < QLatin1Char('0') || c > QLatin1Char('9')) return fallback;
    v = v * 10 + (c.unicode() - '0');
  }
  return v;
}

QString Digits(int value, int width, int fallback, int max) {
  // A value outside its piece is written as that piece's default, e.g. baud 115200 is written as
  // 04800.
  if (value < 0 || value > max) value = fallback;
  return QStringLiteral("%1").arg(value, width, 10, QLatin1Char('0'));
}

}  // namespace

TtlIOConfig DecodeGPSSetup(QStringView text) {
  // Any text shorter than 15 characters is replaced whole, so no piece reads past its end;
  // characters past 15 are ignored.
  if (text.size() < 15) text = QStringView(u"000810480009600");
  TtlIOConfig c;
  const int index = Piece(text, 0, 2, 0);
  c.Port = index + 1;
  // Indices 9..12 are Ports 10..13, the Garmin USB units.
  c.USB = index >= 9 && index <= 12;
  c.Parity = Piece(text, 2, 1, 0);
  c.DataBits = Piece(text, 3, 1, 8);
  c.StopBits = Piece(text, 4, 1, 1);
  c.Baud = Piece(text, 5, 5, 4800);
  c.TransferBaud = Piece(text, 10, 5, 9600);
  return c;
}

QString EncodeGPSSetup(const TtlIOConfig& c) {
  return Digits(c.Port - 1, 2, 0, 99) + Digits(c.Parity, 1, 0, 9) + Digits(c.DataBits, 1, 8, 9) +
         Digits(c.StopBits, 1, 1, 9) + Digits(c.Baud, 5, 4800, 99999) + Digits(c.TransferBaud, 5, 9600, 99999);
}

}  // namespace trevanix
