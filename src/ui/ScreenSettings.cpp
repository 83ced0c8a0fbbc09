/*
 * Builds Qt palettes from a fixed table of named colour schemes, applies them to the whole
 * application on the Fusion style, and runs the modal dialog that picks one. ColourSchemePalette
 * looks a name up in the table and derives the other palette roles from its five colours.
 * ApplyColourScheme installs Fusion and the palette and records the name in a file-level value
 * that CurrentColourScheme returns. RunScreenSettings applies each click at once and writes the
 * current name and the flat flag to the config store when the dialog finishes.
 */
#include "ui/ScreenSettings.h"

#include "store/db/ConfigStore.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QRadioButton>
#include <QStyle>
#include <QStyleFactory>
#include <QVBoxLayout>
#include <array>

namespace trevanix::ui {

namespace {

// One row of kSchemes: a name and five colours in QRgb's red, green and blue bits. The all-zero
// Default row is never read for colours, because the palette is left as it is for it.
struct Scheme {
  const char* name;
  QRgb window, button, base, highlight, text;
};

// Window, button, field, selection and text colours of each scheme.
constexpr std::array<Scheme, 12> kSchemes{{
    {"Default", 0, 0, 0, 0, 0},
    {"Beaches", 0xF3E9D2, 0xE9DCBE, 0xFFFDF7, 0x2A8FBD, 0x2B2B2B},
    {"Blue Yonder", 0xE4ECF7, 0xD3E0F2, 0xFFFFFF, 0x2F6DB5, 0x1A1A1A},
    {"Forrest", 0xDDE8D8, 0xC9DBC2, 0xF8FBF6, 0x3C7A3A, 0x1B2A1B},
    {"Harvest", 0xF2E6C9, 0xE6D3A3, 0xFFFBEF, 0xB5772A, 0x2E2414},
    {"Sunset", 0xF6DDD0, 0xEDC3AE, 0xFFF8F4, 0xC4502A, 0x2E1A12},
    {"Midnight", 0x2B2F3A, 0x3A3F4D, 0x1F222A, 0x5A7BD8, 0xE6E6E6},
    {"Billabong", 0xD6E9E6, 0xBFDCD7, 0xF6FBFA, 0x2A8C80, 0x16302C},
    {"Summer", 0xFBF3C8, 0xF3E69A, 0xFFFEF4, 0xD99A1E, 0x2C2610},
    {"Autumn", 0xEEDCCB, 0xE0C2A5, 0xFCF6F0, 0x9C4A1C, 0x2C1C10},
    {"Winter", 0xE8ECEF, 0xD5DCE2, 0xFFFFFF, 0x5B7A95, 0x1C2229},
    {"Spring", 0xE6F3DC, 0xD2EAC0, 0xFBFEF8, 0x5FA83A, 0x1C2A14},
}};

QString gCurrent = QStringLiteral("Default");

}  // namespace

QStringList ColourSchemeNames() {
  QStringList names;
  for (const Scheme& s : kSchemes) names << QString::fromLatin1(s.name);
  return names;
}

QPalette ColourSchemePalette(const QString& name, bool flat) {
  // The Fusion style is created only to read its standard palette and is deleted at once. If it
  // cannot be created, the application's palette is the base instead.
  QStyle* fusion = QStyleFactory::create(QStringLiteral("Fusion"));
  QPalette p = fusion ? fusion->standardPalette() : QApplication::palette();
  delete fusion;
  // The lookup ignores case and falls back to row 0, so "midnight" finds Midnight and an unknown
  // name gives Default, which is the base palette unchanged.
  const Scheme* scheme = &kSchemes[0];
  for (const Scheme& s : kSchemes)
    if (name.compare(QLatin1String(s.name), Qt::CaseInsensitive) == 0) scheme = &s;
  if (scheme != &kSchemes[0]) {
    const QColor window(scheme->window), button(scheme->button), base(scheme->base), text(scheme->text);
    p.setColor(QPalette::Window, window);
    p.setColor(QPalette::Button, button);
    p.setColor(QPalette::Base, base);
    p.setColor(QPalette::AlternateBase, window);
    p.setColor(QPalette::Highlight, QColor(scheme->highlight));
    p.setColor(QPalette::HighlightedText, Qt::white);
    // Text in the active and inactive groups; disabled entries keep a visibly greyed text.
    const QColor greyed = QColor::fromRgbF((text.redF() + window.redF()) / 2, (text.greenF() + window.greenF()) / 2,
                                           (text.blueF() + window.blueF()) / 2);
    // Greyed is the midpoint of text and window in each channel. For Blue Yonder the red channels
    // 26 and 228 give about 127.
    for (QPalette::ColorRole role :
         {QPalette::WindowText, QPalette::ButtonText, QPalette::Text, QPalette::ToolTipText}) {
      p.setColor(QPalette::Active, role, text);
      p.setColor(QPalette::Inactive, role, text);
      p.setColor(QPalette::Disabled, role, greyed);
    }
    // Bevel shades come from the button colour: lighter(130) multiplies its brightness by 1.3 and
    // darker(150) divides it by 1.5.
    p.setColor(QPalette::Light, button.lighter(130));
    p.setColor(QPalette::Midlight, button.lighter(115));
    p.setColor(QPalette::Dark, button.darker(150));
    p.setColor(QPalette::Mid, button.darker(120));
  }
  if (flat) {
    // No bevels: the shading roles take the button's own colour.
    const QColor b = p.color(QPalette::Button);
    for (QPalette::ColorRole role :
         {QPalette::Light, QPalette::Midlight, QPalette::Dark, QPalette::Mid, QPalette::Shadow})
      p.setColor(role, b.darker(role == QPalette::Shadow || role == QPalette::Dark ? 125 : 100));
  }
  return p;
}

void ApplyColourScheme(const QString& name, bool flat) {
  // The palettes are built on Fusion's, so Fusion is installed unless it is already the style.
  // QApplication takes ownership of the new style.
  if (QApplication::style()->name().compare(QLatin1String("fusion"), Qt::CaseInsensitive) != 0)
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
  QApplication::setPalette(ColourSchemePalette(name, flat));
  // Only an exact, case-sensitive match of a listed name is recorded; any other name is recorded
  // as Default, the first entry.
  gCurrent = ColourSchemeNames().contains(name) ? name : ColourSchemeNames().first();
}

QString CurrentColourScheme() { return gCurrent; }

void RunScreenSettings(QWidget* parent) {
  QDialog dialog(parent);
  dialog.setWindowTitle(QStringLiteral("Screen Settings..."));
  auto* layout = new QVBoxLayout(&dialog);
  auto* heading = new QLabel(QStringLiteral("Screen Settings"));
  QFont big = heading->font();
  big.setBold(true);
  big.setPointSizeF(big.pointSizeF() * 1.3);
  heading->setFont(big);
  layout->addWidget(heading);
  auto* box = new QGroupBox(QStringLiteral(" Screen Colour Scheme "));
  auto* grid = new QGridLayout(box);
  auto* group = new QButtonGroup(&dialog);
  const QStringList names = ColourSchemeNames();
  // Blue Yonder is the fallback for a missing key. An unlisted stored name gives index -1, which
  // max turns into 0, Default.
  const QString stored = ReadStr(QStringLiteral("ColorSchemeMap"), QStringLiteral("Blue Yonder"));
  const int chosen = std::max<int>(0, int(names.indexOf(stored)));
  for (int i = 0; i < names.size(); ++i) {
    auto* radio = new QRadioButton(names[i]);
    group->addButton(radio, i);
    // Six rows per column, filled top to bottom, so 12 schemes make two columns; index 7 lands at
    // row 1, column 1.
    grid->addWidget(radio, i % 6, i / 6);
    if (i == chosen) radio->setChecked(true);
  }
  layout->addWidget(box);
  auto* flat = new QCheckBox(QStringLiteral("Flat/No Shadows"));
  flat->setChecked(ReadBool(QStringLiteral("ColourSchemeFlat"), true));
  layout->addWidget(flat);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok);
  QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
  layout->addWidget(buttons);
  // A choice applies at once; nothing is applied on opening.
  QObject::connect(group, &QButtonGroup::idClicked, &dialog,
                   [&](int id) { ApplyColourScheme(names.value(id), flat->isChecked()); });
  // The lambdas capture locals by reference, which works because exec() keeps this function
  // running until the dialog closes. A checkedId of -1 (no button checked) becomes Default.
  QObject::connect(flat, &QCheckBox::toggled, &dialog,
                   [&](bool on) { ApplyColourScheme(names.value(std::max(0, group->checkedId())), on); });
  // finished fires on OK and on any other close. It stores the last applied scheme, not the
  // checked button, so closing without a click stores whatever was applied before.
  QObject::connect(&dialog, &QDialog::finished, &dialog, [&] {
    WriteStr(QStringLiteral("ColorSchemeMap"), CurrentColourScheme());
    WriteBool(QStringLiteral("ColourSchemeFlat"), flat->isChecked());
  });
  dialog.exec();
}

}  // namespace trevanix::ui
