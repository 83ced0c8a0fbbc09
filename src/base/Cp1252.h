#pragma once
// Windows-1252, the code page of the eight-bit exchange files.

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>

namespace trevanix {

// Every byte has a character: the five bytes that code page 1252 leaves undefined
// (0x81, 0x8D, 0x8F, 0x90, 0x9D) become the C1 control characters of the same number,
// so a decode followed by an encode gives back the same bytes.
QString DecodeCp1252(QByteArrayView bytes);
// Characters without a byte in the code page are written as '?'.
QByteArray EncodeCp1252(QStringView text);

}  // namespace trevanix
