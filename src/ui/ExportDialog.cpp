/*
 * Asks where and what to export. A non-empty extension_ means file mode: a save name is chosen and
 * the extension is forced onto it. An empty extension_ means folder mode. The constructor fills
 * the path from the stored ME_LastFile or ME_LastPath. forceExtension runs when editing finishes,
 * after a pick and at the start of accept. accept refuses an empty path or a missing option and
 * stores the paths for next time. ShowExportDialog returns Choice only when the form was accepted.
 */
#include "ui/ExportDialog.h"

#include "base/UserPrompts.h"
#include "store/db/ConfigStore.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace trevanix::ui {

namespace {

// Word-wrapped label used for the explanatory paragraphs between the options.
QLabel* Note(const QString& text) {
  auto* l = new QLabel(text);
  l->setWordWrap(true);
  return l;
}

}  // namespace

TMapExportLayersForm::TMapExportLayersForm(const QString& extension, QWidget* parent)
    : QDialog(parent), extension_(extension) {
  setWindowTitle(QStringLiteral("Export"));
  const bool folder = extension_.isEmpty();
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(Note(QStringLiteral(
      "This export function exports objects from layers which are currently visible.    This can be further "
      "restricted by zooming into only a particular section of your map.   Choose which objects should be exported "
      "from the options below...")));
  rbRestrict = new QRadioButton(QStringLiteral("&Restrict to currently visible objects"));
  layout->addWidget(rbRestrict);
  layout->addWidget(Note(QStringLiteral(
      "Choose this option if you have 'zoomed' into a particular part of your map, and only want to export this "
      "section.")));
  cbRestrict = new QComboBox;
  cbRestrict->addItems(
      {QStringLiteral("Include partially displayed objects"), QStringLiteral("Exclude partially displayed objects")});
  // Index 1, exclude partially displayed objects, is the default. The combo stays disabled until
  // rbRestrict is checked, through the toggled connection below.
  cbRestrict->setCurrentIndex(1);
  cbRestrict->setEnabled(false);
  layout->addWidget(cbRestrict);
  // Neither radio button starts checked, so accept refuses the form until the user picks one.
  rbAll = new QRadioButton(QStringLiteral("&Export all objects on visible layers"));
  layout->addWidget(rbAll);
  layout->addWidget(Note(QStringLiteral(
      "This option will export all objects on currently selected visible layers, even if they are not within your "
      "current view.")));
  connect(rbRestrict, &QRadioButton::toggled, cbRestrict, &QComboBox::setEnabled);

  layout->addWidget(new QLabel(folder ? QStringLiteral("Folder to save exported data to:")
                                      : QStringLiteral("Filename to save exported data to:")));
  auto* row = new QHBoxLayout;
  edDir = new QLineEdit;
  auto* pickButton = new QPushButton(QStringLiteral("Pick..."));
  row->addWidget(edDir, 1);
  row->addWidget(pickButton);
  layout->addLayout(row);
  if (!folder) layout->addWidget(Note(QStringLiteral("Each layer is exported to a filename of the same name.")));
  connect(pickButton, &QPushButton::clicked, this, [this] { pick(); });
  connect(edDir, &QLineEdit::editingFinished, this, [this] { forceExtension(); });

  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
  connect(buttons, &QDialogButtonBox::accepted, this, &TMapExportLayersForm::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  layout->addWidget(buttons);

  if (folder) {
    const QString last = ReadStr(QStringLiteral("ME_LastPath"));
    // In folder mode the stored folder is made absolute, shown with native separators and given a
    // trailing separator. An empty stored value leaves the box empty.
    edDir->setText(last.isEmpty() ? QString()
                                  : QDir::toNativeSeparators(QDir(last).absolutePath()) + QDir::separator());
  } else {
    edDir->setText(ReadStr(QStringLiteral("ME_LastFile")));
    // The stored file name may carry another suffix, so the extension is forced at once.
    forceExtension();
  }
}

void TMapExportLayersForm::forceExtension() {
  // Folder mode and an empty box are left untouched.
  if (extension_.isEmpty()) return;
  const QString text = edDir->text().trimmed();
  if (text.isEmpty()) return;
  const QFileInfo f(text);
  // The suffix is compared without regard to case. With ".tvx", "a.TVX" is kept, "a.txt" loses
  // "txt" and its dot and becomes "a.tvx", and "a" becomes "a.tvx".
  if (QLatin1Char('.') + f.suffix().toLower() != extension_.toLower())
    edDir->setText(f.suffix().isEmpty() ? text + extension_
                                        : text.left(text.size() - f.suffix().size() - 1) + extension_);
}

void TMapExportLayersForm::pick() {
  // The picker starts from MA_LastPath rather than the ME_ keys. The filter lists both the
  // lower-case and the upper-case form of the extension.
  const QString start = ReadDir(QStringLiteral("MA_LastPath"));
  const QString chosen =
      extension_.isEmpty()
          ? QFileDialog::getExistingDirectory(this, QStringLiteral("Export"), start)
          : QFileDialog::getSaveFileName(
                this, QStringLiteral("Export"), start,
                QStringLiteral("Export files (*%1 *%2)").arg(extension_.toLower(), extension_.toUpper()));
  if (chosen.isEmpty()) return;
  // A chosen folder gets a trailing separator, matching the form the constructor shows.
  edDir->setText(extension_.isEmpty() ? chosen + QDir::separator() : chosen);
  forceExtension();
}

ExportChoice TMapExportLayersForm::Choice() const {
  // includePartial can be true only when restricting and the combo is on index 0, "Include
  // partially displayed objects".
  return {edDir->text().trimmed(), rbRestrict->isChecked(), rbRestrict->isChecked() && cbRestrict->currentIndex() == 0};
}

void TMapExportLayersForm::accept() {
  // The extension is forced first, so the path that is checked, stored and later returned by
  // Choice carries it.
  forceExtension();
  const QString path = edDir->text().trimmed();
  if (path.isEmpty()) {
    Prompts().information(QStringLiteral("Please enter a filename..."));
    return;
  }
  if (!rbRestrict->isChecked() && !rbAll->isChecked()) {
    Prompts().information(QStringLiteral("Please choose an export option..."));
    return;
  }
  const QFileInfo f(path);
  if (extension_.isEmpty()) {
    // In folder mode the folder is stored under both keys. In file mode the full file path goes to
    // ME_LastFile and its directory to MA_LastPath, which is where the next Pick starts.
    WriteStr(QStringLiteral("ME_LastPath"), QDir(path).absolutePath());
    WriteStr(QStringLiteral("MA_LastPath"), QDir(path).absolutePath());
  } else {
    WriteStr(QStringLiteral("ME_LastFile"), f.absoluteFilePath());
    WriteStr(QStringLiteral("MA_LastPath"), f.absolutePath());
  }
  QDialog::accept();
}

std::optional<ExportChoice> ShowExportDialog(const QString& extension, QWidget* parent) {
  TMapExportLayersForm form(extension, parent);
  if (form.exec() != QDialog::Accepted) return std::nullopt;
  return form.Choice();
}

}  // namespace trevanix::ui
