// PNG files of drawn pictures: the pixels and the resolution read back exactly, with and
// without a palette.
#include "DrawTestSupport.h"

#include "render/PictureFile.h"

#include <QBuffer>
#include <QImageReader>

using namespace trevanix;
using namespace trevanix::test;

namespace {

// A picture of `colours` colours in runs along each row, at 96 pixels per inch.
QImage Picture(int colours) {
  QImage image(97, 61, QImage::Format_RGB32);
  image.setDotsPerMeterX(3780);
  image.setDotsPerMeterY(3780);
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) {
      const uint32_t k = uint32_t((x / 3 + y * 7) % colours);
      image.setPixel(x, y, qRgb(int(k * 37 % 256), int(k * 11 % 256), int(k % 7 * 30)));
    }
  return image;
}

TEST(PictureFile, PngReadsBackAsTheSamePixels) {
  DrawScene map(240, 160);
  for (int i = 0; i < 40; ++i) {
    const double x = (i * 37) % 220, y = (i * 23) % 140;
    map.add(otPolygon, {{x, y}, {x + 18, y + 2}, {x + 9, y + 15}}, map.style(0x000000, uint32_t(i * 2654435761u) & 0xFFFFFF, i % 8));
  }
  map.add(otLabel, {{20, 120}}, map.fontStyle("Arial", 14, fuPoints), "North paddock");
  QImage drawn = map.blank();
  {
    QPainter p(&drawn);  // antialiased text: shades of grey besides the fills
    DrawMap(*map.view, p);
  }
  const struct {
    const char* name;
    QImage picture;
    bool palette;
  } cases[] = {
      {"a drawn map", drawn, true},
      {"one colour", Picture(1), true},
      {"256 colours", Picture(256), true},
      {"257 colours", Picture(257), false},
      {"4000 colours", Picture(4000), false},
  };
  for (const auto& k : cases) {
    QBuffer file;
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_TRUE(WritePng(k.picture, file)) << k.name;
    file.close();
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    QImageReader reader(&file, "png");
    const QImage back = reader.read();
    ASSERT_FALSE(back.isNull()) << k.name << ": " << reader.errorString().toStdString();
    EXPECT_EQ(back.depth() == 8, k.palette) << k.name;  // a palette, or grey levels for a grey ramp
    EXPECT_EQ(back.convertToFormat(QImage::Format_RGB32), k.picture) << k.name;
    EXPECT_EQ(back.dotsPerMeterX(), k.picture.dotsPerMeterX()) << k.name;
    EXPECT_EQ(back.dotsPerMeterY(), k.picture.dotsPerMeterY()) << k.name;
    EXPECT_EQ(WithPalette(k.picture).has_value(), k.palette) << k.name;
  }
}

}  // namespace
