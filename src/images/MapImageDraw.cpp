// The picture of an image: decoding it by file type and drawing the part a view shows.
#include "images/MapImage.h"

#include "base/Errors.h"
#include "geo/Projection.h"
#include "images/RasterSource.h"

#include <QDebug>
#include <QFileInfo>
#include <QPainter>
#include <algorithm>
#include <cmath>

namespace trevanix {

TMapImage::~TMapImage() = default;

// Pictures of at most wholePixels pixels are decoded whole into Bitmap; larger ones keep their
// RasterSource in raster_ and are read window by window in Draw. GIF and unknown suffixes are
// rejected before the file is opened. Decoder exceptions become EMapError, and for .ecw the
// message names the missing decoder instead of the decoder's own text.
void TMapImage::LoadPicture(const QString& path, int64_t wholePixels) {
  // Cleared before anything can throw, so a failed load never leaves the pixels of an earlier
  // picture behind.
  Wavelet = false;
  CellWidth = CellHeight = 0;
  Bitmap = QImage();
  raster_.reset();
  // Lowercased so "JPG" matches; startsWith("tif") accepts both .tif and .tiff.
  const QString ext = QFileInfo(path).suffix().toLower();
  if (ext == QLatin1String("gif")) throw EMapError(QStringLiteral("GIF file support not available"));
  const bool known = ext == QLatin1String("jpg") || ext == QLatin1String("jpeg") || ext == QLatin1String("bmp") ||
                     ext.startsWith(QLatin1String("tif")) || ext == QLatin1String("ecw");
  if (!known) throw EMapError(QStringLiteral(".") + ext + QStringLiteral(" is not a recognised file extension."));
  std::shared_ptr<RasterSource> source;
  try {
    source = std::make_shared<RasterSource>(path);
  } catch (const Exception& e) {
    if (ext == QLatin1String("ecw"))
      throw EMapError(QStringLiteral("ECW pictures cannot be read: no ECW decoder is installed (\"%1\")").arg(path));
    throw EMapError(QStringLiteral("Error loading image \"") + path + QStringLiteral("\" .. ") + e.message());
  }
  Width = source->width();
  Height = source->height();
  // Multiplied in 64 bits because a 60000×60000 picture has 3,600,000,000 pixels, more than an int
  // holds.
  if (int64_t(Width) * Height <= wholePixels) {
    Bitmap = source->readAll();
    // A null image means the pixels could not be decoded; Width and Height are zeroed so the image
    // counts as empty.
    if (Bitmap.isNull()) {
      Width = Height = 0;
      throw EMapError(QStringLiteral("Error loading image \"") + path +
                      QStringLiteral("\" .. the pixels cannot be read"));
    }
  } else {
    raster_ = std::move(source);
  }
}

// Only a picture kept as a raster source can want overviews; a picture decoded into Bitmap always
// answers false.
bool TMapImage::WantsOverviews() const { return raster_ && raster_->wantsOverviews(); }

// Turns the visible part of the device box into whole picture pixels (source) and the device
// rectangle those whole pixels cover (target), so source drawn into target keeps pixel edges in
// place. The result is nullopt for an empty picture, a degenerate box or no overlap; the !(x > 0)
// tests also reject NaN.
std::optional<ImageDrawPlan> PlanImageDraw(const QRectF& imageBox, const QRectF& area, int pw, int ph) {
  if (pw <= 0 || ph <= 0 || !(imageBox.width() > 0) || !(imageBox.height() > 0)) return std::nullopt;
  const QRectF v = imageBox & area;
  if (!(v.width() > 0) || !(v.height() > 0)) return std::nullopt;
  // Picture pixels per device pixel, and the first and last picture pixel the area touches.
  const double kx = pw / imageBox.width(), ky = ph / imageBox.height();
  // Widens to whole pixels and clamps so at least one pixel is taken. Example: box 200 device
  // pixels wide, pw 1000, so kx 5; visible from 10.3 to 50.1 gives floor(51.5) = 51 and
  // ceil(250.5) = 251. That is 200 source pixels, with a target starting 10.2 device pixels in and
  // 40 wide.
  auto span = [](double from, double to, double k, int n) {
    const double a = std::floor(from * k), b = std::ceil(to * k);
    const int first = int(std::clamp(a, 0.0, double(n - 1)));
    const int end = int(std::clamp(b, double(first + 1), double(n)));
    return std::pair<int, int>(first, end);
  };
  const auto [x0, x1] = span(v.left() - imageBox.left(), v.right() - imageBox.left(), kx, pw);
  const auto [y0, y1] = span(v.top() - imageBox.top(), v.bottom() - imageBox.top(), ky, ph);
  ImageDrawPlan plan;
  plan.source = QRect(x0, y0, x1 - x0, y1 - y0);
  // The target can reach slightly past the area; Draw's clip trims it.
  plan.target = QRectF(imageBox.left() + x0 / kx, imageBox.top() + y0 / ky, (x1 - x0) / kx, (y1 - y0) / ky);
  return plan;
}

namespace {

// The pixels of the transparent colour (a Windows colour 0x00BBGGRR) made clear.
QImage Keyed(const QImage& part, int32_t colour) {
  QImage out = part.convertToFormat(QImage::Format_ARGB32);
  // Red comes from the low byte and blue from bits 16 to 23, following the 0x00BBGGRR layout.
  const QRgb key = qRgb(colour & 0xFF, (colour >> 8) & 0xFF, (colour >> 16) & 0xFF);
  for (int y = 0; y < out.height(); ++y) {
    auto* line = reinterpret_cast<QRgb*>(out.scanLine(y));
    // The OR with 0xFF000000 ignores alpha, so each pixel compares with the opaque key; matching
    // pixels become fully clear.
    for (int x = 0; x < out.width(); ++x)
      if ((line[x] | 0xFF000000u) == key) line[x] = 0;
  }
  return out;
}

}  // namespace

// Returns without drawing when there are no pixels, the rectangle is unset, a corner cannot be
// projected or nothing is visible. Any std::exception is logged instead of propagated, so one bad
// image does not stop the rest of the paint.
void TMapImage::Draw(QPainter& canvas, const QRect& destRect, const TMapRect& /*viewExtent*/, const TMapRect& imageRect,
                     double /*zone*/, int /*coordSystem*/, TMapProjection& projection) {
  // The rectangles are in the coordinates the projection places; the picture is laid on the
  // device rectangle of its north-west and south-east corners, so that it lines up with the
  // vector objects over it.
  try {
    if (PixelWidth() <= 0 || PixelHeight() <= 0 || IsEmpty() || !MapRectIsSet(imageRect)) return;
    QPointF nw, se;
    if (!projection.MapToPixelF(nw, imageRect.West, imageRect.North) ||
        !projection.MapToPixelF(se, imageRect.East, imageRect.South))
      return;
    // Normalized so the box has positive size whichever way the projection orients north and
    // south.
    const QRectF box = QRectF(nw, se).normalized();
    const QRectF area(destRect.left(), destRect.top(), destRect.width(), destRect.height());
    const std::optional<ImageDrawPlan> plan = PlanImageDraw(box, area, PixelWidth(), PixelHeight());
    if (!plan) return;
    QImage part;
    QRectF from;
    if (!Bitmap.isNull()) {
      if (Transparent) {
        // Only the visible window is copied and keyed, so the keying cost follows what is shown,
        // not the whole picture.
        part = Keyed(Bitmap.copy(plan->source), TransparentColour);
        from = QRectF(part.rect());
      } else {
        part = Bitmap;
        from = QRectF(plan->source);
      }
    } else if (raster_) {
      // Read at the size it is shown, never larger than the window itself.
      const QSize size(std::clamp(int(std::ceil(plan->target.width() - 1e-6)), 1, plan->source.width()),
                       std::clamp(int(std::ceil(plan->target.height() - 1e-6)), 1, plan->source.height()));
      part = raster_->read(plan->source, size);
      if (part.isNull()) return;
      if (Transparent) part = Keyed(part, TransparentColour);
      from = QRectF(part.rect());
    } else {
      return;
    }
    // Saved and restored so the clip and render hint do not leak into later drawing on the canvas.
    canvas.save();
    canvas.setClipRect(destRect, Qt::IntersectClip);
    // Scaling picks the nearest pixel instead of blending neighbours.
    canvas.setRenderHint(QPainter::SmoothPixmapTransform, false);
    canvas.drawImage(plan->target, part, from);
    canvas.restore();
  } catch (const std::exception& e) {
    qDebug() << "image" << ImageID << "not drawn:" << e.what();
  }
}

// Draws a grey frame with both diagonals over r, and a message in green on black at its top-left
// corner. Width 0 gives a cosmetic one-pixel pen. The frame is shrunk by one pixel because
// drawRect's outline reaches one pixel past a QRect's right and bottom.
void TMapImage::DrawUnavailable(QPainter& canvas, const QRect& r) {
  canvas.save();
  canvas.setPen(QPen(QColor(0x80, 0x80, 0x80), 0));
  canvas.setBrush(Qt::NoBrush);
  canvas.drawLine(r.topLeft(), r.bottomRight());
  canvas.drawLine(r.topRight(), r.bottomLeft());
  canvas.drawRect(r.adjusted(0, 0, -1, -1));
  QFont font(QStringLiteral("Arial"));
  font.setPointSize(10);
  canvas.setFont(font);
  const QString text = QStringLiteral("Image preview not available in this mode.");
  // Only the size of the measured box is used; the text is placed at r's top-left, and
  // TextDontClip keeps a tight bounding box from cutting glyphs.
  const QRect textBox = canvas.fontMetrics().boundingRect(text).translated(r.topLeft() - QPoint(0, 0));
  const QRect place(r.topLeft(), textBox.size());
  canvas.fillRect(place, Qt::black);
  canvas.setPen(QColor(0, 0xFF, 0));
  canvas.drawText(place, Qt::AlignLeft | Qt::AlignTop | Qt::TextDontClip, text);
  canvas.restore();
}

}  // namespace trevanix
