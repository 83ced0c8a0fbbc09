// The "GPS Satellite Data" window from the GPS menu, fed by a replayed capture while tracking.
#include "../gps/GpsTestSupport.h"

#include "gps/GPSConfig.h"
#include "gps/GPSFeed.h"
#include "gps/NmeaParser.h"
#include "store/db/ConfigStore.h"
#include "ui/GPSSatelliteWindow.h"
#include "ui/GPSTracking.h"
#include "ui/MainWindow.h"
#include "ui/MapView.h"

#include <QAction>
#include <QFile>
#include <QLabel>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QToolButton>

namespace trevanix::test {
namespace {

std::string Sentence(const std::string& body) { return "$" + body + "*" + nmea::Checksum(body) + "\r\n"; }

// Ten seconds of a receiver standing still: per second a GSA (05 and 12 in the fix), a GSV
// cycle of four satellites and a fix.
std::string Capture() {
  std::string log;
  for (int i = 0; i < 10; ++i) {
    char time[32], body[160];
    std::snprintf(time, sizeof time, "0100%02d.0", i);
    log += Sentence("GPGSA,A,3,05,12,,,,,,,,,,,1.8,0.9,1.5");
    log += Sentence("GPGSV,1,1,04,05,45,180,42,14,20,270,25,12,70,060,50,46,35,120,33");
    std::snprintf(body, sizeof body, "GPGGA,%s,3748.0000,S,14506.0000,E,1,04,0.9,10.0,M,0.0,M,,", time);
    log += Sentence(body);
  }
  return log;
}

// The colour inside satellite's disc, clear of its number.
QColor DiscColour(ui::TGPSSatData& plot, int elevation, int azimuth) {
  const QImage image = plot.grab().toImage();
  const QPointF at = QPointF(plot.Origin()) + TSatelliteSky::Position(plot.Side(), elevation, azimuth);
  const int inside = plot.fontMetrics().height() / 2 + 3 - 2;  // the disc's radius, less its rim
  return image.pixelColor(int(std::lround(at.x())), int(std::lround(at.y())) - inside);
}

TEST(GPSSatelliteWindow, ShowsTheTrackingReceiversSatellites) {
  QTemporaryDir dir;
  ui::MainWindow window(dir.filePath("Mapping.db"));
  window.show();
  QFile log(dir.filePath("capture.nmea"));
  ASSERT_TRUE(log.open(QIODevice::WriteOnly));
  log.write(QByteArray::fromStdString(Capture()));
  log.close();

  // Opened before tracking: empty, and says why.
  QAction* info = window.command("&GPS", "Satellite &Information...");
  ASSERT_TRUE(info && info->isEnabled());
  info->trigger();
  ui::GPSSatelliteForm* form = ui::GpsSatelliteWindow(window);
  ASSERT_TRUE(form);
  EXPECT_TRUE(form->isVisible());
  EXPECT_EQ(form->windowTitle(), "GPS Satellite Data");
  EXPECT_EQ(form->Receiver(), nullptr);
  EXPECT_EQ(form->StatusLabel->text(), "Start tracking to see the satellites.");
  info->trigger();  // again: the same window
  EXPECT_EQ(ui::GpsSatelliteWindow(window), form);

  // Tracking starts: the window follows its receiver.
  StoreSimulationFile(log.fileName());
  window.command("&GPS", "Start &Tracking")->trigger();
  TGPSFeed* feed = ui::GpsTrackingFeed(window);
  ASSERT_TRUE(feed);
  EXPECT_EQ(form->Receiver(), &feed->Receiver());
  ASSERT_TRUE(testing_support::WaitUntil([&] { return feed->Receiver().LineAtEnd(); }, 15000));
  const auto& sky = form->SkyPlot->Sky().Satellites();
  ASSERT_EQ(sky.size(), 4u);
  EXPECT_EQ(form->StatusLabel->text(), "4 in view, 2 used in the fix");

  // Strong signals in white, weak in aqua, each where its elevation and azimuth put it.
  form->resize(ui::GPSSatelliteForm::kNarrow, ui::GPSSatelliteForm::kHeight);
  EXPECT_EQ(DiscColour(*form->SkyPlot, 45, 180), QColor(Qt::white));
  EXPECT_EQ(DiscColour(*form->SkyPlot, 70, 60), QColor(Qt::white));
  EXPECT_EQ(DiscColour(*form->SkyPlot, 20, 270), QColor(Qt::cyan));

  // Bars in the receiver's order, green for the satellites used in the fix.
  ui::TGPSSatSignals* bars = form->SignalBars;
  ASSERT_EQ(bars->Signals().Bars().size(), 4u);
  form->Tabs->setCurrentIndex(1);
  const QImage image = bars->grab().toImage();
  const struct {
    int index;
    QColor colour;
  } expected[] = {{0, Qt::green}, {1, {}}, {2, Qt::green}, {3, QColor(0x80, 0, 0)}};
  for (const auto& e : expected) {
    SCOPED_TRACE(e.index);
    const QRect r = bars->BarRect(e.index);
    if (!e.colour.isValid()) {
      EXPECT_TRUE(r.isEmpty());  // SNR 25: below the scale
      continue;
    }
    ASSERT_FALSE(r.isEmpty());
    EXPECT_EQ(image.pixelColor(r.center()), e.colour);
  }
  // SNR 50 stands taller than SNR 42.
  EXPECT_GT(bars->BarRect(2).height(), bars->BarRect(0).height());

  // "<>": wide shows plot and bars on one tab, narrow gives the bars their own.
  EXPECT_TRUE(form->Tabs->isTabVisible(1));
  form->WidthButton->click();
  EXPECT_EQ(form->width(), ui::GPSSatelliteForm::kWide);
  EXPECT_FALSE(form->Tabs->isTabVisible(1));
  EXPECT_FALSE(form->PositionBars->isHidden());
  // Beside the plot the bars are narrow; their numbers still fit their columns.
  ui::TGPSSatSignals* side = form->PositionBars;
  ASSERT_EQ(side->Signals().Bars().size(), 4u);
  const int column = side->BarRect(3).left() - side->BarRect(2).left();
  EXPECT_LE(QFontMetricsF(side->LabelFont()).horizontalAdvance("00"), column - 2);
  form->WidthButton->click();
  EXPECT_EQ(form->width(), ui::GPSSatelliteForm::kNarrow);
  EXPECT_TRUE(form->Tabs->isTabVisible(1));

  // Tracking stops: the receiver goes and the window shows nothing of it.
  window.command("&GPS", "Start &Tracking")->trigger();
  EXPECT_EQ(form->Receiver(), nullptr);
  EXPECT_TRUE(form->SkyPlot->Sky().Satellites().empty());
  EXPECT_TRUE(form->SignalBars->Signals().Bars().empty());
  EXPECT_EQ(form->StatusLabel->text(), "Start tracking to see the satellites.");

  // Closing keeps the place and size for next time.
  form->close();
  EXPECT_EQ(ReadInt("SatFormWidth", 0), ui::GPSSatelliteForm::kNarrow);
  EXPECT_EQ(ReadInt("SatFormHeight", 0), ui::GPSSatelliteForm::kHeight);
  StoreSimulationFile(QString());
}

}  // namespace
}  // namespace trevanix::test
