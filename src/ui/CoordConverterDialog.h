#pragma once
// "Coordinate Import/Converter": converts a text file of positions from one coordinate system
// into another and writes the result as a new file, or imports the positions as points into
// a new layer of the view's map.

#include <QDialog>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace trevanix::ui {

class TMapView;

class CoordConverterDialog : public QDialog {
  Q_OBJECT
public:
  CoordConverterDialog(TMapView& view, QWidget* parent = nullptr);

  // Runs the chosen action (Convert or Import); false when it stopped with a message.
  bool run();

private:
  void updateMode();
  void convert();
  void import();

  TMapView& view_;
  QLineEdit* input_;
  QComboBox* from_;
  QRadioButton* toFile_;
  QRadioButton* toLayer_;
  QComboBox* to_;
  QLineEdit* output_;
  QLabel* hint_;
  QLabel* toLabel_;
  QLabel* outputLabel_;
  QPushButton* outputBrowse_;
  QPushButton* action_;
  QPushButton* cancel_;
};

// Shows the dialog; true when it closed after an import into a layer.
bool ConvertCoordinateFile(QWidget* parent, TMapView& view);

}  // namespace trevanix::ui
