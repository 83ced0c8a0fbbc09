/*
 * Backs up the mapping database as one XML document inside a single-entry deflated ZIP archive.
 * DoXMLZIPBackup renders the document once into CountSink to learn its size, checks the medium
 * through TfmGlobalFileIO, then writes the archive under a random temporary name. libzip pulls the
 * document from DocumentStream through the DocumentSource callback. The file and its folder are
 * synced, optionally read back and compared byte for byte with a further rendering through
 * CompareSink, and only then renamed to the final name. The one TTableSnapshot feeds all three
 * passes, so each pass must yield the same bytes. Cancellation is thrown as CancelledRun from
 * checkpoints and ends as result code 1.
 */
#include "backup/Backup.h"

#include "base/Errors.h"
#include "base/Format.h"
#include "base/Progress.h"
#include "base/UserPrompts.h"
#include "base/Version.h"
#include "store/db/ConfigStore.h"
#include "store/db/ErrorReport.h"

#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <QRandomGenerator>
#include <algorithm>
#include <array>
#include <cstring>
#include <exception>
#include <fcntl.h>
#include <unistd.h>
#include <zip.h>

namespace trevanix {

namespace {

const QString kTwoLines = QStringLiteral("\n\n");
const QString kCheckMedia = QStringLiteral(
    "Please check that the Removable Media is in the drive and that the Write Protect system is disabled.");
const QString kFreeSomeSpace =
    QStringLiteral("Please remove some files off this Media or insert another Removable Media into the drive.");
// The minimum free space on the first medium; the prompt states it as 50 Kb (51200 / 1024 = 50).
constexpr int64_t kFirstMediumBytes = 51200;
// Rows written between progress ticks, both in WriteBackupDocument and in each DocumentStream
// step.
constexpr int kRowsPerStep = 4096;

// Cancelled by the user at a checkpoint; the run ends with result 1.
struct CancelledRun {};

// ---- files --------------------------------------------------------------------------------------

bool SyncPath(const QString& path, bool folder) {
  // The file or folder is opened only so that it can be fsynced; syncing the folder makes a newly
  // created or renamed name durable. False when either the open or the fsync fails.
  const int fd = ::open(QFile::encodeName(path).constData(), (folder ? O_RDONLY | O_DIRECTORY : O_RDONLY) | O_CLOEXEC);
  if (fd < 0) return false;
  const bool ok = ::fsync(fd) == 0;
  ::close(fd);
  return ok;
}

// Asks the system to forget the cached pages of a file, so that the next read comes from the medium.
void DropCachedPages(const QString& path) {
  // Offset 0 and length 0 cover the whole file. Failures are ignored, because they only decide
  // where the next read comes from.
  const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return;
  ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
  ::close(fd);
}

QString ZipMessage(zip_error_t* e) { return QString::fromUtf8(zip_error_strerror(e)); }

// ---- the document as an archive entry -----------------------------------------------------------

// The backup document produced piece by piece as the archive asks for it.
class DocumentStream : public TByteSink {
public:
  // The snapshot is held by reference and must outlive the stream; `tick` receives the running
  // record count and may throw to stop the run.
  DocumentStream(TTableSnapshot& snapshot, std::function<void(int64_t)> tick) : snapshot_(snapshot), tick_(tick) {}

  // The document's size when known beforehand (-1: not known). With it the archive is a plain
  // one, without the 64-bit size fields an entry of unknown size gets.
  int64_t ExpectedSize = -1;

  // Called by writer_, which was opened on this object in Start; the text waits in pending_ until
  // Read hands it out.
  void Write(std::string_view bytes) override { pending_.append(bytes); }

  // Copies up to `len` bytes of the document; 0 at its end.
  size_t Read(char* to, size_t len) {
    // Produces steps until enough unread bytes are buffered or the document is complete. The bytes
    // already read are erased from the front first, so pending_ holds about one step rather than
    // the whole document. Example: len 65536 with 10000 unread bytes runs Produce until at least
    // 65536 are unread or done_ is set.
    while (pending_.size() - at_ < len && !done_) {
      if (at_ > 0) pending_.erase(0, at_), at_ = 0;
      Produce();
    }
    // Near the end n can be less than len, and it is 0 once the document is done and drained,
    // which libzip takes as the end of the data.
    const size_t n = std::min(len, pending_.size() - at_);
    std::memcpy(to, pending_.data() + at_, n);
    at_ += n;
    // Resetting when drained lets the next Read skip the erase.
    if (at_ == pending_.size()) pending_.clear(), at_ = 0;
    return n;
  }

  // Runs on ZIP_SOURCE_OPEN and resets every field, so an opened source always starts again from
  // the header of the first table.
  void Start() {
    writer_.OpenForWriting(*this);
    table_ = -1;
    rows_.reset();
    done_ = false;
    pending_.clear();
    at_ = 0;
    records_ = 0;
    writer_.WriteHeader();
  }
  // After a full pass this is the document's size, as counted by the writer.
  int64_t Bytes() const { return writer_.BytesWritten(); }

private:
  // One step: either moves on to the next table (ticking before it) or writes up to kRowsPerStep
  // rows of the current one. table_ starts at -1, so the first increment gives table 0; with no
  // tables at all, the first step writes the footer and finishes.
  void Produce() {
    if (!rows_) {
      tick_(records_);
      if (++table_ >= snapshot_.Tables().size()) {
        writer_.WriteFooter();
        writer_.CloseFile();
        done_ = true;
        return;
      }
      rows_ = snapshot_.Rows(snapshot_.Tables()[table_]);
      writer_.BeginTable(snapshot_.Tables()[table_]);
    }
    for (int i = 0; i < kRowsPerStep; ++i) {
      // When the table runs out of rows it is closed and rows_ is dropped, so the next step opens
      // the following table.
      if (!rows_->Next()) {
        writer_.EndTable();
        rows_.reset();
        break;
      }
      writer_.WriteRow(*rows_);
      ++records_;
    }
    // A step's text goes out at once, so that every step leaves whole lines behind it.
    writer_.FlushText();
    // Ticks only while the table still has rows; once a table ends, the next step ticks before
    // opening the next table instead.
    if (rows_) tick_(records_);
  }

  TTableSnapshot& snapshot_;
  std::function<void(int64_t)> tick_;
  std::string pending_;  // before the writer, which hands its last text on as it goes
  // Offset in pending_ of the first byte not yet handed to Read.
  size_t at_ = 0;
  TBackupXMLExport writer_;
  std::unique_ptr<TTableRows> rows_;
  // Index into snapshot_.Tables(); -1 before the first table.
  qsizetype table_ = -1;
  bool done_ = false;
  int64_t records_ = 0;
};

// Travels through libzip's user pointer. `error` keeps a C++ exception raised inside the callback,
// so that WriteArchive can rethrow it after libzip has returned, instead of letting it pass
// through libzip's C frames.
struct SourceState {
  DocumentStream* stream;
  std::exception_ptr error;
  zip_error_t zipError;
};

// The libzip source callback for the document entry. An exception from Start or Read (such as
// CancelledRun thrown by a checkpoint in the tick) is stored and reported to libzip as
// ZIP_ER_CANCELLED with -1. That makes zip_close fail, and fail() then rethrows the stored
// exception rather than a zip message.
zip_int64_t DocumentSource(void* user, void* data, zip_uint64_t len, zip_source_cmd_t cmd) {
  auto* s = static_cast<SourceState*>(user);
  switch (cmd) {
    case ZIP_SOURCE_OPEN: try { s->stream->Start();
      } catch (...) {
        s->error = std::current_exception();
        zip_error_set(&s->zipError, ZIP_ER_CANCELLED, 0);
        return -1;
      }
      return 0;
    case ZIP_SOURCE_READ: try { return zip_int64_t(s->stream->Read(static_cast<char*>(data), size_t(len)));
      } catch (...) {
        s->error = std::current_exception();
        zip_error_set(&s->zipError, ZIP_ER_CANCELLED, 0);
        return -1;
      }
    case ZIP_SOURCE_CLOSE: return 0;
    // The modification time is the time of writing; the size is stated only when ExpectedSize is
    // known. The struct's size is returned, as libzip expects for STAT.
    case ZIP_SOURCE_STAT: {
      auto* st = static_cast<zip_stat_t*>(data);
      zip_stat_init(st);
      st->mtime = time(nullptr);
      st->valid |= ZIP_STAT_MTIME;
      if (s->stream->ExpectedSize >= 0) {
        st->size = zip_uint64_t(s->stream->ExpectedSize);
        st->valid |= ZIP_STAT_SIZE;
      }
      return sizeof(*st);
    }
    // Copies the recorded error into libzip's buffer.
    case ZIP_SOURCE_ERROR: return zip_error_to_data(&s->zipError, data, len);
    case ZIP_SOURCE_FREE: return 0;
    case ZIP_SOURCE_SUPPORTS:
      // Tells libzip which commands this source answers; -1 ends the list.
      return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE, ZIP_SOURCE_STAT,
                                            ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE, ZIP_SOURCE_SUPPORTS, -1);
    default: zip_error_set(&s->zipError, ZIP_ER_OPNOTSUPP, 0); return -1;
  }
}

// Writes the archive with its one entry; the document streams in as the archive asks for it.
void WriteArchive(const QString& path, const QString& entry, DocumentStream& stream, int level) {
  // ZIP_CREATE | ZIP_EXCL fails when the path already exists. The document is read only during
  // zip_close, so progress ticks and cancellation happen inside that call.
  int code = 0;
  zip_t* za = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_EXCL, &code);
  if (!za) {
    zip_error_t e;
    zip_error_init_with_code(&e, code);
    const QString message = ZipMessage(&e);
    zip_error_fini(&e);
    throw EMapError(QStringLiteral("Unable to create %1: %2").arg(path, message));
  }
  SourceState state{&stream, nullptr, {}};
  zip_error_init(&state.zipError);
  // Takes libzip's message before discarding the handle, which frees it. Nothing is written to
  // `path` by a discarded archive. A stored callback exception takes priority over the zip
  // message.
  auto fail = [&](const QString& what) {
    const QString message = what + QStringLiteral(": ") + QString::fromUtf8(zip_strerror(za));
    zip_discard(za);
    zip_error_fini(&state.zipError);
    if (state.error) std::rethrow_exception(state.error);
    throw EMapError(message);
  };
  zip_source_t* src = zip_source_function(za, DocumentSource, &state);
  if (!src) fail(QStringLiteral("Unable to add the document"));
  const QByteArray name = entry.toUtf8();
  const zip_int64_t index = zip_file_add(za, name.constData(), src, ZIP_FL_ENC_UTF_8);
  if (index < 0) {
    // A source that zip_file_add refused still belongs to the caller, so it is freed here before
    // failing.
    zip_source_free(src);
    fail(QStringLiteral("Unable to add the document"));
  }
  // The caller passes a level already clamped to 1..9.
  if (zip_set_file_compression(za, zip_uint64_t(index), ZIP_CM_DEFLATE, zip_uint32_t(level)) != 0)
    fail(QStringLiteral("Unable to set the compression"));
  // On success zip_close writes the file and frees za.
  if (zip_close(za) != 0) fail(QStringLiteral("Unable to write %1").arg(path));
  zip_error_fini(&state.zipError);
}

// Counts the bytes of a document.
class CountSink : public TByteSink {
public:
  // Nothing is kept but the count, so the counting pass needs no memory for the document.
  void Write(std::string_view bytes) override { count += int64_t(bytes.size()); }
  int64_t count = 0;
};

// Compares what an archive entry holds with a stream of the document, chunk by chunk.
class CompareSink : public TByteSink {
public:
  explicit CompareSink(zip_file_t* file) : file_(file) {}
  // Compares in chunks of at most the 64 KiB buffer, reading exactly as many bytes from the entry.
  // Example: 100000 bytes are checked as 65536, then 34464. After the first short read or
  // mismatch, same_ is false and the remaining bytes are dropped unread.
  void Write(std::string_view bytes) override {
    while (!bytes.empty() && same_) {
      const size_t n = std::min(bytes.size(), buffer_.size());
      if (!ReadExactly(n) || std::memcmp(buffer_.data(), bytes.data(), n) != 0) same_ = false;
      bytes.remove_prefix(n);
    }
  }
  // After the document: the entry must end here too (and its checksum must hold).
  bool Finish() {
    if (!same_) return false;
    char extra;
    // One more read must return 0; any extra byte, or an error, means the entry is not the
    // document.
    return zip_fread(file_, &extra, 1) == 0;
  }
  bool same() const { return same_; }

private:
  // Loops because zip_fread may return fewer bytes than asked for; an early end (0) or an error
  // (-1) gives false.
  bool ReadExactly(size_t n) {
    size_t got = 0;
    while (got < n) {
      const zip_int64_t r = zip_fread(file_, buffer_.data() + got, n - got);
      if (r <= 0) return false;
      got += size_t(r);
    }
    return true;
  }
  zip_file_t* file_;
  std::array<char, 1 << 16> buffer_{};
  bool same_ = true;
};

// `method` is the entry's compression method and `size` its uncompressed size.
struct ArchiveEntry {
  QString name;
  uint16_t method = 0;
  uint64_t size = 0;
};

// The entries of an archive; nullopt when it cannot be opened or read.
std::optional<std::vector<ArchiveEntry>> ListArchive(const QString& path, bool check) {
  int code = 0;
  // `check` adds libzip's consistency checks at open, which the verify pass uses; IsBackupArchive
  // does without them.
  zip_t* za = zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY | (check ? ZIP_CHECKCONS : 0), &code);
  if (!za) return std::nullopt;
  std::vector<ArchiveEntry> list;
  const zip_int64_t n = zip_get_num_entries(za, 0);
  for (zip_int64_t i = 0; i < n; ++i) {
    zip_stat_t st;
    if (zip_stat_index(za, zip_uint64_t(i), 0, &st) != 0) {
      zip_discard(za);
      return std::nullopt;
    }
    list.push_back({QString::fromUtf8(st.name), st.comp_method, st.size});
  }
  zip_discard(za);
  return list;
}

}  // namespace

// ---- the document -------------------------------------------------------------------------------

void TBackupXMLExport::WriteHeader() {
  // The lines before the tables; FindTables in Restore.cpp picks up the SourceVersion line and
  // stops at the tables tag.
  Line(0, "<?xml version=\"1.0\"?>");
  Line(0, "<root>");
  Line(2, std::string("<SourceVersion>") + kProgramVersion + "</SourceVersion>");
  Line(2, "<tables>");
}

void WriteBackupDocument(TTableSnapshot& snapshot, TXMLExportBase& writer,
                         const std::function<void(int64_t records)>& tick) {
  // Writes in the same order as DocumentStream::Produce, which repeats this sequence step by step.
  // The count, the streamed write and the verify pass must produce identical bytes, so a change to
  // one must be made to the other. The tick runs before each table, then every kRowsPerStep rows.
  writer.WriteHeader();
  int64_t n = 0;
  for (const QString& table : snapshot.Tables()) {
    if (tick) tick(n);
    std::unique_ptr<TTableRows> rows = snapshot.Rows(table);
    writer.BeginTable(table);
    while (rows->Next()) {
      writer.WriteRow(*rows);
      // Because of the `&&`, n is counted only when there is a tick to receive it.
      if (tick && ++n % kRowsPerStep == 0) tick(n);
    }
    writer.EndTable();
  }
  writer.WriteFooter();
}

// Differs in letter case from RestoreDocumentName; the restore matches the entry name without
// regard to case.
QString BackupEntryName() { return QStringLiteral("TTI mapping.xml"); }

// DeleteOldBackups uses this to decide which files to remove. Anything that cannot be listed, or
// has more or fewer than one entry, is left alone.
bool IsBackupArchive(const QString& path) {
  const auto entries = ListArchive(path, false);
  if (!entries || entries->size() != 1) return false;
  const QString& name = entries->front().name;
  return name.startsWith(QLatin1String("TTI "), Qt::CaseInsensitive) &&
         name.endsWith(QLatin1String(".xml"), Qt::CaseInsensitive) && !name.contains(QLatin1Char('/'));
}

// ---- the medium ---------------------------------------------------------------------------------

TfmGlobalFileIO::TfmGlobalFileIO(TVolumes& volumes, UserPrompts& prompts, Progress& progress)
    : volumes_(volumes), prompts_(prompts), progress_(progress) {}

QString TfmGlobalFileIO::NotReady(const QString& middle) const {
  return Format("Drive \"%s\" Not Ready?", {VolumeRoot}) + kTwoLines + middle;
}

// A different device now mounted at VolumeRoot reports as nothing, so the prompts treat it as not
// ready. An empty VolumeDevice accepts any device.
std::optional<TVolume> TfmGlobalFileIO::Remembered() {
  std::optional<TVolume> v = volumes_.At(VolumeRoot);
  if (v && !VolumeDevice.isEmpty() && v->Device != VolumeDevice) return std::nullopt;  // another medium
  return v;
}

// Each No sets Cancelled, which the run's checkpoint turns into a cancelled run.
bool TfmGlobalFileIO::CheckDriveExists() {
  while (!Remembered()) {
    if (!prompts_.confirm(NotReady(kCheckMedia + kTwoLines + QStringLiteral("Do you wish to try again?")))) {
      Cancelled = true;
      return false;
    }
  }
  return true;
}

bool TfmGlobalFileIO::WaitDriveReady() {
  while (true) {
    const std::optional<TVolume> v = Remembered();
    // Ready alone is not enough: a volume that reports a total size of 0 also counts as not ready.
    if (v && v->Ready && v->BytesTotal > 0) return true;
    if (!prompts_.confirm(NotReady(kCheckMedia + kTwoLines + QStringLiteral("Do you wish to try again?")))) {
      Cancelled = true;
      return false;
    }
  }
}

// The deepest folder that exists must lie on the same volume root and device as the remembered
// volume. Example: target /media/usb/a/b with /media/usb existing gives missing = [/media/usb/a,
// /media/usb/a/b]. These are made top-down, so created_ ends deepest last. On a failure, the
// folders already made stay in created_ for CleanUpTempFiles.
bool TfmGlobalFileIO::MakeFolders(const QString& folder) {
  const QString target = QDir::cleanPath(folder);
  const std::optional<TVolume> v = Remembered();
  // Only below the mount point of the volume that is really mounted there now: a missing
  // medium leaves an empty mount folder on the disk beneath, and nothing is made in it.
  if (!v || !v->Holds(target)) return false;
  const QString existing = DeepestExistingFolder(target);
  const std::optional<TVolume> on = volumes_.VolumeOf(existing);
  if (!on || on->Root != v->Root || (!v->Device.isEmpty() && on->Device != v->Device)) return false;
  QStringList missing;
  // The size test ends the walk even if the parent chain never equals `existing` exactly.
  for (QString p = target; p != existing && p.size() > existing.size(); p = QFileInfo(p).path()) missing.prepend(p);
  for (const QString& p : missing) {
    if (!volumes_.MakeFolder(p)) return false;
    created_ << p;
  }
  return true;
}

// Every Yes restarts from the top, so all checks run again, possibly on a newly inserted medium. A
// negative free space means it could not be read. FirstMedium is cleared once the space checks
// pass, so later passes skip the 50 Kb minimum.
bool TfmGlobalFileIO::PrepareMedium(const QString& folder) {
  while (true) {
    if (progress_.cancelled()) throw CancelledRun();
    if (!WaitDriveReady()) return false;
    const TVolume v = *Remembered();
    if (v.ReadOnly) {
      if (prompts_.confirm(NotReady(QStringLiteral("Unable to Write to the Removable Media.") + kTwoLines +
                                    kCheckMedia + kTwoLines + QStringLiteral("Do you wish to try again?"))))
        continue;
      Cancelled = true;
      return false;
    }
    QString question;
    if (v.BytesFree < 0) {
      question = NotReady(QStringLiteral("Unable to retrieve free space for drive."));
    } else if (v.BytesFree == 0) {
      question = QStringLiteral("This Media is full.") + kTwoLines + kFreeSomeSpace;
    } else if (FirstMedium && v.BytesFree < kFirstMediumBytes) {
      question =
          Format("The first Removable Media requires at least %.1f Kb of free space in order to proceed.", {50.0}) +
          kTwoLines + kFreeSomeSpace;
    }
    if (!question.isEmpty()) {
      if (prompts_.confirm(question + kTwoLines + QStringLiteral("Do you wish to continue?"))) continue;
      Cancelled = true;
      return false;
    }
    FirstMedium = false;
    // Folders are made only when the folder is not already a directory.
    if (!QFileInfo(folder).isDir() && !MakeFolders(folder)) {
      if (prompts_.confirm(NotReady(Format("Unable to create destination folder \"%s\" on Removable Media.", {folder}) +
                                    kTwoLines + kCheckMedia + kTwoLines + QStringLiteral("Do you wish to try again?"))))
        continue;
      Cancelled = true;
      return false;
    }
    return true;
  }
}

// On the first file that cannot be removed, the pass stops and asks. Yes lists the folder again,
// which skips the files already gone. No returns false without setting Cancelled. The owner write
// bit is added first, so that a read-only file can be removed.
bool TfmGlobalFileIO::DeleteOldBackups(const QString& folder, const QString& keep, QStringList* deleted) {
  while (true) {
    bool ok = true;
    const QDir dir(folder);
    for (const QFileInfo& f : dir.entryInfoList({QStringLiteral("*.zip")}, QDir::Files | QDir::Hidden | QDir::System,
                                                QDir::Name | QDir::IgnoreCase)) {
      const QString path = f.absoluteFilePath();
      // The archive just written is recognised by its path and kept.
      if (QFileInfo(path) == QFileInfo(keep) || !IsBackupArchive(path)) continue;
      QFile file(path);
      file.setPermissions(file.permissions() | QFileDevice::WriteOwner);
      if (!file.remove()) {
        ok = false;
        break;
      }
      if (deleted) *deleted << path;
    }
    if (ok) {
      OldFilesDeleted = true;
      return true;
    }
    if (!prompts_.confirm(NotReady(Format("Unable to Delete older %s File(s).", {OperationName}) + kTwoLines +
                                   kCheckMedia + kTwoLines + QStringLiteral("Do you wish to try again?"))))
      return false;
  }
}

void TfmGlobalFileIO::CleanUpTempFiles() {
  // Deepest first; a folder that something else has put files into stays.
  for (auto it = created_.crbegin(); it != created_.crend(); ++it) QDir().rmdir(*it);
  created_.clear();
}

// ---- the run ------------------------------------------------------------------------------------

TBackupResult DoXMLZIPBackup(const TBackupOptions& options, TVolumes& volumes, UserPrompts& prompts,
                             Progress& progress) {
  TBackupResult result;
  // Absolute, cleaned and given the .zip extension; the folder taken from it is where the archive
  // and its temporary twin go.
  result.ArchivePath = WithZipExtension(QDir::cleanPath(QFileInfo(options.ArchivePath).absoluteFilePath()));
  result.EntryName = BackupEntryName();
  const QString folder = QFileInfo(result.ArchivePath).path();
  TfmGlobalFileIO io(volumes, prompts, progress);
  io.WorkingFolder = folder + QLatin1Char('/');
  io.VolumeRoot = options.VolumeRoot;
  io.VolumeDevice = options.VolumeDevice;
  QString temporary;  // the archive under its temporary name, while this run owns it

  // Cancelled is set by a No at a medium prompt, progress.cancelled() by the user; either ends the
  // run as cancelled.
  auto checkpoint = [&] {
    if (io.Cancelled || progress.cancelled()) throw CancelledRun();
  };
  progress.begin(QStringLiteral("Backup Data"), QStringLiteral("Destination File : ") + result.ArchivePath,
                 QStringLiteral("Processing Datasets :"), 100);
  progress.setPosition(0);
  WaitCursor wait;
  try {
    // Refused before anything is read or written when the archive path is not under the chosen
    // volume's mount point.
    if (!IsOnMount(options.VolumeRoot, result.ArchivePath))
      throw EMapError(
          QStringLiteral("The archive %1 is not on the volume %2").arg(result.ArchivePath, options.VolumeRoot));
    // One snapshot serves the count, the write and the verify pass, so all three see the same
    // rows.
    TTableSnapshot snapshot(options.DatabasePath);
    // The 100% mark of the progress bar. Example: total 20000 and 8192 records written gives 8192
    // * 100 / 20000 = 40.
    int64_t total = 0;
    for (const QString& t : snapshot.Tables()) {
      checkpoint();
      total += snapshot.RecordCount(t);
    }
    checkpoint();
    // The document's size, so that the archive needs no 64-bit size fields.
    int64_t documentSize = 0;
    {
      // A full rendering of the document whose bytes are only counted.
      CountSink counter;
      TBackupXMLExport writer;
      writer.OpenForWriting(counter);
      WriteBackupDocument(snapshot, writer, [&](int64_t records) {
        checkpoint();
        progress.setPosition(total > 0 ? std::min<int64_t>(100, records * 100 / total) : 0);
      });
      writer.CloseFile();
      documentSize = counter.count;
    }
    checkpoint();

    // The medium is asked for only once the document has been counted.
    if (!io.CheckDriveExists() || !io.WaitDriveReady()) throw CancelledRun();
    checkpoint();
    if (!io.PrepareMedium(folder)) throw CancelledRun();
    checkpoint();

    // Under a name of its own beside the final one, unique, so that nothing else is touched.
    const QString base = QFileInfo(result.ArchivePath).fileName();
    // A hidden name beside the final one, such as ".NAME.zip.123456.part" with a random number
    // below 1000000. New numbers are drawn until no file of that name exists.
    do {
      temporary = folder + QStringLiteral("/.") + base + QLatin1Char('.') +
                  QString::number(QRandomGenerator::global()->generate() % 1000000u) + QStringLiteral(".part");
    } while (QFileInfo::exists(temporary));

    progress.setInformation(QStringLiteral(" ") + Format("Writing %s", {io.OperationName}) + QStringLiteral(" :"));
    progress.setPosition(0);
    auto tick = [&](int64_t records) {
      checkpoint();
      progress.setPosition(total > 0 ? std::min<int64_t>(100, records * 100 / total) : 0);
    };
    DocumentStream stream(snapshot, tick);
    // The counting pass's size is stated in the entry's STAT.
    stream.ExpectedSize = documentSize;
    try {
      // Example: a CompressionLevel of 0 becomes 1, and 12 becomes 9.
      WriteArchive(temporary, result.EntryName, stream, std::clamp(options.CompressionLevel, 1, 9));
    } catch (...) {
      QFile::remove(temporary);  // made by this run; libzip removes its own scratch file
      throw;
    }
    result.DocumentBytes = stream.Bytes();
    checkpoint();
    // Both the file's data and its new name in the folder must reach the medium before it is read
    // back.
    if (!SyncPath(temporary, false) || !SyncPath(folder, true))
      throw EMapError(QStringLiteral("Unable to flush %1 to the medium").arg(temporary));
    result.ArchiveBytes = QFileInfo(temporary).size();
    if (options.AfterWrite) options.AfterWrite(temporary);

    if (options.Verify) {
      io.OperationName = Format("Verifying %s", {io.OperationName});
      progress.setInformation(io.OperationName + QStringLiteral(" :"));
      progress.setPosition(0);
      // Dropping the cached pages makes the read-back come from the medium rather than from
      // memory.
      DropCachedPages(temporary);
      const auto entries = ListArchive(temporary, true);
      // With consistency checks on, the archive must hold exactly one entry, under the expected
      // name and deflated.
      if (!entries || entries->size() != 1 || entries->front().name != result.EntryName ||
          entries->front().method != ZIP_CM_DEFLATE)
        throw EMapError(QStringLiteral("Verification failed: %1 does not hold the one document %2")
                            .arg(result.ArchivePath, result.EntryName));
      int code = 0;
      // Entry 0 is the only entry, as just checked. If the open fails, entry stays null, `same`
      // stays false and verification fails.
      zip_t* za = zip_open(QFile::encodeName(temporary).constData(), ZIP_RDONLY, &code);
      zip_file_t* entry = za ? zip_fopen_index(za, 0, 0) : nullptr;
      bool same = false;
      try {
        if (entry) {
          CompareSink compare(entry);
          TBackupXMLExport again;
          again.OpenForWriting(compare);
          WriteBackupDocument(snapshot, again, [&](int64_t records) {
            // An empty EMapError stops the pass at the first difference; the catch below turns it
            // into same = false. Any other EMapError raised during this pass lands there too, and
            // also reports a difference.
            if (!compare.same()) throw EMapError(QString());  // stop at the first difference
            checkpoint();
            progress.setPosition(total > 0 ? std::min<int64_t>(100, records * 100 / total) : 0);
          });
          again.CloseFile();
          same = compare.Finish();
        }
      } catch (const EMapError&) {
        same = false;
      } catch (...) {
        if (entry) zip_fclose(entry);
        if (za) zip_discard(za);
        throw;
      }
      // A nonzero zip_fclose (for example a checksum error at the end of the entry) also counts as
      // a difference.
      if (entry && zip_fclose(entry) != 0) same = false;
      if (za) zip_discard(za);
      if (!same)
        throw EMapError(QStringLiteral("Verification failed: the archive read back from the medium differs from "
                                       "the database (%1)")
                            .arg(result.ArchivePath));
      result.Verified = true;
      progress.setPosition(100);
    }
    checkpoint();

    // Only now does the new archive take the place of an older one of the same name.
    if (::rename(QFile::encodeName(temporary).constData(), QFile::encodeName(result.ArchivePath).constData()) != 0)
      throw EMapError(QStringLiteral("Cant remove existing file ") + result.ArchivePath);
    // From here the archive is no longer this run's temporary file, and the folders made for it
    // are kept.
    temporary.clear();
    io.KeepCreatedFolders();
    // The result is ignored: the archive is already in place.
    SyncPath(folder, true);

    if (options.DeleteOld) {
      const std::optional<TVolume> v = volumes.At(options.VolumeRoot);
      // Only on a removable volume, and only after the new archive is in place. A No here leaves
      // Code at 0.
      if (v && v->Removable) io.DeleteOldBackups(folder, result.ArchivePath, &result.DeletedBackups);
    }
    result.Code = 0;
  } catch (const CancelledRun&) {
    result.Code = 1;
  } catch (const SilentAbort&) {
    result.Code = 1;
  } catch (const Exception& e) {
    // AbortedOnReport's answer makes a failure count as cancelled (1) or failed (-1); the message
    // is kept only for -1.
    result.Code = AbortedOnReport(e, QStringLiteral("DoXMLZIPBackupVerify()")) ? 1 : -1;
    if (result.Code < 0) result.Error = e.message();
  } catch (const std::exception& e) {
    result.Code = AbortedOnReport(e, QStringLiteral("DoXMLZIPBackupVerify()")) ? 1 : -1;
    if (result.Code < 0) result.Error = QString::fromUtf8(e.what());
  }
  // On any result but success, the temporary archive (unless it was already renamed) and the
  // folders this run made are removed.
  if (result.Code != 0) {
    if (!temporary.isEmpty()) QFile::remove(temporary);
    io.CleanUpTempFiles();
  }
  progress.setPosition(0);
  progress.setInformation(QStringLiteral("Processing Datasets :"));
  progress.end(result.Code == 0);
  return result;
}

// ---- the dialog's rules -------------------------------------------------------------------------

bool IsRefusedNameChar(QChar c) {
  return c == QLatin1Char('"') || c == QLatin1Char(';') || c == QLatin1Char('*') || c == QLatin1Char('?') ||
         c == QLatin1Char('|') || c == QLatin1Char('<') || c == QLatin1Char('>') || c.unicode() > 128;
}

// The last dot of the file name starts the extension; a dot at position 0 does not. Examples:
// "/a/b.ZIP" → "/a/b.zip", "/a/b.tar.gz" → "/a/b.tar.zip", "/a/.x" → "/a/.x.zip". A path ending in
// "/" has no file name and is returned unchanged.
QString WithZipExtension(const QString& path) {
  const QFileInfo f(path);
  const QString name = f.fileName();
  if (name.isEmpty()) return path;
  const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
  const QString stem = dot > 0 ? name.left(dot) : name;
  return path.left(path.size() - name.size()) + stem + QStringLiteral(".zip");
}

bool IsValidBackupName(const QString& path, const QString& volumeRoot) {
  if (!path.startsWith(QLatin1Char('/'))) return false;  // no volume
  // An empty path segment is refused.
  if (path.contains(QStringLiteral("//"))) return false;
  for (QChar c : path)
    if (IsRefusedNameChar(c)) return false;
  const QFileInfo f(path);
  if (f.fileName().isEmpty() || path.endsWith(QLatin1Char('/'))) return false;
  if (f.path().isEmpty()) return false;
  return IsOnMount(volumeRoot, path);
}

QString DefaultBackupFolder(const QString& volumeRoot, const QString& home) {
  QString stored = ReadStrGlobal(QStringLiteral("BackupDir"));
  bool number = false;
  // Example: a stored "3" parses as a whole number, so it is erased from the settings as well and
  // the default folder is used.
  stored.trimmed().toLongLong(&number);
  if (number) {
    WriteStrGlobal(QStringLiteral("BackupDir"), QString());
    stored.clear();
  }
  QString folder = stored;
  if (folder.isEmpty()) {
    // The top of a medium, but the home folder on the volume that holds it: the top of a
    // system disk is no place a user can write.
    QString base = !home.isEmpty() && IsOnMount(volumeRoot, home) ? home : volumeRoot;
    if (!base.endsWith(QLatin1Char('/'))) base += QLatin1Char('/');
    folder = base + QStringLiteral("Mapping Backup/");
  }
  if (!folder.endsWith(QLatin1Char('/'))) folder += QLatin1Char('/');
  return folder;
}

QString DefaultBackupName(const QString& folder, const QDateTime& now) {
  // The month is spelled out in the system locale, and the time is 24-hour with no separator. The
  // ".ZIP" is lowered to ".zip" by WithZipExtension when the run starts.
  return folder + QStringLiteral("Mapping") + QStringLiteral(" Backup ") +
         QLocale::system().toString(now, QStringLiteral("yyyy-MMMM-dd HHmm")) + QStringLiteral(".ZIP");
}

void StoreBackupSettings(const QString& volumeRoot, const QString& archivePath, bool deleteOld, bool verify) {
  WriteStrGlobal(QStringLiteral("BackupDrive"), volumeRoot);
  // Stored with a trailing separator; DefaultBackupFolder reads it back as the next default
  // folder.
  WriteStrGlobal(QStringLiteral("BackupDir"), QFileInfo(archivePath).path() + QLatin1Char('/'));
  WriteBool(QStringLiteral("BackupDeleteOld"), deleteOld);
  WriteBool(QStringLiteral("BackupVerify"), verify);
}

}  // namespace trevanix
