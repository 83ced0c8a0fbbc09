#include "render/PictureFile.h"

#include <QImageWriter>
#include <array>
#include <cstdint>

namespace trevanix {

std::optional<QImage> WithPalette(const QImage& picture) {
  if (picture.isNull() || picture.format() != QImage::Format_RGB32) return std::nullopt;
  const QImage& rgb = picture;
  QImage out(rgb.size(), QImage::Format_Indexed8);
  if (out.isNull()) return std::nullopt;
  out.setDotsPerMeterX(picture.dotsPerMeterX());
  out.setDotsPerMeterY(picture.dotsPerMeterY());
  for (const QString& key : picture.textKeys()) out.setText(key, picture.text(key));
  // Colour -> palette index through an open hash table four times the palette's size.
  constexpr uint32_t kSlots = 1024, kEmpty = 0;  // keys carry alpha 0xFF, so 0 is free
  std::array<uint32_t, kSlots> keys{};
  std::array<uint8_t, kSlots> index{};
  QList<QRgb> palette;
  uint32_t last = 0;
  uint8_t lastIndex = 0;
  for (int y = 0; y < rgb.height(); ++y) {
    const auto* src = reinterpret_cast<const uint32_t*>(rgb.constScanLine(y));
    uchar* dst = out.scanLine(y);
    for (int x = 0; x < rgb.width(); ++x) {
      const uint32_t c = src[x] | 0xFF000000u;
      if (c != last || palette.isEmpty()) {
        uint32_t slot = (c * 2654435761u) >> 22;  // top 10 bits
        while (keys[slot] != kEmpty && keys[slot] != c) slot = (slot + 1) & (kSlots - 1);
        if (keys[slot] == kEmpty) {
          if (palette.size() == 256) return std::nullopt;
          keys[slot] = c;
          index[slot] = uint8_t(palette.size());
          palette.append(c);
        }
        last = c;
        lastIndex = index[slot];
      }
      dst[x] = lastIndex;
    }
  }
  out.setColorTable(palette);
  return out;
}

bool WritePng(const QImage& picture, QIODevice& device) {
  QImageWriter writer(&device, "png");
  // Quality 80 is zlib level 1: faster than the default, the pixels the same.
  writer.setQuality(80);
  if (std::optional<QImage> small = WithPalette(picture)) return writer.write(*small);
  return writer.write(picture);
}

}  // namespace trevanix
