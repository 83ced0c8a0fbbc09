// The backup run end to end on a temporary database: the archive and its one entry, damage
// caught by verification, the medium questions with a fake volume, cancelling at every
// checkpoint, and the rules of the dialog's name field.
#include "ToolRun.h"
#include "TempMappingDatabase.h"
#include "backup/FakeVolumes.h"

#include "backup/Backup.h"
#include "backup/Volumes.h"
#include "base/Progress.h"
#include "base/UserPrompts.h"
#include "store/db/ConfigStore.h"
#include "store/model/MapLayers.h"
#include "store/db/TableSnapshot.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <functional>
#include <zip.h>

#include <gtest/gtest.h>

namespace trevanix::test {
namespace {

// Scripted answers; each question may also change the world first (a medium inserted).
struct Prompts : ScriptedPrompts {
  // This hook is called after each answered question with the number of questions asked so far, so
  // a case can mend the fake volume before the backup checks it again.
  std::function<void(int question)> onQuestion;
  bool confirm(const QString& text) override {
    const bool answer = ScriptedPrompts::confirm(text);
    // The answer is taken before the hook runs, so a change the hook makes is seen by the backup's
    // next check and not by the question just asked.
    if (onQuestion) onQuestion(int(questions.size()));
    return answer;
  }
};

QByteArray ReadAll(const QString& path) {
  QFile f(path);
  // A file that cannot be opened gives an empty array, which never equals real content.
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void WriteAll(const QString& path, const QByteArray& bytes) {
  QFile f(path);
  // An ASSERT in a void helper returns only from the helper; the calling test keeps running.
  ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
  f.write(bytes);
}

// Every file below a folder with its digest.
QStringList Listing(const QString& folder) {
  QStringList out;
  QDir dir(folder);
  // Hidden entries are included so that a leftover temporary file counts as a change. Sorting by
  // name makes two listings comparable line by line.
  for (const QFileInfo& f : dir.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name)) {
    if (f.isDir()) {
      out << f.fileName() + "/";
      // A folder adds its own line and then its contents with the folder as a prefix, for example
      // "Backups/" followed by "Backups/farm.zip" and its digest.
      for (const QString& inner : Listing(f.filePath())) out << f.fileName() + "/" + inner;
    } else {
      // The MD5 of the bytes makes a rewritten file differ from its old listing even when the size
      // is the same.
      out << f.fileName() + " " + QCryptographicHash::hash(ReadAll(f.filePath()), QCryptographicHash::Md5).toHex();
    }
  }
  return out;
}

struct Entry {
  QString name;
  int method;
  QByteArray bytes;
};

// The archive is opened with consistency checks, and an empty list comes back if it cannot be
// opened. Each entry keeps its name, compression method and bytes.
std::vector<Entry> Extract(const QString& path) {
  std::vector<Entry> out;
  int code = 0;
  zip_t* za = zip_open(path.toUtf8().constData(), ZIP_RDONLY | ZIP_CHECKCONS, &code);
  if (!za) return out;
  for (zip_int64_t i = 0; i < zip_get_num_entries(za, 0); ++i) {
    zip_stat_t st;
    zip_stat_index(za, zip_uint64_t(i), 0, &st);
    QByteArray bytes(qsizetype(st.size), '\0');
    zip_file_t* f = zip_fopen_index(za, zip_uint64_t(i), 0);
    const zip_int64_t n = f ? zip_fread(f, bytes.data(), st.size) : -1;
    if (f) zip_fclose(f);
    // A failed or short read stores empty bytes, so a comparison with the expected document fails
    // instead of matching a buffer of zeros.
    out.push_back({QString::fromUtf8(st.name), int(st.comp_method), n == zip_int64_t(st.size) ? bytes : QByteArray()});
  }
  zip_discard(za);
  return out;
}

// Each test gets a fresh database and a temporary media folder, with one fake volume mounted at
// its "stick" folder. The scripted prompts are installed for the whole life of the test.
struct Backup : ::testing::Test {
  TempMappingDatabase db;
  QTemporaryDir media;
  FakeVolumes volumes;
  Prompts prompts;
  ScopedPrompts scoped{prompts};
  QString root, dbPath;
  int32_t holedID = 0, plainID = 0;
  TMap* map = nullptr;

  void SetUp() override {
    root = media.filePath("stick");
    QDir().mkpath(root);
    // The fake medium is at root on /dev/sdb1. Its last two numbers are 8 MiB and 4 MiB, well
    // above the 50 Kb the first medium needs.
    volumes.volumes << TVolume{root, "/dev/sdb1", "STICK", true, false, true, 8 << 20, 4 << 20};
    dbPath = db.dir.filePath("Mapping.db");
    map = TMap::Create(*db.manager);
    // The ampersand and the angle brackets must come out escaped in the XML document.
    map->Description = "Home & <Farm>";
    map->SetCoordSystem(mcMGA94);
    TMapLayer* layer = map->AddLayerGroup("Paddocks")->AddLayer("Fences");
    TMapObject* holed = TMapObject::Create(layer, otPolygon);
    // The second ring is a hole. Its three vertices are the only ones the document marks with
    // Ring, which the count of three checks.
    holed->AddRing(std::vector<TMapPoint>{{0, 0, 0}, {0, 100, 0}, {100, 100, 0}, {100, 0, 0}});
    holed->AddRing(std::vector<TMapPoint>{{10, 10, 0}, {20, 10, 0}, {20, 20, 0}});
    TMapObject* plain = TMapObject::Create(layer, otPolygon);
    // Fractional X and Y and a non-zero Z check that values are written as stored, for example
    // 500000.25 and Z 1.5.
    plain->AddRing(std::vector<TMapPoint>{{500000.25, 6000000.5, 1.5}, {500010, 6000000, 0}, {500010, 6000010, 0}});
    holedID = holed->ObjectID();
    plainID = plain->ObjectID();
    map->Save();
  }

  // Enough vertices that the document is written in several steps.
  void AddManyVertices() {
    TMapLayer* layer = map->FindLayerByName("Fences");
    for (int o = 0; o < 100; ++o) {
      TMapObject* line = TMapObject::Create(layer, otLine);
      for (int i = 0; i < 50; ++i) line->AddPoint(o * 10 + i, i * 0.5, 0);
    }
    map->Save();
  }

  // The device matches the fake volume's, so the medium counts as the chosen one unless a case
  // changes it.
  TBackupOptions Options(const QString& archive) {
    TBackupOptions o;
    o.ArchivePath = archive;
    o.DatabasePath = dbPath;
    o.VolumeRoot = root;
    o.VolumeDevice = "/dev/sdb1";
    return o;
  }

  // What the writer gives for the database, as a file would hold it.
  QByteArray WriterOutput() {
    TTableSnapshot snapshot(dbPath);
    QTemporaryDir dir;
    const QString out = dir.filePath("doc.xml");
    TBackupXMLExport writer;
    writer.OpenForWriting(out);
    WriteBackupDocument(snapshot, writer);
    writer.CloseFile();
    return ReadAll(out);
  }
};

TEST_F(Backup, ArchiveHoldsTheOneDeflatedDocumentTheWriterGives) {
  // The bytes are read before the run so the test can show that the backup leaves the database
  // unchanged.
  const QByteArray before = ReadAll(dbPath);
  NullProgress progress;
  // The ".ZIP" in the name comes back lower-cased. The missing Backups folder is made through the
  // volume, which volumes.made records.
  const TBackupResult r = DoXMLZIPBackup(Options(root + "/Backups/farm.ZIP"), volumes, prompts, progress);
  ASSERT_EQ(r.Code, 0) << r.Error.toStdString();
  EXPECT_TRUE(r.Verified);
  EXPECT_EQ(r.ArchivePath, root + "/Backups/farm.zip");
  EXPECT_EQ(ReadAll(dbPath), before);  // read through a read-only connection
  EXPECT_EQ(volumes.made, QStringList{root + "/Backups"});

  const std::vector<Entry> entries = Extract(r.ArchivePath);
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].name, "TTI mapping.xml");
  EXPECT_EQ(entries[0].method, ZIP_CM_DEFLATE);
  const QByteArray document = WriterOutput();
  EXPECT_EQ(entries[0].bytes, document);
  // DocumentBytes is the uncompressed size, which is the length of the writer's output.
  EXPECT_EQ(r.DocumentBytes, document.size());
  EXPECT_TRUE(IsBackupArchive(r.ArchivePath));
  // A plain archive that any reader takes: version 2.0 needed, no 64-bit size fields.
  const QByteArray archive = ReadAll(r.ArchivePath);
  EXPECT_EQ(archive.mid(4, 2), QByteArray("\x14\x00", 2));
  EXPECT_EQ(archive.mid(28, 2), QByteArray("\x00\x00", 2));  // no extra field in the local header
  // Nothing else is left in the folder.
  EXPECT_EQ(QDir(root + "/Backups").entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
            QStringList{"farm.zip"});

  // The packed vertices appear as one record per vertex; Ring only on the vertices of a hole.
  const QByteArray plain = QString(
                               "      <record>\r\n        <ObjectID>%1</ObjectID>\r\n        <PointID>0</PointID>\r\n"
                               "        <X>500000.25</X>\r\n        <Y>6000000.5</Y>\r\n        <Z>1.5</Z>\r\n"
                               "      </record>\r\n")
                               .arg(plainID)
                               .toUtf8();
  EXPECT_TRUE(document.contains(plain));
  const QByteArray hole = QString(
                              "        <ObjectID>%1</ObjectID>\r\n        <PointID>4</PointID>\r\n"
                              "        <X>10</X>\r\n        <Y>10</Y>\r\n        <Z>0</Z>\r\n"
                              "        <Ring>1</Ring>\r\n      </record>\r\n")
                              .arg(holedID)
                              .toUtf8();
  EXPECT_TRUE(document.contains(hole));
  // There are three Ring tags, one for each vertex of the hole, and none for the outer ring or the
  // other object.
  EXPECT_EQ(document.count("<Ring>"), 3);
  EXPECT_TRUE(document.contains("        <Description>Home &amp; &lt;Farm&gt;</Description>\r\n"));
  EXPECT_FALSE(document.contains("<Vertices>"));
  EXPECT_FALSE(document.contains("<ObjectBounds"));  // the spatial index and its tables are derived, not data
}

// An open transaction on the local connection holds an uncommitted update, and the backup must
// still see the last committed description.
TEST_F(Backup, ReadsOnlyWhatIsCommitted) {
  // The program is in the middle of a save when the backup starts.
  TTransaction saving(dbnames::MappingLocal);
  ExecSQL("UPDATE Maps SET Description = 'half saved'", {}, dbnames::MappingLocal);
  NullProgress progress;
  const TBackupResult r = DoXMLZIPBackup(Options(root + "/farm.zip"), volumes, prompts, progress);
  ASSERT_EQ(r.Code, 0) << r.Error.toStdString();
  const std::vector<Entry> entries = Extract(r.ArchivePath);
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_TRUE(entries[0].bytes.contains("<Description>Home &amp; &lt;Farm&gt;</Description>"));
  EXPECT_FALSE(entries[0].bytes.contains("half saved"));
}

TEST_F(Backup, DamagedVerticesFailTheBackupNamingTheObject) {
  // A point count of 99 no longer matches the stored vertices, so loading the object fails. The
  // backup then stops without changing anything on the medium.
  ExecSQL("UPDATE Points3d SET PointCount = 99 WHERE ObjectID = ?", {plainID}, dbnames::MappingLocal);
  const QStringList before = Listing(media.path());
  NullProgress progress;
  const TBackupResult r = DoXMLZIPBackup(Options(root + "/Backups/farm.zip"), volumes, prompts, progress);
  EXPECT_EQ(r.Code, -1);
  EXPECT_TRUE(r.Error.startsWith(QString("MapObject #%1 Load failure").arg(plainID))) << r.Error.toStdString();
  EXPECT_EQ(Listing(media.path()), before);
}

TEST_F(Backup, DamageAfterWritingIsCaughtAndTheOlderArchiveStays) {
  const QString archive = root + "/farm.zip";
  WriteAll(archive, "the older backup");
  const QStringList before = Listing(root);
  // Each flip toggles bit 0x20 of one byte after the archive is written but before it is accepted.
  // Verification must catch the change and leave the older archive in place.
  struct Flip {
    const char* where;
    std::function<qint64(qint64 size)> offset;
  };
  // Half the file size lands in the deflated data. Offset 32 is past the 30-byte fixed local
  // header, inside the entry name. Size minus 30 falls before the 22-byte end record, inside the
  // central directory.
  const Flip flips[] = {
      {"in the compressed data", [](qint64 size) { return size / 2; }},
      {"in the entry's local header name", [](qint64) { return qint64(32); }},
      {"in the central directory", [](qint64 size) { return size - 30; }},
  };
  for (const Flip& f : flips) {
    TBackupOptions o = Options(archive);
    o.AfterWrite = [&](const QString& written) {
      QByteArray bytes = ReadAll(written);
      // The offset is worked out twice from the same size, so the read and the write both hit the
      // same byte.
      bytes[f.offset(bytes.size())] = char(bytes[f.offset(bytes.size())] ^ 0x20);
      WriteAll(written, bytes);
    };
    NullProgress progress;
    const TBackupResult r = DoXMLZIPBackup(o, volumes, prompts, progress);
    EXPECT_EQ(r.Code, -1) << f.where;
    EXPECT_TRUE(r.Error.startsWith("Verification failed")) << f.where << ": " << r.Error.toStdString();
    // The listing includes digests, so a half-replaced archive or a leftover file would show up
    // here.
    EXPECT_EQ(Listing(root), before) << f.where;
  }
  // Undamaged, the same run replaces the older archive.
  NullProgress progress;
  EXPECT_EQ(DoXMLZIPBackup(Options(archive), volumes, prompts, progress).Code, 0);
  EXPECT_EQ(Extract(archive).size(), 1u);
}

// Each medium question, answered No (the run is cancelled and nothing changes) and Yes after
// the trouble is put right (the run goes on and writes the archive).
TEST_F(Backup, MediumQuestionsRepeatOnYesAndCancelOnNo) {
  // Each case has a way to break the medium, a way to put it right, and the opening of the
  // question it should cause.
  struct Case {
    const char* what;
    std::function<void(FakeVolumes&)> trouble, mend;
    const char* question;
  };
  // Questions about the drive begin with this line, with root as the drive's name.
  const QString drive = "Drive \"" + root + "\" Not Ready?\n\n";
  const QString check =
      "Please check that the Removable Media is in the drive and that the Write Protect system is "
      "disabled.\n\nDo you wish to try again?";
  const QString remove =
      "Please remove some files off this Media or insert another Removable Media into the drive."
      "\n\nDo you wish to continue?";
  // The two small free-space values are one byte under 50 Kb and exactly 50 Kb, that is 51200 = 50
  // * 1024.
  const Case cases[] = {
      {"not mounted", [](FakeVolumes& v) { v.volumes.clear(); },
       [&](FakeVolumes& v) { v.volumes << TVolume{root, "/dev/sdb1", "STICK", true, false, true, 8 << 20, 4 << 20}; },
       ""},
      {"another medium mounted there", [](FakeVolumes& v) { v.at(0).Device = "/dev/sdc1"; },
       [](FakeVolumes& v) { v.at(0).Device = "/dev/sdb1"; }, ""},
      {"not ready", [](FakeVolumes& v) { v.at(0).Ready = false; }, [](FakeVolumes& v) { v.at(0).Ready = true; }, ""},
      {"write-protected", [](FakeVolumes& v) { v.at(0).ReadOnly = true; },
       [](FakeVolumes& v) { v.at(0).ReadOnly = false; }, "Unable to Write to the Removable Media.\n\n"},
      {"free space unknown", [](FakeVolumes& v) { v.at(0).BytesFree = -1; },
       [](FakeVolumes& v) { v.at(0).BytesFree = 1 << 20; }, "Unable to retrieve free space for drive.\n\n"},
      {"full", [](FakeVolumes& v) { v.at(0).BytesFree = 0; }, [](FakeVolumes& v) { v.at(0).BytesFree = 1 << 20; },
       "This Media is full.\n\n"},
      {"under 50 Kb on the first medium", [](FakeVolumes& v) { v.at(0).BytesFree = 51199; },
       [](FakeVolumes& v) { v.at(0).BytesFree = 51200; },
       "The first Removable Media requires at least 50.0 Kb of free space in order to proceed.\n\n"},
      {"folder cannot be made", [](FakeVolumes& v) { v.failMakeFolder = true; },
       [](FakeVolumes& v) { v.failMakeFolder = false; }, ""},
  };
  for (const Case& c : cases) {
    for (const bool yes : {false, true}) {
      SCOPED_TRACE(std::string(c.what) + (yes ? ", Yes" : ", No"));
      // Each run starts without the Backups folder, so the folder-making step happens every time.
      QDir(root + "/Backups").removeRecursively();
      const QStringList before = Listing(media.path());
      // Each run works on a copy of the fake volumes, so a case's trouble never reaches the
      // fixture's own list.
      FakeVolumes v = volumes;
      c.trouble(v);
      prompts.questions.clear();
      prompts.replies.clear();
      // There is one scripted reply per run. No cancels the run. Yes is followed by the mend, so
      // the retry finds the medium fixed.
      prompts.reply(yes);
      prompts.onQuestion = [&](int) {
        if (yes) c.mend(v);
      };
      NullProgress progress;
      const TBackupResult r = DoXMLZIPBackup(Options(root + "/Backups/farm.zip"), v, prompts, progress);
      // Exactly one question is allowed, because a Yes without a working mend would be asked
      // again.
      ASSERT_EQ(prompts.questions.size(), 1);
      const QString& q = prompts.questions[0];
      // The questions take three shapes. The space questions have no drive line and end with the
      // text about removing files. The folder question names the folder. The others take the drive
      // line and end with "continue" when free space is unknown, or with the text asking the user
      // to check the drive.
      if (QString(c.question).startsWith("This Media") || QString(c.question).startsWith("The first"))
        EXPECT_EQ(q, c.question + remove);
      else if (QString(c.what) == "folder cannot be made")
        EXPECT_EQ(
            q, drive + "Unable to create destination folder \"" + root + "/Backups\" on Removable Media.\n\n" + check);
      else
        EXPECT_EQ(
            q, drive + c.question + (QString(c.question).contains("free space") ? "Do you wish to continue?" : check));
      if (yes) {
        EXPECT_EQ(r.Code, 0) << r.Error.toStdString();
        EXPECT_EQ(Extract(root + "/Backups/farm.zip").size(), 1u);
      } else {
        // Code 1 means the run was cancelled, which is kept apart from the -1 of a failure.
        EXPECT_EQ(r.Code, 1);
        EXPECT_EQ(Listing(media.path()), before);  // no folder, no archive, no temporary file
      }
    }
  }
}

TEST_F(Backup, NothingIsMadeOnTheDiskBeneathAnUnmountedMedium) {
  // The stick is gone; its mount folder is an empty folder of the system disk.
  volumes.volumes.clear();
  // Yes first, then No. The medium is still missing after the Yes, so the backup asks again, and
  // the No cancels the run. Nothing may be created in the bare mount folder meanwhile.
  prompts.reply(true).reply(false);
  NullProgress progress;
  const TBackupResult r = DoXMLZIPBackup(Options(root + "/Backups/farm.zip"), volumes, prompts, progress);
  EXPECT_EQ(r.Code, 1);
  EXPECT_EQ(prompts.questions.size(), 2);
  EXPECT_TRUE(QDir(root).isEmpty());
  // A target outside the chosen volume is refused outright.
  const TBackupResult outside =
      DoXMLZIPBackup(Options(media.filePath("elsewhere/farm.zip")), volumes, prompts, progress);
  // A path outside the chosen volume is a failure (-1) with no question asked, and its folder is
  // not made.
  EXPECT_EQ(outside.Code, -1);
  EXPECT_FALSE(QFileInfo::exists(media.filePath("elsewhere")));
}

TEST_F(Backup, CancelAtEveryCheckpointLeavesEverythingAsItWas) {
  AddManyVertices();
  const QString archive = root + "/Backups/farm.zip";
  QDir().mkpath(root + "/Backups");
  WriteAll(archive, "the older backup of this name");
  // An older backup of this program, and a ZIP archive that is no backup.
  NullProgress quiet;
  // A backup made by this program goes in the same folder, and DeleteOld must remove it once the
  // new archive is complete. photos.zip is a ZIP name but not a backup, so it must stay.
  ASSERT_EQ(DoXMLZIPBackup(Options(root + "/Backups/older.zip"), volumes, prompts, quiet).Code, 0);
  WriteAll(root + "/Backups/photos.zip", "not a backup");
  const QStringList before = Listing(media.path());
  const QByteArray database = ReadAll(dbPath);
  TBackupOptions o = Options(archive);
  o.DeleteOld = true;
  int checkpoints = 0;
  // Run k cancels after k progress checks, so each checkpoint is tried in turn until a run
  // completes. Every cancelled run must leave the medium and the database exactly as before, and
  // its progress must be ended but not completed.
  for (int k = 0;; ++k) {
    ScriptedProgress progress;
    progress.cancelAfterChecks = k;
    const TBackupResult r = DoXMLZIPBackup(o, volumes, prompts, progress);
    if (r.Code == 0) break;
    ASSERT_EQ(r.Code, 1) << "cancelled at check " << k << ": " << r.Error.toStdString();
    ASSERT_EQ(Listing(media.path()), before) << "cancelled at check " << k;
    ASSERT_EQ(ReadAll(dbPath), database);
    EXPECT_TRUE(progress.ended);
    EXPECT_FALSE(progress.completed);
    checkpoints = k + 1;
    // This bound stops the loop if the backup never completes.
    ASSERT_LT(k, 10000);
  }
  // Checks before the drive, between tables, inside the long vertex table and while verifying.
  EXPECT_GT(checkpoints, 100);
  // Complete: the new archive in place, the older backup gone, the other archive kept.
  EXPECT_EQ(QDir(root + "/Backups").entryList(QDir::Files | QDir::Hidden), QStringList({"farm.zip", "photos.zip"}));
  EXPECT_TRUE(IsBackupArchive(archive));
}

// Builds a fake sysfs tree. Each device folder has a removable file on its disk and a partition
// marker when it is a partition, and class/block holds one link per device name.
TEST(BackupVolumes, HotPluggableFromSysfs) {
  QTemporaryDir sys;
  auto device = [&](const QString& name, const QString& devicePath, const char* removable, bool partition) {
    const QString folder = sys.filePath("devices/" + devicePath);
    QDir().mkpath(folder);
    const QString disk = partition ? QFileInfo(folder).path() : folder;
    WriteAll(disk + "/removable", removable);
    if (partition) WriteAll(folder + "/partition", "1");
    QDir().mkpath(sys.filePath("class/block"));
    QFile::link(folder, sys.filePath("class/block/" + name));
  };
  device("sda1", "pci0000:00/0000:00:17.0/ata1/host0/target0:0:0/0:0:0:0/block/sda/sda1", "0", true);
  device("sdb1", "pci0000:00/0000:00:14.0/usb2/2-1/2-1:1.0/host6/target6:0:0/6:0:0:0/block/sdb/sdb1", "0", true);
  device("mmcblk0p1", "platform/mmc_host/mmc0/mmc0:0001/block/mmcblk0/mmcblk0p1", "0", true);
  device("sr0", "pci0000:00/ata2/host1/target1:0:0/1:0:0:0/block/sr0", "1", false);
  // sda1 and sdb1 are both marked not removable, but only sdb1, under a USB path, counts.
  // mmcblk0p1 counts under its MMC host. sr0 counts through its removable flag. An unknown device
  // does not count.
  const std::pair<const char*, bool> cases[] = {
      {"/dev/sda1", false}, {"/dev/sdb1", true}, {"/dev/mmcblk0p1", true}, {"/dev/sr0", true}, {"/dev/nope", false}};
  for (const auto& [dev, expected] : cases) EXPECT_EQ(IsHotPluggable(dev, sys.path()), expected) << dev;
}

// This test uses the real machine. A path that is not made yet still resolves to the volume that
// would hold it, and looking that volume up again by its root gives the same device.
TEST(BackupVolumes, TheMachinesVolumeOfAFolderIsMountedAndReady) {
  QTemporaryDir dir;
  TSystemVolumes volumes;
  const std::optional<TVolume> v = volumes.VolumeOf(dir.filePath("not/made/yet.zip"));
  ASSERT_TRUE(v);
  EXPECT_TRUE(v->Holds(dir.path()));
  EXPECT_TRUE(v->Ready);
  EXPECT_GT(v->BytesTotal, 0);
  const std::optional<TVolume> again = volumes.At(v->Root);
  ASSERT_TRUE(again);
  EXPECT_EQ(again->Device, v->Device);
  EXPECT_FALSE(volumes.At(dir.filePath("no mount here")));
}

TEST_F(Backup, NameRulesAndDefaults) {
  // The extension is replaced whatever its case or form, and added when there is none.
  EXPECT_EQ(WithZipExtension("/media/stick/x/y"), "/media/stick/x/y.zip");
  EXPECT_EQ(WithZipExtension("/media/stick/Backup.ZIP"), "/media/stick/Backup.zip");
  EXPECT_EQ(WithZipExtension("/media/stick/farm.2026.tar"), "/media/stick/farm.2026.zip");
  // A valid name is absolute and under the given root with no doubled slash, names a file, and
  // contains no "*", ";" or quotes. A folder whose name only begins with the root's name, such as
  // "stickier", is outside the root.
  const std::pair<const char*, bool> names[] = {
      {"/media/stick/Backups/farm.zip", true},   {"/media/stick/farm.zip", true},
      {"media/stick/farm.zip", false},           {"/media/stick//farm.zip", false},
      {"/media/stick/Backups/", false},          {"/media/stick/fa*rm.zip", false},
      {"/media/stick/f;arm.zip", false},         {"/home/user/farm.zip", false},
      {"/media/stick/Paddock \"A\".zip", false}, {"/media/stickier/farm.zip", false},
  };
  for (const auto& [name, valid] : names) EXPECT_EQ(IsValidBackupName(name, "/media/stick"), valid) << name;

  // The stored value "5" is not used as a folder: the default goes on the drive, and the setting
  // is cleared.
  WriteStrGlobal("BackupDir", "5");
  EXPECT_EQ(DefaultBackupFolder("/media/stick"), "/media/stick/Mapping Backup/");
  EXPECT_EQ(ReadStrGlobal("BackupDir"), "");
  // When the drive is the root folder, the default goes into the home folder given instead.
  EXPECT_EQ(DefaultBackupFolder("/", "/home/farmer"), "/home/farmer/Mapping Backup/");
  EXPECT_EQ(DefaultBackupFolder("/media/stick", "/home/farmer"), "/media/stick/Mapping Backup/");
  // This stores the drive, the folder of the last archive, delete-old and verify. After that, the
  // stored folder wins over the drive passed in.
  StoreBackupSettings("/media/stick", "/media/stick/Farm/b.zip", true, false);
  EXPECT_EQ(DefaultBackupFolder("/media/other"), "/media/stick/Farm/");
  EXPECT_EQ(ReadStrGlobal("BackupDrive"), "/media/stick");
  EXPECT_TRUE(ReadBool("BackupDeleteOld", false));
  EXPECT_FALSE(ReadBool("BackupVerify", true));
  // Only the folder prefix, the year and the day-and-time ending are checked.
  const QString name = DefaultBackupName("/media/stick/Mapping Backup/", QDateTime(QDate(2007, 2, 16), QTime(14, 30)));
  EXPECT_TRUE(name.startsWith("/media/stick/Mapping Backup/Mapping Backup 2007-")) << name.toStdString();
  EXPECT_TRUE(name.endsWith("-16 1430.ZIP")) << name.toStdString();
}

}  // namespace
}  // namespace trevanix::test

namespace trevanix::test {
namespace {

using CliRun = ToolRun;

// Runs the command line with the environment HomeEnvironment builds for the given folder, here the
// test's media folder.
CliRun Cli(const QStringList& args, const QString& home) { return RunCli(args, ToolOptions().Env(HomeEnvironment(home))); }

TEST_F(Backup, CommandLineWritesAndVerifiesTheArchive) {
  // With no extension given, the command adds .zip and makes the missing cli/Backups folders.
  const QString out = media.filePath("cli/Backups/farm");
  CliRun r = Cli({"--db", dbPath, "backup", "--out", out, "--verify"}, media.path());
  ASSERT_EQ(r.code, 0) << r.err.toStdString();
  const QByteArray document = WriterOutput();
  // The output is one header line and one row: the archive path, the entry name, the document
  // size, the archive's size on disk, and whether it was verified.
  EXPECT_EQ(r.out,
            QString("archive\tentry\tdocument_bytes\tarchive_bytes\tverified\n%1.zip\tTTI mapping.xml\t%2\t%3\tyes\n")
                .arg(out)
                .arg(document.size())
                .arg(QFileInfo(out + ".zip").size()));
  const std::vector<Entry> entries = Extract(out + ".zip");
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].bytes, document);
  // Again, without verifying: the archive is replaced.
  r = Cli({"--db", dbPath, "backup", "--out", out + ".zip"}, media.path());
  EXPECT_EQ(r.code, 0) << r.err.toStdString();
  EXPECT_TRUE(r.out.endsWith("\tno\n"));

  // A folder that cannot be made is a question nobody can answer here: exit 1, nothing written.
  WriteAll(media.filePath("cli/file.txt"), "a file, not a folder");
  r = Cli({"--db", dbPath, "backup", "--out", media.filePath("cli/file.txt/farm.zip")}, media.path());
  EXPECT_EQ(r.code, 1);
  EXPECT_TRUE(r.err.contains("Unable to create destination folder")) << r.err.toStdString();
  EXPECT_EQ(ReadAll(media.filePath("cli/file.txt")), "a file, not a folder");
  // Leaving out --out is a usage error with exit code 2.
  EXPECT_EQ(Cli({"--db", dbPath, "backup"}, media.path()).code, 2);
}

}  // namespace
}  // namespace trevanix::test
