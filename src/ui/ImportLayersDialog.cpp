/*
 * Asks for an exchange file and a new layer group name before an import. The constructor proposes
 * a unique group name of "Import - " plus today's short date, and the last file used. Picking a
 * file replaces a name still of that default form with a unique name made from the file's name.
 * accept refuses a missing file, an empty name or a name already taken, and only then stores the
 * file and its folder for next time. ShowImportDialog runs the form modally and returns the
 * trimmed choice, or nothing on cancel.
 */
#include "ui/ImportLayersDialog.h"

#include "base/UserPrompts.h"
#include "store/db/ConfigStore.h"
#include "store/model/StandardLayers.h"

#include <QDate>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QVBoxLayout>

namespace trevanix::ui {

namespace {

// The prefix both begins the proposed name and tells FilePicked that the user has not yet changed
// it.
const QString kDefaultPrefix = QStringLiteral("Import - ");

}  // namespace

TMapImportLayersForm::TMapImportLayersForm(const TMapManager& manager, QWidget* parent)
    : QDialog(parent), manager_(manager) {
  setWindowTitle(QStringLiteral("Import"));
  auto* layout = new QVBoxLayout(this);
  auto* form = new QFormLayout;
  edGroup = new QLineEdit(UniqueGroupName(
      manager_, kDefaultPrefix + QLocale::system().toString(QDate::currentDate(), QLocale::ShortFormat)));
  form->addRow(QStringLiteral("New Layer Group Name:"), edGroup);
  auto* row = new QHBoxLayout;
  edDir = new QLineEdit(ReadStr(QStringLiteral("MA_LastTVXFile")));
  auto* pick = new QPushButton(QStringLiteral("Pick..."));
  row->addWidget(edDir, 1);
  row->addWidget(pick);
  form->addRow(QStringLiteral("Path of Import File:"), row);
  layout->addLayout(form);
  auto* note =
      new QLabel(QStringLiteral("Layers must be imported into a new group.   Once you have verified the layer "
                                "contents, you can merge layers together using the Layer Manager...(if "
                                "required)"));
  note->setWordWrap(true);
  layout->addWidget(note);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
  // Routed to this class's accept, which can refuse and leave the form open.
  connect(buttons, &QDialogButtonBox::accepted, this, &TMapImportLayersForm::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  layout->addWidget(buttons);
  connect(pick, &QPushButton::clicked, this, [this] {
    const QString chosen =
        QFileDialog::getOpenFileName(this, QStringLiteral("Import"), ReadDir(QStringLiteral("MA_LastPath")),
                                     QStringLiteral("Exchange files (*.tvx *.TVX);;All files (*)"));
    if (!chosen.isEmpty()) FilePicked(chosen);
  });
}

void TMapImportLayersForm::FilePicked(const QString& path) {
  edDir->setText(path);
  // A name the user has already changed away from the prefix is kept as typed.
  if (edGroup->text().startsWith(kDefaultPrefix))
    edGroup->setText(UniqueGroupName(manager_, QFileInfo(path).fileName()));
}

ImportChoice TMapImportLayersForm::Choice() const { return {edDir->text().trimmed(), edGroup->text().trimmed()}; }

void TMapImportLayersForm::accept() {
  const ImportChoice c = Choice();
  if (c.path.isEmpty() || !QFileInfo(c.path).isFile()) {
    Prompts().information(QStringLiteral("Unable to find the specified file..."));
    return;
  }
  if (c.groupName.isEmpty()) {
    Prompts().information(QStringLiteral("No layer group name specified"));
    return;
  }
  // UniqueGroupName gives the name back unchanged only when no group has it, so any difference
  // means the name is taken.
  if (UniqueGroupName(manager_, c.groupName) != c.groupName) {
    Prompts().information(QStringLiteral("A layer group \"%1\" already exists").arg(c.groupName));
    return;
  }
  // Reached only after every check passes, so a refused choice leaves the remembered file and
  // folder as they were.
  WriteStr(QStringLiteral("MA_LastTVXFile"), QFileInfo(c.path).absoluteFilePath());
  WriteStr(QStringLiteral("MA_LastPath"), QFileInfo(c.path).absolutePath());
  QDialog::accept();
}

std::optional<ImportChoice> ShowImportDialog(const TMapManager& manager, QWidget* parent) {
  TMapImportLayersForm form(manager, parent);
  if (form.exec() != QDialog::Accepted) return std::nullopt;
  // Choice reads the edits after exec returns, while the form still exists.
  return form.Choice();
}

}  // namespace trevanix::ui
