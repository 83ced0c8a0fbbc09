// The "Garmin Interface" dialog against a unit played on a pseudo-terminal (fake_garmin_unit).
#include "../gps/FakeGarminUsbUnit.h"
#include "../gps/GpsTestSupport.h"
#include "TempMappingDatabase.h"

#include "base/UserPrompts.h"
#include "gps/GPSConfig.h"
#include "gps/GPSSetup.h"
#include "gps/GarminWaypoints.h"
#include "ui/GarminExchangeDialog.h"
#include "ui/MapView.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QGroupBox>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace trevanix::test {
namespace {

using testing_support::WaitUntil;

// Fixture shared by the three tests. The members are built in the order they are declared, so
// `prompts` already exists when `scoped` installs it. Each test gets a temporary mapping database,
// a WGS84 map named "Farm" with one layer "Waypoints" in group "GPS", and a view on that map with
// that layer active. It also keeps every fake unit process the test started.
struct GarminDialog : ::testing::Test {
  ScriptedPrompts prompts;
  ScopedPrompts scoped{prompts};
  TempMappingDatabase database;
  QTemporaryDir dir;
  TMap* map = nullptr;
  TMapLayer* layer = nullptr;
  std::unique_ptr<ui::TMapView> view;
  // The processes are held through `unique_ptr` because a `QProcess` can be neither copied nor
  // moved. The destructor kills each one from this list.
  std::vector<std::unique_ptr<QProcess>> units;

  GarminDialog() {
    map = TMap::Create(*database.manager);
    map->Description = "Farm";
    map->SetCoordSystem(mcWGS84);
    layer = map->AddLayerGroup("GPS")->AddLayer("Waypoints");
    view = std::make_unique<ui::TMapView>(database.manager.get());
    view->State().AddMap(map);
    // The active layer is the one the download offers to fill, which is why the first question
    // names "Waypoints".
    view->State().ActiveLayer = layer;
  }
  // Kills every unit still running and waits up to 5 s for each, so no fake unit outlives a test,
  // even one that failed part way.
  ~GarminDialog() override {
    for (auto& u : units) {
      u->kill();
      u->waitForFinished(5000);
    }
  }
  // Starts the fake unit with `args` and waits up to 10 s for it to start. It then polls up to 100
  // times, 100 ms apart, for a whole first line and returns that line trimmed; the tests use it as
  // the unit's device path. If no line arrives, the result is empty.
  QString StartUnit(const QStringList& args) {
    units.push_back(std::make_unique<QProcess>());
    QProcess& p = *units.back();
    p.start(QStringLiteral(FAKE_GARMIN_UNIT), args);
    // `EXPECT` rather than `ASSERT`, because gtest's fatal assertions only compile in functions
    // returning void.
    EXPECT_TRUE(p.waitForStarted(10000));
    for (int i = 0; i < 100 && !p.canReadLine(); ++i) p.waitForReadyRead(100);
    return QString::fromUtf8(p.readLine()).trimmed();
  }
};

TEST_F(GarminDialog, DownloadMergesIntoTheLayerAndUploadSendsTheList) {
  // The line is the device path the GPS setup keeps for the stored port.
  TtlIOConfig config;
  config.Port = 2;
  ASSERT_TRUE(config.Save());
  // The first exchange sets no path on the form, so it can reach this unit only through the stored
  // setup. `--list` makes the unit write its 30 waypoints to held.txt, one per line, split by
  // tabs.
  StorePortPath(1, StartUnit({"--waypoints", "30", "--list", dir.filePath("held.txt")}));
  ui::GarminExchangeForm form(*view);
  // Answers are queued in the order the dialog asks them; this one accepts the layer question.
  prompts.reply(Answer::Yes);  // place them on the view's layer
  form.getFromGPS();
  // `getFromGPS` returns while the exchange is still running. Get stays disabled and Abort enabled
  // until `WaitUntil` has pumped events long enough for it to end.
  EXPECT_TRUE(form.busy());
  EXPECT_FALSE(form.getButton->isEnabled());
  EXPECT_TRUE(form.abortButton->isEnabled());
  ASSERT_TRUE(WaitUntil([&] { return !form.busy(); }, 30000));
  EXPECT_EQ(prompts.questions.value(0), "Place WayPoints on Layer \"Waypoints\"?");
  // The log is printed on failure to show how the exchange went.
  EXPECT_EQ(prompts.messages, QStringList{"30 waypoints downloaded."}) << form.logText().toStdString();
  EXPECT_TRUE(form.getButton->isEnabled());
  ASSERT_EQ(LayerWaypoints(*layer).size(), 30u);

  // The text lists every waypoint with longitude first.
  const QStringList text = form.waypointText().split('\n', Qt::SkipEmptyParts);
  // One header line plus one line per downloaded waypoint: 1 + 30.
  ASSERT_EQ(text.size(), 31);
  EXPECT_EQ(text[0], "Waypoint,Longitude,Latitude");
  QFile held(dir.filePath("held.txt"));
  ASSERT_TRUE(held.open(QIODevice::ReadOnly));
  const QStringList first = QString::fromUtf8(held.readLine()).trimmed().split('\t');
  // The held file has name, then the second column, then the third. The dialog text swaps the last
  // two, so a held line `name<TAB>a<TAB>b` must appear as `"name",b,a`.
  EXPECT_EQ(text[1], "\"" + first[0] + "\"," + first[2] + "," + first[1]);

  // A second download of the same names asks before moving them and adds nothing.
  form.setPortPath(StartUnit({"--waypoints", "30"}));
  prompts.messages.clear();
  // The first answer places the points on the layer again, and the second accepts the update.
  prompts.reply(Answer::Yes).reply(true);
  form.getFromGPS();
  ASSERT_TRUE(WaitUntil([&] { return !form.busy(); }, 30000));
  // Question 0 came from the first download and question 1 is this download's layer question, so
  // the merge summary is question 2: 0 new points, 30 moved.
  EXPECT_TRUE(prompts.questions.value(2).startsWith(
      "Out of the 30 waypoints received, there are:\r\n\r\n0 point(s) that will be added to layer \"Waypoints\", "
      "\r\n\r\n30 point(s) already exist and will have their coordinates updated."))
      << prompts.questions.value(2).toStdString();
  EXPECT_EQ(prompts.messages, QStringList{"30 waypoints downloaded."});
  // Still 30: matching names update coordinates and add no points.
  EXPECT_EQ(LayerWaypoints(*layer).size(), 30u);

  // `--store` makes the unit write what it receives to stored.txt, one line per waypoint.
  form.setPortPath(StartUnit({"--store", dir.filePath("stored.txt")}));
  prompts.messages.clear();
  prompts.reply(true);
  form.sendToGPS();
  ASSERT_TRUE(WaitUntil([&] { return !form.busy(); }, 30000));
  EXPECT_EQ(prompts.questions.last(), "Upload 30 WayPoints to your GPS?");
  EXPECT_EQ(prompts.messages, QStringList{"30 WayPoints sent to your Garmin!"});
  QFile stored(dir.filePath("stored.txt"));
  ASSERT_TRUE(stored.open(QIODevice::ReadOnly));
  // 30 line ends, one for each waypoint uploaded from the layer.
  EXPECT_EQ(QString::fromUtf8(stored.readAll()).count('\n'), 30);
}

// Checks that Abort ends a `--silent` unit's exchange at once and quietly, leaving Get enabled.
TEST_F(GarminDialog, AbortEndsASilentExchangeAtOnceAndQuietly) {
  ui::GarminExchangeForm form(*view);
  form.setPortPath(StartUnit({"--silent"}));
  prompts.reply(Answer::Yes);
  form.getFromGPS();
  ASSERT_TRUE(form.busy());
  // Pumps events for 300 ms so the exchange is under way before Abort.
  testing_support::RunFor(300);
  form.abortButton->click();
  // Not busy right after the click: the abort takes effect without waiting on the unit.
  EXPECT_FALSE(form.busy());
  EXPECT_TRUE(prompts.messages.isEmpty());
  EXPECT_TRUE(form.logText().contains("  Abort requested by user"));
  EXPECT_TRUE(form.getButton->isEnabled());

  // Nothing on the map: nothing to send.
  form.sendToGPS();
  EXPECT_EQ(prompts.messages, QStringList{"No WayPoints to send!"});
}

TEST_F(GarminDialog, UsbUnitDownloadsAndUploadsAndAMissingUnitIsSaid) {
  // A fake USB device list, installed for the rest of the test by `installed`.
  TFakeGarminUsbDevices devices;
  ScopedGarminUsbDevices installed(devices);
  ui::GarminExchangeForm form(*view);
  // With no USB unit attached the unit box stays hidden and the setup's port is used.
  EXPECT_TRUE(form.unitBox->isHidden());  // no unit on USB: the setup's port
  // Choosing an id that is not attached makes the download fail at once: `busy()` is already false
  // on return.
  form.setUsbUnit("1-4");
  prompts.reply(Answer::Yes);
  form.getFromGPS();
  EXPECT_FALSE(form.busy());
  EXPECT_EQ(prompts.messages, QStringList{"No Garmin USB devices have been detected on your system at present."});

  std::vector<TGarminWaypoint> held;
  for (int i = 0; i < 40; ++i) held.push_back({QStringLiteral("USB%1").arg(i), -35.5 + i * 0.01, 148.25});
  // Opens a fake unit holding the 40 waypoints, and only for id "1-4"; any other id gets null.
  devices.Opener = [&](const QString& id) -> std::unique_ptr<TGarminUsbIo> {
    if (id != "1-4") return nullptr;
    auto unit = std::make_unique<testing_support::FakeUsbUnit>();
    unit->held = held;
    return unit;
  };
  // Clears the chosen unit so the box's current entry decides which unit is used.
  form.setUsbUnit({});
  devices.Attach({"Other", "1-3", 1, 1, 1});
  devices.Attach({"eTrex", "1-4", 111, 370, 42});
  // The units come into the list as they arrive; the one chosen is used.
  EXPECT_FALSE(form.unitBox->isHidden());
  // Three entries for two attached units. The eTrex, attached second, sits at index 2.
  ASSERT_EQ(form.unitBox->count(), 3);
  EXPECT_EQ(form.unitBox->itemText(2), "USB: eTrex");
  form.unitBox->setCurrentIndex(2);
  prompts.messages.clear();
  prompts.reply(Answer::Yes);
  form.getFromGPS();
  ASSERT_TRUE(WaitUntil([&] { return !form.busy(); }, 30000));
  EXPECT_EQ(prompts.messages, QStringList{"40 waypoints downloaded."}) << form.logText().toStdString();
  EXPECT_EQ(LayerWaypoints(*layer).size(), 40u);
  EXPECT_TRUE(form.logText().contains("Session Started: Unit ID 3456789012")) << form.logText().toStdString();

  // The unit is gone from the dialog once the exchange ends, so the upload opens it again.
  std::vector<TGarminWaypoint> uploaded;
  // This opener ignores the id. Its unit copies what it received into `uploaded` in its
  // destructor, so `uploaded` is filled only when the dialog destroys the unit after the exchange.
  devices.Opener = [&](const QString&) -> std::unique_ptr<TGarminUsbIo> {
    struct Recording : testing_support::FakeUsbUnit {
      std::vector<TGarminWaypoint>* out;
      ~Recording() override { *out = received; }
    };
    auto unit = std::make_unique<Recording>();
    unit->out = &uploaded;
    return unit;
  };
  prompts.messages.clear();
  prompts.reply(true);
  form.sendToGPS();
  ASSERT_TRUE(WaitUntil([&] { return !form.busy(); }, 30000));
  EXPECT_EQ(prompts.messages, QStringList{"40 WayPoints sent to your Garmin!"});
  EXPECT_EQ(uploaded.size(), 40u);

  // A unit that goes leaves the list; the choice stays on the unit still there.
  EXPECT_TRUE(devices.Detach(0));
  ASSERT_EQ(form.unitBox->count(), 2);
  EXPECT_EQ(form.unitBox->currentText(), "USB: eTrex");
  EXPECT_TRUE(devices.Detach(0));
  EXPECT_TRUE(form.unitBox->isHidden());
}

TEST_F(GarminDialog, AdvancedSettingsSaveToFileAndProtocolBytes) {
  {
    ui::GarminExchangeForm form(*view);
    // Shown, because `isVisible` is only true for widgets whose window is shown.
    form.show();
    EXPECT_TRUE(form.advanced->isVisible());
    EXPECT_FALSE(form.formatGroup->isVisible());
    EXPECT_FALSE(form.pages->isTabVisible(1));
    form.advanced->setChecked(true);
    // Checking Advanced shows the format, log and protocol groups and the log page, tab 1.
    EXPECT_TRUE(form.formatGroup->isVisible() && form.logGroup->isVisible() && form.protocolGroup->isVisible());
    EXPECT_TRUE(form.pages->isTabVisible(1));
    form.logNone->setChecked(true);  // no log: no log page
    EXPECT_FALSE(form.pages->isTabVisible(1));
    EXPECT_TRUE(form.twoByte->isChecked());
    // The default is two-byte; one-byte is chosen here so the second form can show it was kept.
    form.oneByte->setChecked(true);

    // A point at 147.5, -35.25. Its `WaypointTag` is what makes it a waypoint for the save.
    TMapObject* p = TMapObject::CreatePoint(layer, 147.5, -35.25, 0, 0xFF0000, "Dam", 0x0000FF, 8, 0);
    p->SetTag(WaypointTag);
    const QString path = dir.filePath("waypoints.csv");
    // The queued answer is the file name for the save prompt.
    prompts.reply(path);
    form.saveButton->click();
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // Longitude first, each with nine decimals: 147.5 is written as 147.500000000.
    EXPECT_EQ(f.readAll(), "Waypoint,Longitude,Latitude\n\"Dam\",147.500000000,-35.250000000\n");
    // The form is closed and then destroyed at the end of the block, before `again` is built.
    form.closeButton->click();
  }
  // The protocol bytes are kept for the next time.
  ui::GarminExchangeForm again(*view);
  EXPECT_TRUE(again.oneByte->isChecked());
}

}  // namespace
}  // namespace trevanix::test
