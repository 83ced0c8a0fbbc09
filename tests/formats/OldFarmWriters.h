#pragma once
// Writers of the older farm map files for the tests (no samples of these files are public):
// fixed-column .LAY records, user layer definitions and whole farm folders.

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <QStringList>
#include <cstdint>

namespace trevanix::test {

struct LayRow {
  LayRow(double e, double n, int code, uint32_t colour, int64_t object, int style, QString text = {},
         bool point = false)
      : e(e), n(n), code(code), colour(colour), object(object), style(style), text(std::move(text)), point(point) {}
  double e, n;
  int code;
  uint32_t colour;
  int64_t object;
  int style;
  QString text;
  bool point;
};

// One record in its columns: easting right-aligned in 1-11, northing in 12-23 (its first
// column may hold a digit, so nothing separates it from the easting), code 24-35, colour 36-47,
// object 48-59, "POINT!" 67-72, style 73-83 and the text from 84, right after the style.
inline QString LayLine(const LayRow& r) {
  QString line = QString::asprintf("%11.2f%12.2f%12d%12u%12lld", r.e, r.n, r.code, r.colour, (long long)r.object);
  line += QString(7, QLatin1Char(' '));  // 60-66
  line += r.point ? QStringLiteral("POINT!") : QString(6, QLatin1Char(' '));
  line += QString::asprintf("%11d", r.style);
  return line + r.text;
}

inline QByteArray LayFileBytes(const std::vector<LayRow>& rows) {
  QByteArray b = QByteArray::number(qsizetype(rows.size())) + "\r\n";
  for (const LayRow& r : rows) b += LayLine(r).toLatin1() + "\r\n";
  return b;
}

inline void WriteFile(const QString& path, const QByteArray& bytes) {
  QFile f(path);
  if (f.open(QIODevice::WriteOnly)) f.write(bytes);
}

// A user layer definition: group name, then (code, visible, type, name) per layer.
struct UsrRow {
  int code;
  int visible;
  int type;
  QString name;
};
inline QByteArray UsrFileBytes(const QString& group, const std::vector<UsrRow>& rows) {
  QByteArray b = QByteArray::number(qsizetype(rows.size())) + "\r\n" + group.toLatin1() + "\r\n";
  for (const UsrRow& r : rows)
    b += QStringLiteral("%1 %2 %3\r\n%4\r\n").arg(r.code).arg(r.visible).arg(r.type).arg(r.name).toLatin1();
  return b;
}

// The catalogue file F.001 of a farm folder.
inline QByteArray FarmMarkerBytes(const QString& name) {
  return "FARM BACK UP FILE v2\r\nFarm name: " + name.toLatin1() + "\r\n";
}

// A 2 x 2 picture as a 24-bit bitmap file; shade varies its pixels.
inline QByteArray TinyBmp(uint8_t shade) {
  QByteArray b;
  auto le = [&](uint32_t v, int width) {
    for (int i = 0; i < width; ++i) b.append(char((v >> (8 * i)) & 0xFF));
  };
  const uint32_t rowBytes = 8, pixels = 2 * rowBytes;  // 2 pixels of 3 bytes, padded to 4
  b.append("BM");
  le(54 + pixels, 4);
  le(0, 4);
  le(54, 4);
  le(40, 4);
  le(2, 4);
  le(2, 4);
  le(1, 2);
  le(24, 2);
  le(0, 4);
  le(pixels, 4);
  le(2835, 4);
  le(2835, 4);
  le(0, 4);
  le(0, 4);
  for (int row = 0; row < 2; ++row) {
    for (int i = 0; i < 6; ++i) b.append(char(shade + row * 6 + i));
    b.append(2, '\0');
  }
  return b;
}

}  // namespace trevanix::test
