#include "ui/SplashForm.h"

#include "base/UserSettings.h"
#include "base/Version.h"

#include <QLabel>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>

namespace trevanix::ui {

SplashForm::SplashForm() : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint) {
  // An ordinary window, never kept on top: a question or a progress window of the start-up
  // (the schema run, a database error) comes in front of it.
  shown_.start();
  minimumMs_ = std::clamp(ReadUserSettingInt(QStringLiteral("SplashMinimumMs")).value_or(3000), 0, 12000);
  setAttribute(Qt::WA_DeleteOnClose);
  setWindowTitle(QStringLiteral("Welcome"));
  auto* layout = new QVBoxLayout(this);
  auto* name = new QLabel(QStringLiteral("Trevanix"));
  QFont big = name->font();
  big.setPointSizeF(big.pointSizeF() * 3);
  big.setBold(true);
  name->setFont(big);
  name->setAlignment(Qt::AlignCenter);
  auto* tagline = new QLabel(QStringLiteral("Farm mapping"));
  tagline->setAlignment(Qt::AlignCenter);
  auto* version = new QLabel(QStringLiteral("Version ") + QString::fromLatin1(kProgramVersion));
  version->setAlignment(Qt::AlignCenter);
  layout->addWidget(name);
  layout->addWidget(tagline);
  layout->addWidget(version);
  setStyleSheet(QStringLiteral("background: #2e5d34; color: white;"));
  resize(420, 220);
  QTimer::singleShot(12000, this, &QWidget::close);
}

void SplashForm::closeWhenDue() {
  const qint64 left = std::max<qint64>(0, minimumMs_ - shown_.elapsed());
  QTimer::singleShot(int(left), this, &QWidget::close);
}

}  // namespace trevanix::ui
