/*
 * Builds the "Restore Data" dialog, its progress window and the log viewer. Typing or browsing to
 * a file runs CheckFile, which fills the dataset list only for a ".zip" archive that
 * CheckBackupArchive accepts; evaluate then enables "&Restore". Restore hands the options and the
 * progress window to DoRestore, reports the outcome, opens the log when one was written and closes
 * the dialog. Every way of closing goes through done, which records the file's folder in BackupDir
 * for RunRestoreDialog to return.
 */
#include "ui/RestoreDialog.h"

#include "base/Errors.h"
#include "base/Format.h"
#include "base/UserPrompts.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPrintDialog>
#include <QPrinter>
#include <QProgressBar>
#include <QPushButton>
#include <QShortcut>
#include <QVBoxLayout>
#include <algorithm>

namespace trevanix::ui {

namespace {

const QString kCaption = QStringLiteral("Restore Data");
// Separates the caption from the message, and the message's parts, in the boxes.
const QString kTwoLines = QStringLiteral("\n\n");

// The printer of the log viewer, kept for the run of the program (set up by "Print &Setup").
QPrinter& LogPrinter() {
  // Built on first use, so a choice made in "Print &Setup" holds for every later viewer in the
  // run.
  static QPrinter printer;
  return printer;
}

QString QuotedFileName(const QString& name) {
  // A name with an apostrophe is put in double quotes instead: O'Hara.log gives "O'Hara.log".
  return name.contains(QLatin1Char('\'')) ? QLatin1Char('"') + name + QLatin1Char('"')
                                          : QLatin1Char('\'') + name + QLatin1Char('\'');
}

}  // namespace

// ---- the dialog ---------------------------------------------------------------------------------

TRestoreDataForm::TRestoreDataForm(const QString& databasePath, const QString& backupDir, QWidget* parent)
    : QDialog(parent), BackupDir(backupDir), databasePath_(databasePath) {
  setWindowTitle(kCaption);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(ArchiveTitle(kCaption));
  layout->addWidget(new QLabel(
      Format("Specify the %s File you wish to %s Data from", {QStringLiteral("Backup"), QStringLiteral("Restore")}) +
      QStringLiteral("...")));
  auto* fileRow = new QHBoxLayout;
  edFile = new QLineEdit;
  btBrowse = new QPushButton(QStringLiteral("..."));
  fileRow->addWidget(edFile, 1);
  fileRow->addWidget(btBrowse);
  layout->addLayout(fileRow);
  layout->addWidget(
      new QLabel(Format("Select the Dataset you wish to %s", {QStringLiteral("Restore")}) + QStringLiteral("...")));
  lbDatasets = new QListWidget;
  lbDatasets->setSelectionMode(QAbstractItemView::SingleSelection);
  // Stays disabled until CheckFile accepts an archive.
  lbDatasets->setEnabled(false);
  layout->addWidget(lbDatasets, 1);
  auto* buttons = new QHBoxLayout;
  btSelectAll = new QPushButton(QStringLiteral("Select &All"));
  btSelectNone = new QPushButton(QStringLiteral("Select &None"));
  // Hidden until Ctrl+Shift+1 turns on multiple selection.
  btSelectAll->hide();
  btSelectNone->hide();
  btRestore = new QPushButton(QStringLiteral("&") + QStringLiteral("Restore"));
  btCancel = new QPushButton(QStringLiteral("&Cancel"));
  buttons->addWidget(btSelectAll);
  buttons->addWidget(btSelectNone);
  buttons->addStretch(1);
  buttons->addWidget(btRestore);
  buttons->addWidget(btCancel);
  layout->addLayout(buttons);
  btRestore->setEnabled(false);

  // textEdited comes only from the user's typing, so each change re-checks the file and clears the
  // list.
  connect(edFile, &QLineEdit::textEdited, this, [this] { CheckFile(); });
  connect(edFile, &QLineEdit::returnPressed, this, [this] { CheckFile(); });
  connect(btBrowse, &QPushButton::clicked, this, [this] { browse(); });
  connect(lbDatasets, &QListWidget::itemSelectionChanged, this, [this] { evaluate(); });
  connect(btSelectAll, &QPushButton::clicked, lbDatasets, &QListWidget::selectAll);
  connect(btSelectNone, &QPushButton::clicked, lbDatasets, &QListWidget::clearSelection);
  connect(btRestore, &QPushButton::clicked, this, [this] { Restore(); });
  connect(btCancel, &QPushButton::clicked, this, &QDialog::reject);
  auto* toggle = new QShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_1), this);
  connect(toggle, &QShortcut::activated, this, [this] { ToggleMultiSelect(); });
}

void TRestoreDataForm::evaluate() {
  // Needs all three: a list filled by CheckFile, a selected entry and a field that names an
  // existing file.
  btRestore->setEnabled(lbDatasets->isEnabled() && !lbDatasets->selectedItems().isEmpty() &&
                        QFileInfo(edFile->text()).isFile());
}

void TRestoreDataForm::ToggleMultiSelect() {
  // True when the list is single-selection now, so each call flips the mode.
  const bool multi = lbDatasets->selectionMode() == QAbstractItemView::SingleSelection;
  lbDatasets->setSelectionMode(multi ? QAbstractItemView::MultiSelection : QAbstractItemView::SingleSelection);
  btSelectAll->setVisible(multi);
  btSelectNone->setVisible(multi);
}

void TRestoreDataForm::CheckFile() {
  // Cleared and disabled first so that a file that fails the check never leaves an older dataset
  // to restore.
  lbDatasets->clear();
  lbDatasets->setEnabled(false);
  evaluate();
  const QString path = edFile->text().trimmed();
  // A path that is not yet a file, such as one still being typed, is left without a message.
  if (!QFileInfo(path).isFile()) return;
  if (!path.endsWith(QLatin1String(".zip"), Qt::CaseInsensitive)) {
    Prompts().information(kCaption + kTwoLines + QStringLiteral("File ") + path +
                          QStringLiteral(" is not a recognized backup?!"));
    return;
  }
  // An empty string means the archive passed the check.
  const QString problem = CheckBackupArchive(QFileInfo(path).absoluteFilePath());
  if (!problem.isEmpty()) {
    Prompts().information(kCaption + kTwoLines + QStringLiteral("Unable to locate catalog file in File") +
                          QStringLiteral("...") + kTwoLines + path + kTwoLines +
                          QStringLiteral("No datasets found in this backup file?") + kTwoLines + problem);
    return;
  }
  // One entry, selected at once, so a valid file can be restored straight away.
  lbDatasets->addItem(QStringLiteral("Mapping database"));
  lbDatasets->setEnabled(true);
  lbDatasets->setCurrentRow(0);
  lbDatasets->item(0)->setSelected(true);
  evaluate();
}

void TRestoreDataForm::browse() {
  auto usable = [](const QString& folder) { return !folder.isEmpty() && QFileInfo(folder).isDir(); };
  // Starts in the field's folder, else BackupDir, else the database's folder; an empty field goes
  // straight to BackupDir.
  QString start = QFileInfo(edFile->text().trimmed()).path();
  if (edFile->text().trimmed().isEmpty() || !usable(start)) start = BackupDir;
  if (!usable(start)) start = QFileInfo(databasePath_).path();
  const QString chosen = QFileDialog::getOpenFileName(this, QStringLiteral("Select Backup File"), start,
                                                      QStringLiteral("Tallorin Backup Files (*.zip)"));
  if (chosen.isEmpty()) return;
  // Stored with a trailing slash.
  BackupDir = QFileInfo(chosen).path() + QLatin1Char('/');
  {
    // Keeps the field quiet while it is set, so the check runs once, from the call below.
    const QSignalBlocker quiet(edFile);
    edFile->setText(chosen);
  }
  CheckFile();
}

void TRestoreDataForm::Restore() {
  // Also guards calls that come other than from the enabled button.
  if (!btRestore->isEnabled()) return;
  TRestoreOptions options;
  options.ArchivePath = QFileInfo(edFile->text().trimmed()).absoluteFilePath();
  options.DatabasePath = databasePath_;
  options.TempFolder = TempFolder;
  TRestoreProgressForm progress(this);
  // The progress window is the Progress that DoRestore reports to and checks for an abort.
  LastResult = DoRestore(options, progress);
  // Code 0 is success; a negative code shows its error; any other code closes the dialog without a
  // message.
  if (LastResult.Code == 0) {
    Prompts().information(kCaption + kTwoLines + QStringLiteral("Process Complete"));
    // A log path is present only when the run wrote errors; the viewer opens modally over the
    // dialog.
    if (!LastResult.LogPath.isEmpty()) {
      Prompts().information(kCaption + kTwoLines + QStringLiteral("Errors were encountered restoring dataset(s).") +
                            kTwoLines + QStringLiteral("Log File ...") + kTwoLines + LastResult.LogPath + kTwoLines +
                            QStringLiteral("... contains a list of these errors."));
      TfrmImportLog log(LastResult.LogPath, this);
      log.exec();
    }
  } else if (LastResult.Code < 0) {
    Prompts().information(kCaption + kTwoLines + LastResult.Error);
  }
  // Accepted only on success, which RunRestoreDialog reads back through LastResult.
  done(LastResult.Code == 0 ? QDialog::Accepted : QDialog::Rejected);
}

void TRestoreDataForm::done(int result) {
  // Runs for Restore, Cancel and Escape alike. A bare file name gives ".", which is stored as the
  // absolute current folder; an empty field, the root folder or a missing folder leaves BackupDir
  // as it was.
  const QString folder = QFileInfo(edFile->text().trimmed()).path();
  if (!edFile->text().trimmed().isEmpty() && folder != QLatin1String("/") && QFileInfo(folder).isDir())
    BackupDir = QFileInfo(folder).absoluteFilePath() + QLatin1Char('/');
  QDialog::done(result);
}

// ---- progress -----------------------------------------------------------------------------------

TRestoreProgressForm::TRestoreProgressForm(QWidget* parent) : ArchiveProgressForm(parent) {
  setWindowTitle(QStringLiteral("Preparing to Restore Data from Backup"));
  auto* layout = new QVBoxLayout(this);
  lbTitle = ArchiveTitle(QStringLiteral("Preparing Dataset for Restore"));
  layout->addWidget(lbTitle);
  auto* row = new QHBoxLayout;
  row->addWidget(new QLabel(QStringLiteral("Dataset :")));
  lbDataset = new QLabel;
  // Plain text, so a label with markup characters shows as given.
  lbDataset->setTextFormat(Qt::PlainText);
  row->addWidget(lbDataset, 1);
  layout->addLayout(row);
  auto* barRow = new QHBoxLayout;
  barRow->addWidget(new QLabel(QStringLiteral("Progress :")));
  addBar(barRow, 1);
  layout->addLayout(barRow);
  addAbort(layout);
}

// The maximum is not used here. The row already reads "Dataset :", so "Dataset : Mapping database"
// shows as "Mapping database".
void TRestoreProgressForm::begin(const QString& caption, const QString& task, const QString& information, int64_t) {
  setWindowTitle(caption);
  lbTitle->setText(task);
  const QString prefix = QStringLiteral("Dataset : ");
  lbDataset->setText(information.startsWith(prefix) ? information.mid(prefix.size()) : information);
  startRun();
}

void TRestoreProgressForm::setInformation(const QString& text) {
  // The run says where it is; the window shows it in its caption and title.
  if (text == QLatin1String("Process Complete")) {
    lbTitle->setText(text);
  } else {
    setWindowTitle(QStringLiteral("Restore Data from Backup"));
    lbTitle->setText(text);
  }
  // Repaints at once, while the run keeps the event loop busy.
  QApplication::processEvents();
}

QString TRestoreProgressForm::cancelQuestion() const {
  // Ends with a newline.
  return Format("Are you sure you wish to cancel this %s operation?", {QStringLiteral("Restore")}) +
         QStringLiteral("\n");
}

// ---- the log viewer -----------------------------------------------------------------------------

TfrmImportLog::TfrmImportLog(const QString& fileName, QWidget* parent, const QString& caption, int width, int height,
                             bool wordWrap)
    : QDialog(parent), fileName_(fileName) {
  setWindowTitle(caption.isEmpty() ? QStringLiteral("View Log File") : caption);
  // 700 by 500 unless a width or height greater than 0 is given.
  resize(width > 0 ? width : 700, height > 0 ? height : 500);
  auto* layout = new QVBoxLayout(this);
  lbTitle = ArchiveTitle(QFileInfo(fileName).fileName());
  layout->addWidget(lbTitle);
  mmLog = new QPlainTextEdit;
  mmLog->setReadOnly(true);
  QFile f(fileName);
  // A file that cannot be opened leaves the viewer empty without a message; the contents are read
  // as UTF-8.
  if (f.open(QIODevice::ReadOnly)) mmLog->setPlainText(QString::fromUtf8(f.readAll()));
  layout->addWidget(mmLog, 1);
  cbWordWrap = new QCheckBox(QStringLiteral("Word Wrap"));
  auto applyWrap = [this](bool wrap) {
    mmLog->setLineWrapMode(wrap ? QPlainTextEdit::WidgetWidth : QPlainTextEdit::NoWrap);
    // The horizontal scroll bar is hidden while lines wrap, since none can be wider than the view.
    mmLog->setHorizontalScrollBarPolicy(wrap ? Qt::ScrollBarAlwaysOff : Qt::ScrollBarAsNeeded);
  };
  cbWordWrap->setChecked(wordWrap);
  applyWrap(wordWrap);
  // Connected after the first state has been applied directly, so the lambda is not needed for it.
  connect(cbWordWrap, &QCheckBox::toggled, this, applyWrap);
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(cbWordWrap);
  buttons->addStretch(1);
  btPrintSetup = new QPushButton(QStringLiteral("Print &Setup"));
  btPrint = new QPushButton(QStringLiteral("&Print"));
  btClose = new QPushButton(QStringLiteral("&Close"));
  buttons->addWidget(btPrintSetup);
  buttons->addWidget(btPrint);
  buttons->addWidget(btClose);
  layout->addLayout(buttons);
  connect(btPrintSetup, &QPushButton::clicked, this, [this] {
    QPrintDialog setup(&LogPrinter(), this);
    // The dialog's result is not checked.
    setup.exec();
  });
  connect(btPrint, &QPushButton::clicked, this, [this] { Print(); });
  connect(btClose, &QPushButton::clicked, this, &QDialog::accept);
}

// Prints what the viewer holds, one line per text line with no wrapping, from the top of each
// page. The next line's position y moves down by the font's line spacing; a new page starts when y
// would pass the viewport's height less one line. With a page of 1000 and lines of 20, lines land
// at 20 up to 980, 49 per page.
bool TfrmImportLog::Print() {
  const QString quoted = QuotedFileName(fileName_);
  bool ok = false;
  {
    // The painter is ended and destroyed inside this block, before any message box is shown.
    QPainter painter;
    if (painter.begin(&LogPrinter())) {
      const QFontMetrics metrics(painter.font());
      const int line = metrics.lineSpacing();
      const int page = painter.viewport().height();
      int y = line;
      ok = true;
      for (const QString& text : mmLog->toPlainText().split(QLatin1Char('\n'))) {
        if (y > page - line) {
          // A page that fails to start stops printing and counts as a failure.
          if (!LogPrinter().newPage()) {
            ok = false;
            break;
          }
          y = line;
        }
        painter.drawText(0, y, text);
        y += line;
      }
      // end is called even after a failure so the print job is closed.
      ok = painter.end() && ok;
    }
  }
  if (ok)
    Prompts().information(QStringLiteral("Print File") + kTwoLines + Format("%s printed successfully.", {quoted}));
  else
    Prompts().information(QStringLiteral("Print File") + kTwoLines +
                          Format("An Error occurred while printing file %s.", {quoted}));
  return ok;
}

TRestoreDialogOutcome RunRestoreDialog(const QString& databasePath, const QString& backupDir, QWidget* parent) {
  TRestoreDataForm dialog(databasePath, backupDir, parent);
  dialog.exec();
  // BackupDir is the value done left, which may differ from the one passed in.
  return {dialog.LastResult.Code == 0, dialog.BackupDir};
}

}  // namespace trevanix::ui
