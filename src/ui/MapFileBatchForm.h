#pragma once
// The batch conversion form: a source folder of SkyMapper files, a destination folder for the
// shapefiles, and whether subfolders are searched too. The fields start from the last run's
// and are kept for the next whenever the form closes.

#include "formats/SkyMapperFormat.h"

#include <QDialog>

class QCheckBox;
class QLineEdit;

namespace trevanix::ui {

class TMapFileBatchForm : public QDialog {
  Q_OBJECT
public:
  explicit TMapFileBatchForm(QWidget* parent = nullptr);

  // Refuses an empty or missing source folder and an empty destination ("Please choose ...").
  void accept() override;
  void done(int result) override;
  // The folders, each ending in a path delimiter, and the flag.
  TMapFileBatchInfo Info() const;

  QLineEdit* SrcEdit = nullptr;
  QLineEdit* DstEdit = nullptr;
  QCheckBox* SubDirCheck = nullptr;
};

// The "Skymapper to ArcInfo" command: the form, then the conversion into the map's system,
// then its report (a long error list is opened from the destination folder).
void RunSkyMapperBatch(TMap& map, QWidget* parent);

}  // namespace trevanix::ui
