#pragma once
// The dialog "Coordinates" (a position typed as a grid coordinate or as longitude and
// latitude, optionally with a pixel position), the zone picker and the system list filler.

#include <QDialog>

class QButtonGroup;
class QComboBox;
class QLineEdit;
class QSpinBox;
class QTabWidget;
class QToolButton;
class QLabel;
class QPushButton;

namespace trevanix::ui {

// Fills a plain drop-down list with the systems of a set (bit n = code n), each item
// carrying its code, and selects the default coordinate system when listed, else item 0.
void FillCoordSystemCombo(QComboBox* combo, int set);

class TMapGetCoordsForm : public QDialog {
  Q_OBJECT
public:
  // withPixel shows the page "Pixel Location".
  TMapGetCoordsForm(int target, bool withPixel, QWidget* parent = nullptr);
  ~TMapGetCoordsForm() override;

  // Presets Easting, Northing and Zone from a position in the target system.
  void Preset(double X, double Y, int Zone);
  void SetPixel(int x, int y, int maxX, int maxY);

  // OK: reads the active page; false (dialog stays open) after showing why.
  bool TryAccept();
  void done(int result) override;

  double X = 0, Y = 0;
  int Zone = 0;
  int PixelX() const;
  int PixelY() const;

  // The controls, for the windows that drive the dialog and for tests.
  QTabWidget* Pages;
  QLineEdit *EastingEdit, *NorthingEdit, *ZoneEdit, *LongitudeEdit, *LatitudeEdit;
  QComboBox *GridSystemCombo, *DatumCombo, *FormatCombo;
  QToolButton *NorthButton, *SouthButton, *WestButton, *EastButton, *PickZoneButton;
  QSpinBox *PixelXSpin, *PixelYSpin;
  QLabel* ZoneLabel;

protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  void FormatChanged(int listFormat);
  void ZoneRule();
  void SaveSettings();

  int target_;
  int previousFormat_ = 0;
  bool decoded_ = false;
  double lat_ = 0, lon_ = 0;
  bool settingsSaved_ = false;
};

// Modal; false on Cancel (outputs untouched).
bool GetCoords(int target, double& X, double& Y, int& Zone, QWidget* parent = nullptr);
bool GetCoordsAndPixel(int target, int& pixelX, int& pixelY, int maxX, int maxY, double& X, double& Y, int& Zone,
                       QWidget* parent = nullptr);

// The zone picker "AMG Zone Selection": the chosen zone, or -1 on Cancel.
class TPickZoneForm : public QDialog {
  Q_OBJECT
public:
  explicit TPickZoneForm(QWidget* parent = nullptr);
  int SelectedZone() const;
  // A press on the picture at x pixels from the dialog's left edge: zones 49..56 in eight columns.
  void PictureClicked(int x);
  QSpinBox* ZoneSpin;
  QWidget* Picture;

protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
};
int PickZone(QWidget* parent = nullptr);

}  // namespace trevanix::ui
