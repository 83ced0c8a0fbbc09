// Start-up and closing of the main window: a database whose structure cannot be brought up to
// date, the views a start opens, the close question for each answer (and a save that fails),
// the untouched temporary map, compaction at start, and help.
#include "render/MapViewState.h"
#include "store/db/ConfigStore.h"
#include "store/db/Database.h"
#include "store/db/MapDatabase.h"
#include "store/db/SchemaDefinition.h"
#include "store/db/ViewStore.h"
#include "store/model/MapManager.h"
#include "ui/ErrorReportDialog.h"
#include "ui/HelpWindow.h"
#include "ui/MainWindow.h"
#include "ui/MapView.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QFile>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBrowser>
#include <QTimer>
#include <deque>
#include <gtest/gtest.h>

namespace trevanix::test {
namespace {

// Answers the window's message boxes in turn (OK where no answer is queued) and keeps their texts.
struct BoxAnswers {
  // Texts of the boxes seen, in order, and the answers still to give.
  QStringList shown;
  std::deque<QMessageBox::StandardButton> answers;
  QTimer timer;
  // Polls the active modal widget every 20 ms while the object lives.
  BoxAnswers() {
    QObject::connect(&timer, &QTimer::timeout, [this] {
      QWidget* modal = QApplication::activeModalWidget();
      // The error report is aborted, and its text is kept under an "Error Trap: " prefix.
      if (auto* report = qobject_cast<ui::ErrorTrapForm*>(modal)) {
        shown << QStringLiteral("Error Trap: ") + report->MessageMemo->toPlainText();
        report->AbortButton->click();
        return;
      }
      auto* box = qobject_cast<QMessageBox*>(modal);
      if (!box) return;
      shown << box->text();
      // OK is pressed when no answer is queued.
      QMessageBox::StandardButton b = QMessageBox::Ok;
      if (!answers.empty()) {
        b = answers.front();
        answers.pop_front();
      }
      // A box without the queued button is accepted instead.
      if (QAbstractButton* button = box->button(b))
        button->click();
      else
        box->accept();
    });
    timer.start(20);
  }
};

// A database with one saved map "Home" and a view of it; the view's ID.
int32_t BuildDatabase(const QString& path) {
  // A manager and loader of its own, closed again before returning, so the window later opens the
  // file fresh.
  TMapManager manager;
  TMapDatabase loader;
  OpenMappingDatabase(path, manager, loader);
  TMap* map = TMap::Create(manager);
  map->Description = QStringLiteral("Home");
  map->AddLayerGroup(QStringLiteral("Farm"))->AddLayer(QStringLiteral("Paddocks"));
  map->Save();
  TMapViewState view(&manager);
  view.AddMap(map);
  view.SetExtent(0, 10, 10, 0);
  SaveViewAs(view, QStringLiteral("Home view"));
  const int32_t id = view.ViewID;
  CloseMappingDatabase(manager);
  return id;
}

// Adds a point at (5, 5) to the first layer of the primary map's first group, enough to mark the
// view as changed.
void AddPoint(ui::MainWindow& window) {
  TMap* map = window.mapView()->State().PrimaryMap();
  TMapLayer* layer = map->LayerGroups().First()->Layers().First();
  TMapObject* o = TMapObject::Create(layer, otPoint);
  o->AddPoint(5, 5, 0);
  o->RecalcBounds();
}

// Counts object rows in the file through a separate manager, after the window has closed.
int PointsSaved(const QString& path) {
  TMapManager manager;
  TMapDatabase loader;
  OpenMappingDatabase(path, manager, loader);
  const int n = FetchValue(QStringLiteral("SELECT COUNT(*) FROM Objects")).toInt();
  CloseMappingDatabase(manager);
  return n;
}

TEST(Startup, ADatabaseThatCannotBeOpenedEndsStartUpWithItsReason) {
  QTemporaryDir dir;
  const QString path = dir.filePath("Mapping.db");
  {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // 4096 bytes of 'x', which the window cannot open as a database.
    f.write(QByteArray(4096, 'x'));  // not a database
  }
  BoxAnswers boxes;
  ui::MainWindow window(path);
  EXPECT_FALSE(window.databaseOpen());
  ASSERT_EQ(boxes.shown.size(), 1);
  EXPECT_TRUE(boxes.shown[0].startsWith("Database format error - ")) << boxes.shown[0].toStdString();
  // Start-up stops after one box with the reason, without showing the window.
  EXPECT_FALSE(window.isVisible());
}

// Cancel, a failing Yes, and No on a window with a new point, then a Yes in a second window, each
// checked for what stays and what is written.
TEST(Startup, ClosingAsksOnlyWhenSomethingChangedAndKeepsTheWindowWhenTheSaveFails) {
  QTemporaryDir dir;
  const QString path = dir.filePath("Mapping.db");
  const int32_t viewID = BuildDatabase(path);
  BoxAnswers boxes;
  {
    ui::MainWindow window(path);
    ASSERT_TRUE(window.databaseOpen());
    EXPECT_EQ(window.mapView()->State().ViewID, viewID);
    AddPoint(window);
    // Cancel: the window stays and nothing is written.
    WriteInt(QStringLiteral("LastMapViewID"), 12345);
    boxes.answers = {QMessageBox::Cancel};
    QCloseEvent cancelled;
    QApplication::sendEvent(&window, &cancelled);
    EXPECT_FALSE(cancelled.isAccepted());
    EXPECT_EQ(boxes.shown.value(0), "Save changes?");
    EXPECT_EQ(ReadInt(QStringLiteral("LastMapViewID"), -1), 12345);

    // Yes with a save that fails: the window stays, with the changes, and says why.
    ExecSQL(QStringLiteral("PRAGMA query_only = 1"));
    boxes.answers = {QMessageBox::Yes};
    QCloseEvent failing;
    QApplication::sendEvent(&window, &failing);
    EXPECT_FALSE(failing.isAccepted());
    // The save question plus at least one more box saying why the save failed.
    ASSERT_GE(boxes.shown.size(), 3) << boxes.shown.join('|').toStdString();
    EXPECT_EQ(boxes.shown[1], "Save changes?");
    EXPECT_TRUE(window.mapView()->State().IsModified());
    // Writes are allowed again before the next close.
    ExecSQL(QStringLiteral("PRAGMA query_only = 0"));

    // No: closes without saving, and remembers the view.
    boxes.shown.clear();
    boxes.answers = {QMessageBox::No};
    QCloseEvent no;
    QApplication::sendEvent(&window, &no);
    EXPECT_TRUE(no.isAccepted());
    EXPECT_EQ(boxes.shown, QStringList{"Save changes?"});
    EXPECT_EQ(ReadInt(QStringLiteral("LastMapViewID"), -1), viewID);
  }
  // After No, the point was never written.
  EXPECT_EQ(PointsSaved(path), 0);
  {
    ui::MainWindow window(path);
    AddPoint(window);
    boxes.shown.clear();
    boxes.answers = {QMessageBox::Yes};
    QCloseEvent yes;
    QApplication::sendEvent(&window, &yes);
    EXPECT_TRUE(yes.isAccepted());
    EXPECT_EQ(boxes.shown, QStringList{"Save changes?"});
  }
  EXPECT_EQ(PointsSaved(path), 1);
}

// A first start with no database file opens a temporary "User Map" that closes without a question
// and leaves no rows behind.
TEST(Startup, AnUntouchedTemporaryMapClosesWithoutAQuestionOrRows) {
  QTemporaryDir dir;
  const QString path = dir.filePath("Mapping.db");
  BoxAnswers boxes;
  {
    ui::MainWindow window(path);
    TMapViewState& s = window.mapView()->State();
    ASSERT_EQ(s.Maps().size(), 1u);
    EXPECT_TRUE(s.Maps()[0]->Description.startsWith("User Map "));
    QCloseEvent close;
    QApplication::sendEvent(&window, &close);
    EXPECT_TRUE(close.isAccepted());
    EXPECT_TRUE(boxes.shown.isEmpty()) << boxes.shown.join('|').toStdString();
    // -1 is stored because the view has no row.
    EXPECT_EQ(ReadInt(QStringLiteral("LastMapViewID"), 0), -1);  // no view row to remember
    EXPECT_EQ(FetchValue(QStringLiteral("SELECT COUNT(*) FROM Maps")).toInt(), 0);
    EXPECT_EQ(FetchValue(QStringLiteral("SELECT COUNT(*) FROM Layers")).toInt(), 0);
  }
  {
    // Once something is drawn on it, it is asked about.
    ui::MainWindow window(path);
    AddPoint(window);
    boxes.answers = {QMessageBox::No};
    QCloseEvent close;
    QApplication::sendEvent(&window, &close);
    EXPECT_TRUE(close.isAccepted());
    EXPECT_EQ(boxes.shown, QStringList{"Save changes?"});
  }
}

// Compaction asked for at start runs before the saved view opens, and a failure is reported
// without stopping start-up.
TEST(Startup, CompactionAtStartAndItsFailure) {
  QTemporaryDir dir;
  const QString path = dir.filePath("Mapping.db");
  const int32_t viewID = BuildDatabase(path);
  BoxAnswers boxes;
  ui::StartOptions compact;
  compact.compact = true;
  {
    ui::MainWindow window(path, compact);
    EXPECT_TRUE(window.databaseOpen());
    EXPECT_EQ(boxes.shown, QStringList{"Ready to begin compacting ..."});
    EXPECT_EQ(window.mapView()->State().ViewID, viewID);
  }
  // The compacted copy cannot be written (a folder is in its place): said, and start-up goes
  // on without it.
  boxes.shown.clear();
  // A folder at the compacted copy's path, so the copy cannot be written.
  ASSERT_TRUE(QDir().mkpath(TMDBUtil::CompactTempName(path)));
  {
    ui::MainWindow window(path, compact);
    EXPECT_TRUE(window.databaseOpen());
    EXPECT_EQ(window.mapView()->State().ViewID, viewID);
    // The first box is the compaction notice; the second reports the failure.
    ASSERT_GE(boxes.shown.size(), 2) << boxes.shown.join('|').toStdString();
    EXPECT_TRUE(boxes.shown[1].startsWith("Compacting the database failed - ")) << boxes.shown[1].toStdString();
  }
}

// F1 on the active main window opens the help browser at the main window's page.
TEST(Startup, F1ShowsTheMainWindowsHelpPage) {
  QTemporaryDir dir;
  ui::MainWindow window(dir.filePath("Mapping.db"));
  window.show();
  QApplication::setActiveWindow(&window);
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
  QTest::keyClick(&window, Qt::Key_F1);
  auto* help = qobject_cast<QTextBrowser*>(ui::HelpWindow());
  ASSERT_NE(help, nullptr);
  EXPECT_TRUE(help->isVisible());
  EXPECT_TRUE(help->source().toLocalFile().endsWith("/30000.html"));
  EXPECT_EQ(help->documentTitle(), "The main window");
  // A help number with no page gives the contents page.
  EXPECT_TRUE(ui::HelpPage(99999).endsWith("/contents.html"));
  help->close();
}

}  // namespace
}  // namespace trevanix::test
