// The georeference readers of pictures. A picture is placed on finite geographic bounds that
// enclose a rectangle, or refused with a message; a placed picture's header file, written and
// read again, places it on the same bounds.
//
// geotiff input: the TIFF file.
// georef input: a choice byte (0 header file, 1 grid bitmap file, 2 world file, 3 ER Mapper
// header, 4 scaled bitmap), then the file; the others sit beside an ordinary 8 x 4 bitmap.
#include "FuzzSupport.h"

#include "base/Errors.h"
#include "base/UserPrompts.h"
#include "images/MapImage.h"

#include <QFile>
#include <cmath>

namespace trevanix::fuzz {

namespace {

// Zone 55 for every zone question, yes to every confirmation, messages dropped.
class ZoneAnswers : public NonInteractivePrompts {
public:
  void information(const QString&) override {}
  bool confirm(const QString&) override { return true; }
  std::optional<QString> inputText(const QString&, const QString&, const QString&) override {
    return QStringLiteral("55");
  }
};

void CheckBounds(const char* harness, const TMapImage& image, const GeorefResult& r) {
  if (!r.placed()) {
    FUZZ_CHECK(harness, !image.IsPlaced(), "an image refused keeps bounds");
    FUZZ_CHECK(harness, r.cancelled || !r.error.isEmpty(), "refused without a message (" + Text(r.source) + ")");
    return;
  }
  const TMapRect& b = image.Bounds;
  const std::string text = std::to_string(b.West) + " " + std::to_string(b.North) + " " + std::to_string(b.East) + " " +
                           std::to_string(b.South) + " from " + Text(r.source);
  FUZZ_CHECK(harness,
             std::isfinite(b.West) && std::isfinite(b.North) && std::isfinite(b.East) && std::isfinite(b.South), text);
  FUZZ_CHECK(harness, b.West >= -180.1 && b.East <= 180.1 && b.South >= -90.1 && b.North <= 90.1, text);
  FUZZ_CHECK(harness, b.West < b.East && b.South < b.North, text);
  FUZZ_CHECK(harness, image.CoordSystem == DefaultCoordSystem(), text);
}

// An ordinary bitmap of 8 x 4 pixels, 8 bits with a grey table.
const std::string& PlainBitmap() {
  static const std::string bytes = [] {
    std::string b(1078 + 8 * 4, '\0');
    auto u32 = [&](size_t at, uint32_t v) {
      for (int i = 0; i < 4; ++i) b[at + size_t(i)] = char((v >> (8 * i)) & 0xFF);
    };
    b[0] = 'B', b[1] = 'M';
    u32(2, uint32_t(b.size())), u32(10, 1078), u32(14, 40), u32(18, 8), u32(22, 4);
    b[26] = 1, b[28] = 8;
    return b;
  }();
  return bytes;
}

// A placed image's header file read back places it on the same bounds.
void CheckHeaderRoundTrip(const char* harness, const TMapImage& image) {
  const QString picture = ScratchDir() + QStringLiteral("/round.bmp");
  WriteFile(picture, PlainBitmap());
  image.WriteHeaderFile(picture);
  TMapImage again;
  const GeorefResult r = again.Georeference(picture, 55);
  RemoveFile(ScratchDir() + QStringLiteral("/round.tvm"));
  FUZZ_CHECK(harness, r.placed() && r.source == QLatin1String("tvm"),
             "the header file written is refused: " + Text(r.error));
  const TMapRect &a = image.Bounds, &b = again.Bounds;
  auto same = [](double x, double y) { return std::fabs(x - y) <= 1e-12 * std::max(1.0, std::fabs(x)); };
  FUZZ_CHECK(harness, same(a.West, b.West) && same(a.North, b.North) && same(a.East, b.East) && same(a.South, b.South),
             "bounds moved in the header file");
  // The reader keeps 999 characters of a value, quotes included.
  if (image.Description.size() <= 997)
    FUZZ_CHECK(harness, again.Description == image.Description,
               "description '" + Text(image.Description) + "' came back as '" + Text(again.Description) + "'");
}

}  // namespace

int FuzzGeotiff(const uint8_t* data, size_t size) {
  constexpr const char* kName = "geotiff";
  ZoneAnswers answers;
  ScopedPrompts scope(answers);
  const QString path = ScratchDir() + QStringLiteral("/g.tif");
  WriteFile(path, std::string_view(reinterpret_cast<const char*>(data), size));
  TMapImage image;
  QStringList report;
  const GeorefResult r = image.Georeference(path, 55, &report);
  CheckBounds(kName, image, r);
  if (r.source == QLatin1String("geotiff")) {
    FUZZ_CHECK(kName, !report.isEmpty(), "no report");
    FUZZ_CHECK(kName,
               r.placed() ? report.last().startsWith(QLatin1String("NW  "))
                          : report.last().startsWith(QLatin1String("ERROR: ")),
               "the report ends with " + Text(report.last()));
  }
  if (r.placed()) CheckHeaderRoundTrip(kName, image);
  return 0;
}

int FuzzGeoref(const uint8_t* data, size_t size) {
  constexpr const char* kName = "georef";
  Input in(data, size);
  const int kind = in.byte() % 5;
  const std::string_view file = in.rest();
  ZoneAnswers answers;
  ScopedPrompts scope(answers);
  const QString dir = ScratchDir();
  static const char* const companions[] = {"tvm", "gbm", "bpw", "ers"};
  for (const char* ext : companions) RemoveFile(dir + QStringLiteral("/p.") + QLatin1String(ext));
  const QString picture = dir + QStringLiteral("/p.bmp");
  if (kind == 4) {
    WriteFile(picture, file);
  } else {
    WriteFile(picture, PlainBitmap());
    WriteFile(dir + QStringLiteral("/p.") + QLatin1String(companions[kind]), file);
  }
  TMapImage image;
  const GeorefResult r = image.Georeference(picture, -1);
  CheckBounds(kName, image, r);
  if (r.placed()) CheckHeaderRoundTrip(kName, image);
  return 0;
}

}  // namespace trevanix::fuzz
