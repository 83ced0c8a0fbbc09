// The standard farm layers, the aerial photo layer and moving or merging layers in memory.
#include "StoreTestUtil.h"
#include "store/model/StandardLayers.h"

namespace trevanix::test {
namespace {

using StandardLayers = StoreFixture;

QStringList NamesOf(const TMapLayerGroup& g) {
  QStringList out;
  for (TMapLayer* l : g.Layers()) out << l->Name();
  return out;
}

TEST_F(StandardLayers, AreAddedInTheirOrderOnceAndKeepWhatExists) {
  TMap* fresh = TMap::Create(manager);
  AddStandardLayers(*fresh);
  ASSERT_EQ(fresh->LayerGroups().Count(), 1);
  EXPECT_EQ(fresh->LayerGroups()[0]->Name(), "Standard Farm Layers");
  EXPECT_EQ(NamesOf(*fresh->LayerGroups()[0]), StandardLayerNames());
  EXPECT_EQ(StandardLayerNames().size(), 16);
  EXPECT_EQ(StandardLayerNames().front(), "Farm");
  EXPECT_EQ(StandardLayerNames().back(), "Print Areas");
  for (TMapLayer* l : fresh->LayerGroups()[0]->Layers()) EXPECT_EQ(l->Flags(), TMapLayer::NewLayerFlags);

  // The fixture's map has "Paddocks" in its group "Farm"; the standard group exists with
  // "Water Courses" hidden. Neither is touched, and a second run adds nothing.
  TMapLayerGroup* standard = map->AddLayerGroup("STANDARD farm layers");
  TMapLayer* water = standard->AddLayer("Water Courses");
  water->SetVisible(false);
  for (int run = 0; run < 2; ++run) {
    AddStandardLayers(*map);
    ASSERT_EQ(map->LayerGroups().Count(), 2);
    QStringList expected = StandardLayerNames();
    expected.removeOne("Paddocks");
    expected.removeOne("Water Courses");
    expected.prepend("Water Courses");
    EXPECT_EQ(NamesOf(*standard), expected) << "run " << run;
    EXPECT_EQ(NamesOf(*group), QStringList{"Paddocks"});
    EXPECT_FALSE(water->Visible());
  }
}

TEST_F(StandardLayers, AerialPhotosLieUnderEverythingInTheirGroup) {
  // Created in the standard group (made for it) at the start.
  TMapLayer* made = AerialPhotoLayer(*map);
  EXPECT_EQ(made->Group()->Name(), "Standard Farm Layers");
  EXPECT_EQ(made->Group()->Layers()[0], made);
  EXPECT_EQ(AerialPhotoLayer(*map), made);

  // An existing one stays in its own group and moves to its start.
  TMap* other = TMap::Create(manager);
  TMapLayerGroup* pictures = other->AddLayerGroup("Pictures");
  pictures->AddLayer("Survey");
  TMapLayer* photos = pictures->AddLayer("aerial photos");
  AddStandardLayers(*other);
  EXPECT_EQ(AerialPhotoLayer(*other), photos);
  EXPECT_EQ(photos->Group(), pictures);
  EXPECT_EQ(NamesOf(*pictures), (QStringList{"aerial photos", "Survey"}));
}

TEST_F(StandardLayers, MovingAndMergingKeepEveryObject) {
  TMapLayer* fences = group->AddLayer("Fences");
  TMapLayerGroup* water = map->AddLayerGroup("Water");
  TMapLayer* dams = water->AddLayer("Dams");
  TMapLayer* bores = water->AddLayer("Bores");
  Polygon({{0, 0, 0}, {10, 0, 0}, {10, 10, 0}});
  Polygon({{20, 20, 0}, {30, 20, 0}, {30, 30, 0}}, fences);

  MoveLayerAbove(*layer, *dams);  // Paddocks leaves Farm for Water, just after Dams
  EXPECT_EQ(NamesOf(*water), (QStringList{"Dams", "Paddocks", "Bores"}));
  EXPECT_EQ(NamesOf(*group), QStringList{"Fences"});
  EXPECT_EQ(layer->ObjectCount(), 1);
  // within one group, from either side of the target
  MoveLayerAbove(*dams, *layer);
  EXPECT_EQ(NamesOf(*water), (QStringList{"Paddocks", "Dams", "Bores"}));
  MoveLayerAbove(*bores, *layer);
  EXPECT_EQ(NamesOf(*water), (QStringList{"Paddocks", "Bores", "Dams"}));
  MoveLayerAbove(*layer, *dams);
  EXPECT_EQ(NamesOf(*water), (QStringList{"Bores", "Dams", "Paddocks"}));
  MoveLayerAbove(*layer, *bores);
  EXPECT_EQ(NamesOf(*water), (QStringList{"Bores", "Paddocks", "Dams"}));
  MoveLayerAbove(*bores, *dams);
  MoveLayerAbove(*layer, *dams);
  EXPECT_EQ(NamesOf(*water), (QStringList{"Dams", "Paddocks", "Bores"}));

  MergeLayerInto(*fences, *bores);
  EXPECT_EQ(group->Layers().Count(), 0);
  ASSERT_EQ(bores->ObjectCount(), 1);
  EXPECT_EQ(bores->Objects()[0]->PointCount(), 3);
  EXPECT_EQ(bores->Bounds().East, 30);
  MergeLayerInto(*layer, *bores);
  EXPECT_EQ(bores->ObjectCount(), 2);
  EXPECT_EQ(NamesOf(*water), (QStringList{"Dams", "Bores"}));
}

}  // namespace
}  // namespace trevanix::test
