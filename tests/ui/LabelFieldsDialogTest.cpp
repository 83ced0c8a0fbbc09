// The label-field question of a shapefile import, offscreen: samples, numeric fields, rows
// picked and put back by clicks, and OK with nothing picked meaning no labels.
#include "formats/ShapeFormat.h"
#include "ui/LabelFieldsDialog.h"

#include "base/Progress.h"
#include "base/UserPrompts.h"
#include "store/model/MapManager.h"

#include <QLabel>
#include <QProcess>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

namespace trevanix::test {
namespace {

using ui::TMapFileShapeFieldSelectorForm;

TEST(LabelFieldsDialog, ClicksPickFieldsAndNothingPickedMeansNoLabels) {
  const std::vector<ImportTarget::LabelField> fields = {
      {"NAME", "Back paddock", true}, {"OWNER", "", true}, {"HA", "12.5", false}};
  TMapFileShapeFieldSelectorForm form("/farm/paddocks.dbf", fields);
  EXPECT_EQ(form.windowTitle(), "Import ESRI Mapping Data");
  ASSERT_EQ(form.grid->rowCount(), 3);
  EXPECT_EQ(form.grid->item(0, 1)->text(), "Back paddock");
  EXPECT_EQ(form.grid->item(1, 1)->text(), "(no value)");
  EXPECT_EQ(form.grid->item(2, 0)->text(), "HA (number)");
  EXPECT_EQ(form.countLabel->text(), "0 Labels Selected");
  EXPECT_TRUE(form.Chosen().isEmpty());
  form.show();
  // Clicked as a user clicks: the rows of HA and NAME, then NAME again.
  auto click = [&](int row) {
    const QRect cell = form.grid->visualItemRect(form.grid->item(row, 1));
    QTest::mouseClick(form.grid->viewport(), Qt::LeftButton, {}, cell.center());
  };
  click(2);
  click(0);
  EXPECT_EQ(form.Chosen(), (QStringList{"NAME", "HA"}));
  EXPECT_EQ(form.countLabel->text(), "2 Labels Selected");
  EXPECT_EQ(form.grid->item(0, 0)->background().color(), QColor(Qt::yellow));
  click(0);
  EXPECT_EQ(form.Chosen(), (QStringList{"HA"}));
  EXPECT_EQ(form.grid->item(0, 0)->background().color(), QColor(Qt::white));
}

// Through the importer: the form gets every text and number field with its first value, and
// a number field picked labels the shapes with its values.
TEST(LabelFieldsDialog, TheImporterOffersNumberFieldsWithSamples) {
  QTemporaryDir dir;
  const QString shp = dir.filePath("blocks.shp");
  QProcess ogr;
  ogr.start("ogr2ogr", {"-f", "ESRI Shapefile", shp, QStringLiteral(TREVANIX_TEST_DATA "/formats/polygons.geojson")});
  ASSERT_TRUE(ogr.waitForFinished(60000));
  ASSERT_EQ(ogr.exitCode(), 0);
  TMapManager manager;
  manager.UseDatabase = false;
  TMap* map = TMap::Create(manager);
  ScriptedPrompts prompts;
  ScopedPrompts scoped(prompts);
  NullProgress progress;
  std::vector<ImportTarget::LabelField> offered;
  ImportTarget target;
  target.map = map;
  QStringList answer;
  target.chooseLabelFields = [&](const QString&, const std::vector<ImportTarget::LabelField>& fields) {
    offered = fields;
    return std::optional<QStringList>(answer);
  };
  // Nothing picked: the shapes come without labels.
  ImportSummary s = ShapeImporter().read(shp, target, prompts, progress);
  ASSERT_EQ(s.layers.size(), 1u);
  EXPECT_GT(s.layers[0]->ObjectCount(), 0);
  QStringList names;
  for (const auto& f : offered) names << f.name + "=" + f.sample + (f.text ? "" : " (number)");
  EXPECT_TRUE(prompts.questions.isEmpty());
  ASSERT_FALSE(offered.empty()) << names.join(", ").toStdString();
  EXPECT_EQ(names, (QStringList{"paddock=House", "owner=Smith", "ha=12.500000000000000 (number)"}));
  // The number field: its values become the labels.
  const auto number = std::find_if(offered.begin(), offered.end(), [](const auto& f) { return !f.text; });
  ASSERT_NE(number, offered.end());
  answer = {number->name};
  s = ShapeImporter().read(shp, target, prompts, progress);
  ASSERT_EQ(s.layers.size(), 2u) << names.join(", ").toStdString();
  TMapObject* first = s.layers[1]->Objects()[0];
  EXPECT_EQ(first->PointText(0), number->sample);
}

}  // namespace
}  // namespace trevanix::test
