// The Open and Save As dialogs of saved views on a temporary database, offscreen, with
// scripted answers.
#include "TempMappingDatabase.h"
#include "ui/ViewDialogs.h"

#include "base/UserPrompts.h"
#include "render/MapViewState.h"
#include "store/db/ViewStore.h"
#include "store/model/StandardLayers.h"
#include "ui/MainWindow.h"
#include "ui/MapView.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPrinter>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

namespace trevanix::test {
namespace {

using ui::OpenViewForm;
using ui::SaveViewAsForm;

// Each test gets a fresh temporary mapping database and scripted answers.
struct ViewDialogs : ::testing::Test {
  ScriptedPrompts prompts;
  ScopedPrompts scoped{prompts};
  TempMappingDatabase database;

  // Saves a map with one layer, then a view of the given type showing it under the given name, and
  // returns the ViewID that saving assigned. EXPECT rather than ASSERT is used because ASSERT
  // cannot return a value.
  int32_t Save(const QString& name, int32_t type = vtUserView) {
    TMap* map = TMap::Create(*database.manager);
    map->Description = name + " map";
    map->AddLayerGroup("Farm")->AddLayer("Paddocks");
    map->Save();
    TMapViewState view(database.manager.get());
    view.ViewType = type;
    view.AddMap(map);
    EXPECT_TRUE(SaveViewAs(view, name));
    return view.ViewID;
  }
  // Item texts in list order.
  static QStringList Names(const QListWidget& list) {
    QStringList out;
    for (int i = 0; i < list.count(); ++i) out << list.item(i)->text();
    return out;
  }
};

TEST_F(ViewDialogs, OpenListsTheViewsOfItsTypeAndDeletesAfterAsking) {
  int32_t id = -1;
  // With no saved views the dialog is not opened: the call returns false after one message.
  EXPECT_FALSE(ui::OpenViewDialog(vtUserView, id));
  EXPECT_EQ(prompts.messages, QStringList{"No views available..."});

  const int32_t north = Save("north block");
  const int32_t home = Save("Home");
  Save("@@@Zscratch");
  Save("Layout", vtPrintLayout);
  // The "@@@" name and the print layout are left out of a user-view list; the first entry starts
  // selected.
  OpenViewForm form(vtUserView);
  EXPECT_EQ(form.windowTitle(), "Open...");
  EXPECT_EQ(Names(*form.ViewList), (QStringList{"Home", "north block"}));
  EXPECT_EQ(form.SelectedViewID(), home);

  // No keeps the view; Yes removes it from the list and from the database.
  prompts.reply(false);
  form.DeleteClick();
  EXPECT_EQ(prompts.questions, QStringList{"Delete view \"Home\"?"});
  EXPECT_EQ(form.ViewList->count(), 2);
  prompts.reply(true);
  form.DeleteClick();
  EXPECT_EQ(Names(*form.ViewList), QStringList{"north block"});
  EXPECT_FALSE(FindViewByID(home));
  // The remaining row is selected, so OK accepts with its id.
  form.OkButton->click();
  EXPECT_EQ(form.result(), QDialog::Accepted);
  EXPECT_EQ(form.SelectedViewID(), north);

  QComboBox combo;
  // Only the one print layout view goes into the combo; a line edit is refused with EMapError.
  ui::FillMapViews(&combo, vtPrintLayout, -1);
  EXPECT_EQ(combo.count(), 1);
  QLineEdit other;
  try {
    ui::FillMapViews(&other, vtUserView, -1);
    ADD_FAILURE() << "a line edit was filled";
  } catch (const EMapError& e) {
    EXPECT_EQ(e.message(), "Unsupported control in FillMapViews");
  }
}

TEST_F(ViewDialogs, SaveAsRefusesEmptyNamesAndAsksBeforeOverwritingInAnyCase) {
  const int32_t home = Save("Home");
  SaveViewAsForm form(vtUserView, "");
  EXPECT_EQ(form.windowTitle(), "Save As...");

  // An empty name is refused with a message and the dialog stays unaccepted; Delete with no name
  // gives its own message.
  form.OkButton->click();
  EXPECT_EQ(prompts.messages, QStringList{"Please enter a name..."});
  EXPECT_NE(form.result(), QDialog::Accepted);

  form.DeleteButton->click();
  EXPECT_EQ(prompts.messages.last(), "Please choose a name first...");

  // A click on an entry copies its name.
  form.show();
  QTest::mouseClick(form.ViewList->viewport(), Qt::LeftButton, {},
                    form.ViewList->visualItemRect(form.ViewList->item(0)).center());
  EXPECT_EQ(form.NameEdit->text(), "Home");

  // " HOME " matches "Home" after trimming and ignoring case; the question and Name() both use the
  // trimmed text.
  form.NameEdit->setText(" HOME ");
  EXPECT_EQ(form.MatchingViewID(), home);
  prompts.reply(false);
  form.OkButton->click();
  EXPECT_EQ(prompts.questions, QStringList{"Overwrite existing \"HOME\"?"});
  EXPECT_NE(form.result(), QDialog::Accepted);
  prompts.reply(true);
  form.OkButton->click();
  EXPECT_EQ(form.result(), QDialog::Accepted);
  EXPECT_EQ(form.Name(), "HOME");

  // A name that matches no view is accepted without a question.
  SaveViewAsForm fresh(vtUserView, "Home");
  fresh.NameEdit->setText("New view");
  EXPECT_EQ(fresh.MatchingViewID(), -1);
  prompts.questions.clear();
  fresh.OkButton->click();
  EXPECT_TRUE(prompts.questions.isEmpty());
  EXPECT_EQ(fresh.result(), QDialog::Accepted);

  // Delete asks, then empties the name and the list loses the view.
  SaveViewAsForm deleting(vtUserView, "home");
  prompts.reply(true);
  deleting.DeleteClick();
  EXPECT_EQ(prompts.questions.last(), "Delete view \"home\"?");
  EXPECT_TRUE(deleting.NameEdit->text().isEmpty());
  EXPECT_EQ(deleting.ViewList->count(), 0);
  EXPECT_FALSE(FindViewByID(home));
}

TEST(PrintInfo, ComesFromThePrintersPhysicalPageInTenthsOfAMillimetre) {
  QPrinter printer;
  printer.setPageSize(QPageSize(QPageSize::A4));
  printer.setPageOrientation(QPageLayout::Landscape);
  // Landscape A4 gives Orientation 1. Each draw size is the page less its margin: 2960 - 5 = 2955
  // and 2090 - 5 = 2085.
  const TPrintInfo p = ui::InitPrintInfo(printer);
  EXPECT_EQ(p.Orientation, 1);
  EXPECT_EQ(p.PrintableWidth, 2960);  // 297 mm across
  EXPECT_EQ(p.PrintableHeight, 2090);
  EXPECT_EQ(p.PageWidth, 2960);
  EXPECT_EQ(p.PageHeight, 2090);
  EXPECT_EQ(p.MarginX, 5);
  EXPECT_EQ(p.MarginY, 5);
  EXPECT_EQ(p.DrawWidth, 2955);
  EXPECT_EQ(p.DrawHeight, 2085);
  EXPECT_EQ(p.Printer, printer.printerName());
}

// The window starts on the view shown last, else on "australia"; a view whose maps are gone
// gives way to a temporary map with the standard layers.
TEST(ViewStartUp, TheWindowOpensTheLastViewElseAustraliaElseATemporaryMap) {
  // The first block builds the database file and closes it, so each window below opens it afresh.
  QTemporaryDir dir;
  const QString path = dir.filePath("Mapping.db");
  int32_t shownMap = 0, australia = 0;
  {
    // A database with two maps and two views, the second called "AUSTRALIA".
    TMapManager manager;
    TMapDatabase loader;
    OpenMappingDatabase(path, manager, loader);
    ScriptedPrompts prompts;
    ScopedPrompts scoped(prompts);
    for (const char* name : {"Zeta", "AUSTRALIA"}) {
      TMap* map = TMap::Create(manager);
      map->Description = QString(name) + " map";
      map->AddLayerGroup("Farm")->AddLayer("Paddocks");
      map->Save();
      TMapViewState view(&manager);
      view.AddMap(map);
      view.SetExtent(0, 10, 10, 0);
      ASSERT_TRUE(SaveViewAs(view, name));
      // After the loop these hold the ids of the last pass, the "AUSTRALIA" view and its map.
      shownMap = map->MapID();
      australia = view.ViewID;
    }
    CloseMappingDatabase(manager);
  }
  QStringList shown;
  // Every 20 ms any modal message box is recorded and accepted, so start-up messages cannot block
  // the window's constructor.
  QTimer closer;  // answers the window's message boxes
  QObject::connect(&closer, &QTimer::timeout, [&] {
    if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
      shown << box->text();
      box->accept();
    }
  });
  closer.start(20);
  {
    // Nothing shown last is remembered yet, so the window falls back to the "AUSTRALIA" view
    // without a message.
    ui::MainWindow window(path);
    TMapViewState& s = window.mapView()->State();
    EXPECT_EQ(s.ActiveView, "AUSTRALIA");
    EXPECT_EQ(s.ViewID, australia);
    ASSERT_EQ(s.Maps().size(), 1u);
    EXPECT_EQ(s.Maps()[0]->MapID(), shownMap);
    // Deleting the map while the window is open leaves the remembered view pointing at a map that
    // is gone at the next start.
    ExecSQL("DELETE FROM Maps WHERE MapID=?", {shownMap});
  }
  EXPECT_TRUE(shown.isEmpty()) << shown.join('|').toStdString();
  {
    ui::MainWindow window(path);  // the last view is remembered, but its map is gone
    TMapViewState& s = window.mapView()->State();
    // The view gives way to a temporary map named after its id, with the 16 standard layers and no
    // active view.
    EXPECT_EQ(shown, QStringList{"Unable to find the last viewed \"view\" .. creating a temporary map"});
    ASSERT_EQ(s.Maps().size(), 1u);
    TMap* map = s.Maps()[0];
    EXPECT_EQ(map->Description, QStringLiteral("User Map %1").arg(map->MapID()));
    ASSERT_NE(map->FindLayerGroupByName("Standard Farm Layers"), nullptr);
    EXPECT_EQ(map->FindLayerGroupByName("Standard Farm Layers")->Layers().Count(), 16);
    EXPECT_TRUE(s.ActiveView.isEmpty());
  }
}

}  // namespace
}  // namespace trevanix::test
