#pragma once
// The "Restore Data" dialog: the backup archive to restore from and its dataset; the progress
// window of the run with its "&Abort" button; and the viewer of the restore log.

#include "backup/Restore.h"
#include "base/Progress.h"
#include "ui/ArchiveProgress.h"

#include <QDialog>

class QCheckBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;

namespace trevanix::ui {

class TRestoreDataForm : public QDialog {
  Q_OBJECT
public:
  // `databasePath`: the mapping database (closed while the dialog is open); `backupDir`: the
  // folder of the last backup, where browsing starts.
  TRestoreDataForm(const QString& databasePath, const QString& backupDir, QWidget* parent = nullptr);

  // Checks the file named in the field and fills the dataset list when it can be restored.
  void CheckFile();
  // The "&Restore" button: runs the restore, shows its outcome and closes the dialog.
  void Restore();
  // Ctrl+Shift+1: single or multiple selection in the list, with or without its two buttons.
  void ToggleMultiSelect();

  QLineEdit* edFile = nullptr;
  QPushButton* btBrowse = nullptr;
  QListWidget* lbDatasets = nullptr;
  QPushButton* btRestore = nullptr;
  QPushButton* btCancel = nullptr;
  QPushButton* btSelectAll = nullptr;
  QPushButton* btSelectNone = nullptr;
  TRestoreResult LastResult;
  QString BackupDir;  // the folder to store as BackupDir when the dialog has closed
  // Where the run's files go (the system's temporary folder unless tests say otherwise).
  QString TempFolder;

protected:
  void done(int result) override;

private:
  void browse();
  void evaluate();

  QString databasePath_;
};

// The progress of a restore: "Dataset :" with the entry's label, a bar 0..100 and "&Abort"
// (also Escape), which asks before it cancels.
class TRestoreProgressForm : public ArchiveProgressForm {
  Q_OBJECT
public:
  explicit TRestoreProgressForm(QWidget* parent = nullptr);
  void begin(const QString& caption, const QString& task, const QString& information, int64_t maximum) override;
  void setInformation(const QString& text) override;

  QLabel* lbTitle = nullptr;
  QLabel* lbDataset = nullptr;

protected:
  QString cancelQuestion() const override;
};

// "View Log File": a log shown read-only, with word wrap, printer setup and printing.
class TfrmImportLog : public QDialog {
  Q_OBJECT
public:
  // A caption, width and height (used when greater than 0) and the word-wrap state may be given.
  TfrmImportLog(const QString& fileName, QWidget* parent = nullptr, const QString& caption = {}, int width = 0,
                int height = 0, bool wordWrap = false);
  // "&Print": every line of the log as a text line on the printer; true when printed.
  bool Print();

  QLabel* lbTitle = nullptr;
  QPlainTextEdit* mmLog = nullptr;
  QCheckBox* cbWordWrap = nullptr;
  QPushButton* btPrintSetup = nullptr;
  QPushButton* btPrint = nullptr;
  QPushButton* btClose = nullptr;

private:
  QString fileName_;
};

// Runs the "Restore from Backup..." dialog on a closed database; the dialog's folder for
// BackupDir (empty when there is none) and whether a restore was done.
struct TRestoreDialogOutcome {
  bool Restored = false;
  QString BackupDir;
};
TRestoreDialogOutcome RunRestoreDialog(const QString& databasePath, const QString& backupDir, QWidget* parent);

}  // namespace trevanix::ui
