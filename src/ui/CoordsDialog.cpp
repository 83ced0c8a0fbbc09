/*
 * Implements the modal coordinate entry form, its zone picker and the helper that fills coordinate
 * system lists. TMapGetCoordsForm takes a point on a grid page, a latitude and longitude page or
 * an optional pixel page, and on OK converts the entry into the caller's target system. It keeps
 * its page, datum, grid system and text format in four settings, which SaveSettings writes once
 * when the dialog finishes. Preset fills both coordinate pages from an existing point before exec,
 * and GetCoords and GetCoordsAndPixel wrap that sequence and copy results back only when the form
 * is accepted. TPickZoneForm lets the user click a schematic of zones 49 to 56 or type a zone, and
 * PickZone returns that zone or -1.
 */
#include "ui/CoordsDialog.h"

#include "base/Errors.h"
#include "base/Format.h"
#include "base/Numbers.h"
#include "base/UserPrompts.h"
#include "geo/CoordSystems.h"
#include "geo/CoordText.h"
#include "store/db/ConfigStore.h"
#include "ui/QtPrompts.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace trevanix::ui {

// Editable combos are left alone. A filled list starts on DefaultCoordSystemIndex(set), and an
// empty set leaves the combo cleared with no selection.
void FillCoordSystemCombo(QComboBox* combo, int set) {
  if (!combo || combo->isEditable()) return;  // only plain drop-down lists
  combo->clear();
  for (int code : CoordSystemsOfSet(set)) combo->addItem(CoordSystemName(code), code);
  if (combo->count() > 0) combo->setCurrentIndex(DefaultCoordSystemIndex(set));
}

namespace {

// A mask of the line edit for a field template: '#' takes a digit, the rest are fixed characters.
QString MaskOf(const QString& templ) {
  // Each '#' becomes the mask's digit code '0' and every other character is copied as it is; the
  // ";_" suffix shows unfilled positions as underscores. For example, "###" gives "000;_".
  QString mask;
  for (QChar c : templ) mask += c == QLatin1Char('#') ? QStringLiteral("0") : QString(c);
  return mask + QStringLiteral(";_");
}

// The button's text doubles as its object name, so the buttons can be found as "N", "S", "W" and
// "E".
QToolButton* HemisphereButton(const QString& text, const QString& hint, QWidget* parent) {
  auto* b = new QToolButton(parent);
  b->setText(text);
  b->setToolTip(hint);
  b->setCheckable(true);
  b->setObjectName(text);
  return b;
}

}  // namespace

TMapGetCoordsForm::TMapGetCoordsForm(int target, bool withPixel, QWidget* parent) : QDialog(parent), target_(target) {
  setWindowTitle(QStringLiteral("Coordinates"));
  auto* header = new QLabel(QStringLiteral("Coordinate Entry"), this);
  QFont bold = header->font();
  bold.setBold(true);
  header->setFont(bold);

  // Page order matters: index 0 is the grid page and 1 the geographic page, which TryAccept,
  // SaveSettings and the opening code all test by number; the pixel page, when present, is 2.
  Pages = new QTabWidget(this);

  // Easting + Northing
  auto* grid = new QWidget;
  auto* gl = new QGridLayout(grid);
  EastingEdit = new QLineEdit(grid);
  EastingEdit->setObjectName("Easting");
  NorthingEdit = new QLineEdit(grid);
  NorthingEdit->setObjectName("Northing");
  ZoneEdit = new QLineEdit(grid);
  ZoneEdit->setObjectName("Zone");
  // Zones are at most two digits.
  ZoneEdit->setMaxLength(2);
  ZoneEdit->setMaximumWidth(40);
  PickZoneButton = new QToolButton(grid);
  PickZoneButton->setText(QStringLiteral("..."));
  GridSystemCombo = new QComboBox(grid);
  GridSystemCombo->setObjectName("GridSystem");
  ZoneLabel = new QLabel(QStringLiteral("Zone :"), grid);
  gl->addWidget(new QLabel(QStringLiteral("Easting :")), 0, 0);
  gl->addWidget(EastingEdit, 0, 1);
  gl->addWidget(new QLabel(QStringLiteral("m")), 0, 2);
  gl->addWidget(new QLabel(QStringLiteral("Northing :")), 1, 0);
  gl->addWidget(NorthingEdit, 1, 1);
  gl->addWidget(new QLabel(QStringLiteral("m")), 1, 2);
  gl->addWidget(ZoneLabel, 2, 0);
  auto* zoneRow = new QHBoxLayout;
  zoneRow->addWidget(ZoneEdit);
  zoneRow->addWidget(PickZoneButton);
  zoneRow->addStretch();
  gl->addLayout(zoneRow, 2, 1);
  gl->addWidget(new QLabel(QStringLiteral("Grid System :")), 3, 0);
  gl->addWidget(GridSystemCombo, 3, 1);
  Pages->addTab(grid, QStringLiteral("Easting + Northing"));

  // Longitude + Latitude
  auto* geo = new QWidget;
  auto* ggl = new QGridLayout(geo);
  LongitudeEdit = new QLineEdit(geo);
  LongitudeEdit->setObjectName("Longitude");
  LongitudeEdit->setToolTip(QStringLiteral("Longitude is the West/East or Left/Right coordinate"));
  LatitudeEdit = new QLineEdit(geo);
  LatitudeEdit->setObjectName("Latitude");
  LatitudeEdit->setToolTip(QStringLiteral("Latitude is the North/South or Top/Bottom coordinate"));
  NorthButton = HemisphereButton(QStringLiteral("N"), QStringLiteral("North of Equator"), geo);
  SouthButton = HemisphereButton(QStringLiteral("S"), QStringLiteral("South of Equator"), geo);
  WestButton = HemisphereButton(QStringLiteral("W"), QString(), geo);
  EastButton = HemisphereButton(QStringLiteral("E"), QString(), geo);
  // Two exclusive groups keep exactly one of N/S and one of W/E checked; south and east are the
  // starting hemispheres.
  auto* ns = new QButtonGroup(this);
  ns->addButton(NorthButton);
  ns->addButton(SouthButton);
  auto* we = new QButtonGroup(this);
  we->addButton(WestButton);
  we->addButton(EastButton);
  SouthButton->setChecked(true);
  EastButton->setChecked(true);
  DatumCombo = new QComboBox(geo);
  DatumCombo->setObjectName("Datum");
  FormatCombo = new QComboBox(geo);
  FormatCombo->setObjectName("Format");
  // The order of these entries is the format number passed to the template, read and write
  // helpers. Format 0 is degrees, minutes and seconds, which TryAccept relies on.
  FormatCombo->addItems({QStringLiteral("Degrees Minutes and Seconds"), QStringLiteral("Degrees and Decimal Minutes"),
                         QStringLiteral("Decimal Degrees")});
  ggl->addWidget(new QLabel(QStringLiteral("Longitude :")), 0, 0);
  ggl->addWidget(LongitudeEdit, 0, 1);
  ggl->addWidget(WestButton, 0, 2);
  ggl->addWidget(EastButton, 0, 3);
  ggl->addWidget(new QLabel(QStringLiteral("Latitude :")), 1, 0);
  ggl->addWidget(LatitudeEdit, 1, 1);
  ggl->addWidget(NorthButton, 1, 2);
  ggl->addWidget(SouthButton, 1, 3);
  ggl->addWidget(new QLabel(QStringLiteral("Datum :")), 2, 0);
  ggl->addWidget(DatumCombo, 2, 1);
  ggl->addWidget(new QLabel(QStringLiteral("Coordinates Are In :")), 3, 0);
  ggl->addWidget(FormatCombo, 3, 1);
  Pages->addTab(geo, QStringLiteral("Longitude + Latitude"));

  // Pixel Location
  auto* pixel = new QWidget;
  auto* pl = new QFormLayout(pixel);
  PixelXSpin = new QSpinBox(pixel);
  PixelYSpin = new QSpinBox(pixel);
  PixelXSpin->setRange(-100, 100000);
  PixelYSpin->setRange(-100, 100000);
  pl->addRow(QStringLiteral("X :"), PixelXSpin);
  pl->addRow(QStringLiteral("Y :"), PixelYSpin);
  // When no pixel page is wanted, its widget is scheduled for deletion instead of being added as a
  // tab.
  if (withPixel) Pages->addTab(pixel, QStringLiteral("Pixel Location"));
  else pixel->deleteLater();

  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  // Neither button is an auto-default, so Enter in a field does not press OK; the event filter
  // turns Enter into a move to the next control.
  buttons->button(QDialogButtonBox::Ok)->setAutoDefault(false);
  buttons->button(QDialogButtonBox::Cancel)->setAutoDefault(false);
  // OK closes the dialog only when TryAccept converts the entry; otherwise the dialog stays open
  // with the message TryAccept showed.
  connect(buttons, &QDialogButtonBox::accepted, this, [this] {
    if (TryAccept()) accept();
  });
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(header);
  layout->addWidget(Pages);
  layout->addWidget(buttons);

  // Enter moves to the next control instead of closing the dialog.
  for (QWidget* w : std::initializer_list<QWidget*>{EastingEdit, NorthingEdit, ZoneEdit, LongitudeEdit, LatitudeEdit,
                                                    GridSystemCombo, DatumCombo, FormatCombo, PixelXSpin, PixelYSpin})
    w->installEventFilter(this);

  // PickZone returns -1 on cancel; any other result, including 0, is written into the zone field.
  connect(PickZoneButton, &QToolButton::clicked, this, [this] {
    RunCommand([this] {
      const int z = PickZone(this);
      if (z != -1) ZoneEdit->setText(QString::number(z));
    });
  });
  // ZoneRule is tied to activated, which only user choices emit, so a programmatic index change
  // needs an explicit ZoneRule call, as the opening code makes.
  connect(GridSystemCombo, QOverload<int>::of(&QComboBox::activated), this, [this](int) { ZoneRule(); });
  // The new index arrives as f; FormatChanged reads the fields in previousFormat_ before rewriting
  // them in format f.
  connect(FormatCombo, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
          [this](int f) { RunCommand([&] { FormatChanged(f); }); });

  // Opening: lists, format and page from the settings.
  FillCoordSystemCombo(DatumCombo, kDatumSet);
  // Stored indexes are clamped into their list, so a stale setting still selects an entry.
  DatumCombo->setCurrentIndex(std::clamp(ReadInt(QStringLiteral("MapGeogCoordSys"), 0), 0, DatumCombo->count() - 1));
  const int listFormat = std::clamp(ReadInt(QStringLiteral("MapCoordSysFormat"), 0), 0, 2);
  {
    // The signal is blocked so that setting the index does not run FormatChanged before
    // previousFormat_ holds the same format. The explicit call below then reads and writes the
    // still-empty fields in a single format and sets their masks.
    const QSignalBlocker block(FormatCombo);
    FormatCombo->setCurrentIndex(listFormat);
  }
  previousFormat_ = listFormat;
  RunCommand([&] { FormatChanged(listFormat); });
  // A failure while filling the grid list or applying the zone rule is swallowed, so the dialog
  // still opens.
  try {
    FillCoordSystemCombo(GridSystemCombo, kGridSystemSet);
    GridSystemCombo->setCurrentIndex(
        std::clamp(ReadInt(QStringLiteral("MapGridCoordSys"), 1), 0, GridSystemCombo->count() - 1));
    ZoneRule();
  } catch (const Exception&) {
  }
  // Only page 0 or 1 is restored: any nonzero stored value opens the geographic page, and the
  // pixel page is never the opening page.
  Pages->setCurrentIndex(ReadInt(QStringLiteral("GCF_Page"), 0) != 0 ? 1 : 0);
  (Pages->currentIndex() == 0 ? EastingEdit : LongitudeEdit)->setFocus();
}

TMapGetCoordsForm::~TMapGetCoordsForm() = default;

void TMapGetCoordsForm::Preset(double X, double Y, int Zone) {
  // A point with both coordinates within 0.01 of zero counts as no point, and both pages stay as
  // they opened.
  if (std::fabs(X) < 0.01 && std::fabs(Y) < 0.01) return;
  try {
    ScriptedPrompts quiet;  // a failure leaves the fields empty, without messages
    ScopedPrompts scope(quiet);
    double e = 0, n = 0;
    int z = Zone;
    // The grid page is always filled in MGA94 from the point in target_, whatever grid system the
    // combo shows, and the zone comes back from the conversion. Values are shown to one decimal,
    // e.g. 674947.26 becomes "674947.3".
    ConvertCoords(target_, mcMGA94, e, n, z, X, Y, Zone);
    EastingEdit->setText(Format("%.1f", {e}));
    NorthingEdit->setText(Format("%.1f", {n}));
    ZoneEdit->setText(QString::number(z));
  } catch (const Exception&) {
  }
  // The latitude and longitude page starts at the same place, in the datum chosen there.
  try {
    ScriptedPrompts quiet;
    ScopedPrompts scope(quiet);
    double lon = 0, lat = 0;
    int z = 0;
    // The point is converted into the datum selected on the geographic page. lat_ and lon_ hold
    // magnitudes and the hemisphere buttons carry the signs, e.g. a latitude of -31.5 stores 31.5
    // and checks S.
    ConvertCoords(target_, DatumCombo->currentData().toInt(), lon, lat, z, X, Y, Zone);
    lat_ = std::fabs(lat);
    lon_ = std::fabs(lon);
    decoded_ = true;
    (lat < 0 ? SouthButton : NorthButton)->setChecked(true);
    (lon < 0 ? WestButton : EastButton)->setChecked(true);
    QString latText, lonText;
    // The fields are written in the currently selected format, so a later FormatChanged can read
    // them back in previousFormat_.
    WriteGeoFields(FormatCombo->currentIndex(), lat_, lon_, latText, lonText, true);
    LatitudeEdit->setText(latText);
    LongitudeEdit->setText(lonText);
  } catch (const Exception&) {
  }
}

// The maxima come from the caller, while the minimum stays at -100 as in the constructor.
void TMapGetCoordsForm::SetPixel(int x, int y, int maxX, int maxY) {
  PixelXSpin->setRange(-100, maxX);
  PixelYSpin->setRange(-100, maxY);
  PixelXSpin->setValue(x);
  PixelYSpin->setValue(y);
}

int TMapGetCoordsForm::PixelX() const { return PixelXSpin->value(); }
int TMapGetCoordsForm::PixelY() const { return PixelYSpin->value(); }

void TMapGetCoordsForm::ZoneRule() {
  const bool zoned = CoordSystemHasZone(GridSystemCombo->currentData().toInt());
  ZoneLabel->setVisible(zoned);
  ZoneEdit->setVisible(zoned);
  PickZoneButton->setVisible(zoned);
}

// Reads the fields as they stand in the old format, using displayText, which includes the mask's
// placeholder characters that text leaves out. If that read fails, decoded_ stays false and the
// last lat_ and lon_ are kept. Both fields are then rewritten in the new format under its input
// mask.
void TMapGetCoordsForm::FormatChanged(int listFormat) {
  decoded_ = false;
  double lat = 0, lon = 0;
  if (ReadGeoFields(previousFormat_, LatitudeEdit->displayText(), LongitudeEdit->displayText(), lat, lon)) {
    lat_ = lat;
    lon_ = lon;
    decoded_ = true;
  }
  LatitudeEdit->setInputMask(MaskOf(LatitudeTemplate(listFormat)));
  LongitudeEdit->setInputMask(MaskOf(LongitudeTemplate(listFormat)));
  QString latText, lonText;
  WriteGeoFields(listFormat, lat_, lon_, latText, lonText, true);
  LatitudeEdit->setText(latText);
  LongitudeEdit->setText(lonText);
  previousFormat_ = listFormat;
}

// On the grid page, easting and northing must parse, and a blank or non-numeric zone is passed on
// as -1. The conversion from the selected grid system into target_ is left to throw on bad input,
// and the handlers at the end report it.
bool TMapGetCoordsForm::TryAccept() {
  try {
    bool success = false;
    if (Pages->currentIndex() == 0) {
      const double e = StrToFloat(EastingEdit->text().trimmed());
      const double n = StrToFloat(NorthingEdit->text().trimmed());
      const int z = int(TryStrToInt(ZoneEdit->text().trimmed()).value_or(-1));
      double x = 0, y = 0;
      int zz = z;
      ConvertCoords(GridSystemCombo->currentData().toInt(), target_, x, y, zz, e, n, z);
      X = x;
      Y = y;
      Zone = zz;
      success = true;
    } else if (Pages->currentIndex() == 1) {
      // Either branch leaves both fields rewritten in format 0, with decoded_ set by that reread,
      // so the fixed columns below apply.
      if (FormatCombo->currentIndex() != 0)
        FormatCombo->setCurrentIndex(0);  // runs the format change into degrees, minutes and seconds
      else
        FormatChanged(0);
      success = decoded_;
      if (success) {
        const QString lonText = LongitudeEdit->displayText(), latText = LatitudeEdit->displayText();
        // Both fields must be at least 13 characters long for the column reads; a shorter one
        // throws ECoordsError.
        if (lonText.size() < 13 || latText.size() < 13) throw ECoordsError(QString());
        // Takes columns from..to, 1-based and inclusive, e.g. chars(t, 6, 7) is t.mid(5, 2).
        // Longitude has three degree digits and latitude two, so each longitude field sits one
        // column further right. The seconds join their trimmed whole part to a four-character
        // fraction.
        auto chars = [](const QString& t, int from, int to) { return t.mid(from - 1, to - from + 1); };
        double lon = ParseDMS(chars(lonText, 1, 3), chars(lonText, 6, 7),
                              chars(lonText, 10, 11).trimmed() + chars(lonText, 12, 15));
        double lat = ParseDMS(chars(latText, 1, 2), chars(latText, 5, 6),
                              chars(latText, 9, 10).trimmed() + chars(latText, 11, 14));
        // The fields hold magnitudes and the hemisphere buttons give the sign, with west and south
        // negative.
        if (WestButton->isChecked()) lon = -lon;
        if (SouthButton->isChecked()) lat = -lat;
        const int system = DatumCombo->currentData().toInt();
        // The point is checked in the chosen datum before it is converted into target_; the zone
        // input is 0, and the zone comes back from the conversion.
        ValidateGeoPoint(system, lon, lat);
        double x = 0, y = 0;
        int z = 0;
        ConvertCoords(system, target_, x, y, z, lon, lat, 0);
        X = x;
        Y = y;
        Zone = z;
      }
    } else {
      // The pixel page sets no coordinates, so X, Y and Zone keep whatever they held.
      success = true;  // the pixel page alone
    }
    if (!success) {
      Prompts().information(QStringLiteral("Unable to decode your input .. please check the values..."));
      return false;
    }
    return true;
  } catch (const SilentAbort&) {
    // A SilentAbort keeps the form open without a message.
    return false;
  } catch (const Exception& e) {
    // Any other Exception is shown as its message, and the form stays open.
    Prompts().information(e.message());
    return false;
  }
}

// settingsSaved_ makes this run once per form, however many times done is reached. The page is
// stored as 1 only for the geographic page, so the grid and pixel pages both store 0, followed by
// the three combo indexes.
void TMapGetCoordsForm::SaveSettings() {
  if (settingsSaved_) return;
  settingsSaved_ = true;
  RunCommand([this] {
    WriteInt(QStringLiteral("GCF_Page"), Pages->currentIndex() == 1 ? 1 : 0);
    WriteInt(QStringLiteral("MapGeogCoordSys"), DatumCombo->currentIndex());
    WriteInt(QStringLiteral("MapGridCoordSys"), GridSystemCombo->currentIndex());
    WriteInt(QStringLiteral("MapCoordSysFormat"), FormatCombo->currentIndex());
  });
}

// Every close by accept or reject passes through done, so the settings are stored however the
// dialog ends.
void TMapGetCoordsForm::done(int result) {
  SaveSettings();
  QDialog::done(result);
}

bool TMapGetCoordsForm::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::KeyPress) {
    // Only key presses are handled here; every other event goes to QDialog.
    const int key = static_cast<QKeyEvent*>(event)->key();
    // A minus typed into latitude or longitude means south or west.
    if (key == Qt::Key_Minus && (watched == LatitudeEdit || watched == LongitudeEdit)) {
      (watched == LatitudeEdit ? SouthButton : WestButton)->setChecked(true);
      // The minus is consumed, so it never enters the masked field.
      return true;
    }
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
      // Return and Enter move focus to the next control and are consumed before the dialog can
      // treat them as OK.
      focusNextChild();
      return true;
    }
  }
  return QDialog::eventFilter(watched, event);
}

// Opens the form without a pixel page, preset from X, Y and Zone; the references are written only
// when the form is accepted.
bool GetCoords(int target, double& X, double& Y, int& Zone, QWidget* parent) {
  TMapGetCoordsForm form(target, false, parent);
  form.Preset(X, Y, Zone);
  if (form.exec() != QDialog::Accepted) return false;
  X = form.X;
  Y = form.Y;
  Zone = form.Zone;
  return true;
}

bool GetCoordsAndPixel(int target, int& pixelX, int& pixelY, int maxX, int maxY, double& X, double& Y, int& Zone,
                       QWidget* parent) {
  // Works as GetCoords does but with the pixel page. The spin boxes take the caller's maxima
  // before the starting pixel is set, and on accept the pixel is returned as well as the point.
  TMapGetCoordsForm form(target, true, parent);
  form.SetPixel(pixelX, pixelY, maxX, maxY);
  form.Preset(X, Y, Zone);
  if (form.exec() != QDialog::Accepted) return false;
  X = form.X;
  Y = form.Y;
  Zone = form.Zone;
  pixelX = form.PixelX();
  pixelY = form.PixelY();
  return true;
}

// ---- the zone picker ----------------------------------------------------------------------------

namespace {

// A schematic of the eight zones 49..56 across Australia, west to east.
class ZonePicture : public QWidget {
public:
  explicit ZonePicture(QWidget* parent) : QWidget(parent) { setMinimumSize(400, 160); }

protected:
  // Splits the width into eight equal columns. Each column shows its zone number at the top and,
  // at the bottom, the central meridian 6 × zone − 183 degrees east, e.g. zone 49 gives 111°E and
  // zone 56 gives 153°E.
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.fillRect(rect(), QColor(0xE8, 0xF1, 0xF8));
    const int cols = 8, w = width() / cols;
    for (int i = 0; i < cols; ++i) {
      const QRect cell(i * w, 0, w, height() - 1);
      p.setPen(QColor(0x40, 0x60, 0x90));
      p.drawRect(cell);
      p.drawText(cell.adjusted(0, 8, 0, 0), Qt::AlignHCenter | Qt::AlignTop, QString::number(49 + i));
      p.drawText(cell.adjusted(0, 0, 0, -8), Qt::AlignHCenter | Qt::AlignBottom,
                 QStringLiteral("%1\u00B0E").arg(6 * (49 + i) - 183));
    }
  }
};

}  // namespace

TPickZoneForm::TPickZoneForm(QWidget* parent) : QDialog(parent) {
  setWindowTitle(QStringLiteral("AMG Zone Selection"));
  auto* header = new QLabel(QStringLiteral("Zone Selection"), this);
  QFont bold = header->font();
  bold.setBold(true);
  header->setFont(bold);
  Picture = new ZonePicture(this);
  Picture->installEventFilter(this);
  auto* note = new QLabel(QStringLiteral(
                              "Eastings for each Zone range from around 200,000 to 800,000, so if your farm is on a "
                              "boundary, you can get an indication of which zone by the values of your Eastings in "
                              "your existing map."),
                          this);
  note->setWordWrap(true);
  ZoneSpin = new QSpinBox(this);
  // The spin accepts 0..61, a wider range than the eight zones drawn, and starts at 50.
  ZoneSpin->setRange(0, 61);
  ZoneSpin->setValue(50);
  auto* row = new QHBoxLayout;
  row->addWidget(new QLabel(QStringLiteral("Selected Zone:")));
  row->addWidget(ZoneSpin);
  row->addStretch();
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  auto* layout = new QVBoxLayout(this);
  // Zero left and right margins make the picture span the dialog's width, which PictureClicked
  // divides into columns.
  layout->setContentsMargins(0, 0, 0, 8);
  layout->addWidget(header);
  layout->addWidget(Picture);
  layout->addWidget(note);
  layout->addLayout(row);
  layout->addWidget(buttons);
}

int TPickZoneForm::SelectedZone() const { return ZoneSpin->value(); }

// Maps an x position in dialog coordinates to a zone: with a width of 400 each column is 50
// pixels, so x = 130 gives 49 + 2 = 51. A width under 8 gives zero-width columns, and the click is
// ignored.
void TPickZoneForm::PictureClicked(int x) {
  const int column = width() / 8;
  if (column <= 0) return;
  ZoneSpin->setValue(49 + x / column);
}

bool TPickZoneForm::eventFilter(QObject* watched, QEvent* event) {
  if (watched == Picture && event->type() == QEvent::MouseButtonPress) {
    // The click is mapped from the picture into dialog coordinates before the column is computed,
    // and the press is consumed.
    PictureClicked(Picture->mapTo(this, static_cast<QMouseEvent*>(event)->position().toPoint()).x());
    return true;
  }
  return QDialog::eventFilter(watched, event);
}

int PickZone(QWidget* parent) {
  TPickZoneForm form(parent);
  // -1 means cancelled; an accepted 0 is returned as 0, which TMapGetCoordsForm writes into its
  // zone field and the selector forms ignore.
  return form.exec() == QDialog::Accepted ? form.SelectedZone() : -1;
}

}  // namespace trevanix::ui
