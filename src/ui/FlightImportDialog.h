#pragma once
// The dialog "TraxNav Project Import " of the flight results import: the folder, how positions
// are read (latitude and longitude, or the grid easting and northing), where drops come from,
// the drop symbol height, CSV files, which track points are kept and the time difference.

#include "formats/Format.h"

#include <QDialog>

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QLineEdit;
class QRadioButton;
class QSpinBox;

namespace trevanix::ui {

class FlightImportForm : public QDialog {
  Q_OBJECT
public:
  // Starts from the stored choices (`MA_LastPath`, `FlightPoints`, `TN_FontHeight`) and the
  // time difference given.
  explicit FlightImportForm(int timezoneHours, QWidget* parent = nullptr);

  QString folder() const;
  // The choices as import options (the flight counter and the clock are left to the caller).
  FlightOptions options() const;
  // Stores the choices that are kept between imports; false (with a message) when no folder
  // is chosen.
  bool tryAccept();

  QLineEdit* folderEdit;
  QRadioButton *latLong, *utm, *dropIndicator, *dropFiles;
  QComboBox* grid;
  QSpinBox *symbolHeight, *everyNth, *timezone;
  QCheckBox* writeCsv;
};

}  // namespace trevanix::ui
