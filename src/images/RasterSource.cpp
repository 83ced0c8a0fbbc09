/*
 * Opens a picture through GDAL and reads windows of it, scaled by picking pixels, into opaque
 * RGB32 images; BuildOverviews writes reduced levels beside a picture with progress and
 * cancelling. InitGdal runs before any GDAL call, and each call sequence sits under a QuietGdal
 * after CPLErrorReset, so GdalMessage reports only the current failure. The constructor caches
 * size, band count and whether band 1 is a palette index, and read uses that flag to choose
 * between a colour-table lookup and a direct band interleave.
 */
#include "images/RasterSource.h"

#include "base/Errors.h"

#include <QFile>
#include <algorithm>
#include <cpl_conv.h>
#include <cpl_error.h>
#include <gdal.h>
#include <vector>

namespace trevanix {

namespace {

// GDAL once per process: every driver, a block cache small enough for the memory bound, and
// no side files written beside the user's pictures.
void InitGdal() {
  // A function-local static is initialised exactly once, even under concurrent first calls, so
  // later calls do nothing.
  static const bool done = [] {
    CPLSetConfigOption("GDAL_PAM_ENABLED", "NO");
    GDALAllRegister();
    // 64 << 20 is 67,108,864 bytes, a 64 MiB block cache.
    GDALSetCacheMax64(int64_t(64) << 20);
    return true;
  }();
  (void)done;
}

// GDAL's messages are taken from CPLGetLastErrorMsg into ours instead of going to stderr.
struct QuietGdal {
  // The destructor pops the handler, so an exception leaving the scope still restores the previous
  // one.
  QuietGdal() { CPLPushErrorHandler(CPLQuietErrorHandler); }
  ~QuietGdal() { CPLPopErrorHandler(); }
  QuietGdal(const QuietGdal&) = delete;
  QuietGdal& operator=(const QuietGdal&) = delete;
};

QString GdalMessage(const QString& fallback) {
  const char* m = CPLGetLastErrorMsg();
  // A null or empty message gives the fallback text.
  return m && *m ? QString::fromUtf8(m) : fallback;
}

}  // namespace

RasterSource::RasterSource(const QString& path) {
  InitGdal();
  const QuietGdal quiet;
  CPLErrorReset();
  ds_ = GDALOpen(QFile::encodeName(path).constData(), GA_ReadOnly);
  if (!ds_) throw EMapError(GdalMessage(QStringLiteral("The picture cannot be read")));
  width_ = GDALGetRasterXSize(ds_);
  height_ = GDALGetRasterYSize(ds_);
  bands_ = GDALGetRasterCount(ds_);
  // The destructor does not run when a constructor throws, so the dataset is closed here first.
  if (width_ <= 0 || height_ <= 0 || bands_ <= 0) {
    GDALClose(ds_);
    ds_ = nullptr;
    throw EMapError(QStringLiteral("The picture has no pixels"));
  }
  GDALRasterBandH first = GDALGetRasterBand(ds_, 1);
  // Palette lookup is used only with one or two bands whose first band is a palette index with a
  // colour table.
  palette_ = bands_ < 3 && GDALGetRasterColorInterpretation(first) == GCI_PaletteIndex &&
             GDALGetRasterColorTable(first) != nullptr;
}

RasterSource::~RasterSource() {
  if (ds_) GDALClose(ds_);
}

// ds_ is never null here, because the constructor throws rather than leave it so.
int RasterSource::overviewCount() const { return GDALGetOverviewCount(GDALGetRasterBand(ds_, 1)); }

QImage RasterSource::read(const QRect& window, QSize size) const {
  // The window is clipped to the picture: (-10, 0, 100, 100) on a 50 by 50 picture becomes (0, 0,
  // 50, 50).
  const QRect w = window & QRect(0, 0, width_, height_);
  if (w.isEmpty() || size.width() < 1 || size.height() < 1) return {};
  QImage out(size, QImage::Format_RGB32);
  if (out.isNull()) return {};
  // The band read below writes three bytes of each four, so this fill provides the 0xFF alpha
  // byte.
  out.fill(0xFF000000u);
  GDALRasterIOExtraArg extra;
  INIT_RASTERIO_EXTRA_ARG(extra);
  extra.eResampleAlg = GRIORA_NearestNeighbour;
  const int bw = size.width(), bh = size.height();
  const QuietGdal quiet;
  CPLErrorReset();
  if (palette_) {
    // One byte per output pixel; the size_t product keeps bw * bh from overflowing int.
    std::vector<uint8_t> index(size_t(bw) * bh);
    if (GDALRasterIOEx(GDALGetRasterBand(ds_, 1), GF_Read, w.x(), w.y(), w.width(), w.height(), index.data(), bw, bh,
                       GDT_Byte, 1, bw, &extra) != CE_None)
      return {};
    GDALColorTableH table = GDALGetRasterColorTable(GDALGetRasterBand(ds_, 1));
    const int entries = GDALGetColorEntryCount(table);
    QRgb colours[256];
    // All 256 slots are filled so any index byte is valid; indexes past the table's entry count
    // become black.
    for (int i = 0; i < 256; ++i) {
      GDALColorEntry e{0, 0, 0, 255};
      if (i < entries) GDALGetColorEntryAsRGB(table, i, &e);
      colours[i] = qRgb(e.c1, e.c2, e.c3);
    }
    for (int y = 0; y < bh; ++y) {
      auto* line = reinterpret_cast<QRgb*>(out.scanLine(y));
      const uint8_t* src = index.data() + size_t(y) * bw;
      for (int x = 0; x < bw; ++x) line[x] = colours[src[x]];
    }
    return out;
  }
  // RGB32 keeps each pixel as the bytes B, G, R, 0xFF in memory (little-endian): the bands are
  // read straight into their places.
  int map[3] = {3, 2, 1};
  if (bands_ < 3) map[0] = map[1] = map[2] = 1;
  static_assert(Q_BYTE_ORDER == Q_LITTLE_ENDIAN, "the band layout assumes little-endian pixels");
  // Pixel spacing 4 and band spacing 1 put band k at byte k of each pixel.
  if (GDALDatasetRasterIOEx(ds_, GF_Read, w.x(), w.y(), w.width(), w.height(), out.bits(), bw, bh, GDT_Byte, 3, map, 4,
                            out.bytesPerLine(), 1, &extra) != CE_None)
    return {};
  return out;
}

void BuildOverviews(const QString& path, Progress& progress) {
  InitGdal();
  const QuietGdal quiet;
  CPLErrorReset();
  GDALDatasetH ds = GDALOpen(QFile::encodeName(path).constData(), GA_ReadOnly);
  if (!ds) throw EMapError(GdalMessage(QStringLiteral("The picture cannot be read")));
  struct Closer {
    GDALDatasetH ds;
    ~Closer() {
      if (ds) GDALClose(ds);
    }
  } closer{ds};
  // A picture without bands, or one that already has overviews, gets nothing written.
  if (GDALGetRasterCount(ds) < 1 || GDALGetOverviewCount(GDALGetRasterBand(ds, 1)) > 0) return;
  std::vector<int> levels;
  // For 10000 by 6000: 6000/2 = 3000 down to 6000/32 = 187, which is under 256, so the levels are
  // 2, 4, 8, 16 and 32.
  for (int f = 2; f < 1 << 16; f *= 2) {
    levels.push_back(f);
    if (std::min(GDALGetRasterXSize(ds), GDALGetRasterYSize(ds)) / f < 256) break;
  }
  // Compressed overviews: JPEG in YCbCr for 8-bit RGB photos (a fraction of the picture's
  // size), lossless DEFLATE for everything else.
  const bool photo = GDALGetRasterCount(ds) == 3 && GDALGetRasterDataType(GDALGetRasterBand(ds, 1)) == GDT_Byte;
  // Config options are set only for this thread and cleared on scope exit.
  struct Option {
    const char* key;
    Option(const char* k, const char* value) : key(k) { CPLSetThreadLocalConfigOption(key, value); }
    ~Option() { CPLSetThreadLocalConfigOption(key, nullptr); }
  };
  const Option compress("COMPRESS_OVERVIEW", photo ? "JPEG" : "DEFLATE");
  const Option photometric("PHOTOMETRIC_OVERVIEW", photo ? "YCBCR" : nullptr);
  const Option interleave("INTERLEAVE_OVERVIEW", "PIXEL");
  const Option quality("JPEG_QUALITY_OVERVIEW", "90");
  constexpr int64_t kSteps = 1000;
  bool cancelled = false;
  struct Feed {
    ProgressStep* step;
    bool* cancelled;
  };
  // The captureless lambda converts to a C function pointer. SilentAbort is caught here rather
  // than thrown through GDAL's C frames, and returning 0 makes GDAL stop.
  const GDALProgressFunc report = [](double done, const char*, void* data) -> int {
    auto* feed = static_cast<Feed*>(data);
    try {
      feed->step->report(int64_t(std::clamp(done, 0.0, 1.0) * kSteps));
    } catch (const SilentAbort&) {
      *feed->cancelled = true;
      return 0;
    }
    return 1;
  };
  QString failure;
  try {
    RunWithProgress(progress, QStringLiteral("Building overviews..."), path, kSteps, QStringLiteral("Overviews"),
                    [&](ProgressStep& step) {
      Feed feed{&step, &cancelled};
      const CPLErr e = GDALBuildOverviews(ds, "AVERAGE", int(levels.size()), levels.data(), 0, nullptr, report, &feed);
      // The cancel is raised only after GDAL has returned.
      if (cancelled) throw SilentAbort();
      if (e != CE_None) failure = GdalMessage(QStringLiteral("GDAL failed"));
    });
  } catch (const SilentAbort&) {
    // The dataset is closed before the partial .ovr is removed, and closer is cleared so it is not
    // closed twice.
    GDALClose(ds);
    closer.ds = nullptr;
    QFile::remove(path + QStringLiteral(".ovr"));
    throw;
  }
  if (!failure.isEmpty())
    throw EMapError(QStringLiteral("Overviews of \"%1\" could not be built: %2").arg(path, failure));
}

}  // namespace trevanix
