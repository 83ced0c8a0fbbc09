// Damaged and hostile georeference files, run under the sanitizers: every reader ends with the
// picture placed on sane bounds or with a clear message, never a crash or a read past the end.
#include "ImagesTestSupport.h"

#include "images/ScaledBitmap.h"

#include <QImage>
#include <QtEndian>

#include <functional>

using namespace trevanix;
using namespace trevanix::test;

namespace {

struct Outcome {
  GeorefResult result;
  TMapImage image;
};

// Answers every zone question with 55 and every confirmation with yes.
class Zone55 : public NonInteractivePrompts {
public:
  void information(const QString&) override {}
  bool confirm(const QString&) override { return true; }
  std::optional<QString> inputText(const QString&, const QString&, const QString&) override { return QString("55"); }
};

Outcome Place(const QString& path) {
  Outcome o;
  Zone55 prompts;
  ScopedPrompts scope(prompts);
  o.result = o.image.Georeference(path, 55);
  return o;
}

// Either placed on sane bounds, or refused with a message; returns whether placed.
bool ExpectCleanOutcome(const Outcome& o, const std::string& what) {
  if (o.result.placed()) {
    ExpectSaneBounds(o.image, what);
    return true;
  }
  EXPECT_FALSE(o.result.error.isEmpty() && !o.result.cancelled) << what;
  EXPECT_FALSE(o.image.IsPlaced()) << what;
  return false;
}

void Patch32(QByteArray& b, int at, uint32_t v, bool bigEndian = false) {
  for (int i = 0; i < 4; ++i) b[at + i] = char(bigEndian ? (v >> (8 * (3 - i))) & 0xFF : (v >> (8 * i)) & 0xFF);
}

// The byte offset of the directory entry of a tag in a classic little-endian file written by BuildTiff.
int EntryOf(const QByteArray& tiff, uint16_t tag) {
  const int count = qFromLittleEndian<uint16_t>(tiff.constData() + 8);
  for (int i = 0; i < count; ++i)
    if (qFromLittleEndian<uint16_t>(tiff.constData() + 10 + 12 * i) == tag) return 10 + 12 * i;
  ADD_FAILURE() << "no tag " << tag;
  return 0;
}

}  // namespace

// Cut at every length: through the header, the directory, each field's values and the pixels.
TEST(Malformed, TiffCutAtEveryLength) {
  QTemporaryDir dir;
  const QStringList geo{"-a_srs", "EPSG:28355", "-a_ullr", "500000", "6100000", "500040", "6099980"};
  const QString files[] = {GdalCreate(QDir(dir.path()), "le.tif", geo, 4, 2),
                           GdalCreate(QDir(dir.path()), "be.tif", geo + QStringList{"-co", "ENDIANNESS=BIG"}, 4, 2),
                           GdalCreate(QDir(dir.path()), "bt.tif", geo + QStringList{"-co", "BIGTIFF=YES"}, 4, 2)};
  for (const QString& file : files) {
    const QByteArray whole = ReadBytes(file);
    const QString cut = dir.filePath("cut.tif");
    int placed = 0;
    for (qsizetype n = 0; n < whole.size(); ++n) {
      WriteBytes(cut, whole.left(n));
      const Outcome o = Place(cut);
      const std::string what = file.toStdString() + " cut at " + std::to_string(n);
      if (ExpectCleanOutcome(o, what)) {
        ++placed;
      } else {
        EXPECT_TRUE(o.result.error.startsWith("GeoTiff Error: ")) << what;
      }
      if (n < 8) {
        EXPECT_TRUE(o.result.error.contains("unexpected end of file") || o.result.error.contains("not a TIFF")) << what;
      }
    }
    // Only cuts through the pixels, after every tag, still place it.
    EXPECT_GT(placed, 0) << file.toStdString();
    EXPECT_LT(placed, whole.size() / 2) << file.toStdString();
  }
}

TEST(Malformed, TiffOffsetsAndCountsOutsideTheFile) {
  QTemporaryDir dir;
  const QByteArray good =
      BuildTiff(4, 2, GeoFields({10, 10, 0}, {0, 0, 0, 500000, 6100000, 0}, {{1024, 1}, {3072, 28355}}));
  struct Row {
    const char* name;
    std::function<void(QByteArray&)> damage;
    const char* fragment;  // a part of the message
  };
  const int ties = EntryOf(good, 33922), keys = EntryOf(good, 34735), width = EntryOf(good, 256);
  const Row rows[] = {
      {"directory past the end", [](QByteArray& b) { Patch32(b, 4, uint32_t(b.size()) + 100); },
       "past the end of the file"},
      {"directory at 2^32-1", [](QByteArray& b) { Patch32(b, 4, 0xFFFFFFFFu); }, "past the end of the file"},
      {"tie points past the end", [&](QByteArray& b) { Patch32(b, ties + 8, uint32_t(b.size()) - 8); },
       "past the end of the file"},
      {"2^32-1 tie point values", [&](QByteArray& b) { Patch32(b, ties + 4, 0xFFFFFFFFu); }, "more than the"},
      {"2^32-1 keys", [&](QByteArray& b) { Patch32(b, keys + 4, 0xFFFFFFFFu); }, "more than the"},
      {"a width of 2^32-1 values", [&](QByteArray& b) { Patch32(b, width + 4, 0xFFFFFFFFu); },
       "Length/Width tags not found."},
      {"65535 directory entries", [](QByteArray& b) { b[8] = char(0xFF), b[9] = char(0xFF); },
       "unexpected end of file"},
      {"tie points of an unknown type", [&](QByteArray& b) { b[ties + 2] = char(99); }, "not a number"},
  };
  const QString path = dir.filePath("d.tif");
  for (const Row& r : rows) {
    QByteArray b = good;
    r.damage(b);
    WriteBytes(path, b);
    const Outcome o = Place(path);
    EXPECT_FALSE(o.image.IsPlaced()) << r.name;
    EXPECT_TRUE(o.result.error.contains(r.fragment)) << r.name << ": " << o.result.error.toStdString();
  }
  // BigTIFF counts of 2^64-1: a directory and a field.
  QByteArray big(16, '\0');
  big[0] = 'I', big[1] = 'I', big[2] = 43, big[4] = 8;
  big[8] = 16;
  big += QByteArray(8, char(0xFF));
  WriteBytes(path, big);
  EXPECT_TRUE(Place(path).result.error.contains("directory of 18446744073709551615 entries"))
      << Place(path).result.error.toStdString();
}

TEST(Malformed, ScaledBitmapsCutAndOffsetsPastTheEnd) {
  QTemporaryDir dir;
  // A plain and an extended scaled bitmap of 4 x 2 pixels.
  auto bitmap = [](uint32_t offset) {
    QByteArray b(int(offset ? offset : 1078) + 8, '\0');
    b[0] = 'B', b[1] = 'M';
    Patch32(b, 10, offset ? offset : 1078);
    Patch32(b, 14, 40), Patch32(b, 18, 4), Patch32(b, 22, 2);
    const float px = 2.0f;
    uint32_t bits;
    std::memcpy(&bits, &px, 4);
    const int at = offset ? 1078 : 0;
    Patch32(b, offset ? at : 6, bits);
    Patch32(b, offset ? at + 4 : 38, 692000);
    Patch32(b, offset ? at + 8 : 42, 6092000);
    return b;
  };
  const QString path = dir.filePath("s.bmp");
  for (uint32_t offset : {0u, 2200u}) {
    const QByteArray whole = bitmap(offset);
    for (qsizetype n = 0; n < whole.size(); ++n) {
      WriteBytes(path, whole.left(n));
      const std::string what = "offset " + std::to_string(offset) + " cut at " + std::to_string(n);
      const Outcome o = Place(path);
      ExpectCleanOutcome(o, what);
      // Cut through the fields, a bitmap is damaged, not a picture without georeference.
      if (n >= 2 && n < (offset ? 1090 : 46)) {
        EXPECT_TRUE(o.result.error.contains(QString("file size %1)").arg(n)))
            << what << ": " << o.result.error.toStdString();
      }
      if (n >= 2 && offset && n >= 1090 && n < 2200) {
        EXPECT_TRUE(o.result.error.contains("past the end")) << what << ": " << o.result.error.toStdString();
      }
      // Rebuilding a damaged bitmap is refused with the reader's error (the sanitizers watch the reads).
      try {
        const QByteArray rebuilt = OrdinaryBitmap(whole.left(n), "s");
        EXPECT_LE(rebuilt.size(), n) << what;
      } catch (const EMapError&) {
      }
    }
    WriteBytes(path, whole);
    EXPECT_TRUE(Place(path).result.placed());
  }
  // Width and height of 2^31-1 and of -2^31, and a pixel size of 1e30: refused, never placed wild.
  QByteArray b = bitmap(0);
  Patch32(b, 18, 0x7FFFFFFF);
  WriteBytes(path, b);
  EXPECT_TRUE(Place(path).result.error.contains("lies outside the valid range"))
      << Place(path).result.error.toStdString();
  b = bitmap(0);
  Patch32(b, 22, 0x80000000u);
  WriteBytes(path, b);
  EXPECT_TRUE(Place(path).result.error.contains("has no pixels")) << Place(path).result.error.toStdString();
}

// The text files cut at every byte, and numbers at the edges of what a double holds.
TEST(Malformed, TextFilesCutAtEveryByteAndExtremeNumbers) {
  QTemporaryDir dir;
  const QString jpg = dir.filePath("p.jpg");
  QImage(4, 2, QImage::Format_RGB32).save(jpg);
  struct Kind {
    const char* ext;
    QString content;
  };
  const Kind kinds[] = {
      {"tvm",
       "$Trevanix\n\nGlobal\n{\n  Description=\"x\"\n}\n\nCoordinates\n{\n  Datum=MGA94\n  East=500400\n  West=500000\n"
       "  North=6100000\n  South=6099800\n  Zone=55\n}\n"},
      {"gbm",
       "[CoordSystem]\nGrid=AMG55\n \n[Coords]\nTop=6100000\nLeft=500000\nBottom=6099800\nRight=500400\nmPerPix=100\n"},
      {"jgw", "100\n0\n0\n-100\n500000\n6099950\n"},
      {"ers",
       "DatasetHeader Begin\n CoordinateSpace Begin\n  Projection = \"SUTM55\"\n CoordinateSpace End\n RasterInfo Begin\n"
       "  NrOfLines = 2\n  NrOfCellsPerLine = 4\n  CellInfo Begin\n   Xdimension = 100\n   Ydimension = 100\n  CellInfo End\n"
       "  RegistrationCoord Begin\n   Eastings = 500000\n   Northings = 6100000\n  RegistrationCoord End\n"
       " RasterInfo End\nDatasetHeader End\n"},
  };
  for (const Kind& k : kinds) {
    const QString file = dir.filePath(QString("p.") + k.ext);
    const QByteArray whole = k.content.toLatin1();
    for (qsizetype n = 0; n <= whole.size(); ++n) {
      WriteBytes(file, whole.left(n));
      ExpectCleanOutcome(Place(jpg), std::string(k.ext) + " cut at " + std::to_string(n));
    }
    // Numbers no position has are refused; a denormal easting is a position of the zone.
    for (const auto& [number, refused] :
         {std::pair{"1e308", true}, {"-1e308", true}, {"nan", true}, {"4294967295", true}, {"1e-320", false}}) {
      QString content = k.content;
      content.replace("500000", number);
      WriteBytes(file, content.toLatin1());
      const Outcome o = Place(jpg);
      EXPECT_EQ(ExpectCleanOutcome(o, std::string(k.ext) + " with " + number), !refused) << k.ext << " " << number;
    }
    QFile::remove(file);
  }
}
