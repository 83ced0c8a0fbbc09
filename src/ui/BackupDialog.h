#pragma once
// The "Backup Data" dialog: the dataset to back up, the volume and the archive's name, the
// options; and the progress window of the run with its "&Abort" button.

#include "backup/Volumes.h"
#include "base/Progress.h"
#include "ui/ArchiveProgress.h"

#include <QDateTime>
#include <QDialog>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QProgressBar;
class QPushButton;

namespace trevanix::ui {

class TBackupData : public QDialog {
  Q_OBJECT
public:
  // `databasePath`: the mapping database; `homeRoot`: the volume chosen by default (the one
  // holding the user's home folder).
  TBackupData(TVolumes& volumes, const QString& databasePath, const QString& homeRoot, QWidget* parent = nullptr);

  // The default archive name ("Default" button); `now` for tests.
  void FillDefaultName(const QDateTime& now = QDateTime::currentDateTime());
  // The "&Backup" button: checks the name, runs the backup, stores the settings and closes.
  void Backup();
  // The mount point selected in the volume box.
  QString SelectedRoot() const;

  QListWidget* lbDatasets = nullptr;
  QComboBox* cbDrive = nullptr;
  QLineEdit* edFile = nullptr;
  QPushButton* btBrowse = nullptr;
  QPushButton* btDefault = nullptr;
  QCheckBox* cbDeleteOld = nullptr;
  QCheckBox* cbVerify = nullptr;
  QPushButton* btBackup = nullptr;
  QPushButton* btClose = nullptr;
  int LastResult = -1;  // of the last run: 0 done, 1 cancelled, -1 failed

private:
  void fillVolumes();
  void selectRoot(const QString& root);
  void validate(bool driveChanged);
  void evaluate();
  void browse();
  QString volumeOfName(const QString& name) const;

  TVolumes& volumes_;
  QString databasePath_;
  QString homeRoot_;
  bool updating_ = false;
};

// The progress of a backup: "Destination File :", the activity line, a bar 0..100 and
// "&Abort" (also Escape), which asks before it cancels.
class TBackupProgressForm : public ArchiveProgressForm {
  Q_OBJECT
public:
  explicit TBackupProgressForm(QWidget* parent = nullptr);
  void begin(const QString& caption, const QString& task, const QString& information, int64_t maximum) override;
  void setInformation(const QString& text) override;

  QLabel* lbDestination = nullptr;
  QLabel* lbActivity = nullptr;
  QString OperationName = QStringLiteral("Backup");

protected:
  QString cancelQuestion() const override;
};

// Runs the "Backup Mapping Data..." command: the dialog on the machine's volumes.
void RunBackupDialog(const QString& databasePath, QWidget* parent);

}  // namespace trevanix::ui
