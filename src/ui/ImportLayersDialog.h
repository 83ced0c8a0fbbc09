#pragma once
// The question before reading an exchange file into a new layer group: the file and the name
// of the group, which no group of a loaded map may have yet.

#include <QDialog>
#include <optional>

class QLineEdit;

namespace trevanix {
class TMapManager;
}

namespace trevanix::ui {

struct ImportChoice {
  QString path;
  QString groupName;
};

class TMapImportLayersForm : public QDialog {
  Q_OBJECT
public:
  TMapImportLayersForm(const TMapManager& manager, QWidget* parent = nullptr);

  // Checks the file and the group name ("Unable to find the specified file...", "No layer
  // group name specified", 'A layer group "NAME" already exists'), remembers the file and
  // closes; a refused choice keeps the form open.
  void accept() override;
  ImportChoice Choice() const;
  // After a file is picked: a group name still of the default form takes the file's name.
  void FilePicked(const QString& path);

  QLineEdit* edGroup = nullptr;
  QLineEdit* edDir = nullptr;

private:
  const TMapManager& manager_;
};

std::optional<ImportChoice> ShowImportDialog(const TMapManager& manager, QWidget* parent);

}  // namespace trevanix::ui
