#pragma once
// Decoding of pictures of any size through GDAL: a window of the picture read at the size it
// is shown, from the file's overviews where it has them, so that memory stays bounded however
// large the file is. Main thread only.

#include "base/Progress.h"

#include <QImage>
#include <QRect>
#include <QSize>
#include <QString>
#include <memory>

typedef void* GDALDatasetH;

namespace trevanix {

class RasterSource {
public:
  // Opens a picture; EMapError with GDAL's message when it cannot be read.
  explicit RasterSource(const QString& path);
  ~RasterSource();
  RasterSource(const RasterSource&) = delete;
  RasterSource& operator=(const RasterSource&) = delete;

  int width() const { return width_; }
  int height() const { return height_; }
  // The number of overview levels of the first band (inside the file or beside it).
  int overviewCount() const;
  // The window (picture pixels, inside the picture) read into an opaque RGB32 image of the
  // given size (each side at least 1): grey, palette, RGB and RGBA pictures alike. Pixels
  // are picked, never blended, so a colour in the result is a colour of the picture. A null
  // image when the window is empty or the read fails.
  QImage read(const QRect& window, QSize size) const;
  // The whole picture (callers keep this for small pictures).
  QImage readAll() const { return read(QRect(0, 0, width_, height_), QSize(width_, height_)); }

  // Pictures with more pixels than this are read window by window and want overviews.
  static constexpr int64_t kWholePixels = 4096LL * 4096LL;
  // True when a picture that large has no overviews yet.
  bool wantsOverviews() const { return int64_t(width_) * height_ > kWholePixels && overviewCount() == 0; }

private:
  GDALDatasetH ds_ = nullptr;
  int width_ = 0, height_ = 0;
  int bands_ = 0;
  bool palette_ = false;
};

// Builds the overviews of a picture (halving until the smallest side is under 256 pixels) in
// an .ovr file beside it, reporting progress; a cancel raises SilentAbort and leaves no
// overview file. EMapError with GDAL's message when the file cannot take them (a read-only
// folder). Nothing is done for a picture that has overviews.
void BuildOverviews(const QString& path, Progress& progress);

}  // namespace trevanix
