/*
 * Builds the coordinate converter dialog and carries out its two actions on a text file of
 * positions. The constructor lays out and wires the widgets, and updateMode keeps the visible
 * fields, the action button's caption and the input hint in step with the chosen mode and source
 * system. The action button calls run, which checks the input file and then calls convert or
 * import. Convert writes a new file and leaves the dialog open, while import adds layers to the
 * view's primary map and accepts the dialog. Failures in convert and import leave run as thrown
 * exceptions rather than as a false result.
 */
#include "ui/CoordConverterDialog.h"

#include "base/Errors.h"
#include "base/UserPrompts.h"
#include "formats/CoordsFormat.h"
#include "geo/CoordSystems.h"
#include "geo/CoordinateFile.h"
#include "ui/MapView.h"
#include "ui/QtProgress.h"
#include "ui/QtPrompts.h"

#include <QComboBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSaveFile>
#include <QVBoxLayout>

namespace trevanix::ui {

namespace {

const QString kFilter = QStringLiteral("Text Files (*.txt,*.csv)|*.txt;*.csv");

// Fills a combo with the systems a coordinate file can use, each item carrying its system code as
// data, and preselects the entry at index `first`; the source starts at 0 and the target at 1, so
// the two begin on different systems.
QComboBox* SystemCombo(int first) {
  auto* c = new QComboBox;
  for (int s : CoordinateFileSystems()) c->addItem(CoordSystemName(s), s);
  c->setCurrentIndex(first);
  return c;
}

}  // namespace

CoordConverterDialog::CoordConverterDialog(TMapView& view, QWidget* parent) : QDialog(parent), view_(view) {
  setWindowTitle(QStringLiteral("Coordinate Import/Converter"));
  auto* layout = new QVBoxLayout(this);
  auto* note = new QLabel(QStringLiteral("Prepare the Input file such that each line contains only a Latitude && "
                                         "Longitude or an Easting, Northing, and Zone ... in that order."));
  note->setWordWrap(true);
  note->setTextFormat(Qt::PlainText);
  layout->addWidget(note);
  auto* grid = new QGridLayout;
  input_ = new QLineEdit;
  input_->setObjectName(QStringLiteral("edInput"));
  auto* browse = new QPushButton(QStringLiteral("Browse..."));
  grid->addWidget(new QLabel(QStringLiteral("Input File:")), 0, 0);
  grid->addWidget(input_, 0, 1);
  grid->addWidget(browse, 0, 2);
  from_ = SystemCombo(0);
  from_->setObjectName(QStringLiteral("cbFrom"));
  grid->addWidget(new QLabel(QStringLiteral("Coordinates From:")), 1, 0);
  grid->addWidget(from_, 1, 1);
  hint_ = new QLabel;
  grid->addWidget(hint_, 2, 1, 1, 2);
  toFile_ = new QRadioButton(QStringLiteral("Write result to file"));
  toLayer_ = new QRadioButton(QStringLiteral("Import to new layer"));
  toFile_->setChecked(true);
  grid->addWidget(toFile_, 3, 1);
  grid->addWidget(toLayer_, 4, 1);
  to_ = SystemCombo(1);
  to_->setObjectName(QStringLiteral("cbTo"));
  toLabel_ = new QLabel(QStringLiteral("Coordinates To:"));
  grid->addWidget(toLabel_, 5, 0);
  grid->addWidget(to_, 5, 1);
  output_ = new QLineEdit;
  output_->setObjectName(QStringLiteral("edOutput"));
  outputLabel_ = new QLabel(QStringLiteral("Output File:"));
  outputBrowse_ = new QPushButton(QStringLiteral("Browse..."));
  grid->addWidget(outputLabel_, 6, 0);
  grid->addWidget(output_, 6, 1);
  grid->addWidget(outputBrowse_, 6, 2);
  layout->addLayout(grid);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  action_ = new QPushButton;
  cancel_ = new QPushButton(QStringLiteral("Cancel"));
  buttons->addWidget(action_);
  buttons->addWidget(cancel_);
  layout->addLayout(buttons);

  // Opens a save or open file dialog that starts from the field's current text; a cancelled dialog
  // returns an empty name, which leaves the field unchanged.
  auto pick = [this](QLineEdit* field, bool saving) {
    const QString start = field->text();
    const QString file = saving ? QFileDialog::getSaveFileName(this, QString(), start, QtFileFilter(kFilter))
                                : QFileDialog::getOpenFileName(this, QString(), start, QtFileFilter(kFilter));
    if (!file.isEmpty()) field->setText(file);
  };
  connect(browse, &QPushButton::clicked, this, [this, pick] { pick(input_, false); });
  connect(outputBrowse_, &QPushButton::clicked, this, [this, pick] { pick(output_, true); });
  // updateMode runs on both signals; toFile_'s toggled signal fires whenever either radio button
  // changes, because the two are exclusive.
  connect(from_, &QComboBox::currentIndexChanged, this, &CoordConverterDialog::updateMode);
  connect(toFile_, &QRadioButton::toggled, this, &CoordConverterDialog::updateMode);
  // convert and import throw on failure, so the action runs inside RunCommand instead of being
  // connected to run directly.
  connect(action_, &QPushButton::clicked, this, [this] { RunCommand([this] { run(); }); });
  connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
  // Called once here so the initial layout matches the preset "Write result to file" mode.
  updateMode();
}

void CoordConverterDialog::updateMode() {
  const bool file = toFile_->isChecked();
  // The target system and the output file only matter when writing a file, so they are hidden in
  // import mode.
  for (QWidget* w : std::initializer_list<QWidget*>{toLabel_, to_, outputLabel_, output_, outputBrowse_}) w->setVisible(file);
  action_->setText(file ? QStringLiteral("Convert") : QStringLiteral("Import"));
  hint_->setText(IsGridCoordSystem(from_->currentData().toInt())
                     ? QStringLiteral("Each line of file to contain an Easting,Northing,Zone (e.g. 674947,6286162,55)")
                     : QStringLiteral("Each line of file to contain a Latitude,Longitude (e.g. -31.9954615926,115.53017202)"));
}

// Returns false only for the two input checks below; an exception from convert or import leaves
// before the final return.
bool CoordConverterDialog::run() {
  const QString in = input_->text().trimmed();
  if (in.isEmpty()) {
    Prompts().information(QStringLiteral("No input file set."));
    return false;
  }
  if (!QFileInfo::exists(in)) {
    Prompts().information(QStringLiteral("Source file \"%1\" not found!").arg(in));
    return false;
  }
  if (toFile_->isChecked())
    convert();
  else
    import();
  return true;
}

void CoordConverterDialog::convert() {
  const QString in = input_->text().trimmed(), out = output_->text().trimmed();
  if (out.isEmpty()) throw Exception(QStringLiteral("No output file set."));
  const int from = from_->currentData().toInt(), to = to_->currentData().toInt();
  // A conversion between identical systems is refused before any file is touched.
  if (from == to) throw Exception(QStringLiteral("You have selected the same coords for input and output."));
  const QFileInfo inInfo(in), outInfo(out);
  // canonicalFilePath is compared only once the output exists, because it is empty for a missing
  // file; run has already checked that the input exists. Declining the replace prompt throws
  // SilentAbort, which stops without an error message.
  if (outInfo.exists()) {
    if (inInfo.canonicalFilePath() == outInfo.canonicalFilePath())
      throw Exception(QStringLiteral("The output file is the input file: choose another."));
    if (!Prompts().confirm(QStringLiteral("%1 already exists.\r\rReplace it?").arg(out))) throw SilentAbort();
  }
  const TCoordConversion result = ConvertCoordinateLines(ReadTextLines(in), from, 50, to, 0);
  // QSaveFile writes to a temporary file and replaces the target only on commit, so a failed write
  // leaves any existing output file as it was. The lines are joined with CRLF, end with a final
  // CRLF and are encoded as UTF-8.
  QSaveFile file(out);
  if (!file.open(QIODevice::WriteOnly) ||
      file.write((result.output.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n")).toUtf8()) < 0 || !file.commit())
    throw Exception(QStringLiteral("Cannot write %1: %2").arg(out, file.errorString()));
  // The dialog stays open after a conversion, so Cancel becomes Close.
  cancel_->setText(QStringLiteral("Close"));
  QString message = ConversionCompleteMessage(result);
  // Only the first 20 problem lines at most are appended to the completion message.
  if (!result.problems.isEmpty()) message += QStringLiteral("\r\n\r\n") + result.problems.mid(0, 20).join(QStringLiteral("\r\n"));
  Prompts().information(message);
}

void CoordConverterDialog::import() {
  TMapViewState& state = view_.State();
  TMap* map = state.PrimaryMap();
  // Import needs a primary map; without one it throws before the file is read.
  if (!map) throw Exception(QStringLiteral("There is no map to import into."));
  const int from = from_->currentData().toInt();
  CoordsImporter importer(from, IsGridCoordSystem(from) ? 50 : 0);
  ImportTarget target;
  target.map = map;
  QtProgress progress(this);
  const ImportSummary summary = importer.read(input_->text().trimmed(), target, Prompts(), progress);
  // The view's layer list is rebuilt from the map before the new layers are shown. Each imported
  // layer is made visible, and each one with set bounds is zoomed to in turn, so the last such
  // layer decides the final view.
  state.FillViewLayersFromMap(map);
  for (TMapLayer* layer : summary.layers) {
    state.SetLayerVisible(layer, true);
    if (MapRectIsSet(layer->Bounds())) state.ZoomTo(layer);
  }
  state.Invalidate();
  Prompts().information(summary.message);
  // Accepting is what makes ConvertCoordinateFile return true; convert never accepts and Cancel
  // rejects.
  accept();
}

bool ConvertCoordinateFile(QWidget* parent, TMapView& view) {
  CoordConverterDialog d(view, parent);
  return d.exec() == QDialog::Accepted;
}

}  // namespace trevanix::ui
