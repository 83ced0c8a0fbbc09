// Times drawing a large georeferenced picture, offscreen: building its overviews as the import
// does (once, when it has none), opening it, then drawing a 1000 x 800 view of it at full
// extent and at 1:1 in its north-west corner, as the map view draws an Image object. Prints
// milliseconds per step and the peak resident memory of the process.
//   image_probe PICTURE WEST NORTH EAST SOUTH [RUNS]
#include "ProcessStatus.h"
#include "geo/Projection.h"
#include "images/MapImage.h"
#include "images/RasterSource.h"

#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

using trevanix::bench::StatusKb;

int main(int argc, char** argv) {
  using namespace trevanix;
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  if (argc != 6 && argc != 7) {
    std::fprintf(stderr, "usage: image_probe PICTURE WEST NORTH EAST SOUTH [RUNS]\n");
    return 2;
  }
  const TMapRect rect{std::atof(argv[2]), std::atof(argv[3]), std::atof(argv[4]), std::atof(argv[5])};
  const int runs = argc == 7 ? std::max(1, std::atoi(argv[6])) : 5;
  constexpr int kW = 1000, kH = 800;
  QImage canvas(kW, kH, QImage::Format_RGB32);

  QElapsedTimer clock;
  clock.start();
  {
    NullProgress progress;
    BuildOverviews(QString::fromLocal8Bit(argv[1]), progress);
  }
  std::printf("overviews (once, at import): %.1f s\n", clock.nsecsElapsed() / 1e9);
  const long afterOverviews = StatusKb("VmHWM:");
  clock.restart();
  TMapImage image;
  image.LoadPicture(QString::fromLocal8Bit(argv[1]));
  const double openMs = clock.nsecsElapsed() / 1e6;
  std::printf("open: %.1f ms (%d x %d pixels, %s)\n", openMs, image.PixelWidth(), image.PixelHeight(),
              image.Bitmap.isNull() ? "read window by window" : "held whole");

  auto draw = [&](const char* name, TMapRect view) {
    TMapLinear projection;
    projection.SetView(mcWGS84, view.West, view.North, view.East, view.South, 0, 0, kW - 1, kH - 1);
    std::vector<double> ms;
    for (int i = 0; i < runs; ++i) {
      canvas.fill(Qt::white);
      clock.restart();
      {
        QPainter p(&canvas);
        image.Draw(p, QRect(0, 0, kW, kH), view, rect, 0, mcWGS84, projection);
      }
      ms.push_back(clock.nsecsElapsed() / 1e6);
    }
    const double first = ms.front();
    std::sort(ms.begin(), ms.end());
    std::printf("%s: first %.1f ms, median %.1f ms, worst %.1f ms over %d draws\n", name, first, ms[ms.size() / 2],
                ms.back(), runs);
  };
  draw("full extent", rect);
  const double px = (rect.East - rect.West) / image.PixelWidth(), py = (rect.North - rect.South) / image.PixelHeight();
  draw("1:1 north-west corner", TMapRect{rect.West, rect.North, rect.West + kW * px, rect.North - kH * py});
  std::printf("resident memory: now %ld MB, peak %ld MB (peak while building overviews %ld MB)\n",
              StatusKb("VmRSS:") / 1024, StatusKb("VmHWM:") / 1024, afterOverviews / 1024);
  return 0;
}
