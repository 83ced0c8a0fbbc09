/*
 * Converts between Windows-1252 bytes and QString, one character per byte each way. The table
 * kHigh gives the characters of bytes 0x80 to 0x9F, and every other byte maps to the character of
 * the same number.
 */
#include "base/Cp1252.h"

#include <array>

namespace trevanix {

namespace {

// Characters of bytes 0x80..0x9F.
constexpr std::array<char16_t, 32> kHigh = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,  // 80-87
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,  // 88-8F
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  // 90-97
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,  // 98-9F
};

char EncodeOne(char16_t c) {
  // Characters below 0x80 and from 0xA0 to 0xFF are their own byte; any other character is looked
  // up in the table, and one that is not found becomes '?'.
  if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) return char(c);
  for (size_t i = 0; i < kHigh.size(); ++i)
    if (kHigh[i] == c) return char(0x80 + i);
  return '?';
}

}  // namespace

QString DecodeCp1252(QByteArrayView bytes) {
  QString out(bytes.size(), Qt::Uninitialized);
  QChar* d = out.data();
  for (qsizetype i = 0; i < bytes.size(); ++i) {
    const unsigned char b = static_cast<unsigned char>(bytes[i]);
    d[i] = (b >= 0x80 && b < 0xA0) ? QChar(kHigh[b - 0x80]) : QChar(b);
  }
  return out;
}

QByteArray EncodeCp1252(QStringView text) {
  QByteArray out(text.size(), Qt::Uninitialized);
  char* d = out.data();
  qsizetype n = 0;
  for (qsizetype i = 0; i < text.size(); ++i) {
    const QChar c = text[i];
    // A surrogate pair is stepped over as one character and gives a single '?', as does a lone
    // surrogate; the output can only get shorter, hence the truncate.
    if (c.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) ++i;  // one '?' per character
    d[n++] = c.isSurrogate() ? '?' : EncodeOne(c.unicode());
  }
  out.truncate(n);
  return out;
}

}  // namespace trevanix
