/*
 * Shows a dialog that asks for a source folder, a destination folder and whether to process
 * subdirectories, then runs the SkyMapper batch conversion with those choices. The dialog's fields
 * start from the values kept under the "MFB_" config keys and are written back whenever the dialog
 * closes. RunSkyMapperBatch proceeds only after OK: it takes the folders from Info(), makes sure
 * the destination exists, converts with a progress window and reports the result.
 */
#include "ui/MapFileBatchForm.h"

#include "base/UserPrompts.h"
#include "store/db/ConfigStore.h"
#include "ui/QtProgress.h"

#include <QCheckBox>
#include <QDesktopServices>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

namespace trevanix::ui {

namespace {

// Trims the folder and appends the native separator unless it already ends with '/' or that
// separator. On Unix, "/data/in" becomes "/data/in/" and "/data/in/" is left as it is. An empty or
// blank folder becomes the separator alone.
QString WithDelimiter(const QString& folder) {
  const QString f = folder.trimmed();
  return f.endsWith(QLatin1Char('/')) || f.endsWith(QDir::separator()) ? f : f + QDir::separator();
}

}  // namespace

TMapFileBatchForm::TMapFileBatchForm(QWidget* parent) : QDialog(parent) {
  setWindowTitle(QStringLiteral("Batch Conversion"));
  auto* layout = new QVBoxLayout(this);
  auto* grid = new QGridLayout;
  SrcEdit = new QLineEdit(ReadStr(QStringLiteral("MFB_Src")));
  DstEdit = new QLineEdit(ReadStr(QStringLiteral("MFB_Dst")));
  int row = 0;
  for (auto [caption, edit] : {std::pair{QStringLiteral("Source Folder:"), SrcEdit},
                               std::pair{QStringLiteral("Destination Folder:"), DstEdit}}) {
    auto* pick = new QPushButton(QStringLiteral("..."));
    grid->addWidget(new QLabel(caption), row, 0);
    grid->addWidget(edit, row, 1);
    grid->addWidget(pick, row, 2);
    QLineEdit* target = edit;
    // Each button's lambda captures its own copy of the edit pointer, so it fills only its own
    // field.
    connect(pick, &QPushButton::clicked, this, [this, target] {
      const QString chosen = QFileDialog::getExistingDirectory(this, QString(), target->text());
      if (!chosen.isEmpty()) target->setText(WithDelimiter(QDir::toNativeSeparators(chosen)));
    });
    ++row;
  }
  layout->addLayout(grid);
  SubDirCheck = new QCheckBox(QStringLiteral("Process Subdirectories"));
  SubDirCheck->setChecked(ReadBool(QStringLiteral("MFB_SubDir"), true));
  layout->addWidget(SubDirCheck);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
  connect(buttons, &QDialogButtonBox::accepted, this, &TMapFileBatchForm::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  layout->addWidget(buttons);
}

void TMapFileBatchForm::accept() {
  // The source must be non-blank and an existing directory; returning here keeps the dialog open
  // for a correction.
  if (SrcEdit->text().trimmed().isEmpty() || !QFileInfo(SrcEdit->text().trimmed()).isDir()) {
    Prompts().information(QStringLiteral("Please choose a source folder that exists..."));
    return;
  }
  if (DstEdit->text().trimmed().isEmpty()) {
    Prompts().information(QStringLiteral("Please choose a destination folder..."));
    return;
  }
  QDialog::accept();
}

// Runs for both OK and Cancel, so the typed folders are remembered even when the dialog is
// cancelled.
void TMapFileBatchForm::done(int result) {
  WriteStr(QStringLiteral("MFB_Src"), SrcEdit->text().trimmed());
  WriteStr(QStringLiteral("MFB_Dst"), DstEdit->text().trimmed());
  WriteBool(QStringLiteral("MFB_SubDir"), SubDirCheck->isChecked());
  QDialog::done(result);
}

TMapFileBatchInfo TMapFileBatchForm::Info() const {
  TMapFileBatchInfo info;
  // Folders are returned trimmed and ending in a separator, ready to have file names appended.
  info.SourceFolder = WithDelimiter(SrcEdit->text());
  info.DestinationFolder = WithDelimiter(DstEdit->text());
  info.ProcessSubdirectories = SubDirCheck->isChecked();
  return info;
}

void RunSkyMapperBatch(TMap& map, QWidget* parent) {
  TMapFileBatchForm form(parent);
  if (form.exec() != QDialog::Accepted) return;
  const TMapFileBatchInfo info = form.Info();
  // mkpath also creates missing parent folders and succeeds when the folder already exists.
  if (!QDir().mkpath(info.DestinationFolder)) {
    Prompts().information(QStringLiteral("Unable to create the folder ") + info.DestinationFolder);
    return;
  }
  QtProgress progress(parent);
  const SkyMapperBatchReport report = BatchSkyMapperToShape(map, info, progress);
  Prompts().information(report.text);
  // Opens the error file with the system's default handler, but only when the report names one.
  if (!report.errorFile.isEmpty()) QDesktopServices::openUrl(QUrl::fromLocalFile(report.errorFile));
}

}  // namespace trevanix::ui
