// Damaged shapefiles and tables: each gives a message naming the file and the place, nothing
// of the file stays in the map, and nothing reads outside the data (run under the sanitizers).
#include "FormatsTestSupport.h"
#include "base/BinaryReader.h"
#include "formats/ShapeFormat.h"

#include <QFileInfo>
#include <functional>

namespace trevanix::test {
namespace {

// Reads a whole file into memory; a failed open is reported without stopping the test, which then
// goes on with whatever readAll returns.
QByteArray Slurp(const QString& path) {
  QFile f(path);
  EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << path.toStdString();
  return f.readAll();
}

// Truncate makes each damaged copy hold exactly the given bytes; a failed open ends only this
// helper, because the fatal assertion returns from the function it is in.
void Spill(const QString& path, const QByteArray& bytes) {
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
  f.write(bytes);
}

// Overwrites four existing bytes in place, most significant first; 9995 (0x270B) becomes 00 00 27
// 0B, and the array size never changes.
void PutBE(QByteArray& b, qsizetype at, int32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = char((uint32_t(v) >> (24 - 8 * i)) & 0xFF);
}
// Least significant byte first; the cast to uint32_t turns -5 into FB FF FF FF.
void PutLE(QByteArray& b, qsizetype at, int32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = char((uint32_t(v) >> (8 * i)) & 0xFF);
}
// Only the low 16 bits are kept, so 60000 (0xEA60) is written as 60 EA.
void PutLE16(QByteArray& b, qsizetype at, int v) {
  b[at] = char(v & 0xFF);
  b[at + 1] = char((v >> 8) & 0xFF);
}
// Each char is first taken as uint8_t, so bytes of 0x80 and above are not sign-extended into the
// higher bits; 00 00 00 32 gives 50.
int32_t GetBE(const QByteArray& b, qsizetype at) {
  return int32_t(uint32_t(uint8_t(b[at])) << 24 | uint32_t(uint8_t(b[at + 1])) << 16 | uint32_t(uint8_t(b[at + 2])) << 8 |
                 uint32_t(uint8_t(b[at + 3])));
}

// Index entries are counted in 16-bit words, hence the doubling in Record: the entry 50 for record
// 1 puts it at byte 100. When dropIndex is set, no .shx is written, so the reader has to walk the
// main file.
struct Files {
  QByteArray shp, shx, dbf;
  bool dropIndex = false;
  // Byte offset of record n (from 1) in the main file, from the index.
  qsizetype Record(int n) const { return qsizetype(GetBE(shx, 100 + 8 * (n - 1))) * 2; }
};

// The damage function edits a fresh copy of the good files; the message must contain every text in
// words, plus the damaged file's name.
struct Case {
  const char* name;
  std::function<void(Files&)> damage;
  const char* file;                 // extension of the file the message must name
  std::vector<const char*> words;   // further texts the message must hold
};

// A five-byte buffer drives the reader through each kind of failure: u16le consumes 01 02 as
// 0x0201 and leaves the position at 2, where only 3 bytes remain.
TEST(BinaryReaderTest, GettersStopAtTheEndAndNameTheFileAndPlace) {
  const QByteArray bytes("\x01\x02\x03\x04\x05", 5);
  BinaryReader in(bytes, "farm.bin");
  EXPECT_EQ(in.u16le(), 0x0201);
  in.setContext("record 3");
  try {
    // Four bytes are asked for at offset 2 but only 3 are left, so this must throw with the file
    // name and the context set just above.
    in.u32be();
    FAIL() << "read past the end";
  } catch (const EMapError& e) {
    EXPECT_EQ(e.message(), "farm.bin, record 3: unexpected end of file, 4 bytes needed, 3 left (offset 2, file size 5)");
  }
  EXPECT_EQ(in.pos(), 2);  // a failed read moves nothing
  EXPECT_THROW(in.requireRemaining(-1), EMapError);
  EXPECT_THROW(in.seek(6), EMapError);
  // Offset 4 plus 2 bytes would end at 6, past the 5-byte size; the next range ends exactly at 5
  // and is accepted.
  EXPECT_THROW(in.requireRange(4, 2), EMapError);
  EXPECT_NO_THROW(in.requireRange(4, 1));
  // Byte 2 holds 3, so this proves that none of the failed calls above moved the position.
  EXPECT_EQ(in.u8(), 3);
}

TEST(ShapeMalformed, EachDamageGivesItsMessageAndLeavesTheMapAsItWas) {
  // In the main-file cases, Record(n)+8 skips the record header; from there, +36 is the part
  // count, +40 the point count, and +44, +48 the first and second part starts.
  const std::vector<Case> cases = {
      {"truncated header", [](Files& f) { f.shp.truncate(50); }, "shp",
       {"This doesn't appear to be a valid .SHP file", "shorter than its header"}},
      {"wrong file code", [](Files& f) { PutBE(f.shp, 0, 9995); }, "shp", {"valid .SHP file", "file code 9995"}},
      {"wrong version", [](Files& f) { PutLE(f.shp, 28, 999); }, "shp", {"version 999"}},
      {"file cut inside a record", [](Files& f) { f.shp.chop(20); }, "shp", {"the header gives a length"}},
      {"record length past the end (walked)",
       [](Files& f) {
         // The length field of record 2 is made far larger than the file.
         PutBE(f.shp, f.Record(2) + 4, 0x01000000);
         f.dropIndex = true;
       },
       "shp", {"record 2", "unexpected end of file"}},
      {"negative part index", [](Files& f) { PutLE(f.shp, f.Record(2) + 8 + 44 + 4, -5); }, "shp",
       {"record 2", "part 2 starts at point -5"}},
      {"part index past the points", [](Files& f) { PutLE(f.shp, f.Record(2) + 8 + 44 + 4, 1000); }, "shp",
       {"record 2", "part 2 starts at point 1000"}},
      // Part tables that would leave points out or make empty parts.
      {"first part after point 0", [](Files& f) { PutLE(f.shp, f.Record(1) + 8 + 44, 1); }, "shp",
       {"record 1", "part 1 starts at point 1, outside 0..0"}},
      {"two parts at the same point", [](Files& f) { PutLE(f.shp, f.Record(2) + 8 + 44 + 4, 0); }, "shp",
       {"record 2", "part 2 starts at point 0, outside 1.."}},
      {"points in no part", [](Files& f) { PutLE(f.shp, f.Record(1) + 8 + 36, 0); }, "shp",
       {"record 1", "points in no part"}},
      {"negative point count", [](Files& f) { PutLE(f.shp, f.Record(1) + 8 + 40, -1); }, "shp",
       {"record 1", "negative part or point count"}},
      {"point count past the record", [](Files& f) { PutLE(f.shp, f.Record(1) + 8 + 40, 0x7fffffff); }, "shp",
       {"record 1", "unexpected end of file"}},
      {"dBase header longer than the file", [](Files& f) { PutLE16(f.dbf, 8, 60000); }, "dbf",
       {"dBase header", "past the end of the file"}},
      {"dBase record count past the end", [](Files& f) { PutLE(f.dbf, 4, 1000000); }, "dbf",
       {"1000000 records", "do not fit"}},
      {"dBase field past the record", [](Files& f) { f.dbf[32 + 16] = char(250); }, "dbf",
       {"field descriptor 1", "past the record length"}},
      {"dBase file cut short", [](Files& f) { f.dbf.truncate(20); }, "dbf", {"dBase header", "unexpected end of file"}},
  };

  QTemporaryDir tmp;
  const QDir dir(tmp.path());
  const QString good = MakeShapefile(dir, "polygons.geojson", "good");
  const Files original{Slurp(good), Slurp(dir.filePath("good.shx")), Slurp(dir.filePath("good.dbf"))};
  // The 100-byte header is 50 words, so a good index must point record 1 there; the Record offsets
  // used by the cases depend on this.
  ASSERT_EQ(GetBE(original.shx, 100), 50);  // the first record right after the header

  ScriptedPrompts prompts;
  ScopedPrompts scoped(prompts);
  NullProgress progress;
  TMapManager manager;
  manager.UseDatabase = false;
  // One map serves every case, which is why each case must leave it with no layer groups.
  TMap* map = TMap::Create(manager);
  int n = 0;
  for (const Case& c : cases) {
    // Starting from the untouched copy keeps each case's damage from adding to the last one's.
    Files f = original;
    c.damage(f);
    // bad1, bad2 and so on give each case its own name, so a message naming an earlier file would
    // fail the check.
    const QString base = QStringLiteral("bad%1").arg(++n);
    Spill(dir.filePath(base + ".shp"), f.shp);
    if (!f.dropIndex) Spill(dir.filePath(base + ".shx"), f.shx);
    Spill(dir.filePath(base + ".dbf"), f.dbf);
    // The replies are reset before each read so that no case uses a reply left over from another.
    prompts.replies.clear();
    prompts.reply(QStringList{"paddock"});
    ImportTarget target;
    target.map = map;
    // QLatin1String makes this compare text rather than pointers.
    if (c.file == QLatin1String("dbf")) {
      // A damaged table costs the labels, not the shapes: the user is told why.
      prompts.messages.clear();
      const ImportSummary s = ShapeImporter().read(dir.filePath(base + ".shp"), target, prompts, progress);
      EXPECT_EQ(s.layers.size(), 1u) << c.name;  // the shapes, no label layer
      EXPECT_GT(s.objects, 0) << c.name;
      // value(0) gives an empty string if no message came, so the checks below fail instead of
      // indexing past the end.
      const QString m = prompts.messages.value(0);
      EXPECT_TRUE(m.contains(base + ".dbf")) << c.name << ": " << m.toStdString();
      for (const char* w : c.words) EXPECT_TRUE(m.contains(QString::fromUtf8(w))) << c.name << ": " << m.toStdString();
      while (map->LayerGroups().Count() > 0) map->LayerGroups()[0]->Destroy();
      continue;
    }
    // Damage to the main file must abort the read; reaching the next line means no error was
    // raised.
    try {
      ShapeImporter().read(dir.filePath(base + ".shp"), target, prompts, progress);
      ADD_FAILURE() << c.name << ": no error";
    } catch (const EMapError& e) {
      const std::string m = e.message().toStdString();
      EXPECT_TRUE(e.message().contains(base + "." + c.file)) << c.name << ": " << m;
      for (const char* w : c.words) EXPECT_TRUE(e.message().contains(QString::fromUtf8(w))) << c.name << ": " << m;
    }
    // A failed read must leave nothing of the file in the shared map.
    EXPECT_EQ(map->LayerGroups().Count(), 0) << c.name;
  }
}

// An index that disagrees with the main file is passed over: the main file's records are read
// in order, as other readers do, and a note names the index.
TEST(ShapeMalformed, AnIndexThatDisagreesGivesWayToTheMainFile) {
  const std::vector<std::pair<const char*, std::function<void(Files&)>>> cases = {
      {"record length past the end", [](Files& f) { PutBE(f.shx, 100 + 8 + 4, 0x01000000); }},
      {"offset before the header", [](Files& f) { PutBE(f.shx, 100, 10); }},
      {"offset of another record", [](Files& f) { PutBE(f.shx, 100 + 8, GetBE(f.shx, 100)); }},
      {"one record missing",
       [](Files& f) {
         // Drops the last 8-byte entry and rewrites the length field at byte 24 in words; for
         // instance, a 124-byte index cut to 116 gives 58.
         f.shx.chop(8);
         PutBE(f.shx, 24, int32_t(f.shx.size() / 2));
       }},
      {"not an index at all", [](Files& f) { PutBE(f.shx, 0, 1234); }},
  };
  QTemporaryDir tmp;
  const QDir dir(tmp.path());
  const QString good = MakeShapefile(dir, "polygons.geojson", "good");
  const Files original{Slurp(good), Slurp(dir.filePath("good.shx")), Slurp(dir.filePath("good.dbf"))};
  // The object count expected from an intact file; a damaged index must not lower it.
  const size_t want = ExpectedFromGeoJson("polygons.geojson").size();

  ScriptedPrompts prompts;
  ScopedPrompts scoped(prompts);
  NullProgress progress;
  TMapManager manager;
  manager.UseDatabase = false;
  TMap* map = TMap::Create(manager);
  int n = 0;
  for (const auto& [name, damage] : cases) {
    Files f = original;
    damage(f);
    const QString base = QStringLiteral("idx%1").arg(++n);
    Spill(dir.filePath(base + ".shp"), f.shp);
    Spill(dir.filePath(base + ".shx"), f.shx);
    Spill(dir.filePath(base + ".dbf"), f.dbf);
    prompts.messages.clear();
    prompts.reply(QStringList{});
    ImportTarget target;
    target.map = map;
    try {
      const ImportSummary s = ShapeImporter().read(dir.filePath(base + ".shp"), target, prompts, progress);
      EXPECT_EQ(size_t(s.objects), want) << name;
    } catch (const Exception& e) {
      ADD_FAILURE() << name << ": " << e.message().toStdString();
    }
    // Exactly one note per damaged index is required; a fatal check here ends the test, so the
    // later cases are not checked against a count that is already wrong.
    ASSERT_EQ(prompts.messages.size(), 1) << name;
    EXPECT_TRUE(prompts.messages[0].contains(base + ".shx")) << name << ": " << prompts.messages[0].toStdString();
    EXPECT_TRUE(prompts.messages[0].contains("the records were read in order from the main file"))
        << name << ": " << prompts.messages[0].toStdString();
  }
  // A sound index gives no note.
  prompts.messages.clear();
  prompts.reply(QStringList{});
  ImportTarget target;
  target.map = map;
  // The original files have a sound index, so this read must add no note.
  ShapeImporter().read(good, target, prompts, progress);
  EXPECT_TRUE(prompts.messages.isEmpty()) << prompts.messages.join('|').toStdString();
}

}  // namespace
}  // namespace trevanix::test
