// The picture decoder: a picture either loads with a size of at least one pixel or is refused
// with a message, and drawing it, kept whole or read window by window, paints only inside
// the device rectangle of its corners.
//
// picture input: a choice byte (bits 0-1: 0 TIFF, 1 bitmap, 2 JPEG; bit 2: read window by
// window), then the file.
#include "FuzzSupport.h"

#include "base/Errors.h"
#include "geo/Projection.h"
#include "images/MapImage.h"

#include <QImage>
#include <QPainter>

namespace trevanix::fuzz {

int FuzzPicture(const uint8_t* data, size_t size) {
  constexpr const char* kName = "picture";
  Input in(data, size);
  const uint8_t choice = in.byte();
  static const char* const kSuffixes[] = {"tif", "bmp", "jpg", "tif"};
  const QString path = ScratchDir() + QStringLiteral("/picture.") + QLatin1String(kSuffixes[choice & 3]);
  WriteFile(path, in.rest());
  TMapImage image;
  try {
    image.LoadPicture(path, (choice & 4) ? 0 : 4096LL * 4096LL);
  } catch (const Exception& e) {
    FUZZ_CHECK(kName, !e.message().isEmpty(), "refused without a message");
    FUZZ_CHECK(kName, image.IsEmpty(), "a refused picture kept pixels");
    return 0;
  }
  FUZZ_CHECK(
      kName, image.PixelWidth() >= 1 && image.PixelHeight() >= 1,
      "loaded with a size of " + std::to_string(image.PixelWidth()) + " x " + std::to_string(image.PixelHeight()));
  // The view: longitude 0..64, latitude -64..0 on 64 x 64 pixels; the picture on a part of it.
  TMapLinear projection;
  double x1 = 0, y1 = 0, x2 = 64, y2 = -64;
  projection.SetView(mcWGS84, x1, y1, x2, y2, 0, 0, 63, 63);
  const TMapRect rect{16.3, -10.2, 47.7, -50.6};
  QPointF nw, se;
  FUZZ_CHECK(kName,
             projection.MapToPixelF(nw, rect.West, rect.North) && projection.MapToPixelF(se, rect.East, rect.South),
             "the corners cannot be placed");
  const QRectF box = QRectF(nw, se).normalized().adjusted(-1, -1, 1, 1);
  QImage canvas(64, 64, QImage::Format_RGB32);
  canvas.fill(0xFF123456u);
  {
    QPainter p(&canvas);
    image.Draw(p, QRect(0, 0, 64, 64), TMapRect{0, 0, 64, -64}, rect, 0, mcWGS84, projection);
  }
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 64; ++x)
      if (!box.contains(QPointF(x + 0.5, y + 0.5)))
        FUZZ_CHECK(kName, canvas.pixel(x, y) == 0xFF123456u,
                   "painted outside the picture at " + std::to_string(x) + "," + std::to_string(y));
  return 0;
}

}  // namespace trevanix::fuzz
