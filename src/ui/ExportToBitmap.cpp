#include "ui/ExportToBitmap.h"

#include "base/Errors.h"
#include "base/UserPrompts.h"
#include "render/MapDraw.h"
#include "ui/HelpWindow.h"
#include "ui/MapView.h"
#include "ui/QtPrompts.h"

#include <QCheckBox>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

namespace trevanix::ui {

TfrmExportBMP::TfrmExportBMP(QWidget* parent) : QDialog(parent) {
  setWindowTitle(QStringLiteral("Export to Bitmap"));
  DescriptionEdit = new QLineEdit;
  PathEdit = new QLineEdit;
  BrowseButton = new QPushButton(QStringLiteral("&Browse..."));
  HeaderCheck = new QCheckBox(QStringLiteral("Write image coordinates to a .tvm file as well"));
  HeaderCheck->setChecked(true);
  HelpButton = new QPushButton(QStringLiteral("Help"));
  CancelButton = new QPushButton(QStringLiteral("Cancel"));
  OkButton = new QPushButton(QStringLiteral("OK"));
  OkButton->setDefault(true);
  auto* grid = new QGridLayout;
  grid->addWidget(new QLabel(QStringLiteral("Description: ")), 0, 0);
  grid->addWidget(DescriptionEdit, 0, 1, 1, 2);
  grid->addWidget(new QLabel(QStringLiteral("File Path:")), 1, 0);
  grid->addWidget(PathEdit, 1, 1);
  grid->addWidget(BrowseButton, 1, 2);
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(HelpButton);
  buttons->addStretch(1);
  buttons->addWidget(CancelButton);
  buttons->addWidget(OkButton);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(new QLabel(QStringLiteral("Save Image")));
  layout->addLayout(grid);
  layout->addWidget(HeaderCheck);
  layout->addLayout(buttons);
  resize(520, sizeHint().height());
  DescriptionEdit->setFocus();
  connect(DescriptionEdit, &QLineEdit::textChanged, this, [this] { UpdateOk(); });
  connect(PathEdit, &QLineEdit::textChanged, this, [this] { UpdateOk(); });
  connect(BrowseButton, &QPushButton::clicked, this, [this] { RunCommand([this] { Browse(); }); });
  connect(OkButton, &QPushButton::clicked, this, [this] { RunCommand([this] { OkClick(); }); });
  connect(CancelButton, &QPushButton::clicked, this, &QDialog::reject);
  connect(HelpButton, &QPushButton::clicked, this, [this] { ShowHelpContext(34703, this); });
  UpdateOk();
}

void TfrmExportBMP::UpdateOk() {
  OkButton->setEnabled(!DescriptionEdit->text().isEmpty() && !PathEdit->text().isEmpty());
}

ImageExportRequest TfrmExportBMP::Request() const {
  return {DescriptionEdit->text(), PathEdit->text(), HeaderCheck->isChecked()};
}

void TfrmExportBMP::Browse() {
  const QString current = PathEdit->text();
  const std::optional<QString> chosen = Prompts().chooseFile(
      QStringLiteral("Export Image..."), QStringLiteral("Windows Bitmap (*.bmp)|*.bmp|Jpeg Image (*.jpg)|*.jpg"),
      current.isEmpty() ? QString() : current, true);
  if (!chosen) return;
  QString path = *chosen;
  if (QFileInfo(path).suffix().isEmpty()) path += QStringLiteral(".bmp");
  PathEdit->setText(path);
}

void TfrmExportBMP::OkClick() {
  ImageExportRequest request = Request();
  const QString refusal = CheckExportRequest(request);
  DescriptionEdit->setText(request.description);
  PathEdit->setText(request.filePath);
  if (!refusal.isEmpty()) {
    Prompts().information(refusal);
    return;
  }
  accept();
}

bool AskExportFile(QWidget* parent, ImageExportRequest& request) {
  TfrmExportBMP dialog(parent);
  if (dialog.exec() != QDialog::Accepted) return false;
  request = dialog.Request();
  return true;
}

QImage RenderViewPicture(TMapView& view) {
  TMapViewState& state = view.State();
  const TDrawRect& r = state.DrawRect();
  QImage picture(std::max(1, r.Right - r.Left + 1), std::max(1, r.Bottom - r.Top + 1), QImage::Format_RGB32);
  picture.fill(Qt::white);
  QPainter painter(&picture);
  DrawMap(state, painter);
  painter.end();
  return picture;
}

void SaveScreenGrabCommand(QWidget* parent, TMapView& view, const QImage& picture) {
  TMapViewState& state = view.State();
  TMapManager* manager = state.Manager();
  if (!manager) throw EMapError(QStringLiteral("No maps for current view!"));
  ImageExportRequest request;
  if (!AskExportFile(parent, request)) return;
  const TMap* map = state.PrimaryMap();
  const int zone = map ? int(map->Zone()) : 0;
  const ScreenGrabResult r = SaveScreenGrab(*manager, picture, state.Extent(), state.CoordSystem(), zone, request);
  Prompts().information(ScreenGrabSavedText(r.picturePath));
}

}  // namespace trevanix::ui
