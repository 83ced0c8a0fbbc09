// Drawing a picture into a view: every device pixel against the picture pixel under its
// centre, for pictures kept whole and read window by window.
#include "geo/Projection.h"
#include "images/MapImage.h"

#include <QDir>
#include <QPainter>
#include <QTemporaryDir>
#include <cmath>

#include <gtest/gtest.h>

using namespace trevanix;

namespace {

constexpr QRgb kBackground = 0xFF1020C0;
constexpr int kCanvas = 100;

// Cells of `cell` pixels alternating between two colours, with a different pair in every
// quarter so that a picture turned or shifted by a cell cannot pass.
QImage Checker(int w, int h, int cell, QRgb a = 0xFFE02020, QRgb b = 0xFFFFFFFF) {
  QImage img(w, h, QImage::Format_RGB32);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const bool odd = ((x / cell) + (y / cell)) % 2;
      const int quarter = (x * 2 >= w ? 1 : 0) + (y * 2 >= h ? 2 : 0);
      const QRgb tint = qRgb(0, quarter * 40, 0);
      img.setPixel(x, y, (odd ? b : a) ^ tint);
    }
  return img;
}

struct Fixture {
  QTemporaryDir dir;
  TMapLinear projection;
  Fixture() {
    // The view: longitude 10..50, latitude -40..0 on a canvas of 100 x 100 pixels.
    double x1 = 10, y1 = 0, x2 = 50, y2 = -40;
    projection.SetView(mcWGS84, x1, y1, x2, y2, 0, 0, kCanvas - 1, kCanvas - 1);
  }
  QString Save(const QImage& img, const QString& name) {
    const QString path = QDir(dir.path()).filePath(name);
    EXPECT_TRUE(img.save(path, "BMP"));
    return path;
  }
  QImage Draw(TMapImage& image, const TMapRect& rect) {
    QImage canvas(kCanvas, kCanvas, QImage::Format_RGB32);
    canvas.fill(kBackground);
    QPainter p(&canvas);
    image.Draw(p, QRect(0, 0, kCanvas, kCanvas), TMapRect{10, 0, 50, -40}, rect, 0, mcWGS84, projection);
    return canvas;
  }
};

// Compares every pixel of the canvas with the picture pixel under its centre (the background
// outside the picture; keyed pixels leave the background). Pixels whose centre lies within a
// twentieth of a pixel of a cell edge could go either way and are left out. Returns how many
// pixels showed the picture.
int ExpectPicture(const QImage& canvas, const QImage& picture, const QRectF& box, const std::string& what,
                  std::optional<QRgb> key = std::nullopt) {
  const double kx = picture.width() / box.width(), ky = picture.height() / box.height();
  int shown = 0, wrong = 0;
  for (int y = 0; y < canvas.height(); ++y)
    for (int x = 0; x < canvas.width(); ++x) {
      const double ux = (x + 0.5 - box.left()) * kx, uy = (y + 0.5 - box.top()) * ky;
      auto nearEdge = [](double u, double k) {
        const double f = u - std::floor(u);
        return std::min(f, 1 - f) / k < 0.05;
      };
      if (nearEdge(ux, kx) || nearEdge(uy, ky)) continue;
      QRgb expected = kBackground;
      if (ux > 0 && uy > 0 && ux < picture.width() && uy < picture.height()) {
        expected = picture.pixel(int(ux), int(uy));
        if (key && (expected | 0xFF000000u) == *key)
          expected = kBackground;
        else
          ++shown;
      }
      if (canvas.pixel(x, y) != expected && ++wrong <= 5)
        ADD_FAILURE() << what << ": pixel " << x << "," << y << " is " << std::hex << canvas.pixel(x, y)
                      << " instead of " << expected;
    }
  EXPECT_EQ(wrong, 0) << what;
  return shown;
}

QRectF DeviceBox(TMapProjection& p, const TMapRect& r) {
  QPointF nw, se;
  EXPECT_TRUE(p.MapToPixelF(nw, r.West, r.North));
  EXPECT_TRUE(p.MapToPixelF(se, r.East, r.South));
  return QRectF(nw, se).normalized();
}

struct DrawCase {
  const char* name;
  int width, height, cell;
  TMapRect rect;
};

const DrawCase kCases[] = {
    // the whole picture inside the view: five device pixels a cell
    {"picture inside the view", 5, 5, 1, {20, -10, 30, -20}},
    // the view inside the picture: the whole canvas filled
    {"view inside the picture", 12, 12, 1, {0, 10, 60, -50}},
    // edges that cut picture pixels in part on all four sides
    {"partial pixels at every edge", 7, 9, 1, {9.3, 0.7, 50.9, -40.45}},
    // many picture pixels to a device pixel: cells of four picture pixels, one device pixel each
    {"picture shrunk", 200, 200, 4, {15, -15, 35, -35}},
    // a picture pixel covering most of the view
    {"one pixel larger than the view", 2, 2, 1, {-20, 30, 35, -20}},
};

}  // namespace

TEST(ImageDraw, EveryPixelComesFromThePicturePixelUnderIt) {
  for (const DrawCase& c : kCases) {
    for (const bool whole : {true, false}) {
      Fixture f;
      const QImage picture = Checker(c.width, c.height, c.cell);
      const QString path = f.Save(picture, "p.bmp");
      TMapImage image;
      image.LoadPicture(path, whole ? 1LL << 40 : 0);
      ASSERT_EQ(image.PixelWidth(), c.width);
      ASSERT_EQ(image.PixelHeight(), c.height);
      const std::string what = std::string(c.name) + (whole ? " (whole)" : " (windowed)");
      const QImage canvas = f.Draw(image, c.rect);
      const int shown = ExpectPicture(canvas, picture, DeviceBox(f.projection, c.rect), what);
      EXPECT_GT(shown, 50) << what;
    }
  }
}

TEST(ImageDraw, TransparentColourLeavesTheCanvas) {
  for (const bool whole : {true, false}) {
    Fixture f;
    const QImage picture = Checker(8, 8, 1, 0xFFE02020, 0xFFFFFFFF);
    TMapImage image;
    image.LoadPicture(f.Save(picture, "t.bmp"), whole ? 1LL << 40 : 0);
    image.Transparent = true;
    image.TransparentColour = 0x00FFFFFF;  // white, as a Windows colour
    const TMapRect rect{12.2, -2.1, 47.9, -37.6};
    const QImage canvas = f.Draw(image, rect);
    const int shown = ExpectPicture(canvas, picture, DeviceBox(f.projection, rect), whole ? "whole" : "windowed",
                                    0xFFFFFFFF);
    // Only the key goes: the tinted whites of three quarters are drawn with the reds.
    EXPECT_GT(shown, 5000);
  }
}

TEST(ImageDraw, NothingOutsideTheViewOrWithoutAPicture) {
  Fixture f;
  TMapImage image;
  // No picture loaded: nothing drawn, nothing raised.
  EXPECT_EQ(f.Draw(image, {20, -10, 30, -20}), [] {
    QImage c(kCanvas, kCanvas, QImage::Format_RGB32);
    c.fill(kBackground);
    return c;
  }());
  image.LoadPicture(f.Save(Checker(4, 4, 1), "o.bmp"));
  QImage blank(kCanvas, kCanvas, QImage::Format_RGB32);
  blank.fill(kBackground);
  EXPECT_EQ(f.Draw(image, {60, -10, 70, -20}), blank);        // east of the view
  EXPECT_EQ(f.Draw(image, {20, 30, 30, 10}), blank);          // north of it
  EXPECT_EQ(f.Draw(image, {51.5, -10, 53, -20}), blank);      // just beyond the last pixel column
  EXPECT_EQ(f.Draw(image, kUnplacedRect), blank);             // unplaced
  EXPECT_EQ(f.Draw(image, {30, -20, 30, -20}), blank);        // no area
}

TEST(ImageDraw, PlanReadsOnlyTheVisibleWindow) {
  // A 20,000 pixel wide picture of which the area shows a tenth: the window is that tenth,
  // with the partly visible pixels at both ends.
  const auto plan = PlanImageDraw(QRectF(-900.23, 0, 1000, 100), QRectF(0, 0, 100, 100), 20000, 2000);
  ASSERT_TRUE(plan);
  EXPECT_EQ(plan->source.left(), 18004);  // pixel 18004 starts at device -0.03
  EXPECT_EQ(plan->source.right(), 19999);
  EXPECT_EQ(plan->source.top(), 0);
  EXPECT_EQ(plan->source.height(), 2000);
  EXPECT_NEAR(plan->target.left(), -0.03, 1e-9);
  EXPECT_NEAR(plan->target.right(), 99.77, 1e-9);
  // Zero or negative sizes give no plan rather than a division by zero.
  EXPECT_FALSE(PlanImageDraw(QRectF(0, 0, 0, 10), QRectF(0, 0, 100, 100), 10, 10));
  EXPECT_FALSE(PlanImageDraw(QRectF(0, 0, 10, 10), QRectF(0, 0, 100, 100), 0, 10));
}

TEST(ImageDraw, UnavailablePlaceholder) {
  TMapImage image;
  QImage canvas(200, 120, QImage::Format_RGB32);
  canvas.fill(Qt::white);
  {
    QPainter p(&canvas);
    image.DrawUnavailable(p, QRect(10, 10, 180, 100));
  }
  EXPECT_EQ(canvas.pixel(5, 5), 0xFFFFFFFFu);      // outside: untouched
  EXPECT_EQ(canvas.pixel(189, 109), 0xFF808080u);  // the frame's corner and a diagonal's end
  EXPECT_EQ(canvas.pixel(100, 60), 0xFF808080u);   // the diagonals cross in the middle
  // The text's black box with lime letters in the upper-left corner.
  int black = 0, lime = 0;
  for (int y = 10; y < 24; ++y)
    for (int x = 10; x < 150; ++x) {
      black += canvas.pixel(x, y) == 0xFF000000u;
      lime += canvas.pixel(x, y) == 0xFF00FF00u;
    }
  EXPECT_GT(black, 200);
  EXPECT_GT(lime, 10);
}

TEST(ImageLoad, RefusedFileTypes) {
  QTemporaryDir dir;
  TMapImage image;
  auto message = [&](const QString& name, const QByteArray& bytes) {
    QFile f(QDir(dir.path()).filePath(name));
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
    f.close();
    try {
      image.LoadPicture(f.fileName());
    } catch (const Exception& e) {
      return e.message();
    }
    return QStringLiteral("loaded");
  };
  EXPECT_EQ(message("a.gif", "GIF89a"), "GIF file support not available");
  EXPECT_EQ(message("a.png", "x"), ".png is not a recognised file extension.");
  EXPECT_TRUE(message("broken.jpg", "not a jpeg").startsWith("Error loading image \""));
  EXPECT_TRUE(message("a.ecw", "not ecw").startsWith("ECW pictures cannot be read"));
  EXPECT_TRUE(image.IsEmpty());
  EXPECT_EQ(image.PixelWidth(), 0);
}
