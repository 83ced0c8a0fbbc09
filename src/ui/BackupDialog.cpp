/*
 * Builds the backup dialog, keeps its drive box and file-name field in step, and runs the backup
 * with a progress window. The drive box lists mounted volumes, each item carrying its root path as
 * data. validate reconciles the box with the typed name: a drive change moves the name onto the
 * new root, while a name typed on another volume selects that volume. The updating_ flag keeps the
 * signals these changes raise from re-entering validate. Backup checks the name, fills
 * TBackupOptions, runs DoXMLZIPBackup with a TBackupProgressForm, and closes the dialog as
 * accepted only on result code 0.
 */
#include "ui/BackupDialog.h"

#include "backup/Backup.h"
#include "base/Errors.h"
#include "base/Format.h"
#include "base/UserPrompts.h"
#include "store/db/ConfigStore.h"
#include "ui/QtPrompts.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>
#include <algorithm>

namespace trevanix::ui {

namespace {

const QString kCaption = QStringLiteral("Backup Data");
const QString kOperation = QStringLiteral("Backup");

// Refuses the characters a backup name may not hold as they are typed.
class NameValidator : public QValidator {
public:
  using QValidator::QValidator;
  // The whole text is checked on each change, so a pasted name with one refused character is
  // rejected in full; an empty text is Acceptable.
  State validate(QString& input, int&) const override {
    for (QChar c : input)
      if (IsRefusedNameChar(c)) return Invalid;
    return Acceptable;
  }
};

}  // namespace

// ---- the dialog ---------------------------------------------------------------------------------

TBackupData::TBackupData(TVolumes& volumes, const QString& databasePath, const QString& homeRoot, QWidget* parent)
    : QDialog(parent), volumes_(volumes), databasePath_(databasePath), homeRoot_(homeRoot) {
  setWindowTitle(kCaption);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(ArchiveTitle(kCaption));
  layout->addWidget(new QLabel(QStringLiteral("Step 1 : Select the Datasets you wish to backup ...")));
  lbDatasets = new QListWidget;
  lbDatasets->setSelectionMode(QAbstractItemView::MultiSelection);
  lbDatasets->addItem(QStringLiteral("Mapping Data"));
  // The height is measured from row 0, so the item is added first; the list is capped at three
  // rows.
  lbDatasets->setMaximumHeight(lbDatasets->sizeHintForRow(0) * 3);
  layout->addWidget(lbDatasets);
  auto* selectRow = new QHBoxLayout;
  auto* all = new QPushButton(QStringLiteral("Select &All"));
  auto* none = new QPushButton(QStringLiteral("Select &None"));
  selectRow->addWidget(all);
  selectRow->addWidget(none);
  selectRow->addStretch();
  layout->addLayout(selectRow);
  layout->addWidget(new QLabel(Format("Select the Drive you wish to %s to", {kOperation}) + QStringLiteral(" ...")));
  cbDrive = new QComboBox;
  layout->addWidget(cbDrive);
  layout->addWidget(new QLabel(Format("Specify the %s Path and Filename", {kOperation}) + QStringLiteral(" ...")));
  auto* nameRow = new QHBoxLayout;
  edFile = new QLineEdit;
  edFile->setValidator(new NameValidator(edFile));
  btBrowse = new QPushButton(QStringLiteral("..."));
  btDefault = new QPushButton(QStringLiteral("Default"));
  btDefault->setToolTip(QStringLiteral("Insert a default Backup Filename..."));
  nameRow->addWidget(edFile, 1);
  nameRow->addWidget(btBrowse);
  nameRow->addWidget(btDefault);
  layout->addLayout(nameRow);
  layout->addWidget(new QLabel(QStringLiteral("Options ...")));
  cbDeleteOld =
      new QCheckBox(Format("Remove existing %s Files from folder before writing? (Floppy disks only)", {kOperation}));
  cbDeleteOld->setToolTip(QStringLiteral("Wipe any old files in Folder ..."));
  cbVerify = new QCheckBox(Format("Confirm %s File was correctly written to media?", {kOperation}));
  cbVerify->setToolTip(QStringLiteral("Verify the process has was successfull"));
  layout->addWidget(cbDeleteOld);
  layout->addWidget(cbVerify);
  auto* buttons = new QHBoxLayout;
  btBackup = new QPushButton(QStringLiteral("&Backup"));
  btClose = new QPushButton(QStringLiteral("&Close"));
  buttons->addStretch();
  buttons->addWidget(btBackup);
  buttons->addWidget(btClose);
  layout->addLayout(buttons);

  connect(all, &QPushButton::clicked, this, [this] {
    lbDatasets->selectAll();
    evaluate();
  });
  connect(none, &QPushButton::clicked, this, [this] {
    lbDatasets->clearSelection();
    evaluate();
  });
  connect(lbDatasets, &QListWidget::itemSelectionChanged, this, [this] { evaluate(); });
  // Drive changes and name edits both go through validate; the flag says which of the two must
  // follow the other.
  connect(cbDrive, &QComboBox::currentIndexChanged, this, [this] { validate(true); });
  connect(edFile, &QLineEdit::textChanged, this, [this] { validate(false); });
  // The ZIP extension is added only when editing ends, so typing is not disturbed; a blank field
  // stays blank.
  connect(edFile, &QLineEdit::editingFinished, this, [this] {
    if (!edFile->text().trimmed().isEmpty()) edFile->setText(WithZipExtension(edFile->text().trimmed()));
  });
  connect(btBrowse, &QPushButton::clicked, this, [this] { RunCommand([this] { browse(); }); });
  connect(btDefault, &QPushButton::clicked, this, [this] { RunCommand([this] { FillDefaultName(); }); });
  connect(btBackup, &QPushButton::clicked, this, [this] { RunCommand([this] { Backup(); }); });
  connect(btClose, &QPushButton::clicked, this, &QDialog::reject);

  // fillVolumes runs with updating_ set, so filling the box starts no validate before the other
  // widgets exist; FillDefaultName comes last so its validate sees the selection and the options.
  fillVolumes();
  lbDatasets->selectAll();
  cbDeleteOld->setChecked(ReadBool(QStringLiteral("BackupDeleteOld"), false));
  // With nothing stored, delete-old starts off and verify starts on.
  cbVerify->setChecked(ReadBool(QStringLiteral("BackupVerify"), true));
  FillDefaultName();
}

void TBackupData::fillVolumes() {
  // Keeps the currentIndexChanged signals raised while items are cleared and added from running
  // validate on a half-filled box.
  updating_ = true;
  cbDrive->clear();
  for (const TVolume& v : volumes_.Mounted())
    cbDrive->addItem(v.Root == v.Name ? v.Root : v.Name + QStringLiteral(" (") + v.Root + QLatin1Char(')'), v.Root);
  updating_ = false;
}

// Empty when the box has no current item.
QString TBackupData::SelectedRoot() const { return cbDrive->currentData().toString(); }

void TBackupData::selectRoot(const QString& root) {
  const int i = cbDrive->findData(root);
  if (i >= 0) cbDrive->setCurrentIndex(i);
}

// The longest matching root wins, e.g. /media/usb over / when both hold the name; the result is
// empty when no root matches.
QString TBackupData::volumeOfName(const QString& name) const {
  QString best;
  for (int i = 0; i < cbDrive->count(); ++i) {
    const QString root = cbDrive->itemData(i).toString();
    if (IsOnMount(root, name) && root.size() > best.size()) best = root;
  }
  return best;
}

void TBackupData::FillDefaultName(const QDateTime& now) {
  // Saves and restores updating_ around selecting the home root, so that change starts no validate
  // here and a caller already holding the flag keeps it.
  const bool was = updating_;
  updating_ = true;
  selectRoot(homeRoot_);
  updating_ = was;
  QString name;
  try {
    // An Exception from the default-name helpers is treated like an invalid name and falls through
    // to the fixed name below.
    name = DefaultBackupName(DefaultBackupFolder(SelectedRoot()), now);
  } catch (const Exception&) {
    name.clear();
  }
  if (!IsValidBackupName(name, volumeOfName(name))) {
    selectRoot(homeRoot_);
    const QString root = homeRoot_.endsWith(QLatin1Char('/')) ? homeRoot_ : homeRoot_ + QLatin1Char('/');
    // With home root "/", this gives "/Mapping Backup/Mapping Backup.ZIP".
    name = root + QStringLiteral("Mapping Backup/Mapping Backup.ZIP");
  }
  edFile->setText(name);  // selects the name's volume in the box
  validate(false);
}

void TBackupData::validate(bool driveChanged) {
  // Holds the flag itself from here on, because the setText and selectRoot below raise textChanged
  // and currentIndexChanged, which would otherwise call back in.
  if (updating_) return;
  updating_ = true;
  const QString name = edFile->text().trimmed();
  const QString boxRoot = SelectedRoot();
  const QString nameRoot = volumeOfName(name);
  // Acts only when both roots are known and differ. If the drive changed, the name follows:
  // /media/a/b/x.zip with /media/c chosen becomes /media/c/b/x.zip. If the name changed, the box
  // follows and /media/a is selected.
  if (!nameRoot.isEmpty() && !boxRoot.isEmpty() && nameRoot != boxRoot) {
    if (driveChanged) {
      const QString rest = QDir(nameRoot).relativeFilePath(name);
      edFile->setText(QDir(boxRoot).filePath(rest));
    } else {
      selectRoot(nameRoot);
    }
  }
  const std::optional<TVolume> v = volumes_.At(SelectedRoot());
  const bool removable = v && v->Removable;
  cbDeleteOld->setEnabled(removable);
  // Delete-old is offered only for removable volumes and is unticked otherwise, so an earlier tick
  // cannot reach a fixed drive.
  if (!removable) cbDeleteOld->setChecked(false);
  updating_ = false;
  // Called after the flag is cleared; evaluate only reads widgets.
  evaluate();
}

void TBackupData::evaluate() {
  // Needs at least one dataset and a non-blank name; whether the name is valid is checked only
  // when Backup is pressed.
  btBackup->setEnabled(!lbDatasets->selectedItems().isEmpty() && !edFile->text().trimmed().isEmpty());
}

void TBackupData::browse() {
  const QString current = edFile->text().trimmed();
  QString folder = QFileInfo(current).path();
  // Falls back to the database's folder when the field is empty or its folder does not exist.
  if (current.isEmpty() || !QFileInfo(folder).isDir()) folder = QFileInfo(databasePath_).path();
  // A name with no file part gets a default file name in the chosen folder.
  const QString start = current.isEmpty() || QFileInfo(current).fileName().isEmpty()
                            ? QDir(folder).filePath(DefaultBackupName(QString(), QDateTime::currentDateTime()))
                            : QDir(folder).filePath(QFileInfo(current).fileName());
  const QString chosen = QFileDialog::getSaveFileName(this, QStringLiteral("Select Destination Filename"), start,
                                                      QStringLiteral("ZIP Files (*.zip)"));
  if (!chosen.isEmpty()) edFile->setText(chosen);
}

void TBackupData::Backup() {
  const QString root = SelectedRoot();
  const QString typed = edFile->text().trimmed();
  // The name checked is the one with the ZIP extension added, and it is written back to the field
  // once accepted.
  const QString name = typed.isEmpty() ? typed : WithZipExtension(typed);
  if (!IsValidBackupName(name, root)) {
    Prompts().information(QStringLiteral("Please specify a valid Path and Filename before proceeding.") +
                          QStringLiteral("\n\n") + QStringLiteral("eg. \"/media/usb/My Backup Folder/Backup.zip\""));
    edFile->setFocus();
    return;
  }
  edFile->setText(name);
  TBackupOptions options;
  options.ArchivePath = QDir::cleanPath(name);
  options.DatabasePath = databasePath_;
  options.VolumeRoot = root;
  // VolumeDevice keeps its default when the root is not a known volume.
  if (const std::optional<TVolume> v = volumes_.At(root)) options.VolumeDevice = v->Device;
  options.DeleteOld = cbDeleteOld->isChecked();
  options.Verify = cbVerify->isChecked();
  TBackupProgressForm progress(this);
  const TBackupResult r = DoXMLZIPBackup(options, volumes_, Prompts(), progress);
  // 0 means complete and 1 cancelled; any other code is an error whose text is in r.Error.
  LastResult = r.Code;
  if (r.Code == 0)
    Prompts().information(kCaption + QStringLiteral("\nProcess Complete"));
  else if (r.Code == 1)
    Prompts().information(kCaption + QStringLiteral("\nProcess Cancelled"));
  else
    Prompts().information(kCaption + QStringLiteral(" (DoXMLZIPBackup)\n\n") + r.Error);
  // Settings are stored whatever the outcome, with the archive path the backup reports rather than
  // the typed one.
  StoreBackupSettings(root, r.ArchivePath, options.DeleteOld, options.Verify);
  // Only success accepts; a cancel or an error still closes the dialog, as rejected.
  done(r.Code == 0 ? QDialog::Accepted : QDialog::Rejected);
}

// ---- the progress window ------------------------------------------------------------------------

TBackupProgressForm::TBackupProgressForm(QWidget* parent) : ArchiveProgressForm(parent) {
  setWindowTitle(kCaption);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(ArchiveTitle(kCaption));
  auto* row = new QHBoxLayout;
  row->addWidget(new QLabel(QStringLiteral("Destination File :")));
  lbDestination = new QLabel;
  lbDestination->setTextFormat(Qt::PlainText);
  row->addWidget(lbDestination, 1);
  layout->addLayout(row);
  lbActivity = new QLabel;
  lbActivity->setTextFormat(Qt::PlainText);
  layout->addWidget(lbActivity);
  addBar(layout);
  addAbort(layout);
}

void TBackupProgressForm::begin(const QString&, const QString& task, const QString& information, int64_t) {
  const QString prefix = QStringLiteral("Destination File : ");
  // Drops a leading "Destination File : " from the task, since the window already labels that row.
  lbDestination->setText(task.startsWith(prefix) ? task.mid(prefix.size()) : task);
  lbActivity->setText(information);
  startRun();
}

void TBackupProgressForm::setInformation(const QString& text) {
  lbActivity->setText(text);
  // A "Verifying" text sets the name used in the cancel question to the part before the first
  // colon, e.g. "Verifying : x.zip" gives "Verifying"; other texts leave it unchanged.
  if (text.startsWith(QLatin1String("Verifying"))) OperationName = text.section(QLatin1Char(':'), 0, 0).trimmed();
  QApplication::processEvents();
}

QString TBackupProgressForm::cancelQuestion() const {
  return Format("Are you sure you wish to cancel this %s operation?", {OperationName});
}

void RunBackupDialog(const QString& databasePath, QWidget* parent) {
  TSystemVolumes volumes;
  const std::optional<TVolume> home = volumes.VolumeOf(QDir::homePath());
  // Falls back to "/" as the home root when no volume is found for the home folder.
  TBackupData dialog(volumes, databasePath, home ? home->Root : QStringLiteral("/"), parent);
  // Modal; the dialog and the volumes object live only for this call.
  dialog.exec();
}

}  // namespace trevanix::ui
