// The coordinate conversion tool's window: its checks, a conversion to a file and an import.
#include "base/UserPrompts.h"
#include "ui/CoordConverterDialog.h"
#include "ui/MapView.h"

#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace trevanix::test {
namespace {

TEST(CoordConverterDialog, ChecksConvertsToAFileAndImportsPoints) {
  // Installing the scripted prompts for this scope records each message the dialog shows, and the
  // later checks read those messages back in the order they were shown.
  ScriptedPrompts prompts;
  ScopedPrompts scoped(prompts);
  TMapManager manager;
  manager.UseDatabase = false;
  TMap* map = TMap::Create(manager);
  ui::TMapView view(&manager);
  view.resize(400, 300);
  view.State().AddMap(map);
  QTemporaryDir dir;
  const QString in = dir.filePath("in.csv"), out = dir.filePath("out.csv");
  {
    QFile f(in);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // The first line carries a third field and the second has only coordinates; the import below
    // expects three objects from these two lines: two points and one label.
    f.write("-35.0,147.0,Well 3\n-35.5,147.5\n");
  }
  ui::CoordConverterDialog d(view);
  auto* input = d.findChild<QLineEdit*>("edInput");
  auto* output = d.findChild<QLineEdit*>("edOutput");
  auto* from = d.findChild<QComboBox*>("cbFrom");
  auto* to = d.findChild<QComboBox*>("cbTo");
  ASSERT_TRUE(input && output && from && to);
  EXPECT_EQ(from->currentText(), "AMG84");  // the first system, and the second as the target
  EXPECT_EQ(to->currentText(), "WGS84");

  // Both refusals are checked before any conversion: first with no input set, then with a file
  // that does not exist. Each returns false and adds its own message.
  EXPECT_FALSE(d.run());
  input->setText(dir.filePath("missing.csv"));
  EXPECT_FALSE(d.run());
  EXPECT_EQ(prompts.messages, (QStringList{"No input file set.", "Source file \"" + dir.filePath("missing.csv") + "\" not found!"}));

  input->setText(in);
  from->setCurrentText("GDA94");
  to->setCurrentText("MGA94");
  output->setText(out);
  // GDA94 to MGA94 conversion: longitude 147 is the central meridian of zone 55, so the first
  // point's easting comes out at exactly 500000.000. The output file has a header and CRLF line
  // ends.
  EXPECT_TRUE(d.run());
  QFile result(out);
  ASSERT_TRUE(result.open(QIODevice::ReadOnly));
  EXPECT_EQ(result.readAll(), "Easting,Northing,Zone\r\n500000.000,6126956.936,55\r\n545346.739,6071391.642,55\r\n");
  EXPECT_TRUE(prompts.messages.last().startsWith("Complete.  Converted 2 out of 2 lines."));

  // With the import option chosen, the output field is hidden, and run() builds a layer instead of
  // writing a file.
  d.findChildren<QRadioButton*>().last()->setChecked(true);  // "Import to new layer"
  EXPECT_FALSE(output->isVisibleTo(&d));
  EXPECT_TRUE(d.run());
  // The new layer takes the input file's name and sits in the group "CoordImport".
  TMapLayer* layer = map->FindLayerByName("in.csv");
  ASSERT_NE(layer, nullptr);
  EXPECT_EQ(layer->Group()->Name(), "CoordImport");
  EXPECT_EQ(layer->ObjectCount(), 3);  // two points, one label
  EXPECT_TRUE(prompts.messages.last().startsWith("Complete.  Imported 2 points from 2 lines."));
}

}  // namespace
}  // namespace trevanix::test
