// The New Layer, Rename and Move or Merge dialogs, offscreen, with scripted answers: what they
// refuse and with which words, and what OK makes.
#include "ui/LayerDialogs.h"

#include "base/UserPrompts.h"
#include "store/model/MapManager.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <gtest/gtest.h>

namespace trevanix::test {
namespace {

using ui::MoveOrMergeForm;
using ui::NewLayerForm;
using ui::RenameForm;

struct LayerDialogs : ::testing::Test {
  ScriptedPrompts prompts;
  // Members are built in declaration order, so prompts exists before scoped is made from it.
  ScopedPrompts scoped{prompts};
  TMapManager manager;
  TMap* map = nullptr;
  TMapLayerGroup* farm = nullptr;

  LayerDialogs() {
    manager.UseDatabase = false;
    map = TMap::Create(manager);
    farm = map->AddLayerGroup("Farm");
    farm->AddLayer("Paddocks");
    map->AddLayerGroup("Bores");
    TMapLayerGroup* hidden = map->AddLayerGroup("Yield data");
    // This third group is the one the New Layer form must leave out, which is why its list holds
    // two groups.
    hidden->SetFlag(TMapLayerGroup::gfManualLoad, true);
  }
  // Sums layers over every group; the fixture starts at 1 ("Paddocks"), so a layer made by a
  // refused OK would raise it.
  int LayerCount() const {
    int n = 0;
    for (TMapLayerGroup* g : map->LayerGroups()) n += g->Layers().Count();
    return n;
  }
};

TEST_F(LayerDialogs, NewLayerRefusesReservedAndTakenNamesAndStoresTheTrimmedName) {
  // Farm is passed as the preselected group, which the combo shows as current.
  NewLayerForm form(map, farm);
  EXPECT_EQ(form.windowTitle(), "New Layer");
  ASSERT_EQ(form.LayerGroups->count(), 2);  // the group read on demand is not offered
  // The list is not in the order the groups were added: Bores comes first though Farm was added
  // before it.
  EXPECT_EQ(form.LayerGroups->itemText(0), "Bores");
  EXPECT_EQ(form.LayerGroups->currentText(), "Farm");
  EXPECT_TRUE(form.NewLayer->text().startsWith("Layer "));

  // Each row pairs the typed text with the one message expected. The reserved-name check runs on
  // the trimmed text, and the taken-name check ignores case and quotes the trimmed text as typed:
  // "  paddocks  " gives "paddocks".
  const struct {
    const char* typed;
    const char* says;
  } refusals[] = {
      {"Print Areas", "That layer name is reserved for system use - please choose a different name"},
      {"  Print Areas ", "That layer name is reserved for system use - please choose a different name"},
      {"PADDOCKS", "A Layer called \"PADDOCKS\" already exists."},
      {"  paddocks  ", "A Layer called \"paddocks\" already exists."},
      {"   ", "Please supply a new name, or select Cancel..."},
  };
  for (const auto& r : refusals) {
    // Cleared on each pass so the comparison sees only this click's message.
    prompts.messages.clear();
    form.NewLayer->setText(r.typed);
    form.OkButton->click();
    EXPECT_EQ(prompts.messages, QStringList{r.says}) << r.typed;
    EXPECT_FALSE(form.result() == QDialog::Accepted);
    // A refused OK leaves Layer() null.
    EXPECT_EQ(form.Layer(), nullptr);
  }
  // After five refusals only "Paddocks" exists.
  EXPECT_EQ(LayerCount(), 1);

  // The reserved name is compared exactly: in small letters it is an ordinary name.
  prompts.messages.clear();
  form.NewLayer->setText("  print areas  ");
  // A group other than the one passed in is picked, to show the layer goes to the combo's current
  // group.
  form.LayerGroups->setCurrentText("Bores");
  form.OkButton->click();
  EXPECT_TRUE(prompts.messages.isEmpty()) << prompts.messages.join('|').toStdString();
  EXPECT_EQ(form.result(), QDialog::Accepted);
  ASSERT_NE(form.Layer(), nullptr);
  EXPECT_EQ(form.Layer()->Name(), "print areas");  // what was checked is what is stored
  EXPECT_EQ(form.Layer()->Group()->Name(), "Bores");
  // A new layer starts with polygon as its last object type.
  EXPECT_EQ(form.Layer()->LastObjectType(), otPolygon);
}

// With no groups and no group given, the only message is the group request, so a valid name alone
// makes nothing.
TEST_F(LayerDialogs, NewLayerOnAMapWithoutGroupsAsksNothingAndMakesNothing) {
  TMap* bare = TMap::Create(manager);
  NewLayerForm form(bare, nullptr);
  form.NewLayer->setText("Dams");
  form.OkButton->click();
  EXPECT_EQ(prompts.messages, QStringList{"Please choose a layer group..."});
  EXPECT_EQ(bare->LayerGroups().Count(), 0);
}

TEST_F(LayerDialogs, RenameRefusesAnEmptyName) {
  RenameForm form("Paddocks");
  EXPECT_EQ(form.windowTitle(), "Rename");
  // The edit starts with the old name.
  EXPECT_EQ(form.edNewName->text(), "Paddocks");
  // Empty and blank input both count as empty, so the name is trimmed before the check.
  for (const char* typed : {"", "   "}) {
    prompts.messages.clear();
    form.edNewName->setText(typed);
    form.OkButton->click();
    EXPECT_EQ(prompts.messages, QStringList{"Please supply a new name, or select Cancel..."});
    EXPECT_NE(form.result(), QDialog::Accepted);
  }
  form.edNewName->setText("  Home paddocks ");
  form.OkButton->click();
  EXPECT_EQ(form.result(), QDialog::Accepted);
  // NewName gives the trimmed text.
  EXPECT_EQ(form.NewName(), "Home paddocks");
}

TEST_F(LayerDialogs, MoveOrMergeOffersBothAndNeedsAChoice) {
  MoveOrMergeForm form("Old fences", "Fences");
  EXPECT_EQ(form.windowTitle(), "Move or Merge");
  EXPECT_EQ(form.MoveButton->text(), "MOVE \"Old fences\" above \"Fences\"");
  EXPECT_EQ(form.MergeButton->text(), "MERGE \"Old fences\" into \"Fences\"");
  // Move is preselected.
  EXPECT_EQ(form.Choice(), TLayerDropChoice::Move);
  // A checked auto-exclusive radio button ignores setChecked(false), so exclusivity is turned off
  // first to reach the state with no choice.
  form.MoveButton->setAutoExclusive(false);
  form.MoveButton->setChecked(false);
  form.OkButton->click();
  EXPECT_EQ(prompts.messages, QStringList{"Please choose an option..."});
  EXPECT_NE(form.result(), QDialog::Accepted);
  form.MergeButton->setChecked(true);
  form.OkButton->click();
  EXPECT_EQ(form.result(), QDialog::Accepted);
  EXPECT_EQ(form.Choice(), TLayerDropChoice::Merge);
}

}  // namespace
}  // namespace trevanix::test
