// The "GPS Route Manager" on a database with waypoints: new routes, drops, saving, switching
// with unsaved changes, deleting.
#include "TempMappingDatabase.h"

#include "base/UserPrompts.h"
#include "gps/GarminWaypoints.h"
#include "store/db/GpsRouteStore.h"
#include "ui/GPSRouteManager.h"
#include "ui/MapView.h"

#include <QLineEdit>
#include <QListWidget>

#include <gtest/gtest.h>

namespace trevanix::test {
namespace {

// Each row's text in the column, with an empty string for a row without an item, so the selected
// grid's placeholder row reads as a single empty string.
QStringList Column(QTableWidget* grid, int column) {
  QStringList out;
  for (int r = 0; r < grid->rowCount(); ++r) out << (grid->item(r, column) ? grid->item(r, column)->text() : QString());
  return out;
}

// The route's waypoints as read back from the store, each as order:label, to check what SaveRoute
// wrote.
QStringList Stored(int route) {
  QStringList out;
  for (const TGpsRouteWaypoint& w : ReadGpsRouteWaypoints(route))
    out << QStringLiteral("%1:%2").arg(w.WaypointOrder).arg(w.WaypointLabel);
  return out;
}

TEST(GPSRouteManager, NewRouteDropsSaveSwitchAndDelete) {
  ScriptedPrompts prompts;
  ScopedPrompts scoped(prompts);
  TempMappingDatabase database;
  // A saved map with four waypoints A to D, so the available grid lists them in that order.
  TMap* map = TMap::Create(*database.manager);
  map->Description = "Farm";
  map->SetCoordSystem(mcWGS84);
  TMapLayer* layer = map->AddLayerGroup("GPS")->AddLayer("Waypoints");
  MergeWaypoints(*map, *layer, {{"A", -31, 115}, {"B", -31.1, 115.1}, {"C", -31.2, 115.2}, {"D", -31.3, 115.3}});
  map->Save();
  ui::TMapView view(database.manager.get());
  view.State().AddMap(map);

  ui::GPSRouteManagerForm form(view);
  EXPECT_EQ(form.windowTitle(), "GPS Route Manager");
  EXPECT_EQ(Column(form.AvailableGrid, 0), (QStringList{"A", "B", "C", "D"}));
  EXPECT_EQ(Column(form.SelectedGrid, 1), QStringList{""});  // the empty row
  EXPECT_EQ(form.RouteList->count(), 0);

  // NewRoute proposes the next route name in an editable field; NameEntered locks it and creates
  // route 1, so the next number becomes 2.
  form.NewRoute();
  EXPECT_FALSE(form.NameEdit->isReadOnly());
  EXPECT_EQ(form.NameEdit->text(), "GPS Route 1");
  form.NameEntered();
  EXPECT_TRUE(form.NameEdit->isReadOnly());
  ASSERT_EQ(form.RouteList->count(), 1);
  EXPECT_EQ(form.SelectedRoute(), 1);
  EXPECT_EQ(NextGpsRouteNumber(), 2);

  // A target of -1 appends and any other row inserts there: A, B, D, then C at 2 gives A, B, C, D,
  // then A at 0 gives A, A, B, C, D, renumbered 1 to 5.
  form.DropFromAvailable(0, -1);  // A
  form.DropFromAvailable(1, -1);  // B
  form.DropFromAvailable(3, -1);  // D
  form.DropFromAvailable(2, 2);   // C between B and D
  form.DropFromAvailable(0, 0);   // A again, at the top
  EXPECT_EQ(Column(form.SelectedGrid, 0), (QStringList{"1", "2", "3", "4", "5"}));
  EXPECT_EQ(Column(form.SelectedGrid, 1), (QStringList{"A", "A", "B", "C", "D"}));
  // D moves from row 4 to the top (D, A, A, B, C), then the A at row 1 goes, leaving D, A, B, C.
  form.MoveSelected(4, 0);
  form.RemoveSelected(1);
  EXPECT_EQ(Column(form.SelectedGrid, 1), (QStringList{"D", "A", "B", "C"}));
  EXPECT_TRUE(form.Selected().Changed());
  form.SaveRoute();
  EXPECT_FALSE(form.Selected().Changed());
  EXPECT_EQ(Stored(1), (QStringList{"1:D", "2:A", "3:B", "4:C"}));

  // A second route; switching back after a change asks, and No discards the change.
  form.NewRoute();
  form.NameEdit->setText("Short");
  form.NameEntered();
  ASSERT_EQ(form.RouteList->count(), 2);
  EXPECT_EQ(form.SelectedRoute(), 2);
  form.DropFromAvailable(2, -1);
  // The reply is queued before the switch because the question is asked while the current row
  // changes; No discards the drop, so route 2 stays empty in the store.
  prompts.reply(false);
  form.RouteList->setCurrentRow(0);
  EXPECT_EQ(prompts.questions.last(), "Details of the route have changed.\r\rDo you want to save the updated route?");
  EXPECT_EQ(form.SelectedRoute(), 1);
  EXPECT_TRUE(Stored(2).isEmpty());
  // Removing the only waypoint leaves the empty row, and saving then stores no rows.
  form.RouteList->setCurrentRow(1);
  EXPECT_EQ(Column(form.SelectedGrid, 1), QStringList{""});
  form.DropFromAvailable(1, -1);
  form.SaveRoute();
  EXPECT_EQ(Stored(2), QStringList{"1:B"});
  // Removing the only waypoint brings back the placeholder row, and saving then also removes the
  // 1:B stored just before.
  form.RemoveSelected(0);
  EXPECT_EQ(Column(form.SelectedGrid, 1), QStringList{""});
  form.SaveRoute();
  EXPECT_TRUE(Stored(2).isEmpty());

  // Yes to the deletion question removes route 1 from the list and from the store.
  prompts.reply(true);
  form.RouteList->setCurrentRow(0);
  form.DeleteRoute();
  EXPECT_TRUE(prompts.questions.last().startsWith("This action will permanently delete the route from the database!"));
  EXPECT_EQ(form.RouteList->count(), 1);
  EXPECT_TRUE(Stored(1).isEmpty());
  EXPECT_EQ(LayerWaypoints(*layer).size(), 4u);  // the waypoints stay
}

}  // namespace
}  // namespace trevanix::test
