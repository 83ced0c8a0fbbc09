#pragma once
// The backup of the mapping database: the XML table document of every table, streamed into
// one ZIP archive entry (deflate, no folders).
//
// The archive is written beside its final name under a temporary name, flushed to the medium
// (file and folder), read back from the medium and compared with the document the database
// gives again, and only then renamed over an older archive of that name. Older backups are
// removed (when asked) only after that, and only files that are backups of this program. A
// cancelled or failed run leaves the older archive, the database and the folder as they were:
// it removes the temporary archive and any folder it created itself, and nothing else.
//
// The database is read through a read-only connection of its own inside one read
// transaction, so the document is a consistent snapshot even while the program goes on.

#include "backup/Volumes.h"
#include "backup/XMLTable.h"

#include <QDateTime>
#include <QDir>
#include <QString>
#include <QStringList>
#include <functional>

namespace trevanix {

class Progress;
class UserPrompts;

// The document of a backup: the table document with the version line of the program.
class TBackupXMLExport : public TXMLExportBase {
public:
  void WriteHeader() override;
};

// Writes the backup document of a database snapshot (every table in turn) to a writer opened
// by the caller; `tick` runs every few thousand rows and before each table, with the number of
// records written so far.
void WriteBackupDocument(TTableSnapshot& snapshot, TXMLExportBase& writer,
                         const std::function<void(int64_t records)>& tick = {});

// The archive entry of a database: "TTI mapping.xml". Named after the database ("Mapping"),
// which is the name the restore looks for, whatever the file is called.
QString BackupEntryName();

// ---- the run ------------------------------------------------------------------------------------

struct TBackupOptions {
  QString ArchivePath;     // absolute; the extension is made ".zip"
  QString DatabasePath;    // the mapping database file
  QString VolumeRoot;      // the volume chosen for the archive (its mount point)
  QString VolumeDevice;    // and the medium that was mounted there when it was chosen (empty: any)
  bool DeleteOld = false;  // remove older backups from the folder (removable media only)
  bool Verify = true;
  int CompressionLevel = 6;  // deflate level 1..9
  // Runs once the archive is on the medium under its temporary name, before it is read back
  // (the place where tests damage it).
  std::function<void(const QString& temporaryPath)> AfterWrite;
};

struct TBackupResult {
  int Code = -1;  // 0 done, 1 cancelled, -1 failed
  QString Error;  // the message of a failure
  QString ArchivePath;
  QString EntryName;
  int64_t DocumentBytes = 0;
  int64_t ArchiveBytes = 0;
  bool Verified = false;
  QStringList DeletedBackups;
};

// The state of the medium checks of one backup run and its prompts.
class TfmGlobalFileIO {
public:
  TfmGlobalFileIO(TVolumes& volumes, UserPrompts& prompts, Progress& progress);

  QString WorkingFolder;  // the archive's folder
  QString VolumeRoot;     // the remembered volume
  QString VolumeDevice;
  QString OperationName = QStringLiteral("Backup");
  bool Cancelled = false;
  bool OldFilesDeleted = false;
  bool FirstMedium = true;

  // Asks while nothing is mounted at the remembered place; No cancels. True when it is.
  bool CheckDriveExists();
  // Asks while the remembered volume is not mounted and ready; No cancels. True when ready.
  bool WaitDriveReady();
  // The checks before writing: volume ready, writable, with free space, the folder present
  // (created below the mount point when missing). Repeats on Yes; false when cancelled.
  bool PrepareMedium(const QString& folder);
  // Removes the backups of this program from a folder, except `keep`; asks again on a failure.
  bool DeleteOldBackups(const QString& folder, const QString& keep, QStringList* deleted);
  // Removes what this run created and did not keep: folders made by PrepareMedium (when they
  // are empty).
  void CleanUpTempFiles();
  // Forgets the folders made, once the archive is in place.
  void KeepCreatedFolders() { created_.clear(); }

  // "Drive "ROOT" Not Ready?" and the rest of a medium question.
  QString NotReady(const QString& middle) const;

private:
  std::optional<TVolume> Remembered();
  bool MakeFolders(const QString& folder);

  TVolumes& volumes_;
  UserPrompts& prompts_;
  Progress& progress_;
  QStringList created_;  // folders made by this run, deepest last
};

// Backs up the database into the archive. Reports through `progress` (a bar of 0..100 and the
// activity line) and asks its medium questions through `prompts`.
TBackupResult DoXMLZIPBackup(const TBackupOptions& options, TVolumes& volumes, UserPrompts& prompts,
                             Progress& progress);

// Whether a file is a backup archive of this program: a ZIP archive holding exactly one
// entry, a "TTI *.xml" document.
bool IsBackupArchive(const QString& path);

// ---- the dialog's rules -------------------------------------------------------------------------

// Characters the name field refuses: '"', ';', '*', '?', '|', '<', '>' and codes above 128.
bool IsRefusedNameChar(QChar c);
// The name with the extension ".zip" (an existing extension is replaced).
QString WithZipExtension(const QString& path);
// A name that can be backed up to: absolute, with a folder and a file name, on the volume.
bool IsValidBackupName(const QString& path, const QString& volumeRoot);
// The folder of the stored BackupDir (a whole number there is cleared), else the "Mapping
// Backup" folder at the top of the volume, or in the home folder when the volume holds it;
// with a trailing separator.
QString DefaultBackupFolder(const QString& volumeRoot, const QString& home = QDir::homePath());
// The folder + "Mapping Backup 2007-February-16 1430.ZIP".
QString DefaultBackupName(const QString& folder, const QDateTime& now);
// Stores BackupDrive, BackupDir, BackupDeleteOld and BackupVerify.
void StoreBackupSettings(const QString& volumeRoot, const QString& archivePath, bool deleteOld, bool verify);

}  // namespace trevanix
