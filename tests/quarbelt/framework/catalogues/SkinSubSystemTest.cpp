/*
 * Checks the skin subsystem, which turns string ids into skin assets, materials, accessory meshes
 * and player colours. The fixture takes the subsystem from a fresh game instance, and the expected
 * ids and counts come from the content tables behind it. Much of it covers the fallbacks: null for
 * an unknown id, an empty selection for an unknown skin, and magenta where no colour applies.
 */
#include <gtest/gtest.h>

#include "quarbelt/framework/modes/CustomPlayerState.h"
#include "quarbelt/framework/QuarbeltGameInstance.h"
#include "quarbelt/framework/catalogues/SkinSubSystem.h"
#include "support/GameTestEnv.h"

class SkinTest : public ::testing::Test {
 protected:
  void SetUp() override {
    qbtest::BootEngine();
    GI = qbtest::MakeGameInstance<UQuarbeltGameInstance>();
    Skins = GI->GetSubsystem<USkinSubSystem>();
    ASSERT_NE(Skins, nullptr);
  }
  void TearDown() override { qbtest::DestroyGameInstance(GI); }
  UQuarbeltGameInstance* GI = nullptr;
  USkinSubSystem* Skins = nullptr;
};

TEST_F(SkinTest, ListsAndLookupsFollowRowOrderAndIgnoreCase) {
  EXPECT_EQ(Skins->GetAllBodySkinsIds(), (std::vector<std::string>{"body_raptor", "body_stego", "body_trex"}));
  EXPECT_EQ(Skins->GetAllHeadSkins().size(), 3u);
  EXPECT_EQ(Skins->GetAllHeadAccessories().size(), 2u);
  EXPECT_EQ(Skins->GetAllBodyAccessories().size(), 2u);
  USkinDataAsset* Stego = Skins->GetBodySkinById("BODY_Stego");
  ASSERT_NE(Stego, nullptr);
  EXPECT_EQ(Stego->SkinName, "Stegosaurus");
  EXPECT_EQ(Skins->GetBodySkinById("head_stego"), nullptr);  // head ids are not body ids
  EXPECT_NE(Skins->GetHeadAccessoryById("HAT_CROWN"), nullptr);
  EXPECT_EQ(Skins->GetBodyAccessoryById("nothing"), nullptr);
}

TEST_F(SkinTest, MaterialVariantsByIndex) {
  USkinDataAsset* Raptor = Skins->GetBodySkinById("body_raptor");
  ASSERT_NE(Raptor, nullptr);
  // The fatal size check comes before the loop, which indexes the list up to entry 3.
  ASSERT_EQ(Raptor->MaterialsList.size(), 4u);
  struct Case {
    int32 Index;
    size_t Expected;
  };
  // An index outside the list is held to its ends: with four variants, -1 gives entry 0 and 10
  // gives entry 3.
  for (Case C : {Case{-1, 0}, {0, 0}, {2, 2}, {3, 3}, {10, 3}})
    EXPECT_EQ(Skins->GetBodySkinMaterialByIndex("body_raptor", C.Index), Raptor->MaterialsList[C.Expected].Get())
        << C.Index;
  // The secondary list has its own end: the same index 10 gives entry 1 here, against entry 3
  // above.
  EXPECT_EQ(Skins->GetBodySkinSecondaryMaterialByIndex("body_raptor", 10), Raptor->SecondaryMaterialsList[1].Get());
  EXPECT_EQ(Skins->GetBodySkinMaterialByIndex("no_such_skin", 0), nullptr);
  EXPECT_EQ(PickMaterialVariant({}, 0), nullptr);
}

TEST_F(SkinTest, SelectionResolvesMeshAnimationAndAccessory) {
  FSkinSelection S = Skins->GetBodySkinSelection("body_raptor", "backpack");
  ASSERT_TRUE(S.mesh);
  EXPECT_EQ(S.mesh->GetName(), "SK_Dino_Body_Raptor");
  EXPECT_TRUE(S.animInstance);
  ASSERT_TRUE(S.AccessoryMesh);
  // The mesh belongs to the pair of accessory and skin, not to the backpack alone.
  EXPECT_EQ(S.AccessoryMesh->GetName(), "SM_Backpack_Raptor");
  EXPECT_EQ(S.AccessorySocketName, FName("back_socket"));
}

TEST_F(SkinTest, AnAccessoryWithoutAMeshForTheSkinGivesOnlyTheSkin) {
  FSkinSelection S = Skins->GetBodySkinSelection("body_raptor", "scarf");  // the scarf fits the t-rex only
  EXPECT_TRUE(S.mesh);
  EXPECT_TRUE(S.animInstance);
  EXPECT_FALSE(S.AccessoryMesh);
  EXPECT_TRUE(S.AccessorySocketName.IsNone());
  // The crown is a known accessory, but without a skin to wear it the selection stays empty as a
  // whole.
  FSkinSelection None = Skins->GetHeadSkinSelection("no_such_skin", "hat_crown");
  EXPECT_FALSE(None.mesh);
  EXPECT_FALSE(None.AccessoryMesh);
}

TEST_F(SkinTest, PlayerColoursRepeatEveryFourPlayers) {
  FColor Row1 = Skins->GetPlayerColorForIndex(true, 1);
  // Magenta is the fallback colour. Ruling it out here keeps the comparison below from passing
  // with two fallbacks.
  EXPECT_NE(Row1, FColor::Magenta());
  // Indices wrap at four, so 5 takes the colour of 1; a negative index does not wrap and gives the
  // fallback.
  EXPECT_EQ(Skins->GetPlayerColorForIndex(true, 5), Row1);
  EXPECT_EQ(Skins->GetPlayerColorForIndex(true, -1), FColor::Magenta());
  EXPECT_EQ(Skins->GetPlayerColorForIndex(false, 1), FColor::Magenta());
}

TEST_F(SkinTest, DefaultChoiceIsTheFirstRowOfEachSkinTable) {
  FSkinPlayerDTO D = Skins->GetDefaultSkinPlayerDTO();
  EXPECT_EQ(D.BodySkinId, "body_raptor");
  EXPECT_EQ(D.HeadSkinId, "head_raptor");
  EXPECT_TRUE(D.HeadAccessoryId.empty());
  EXPECT_TRUE(D.BodyAccessoryId.empty());

  // Built without Initialize and given the body table only, so each lookup that needs another
  // table has to cope with its absence. The default choice is then filled as far as it can be.
  USkinSubSystem* NoHeads = NewObject<USkinSubSystem>(GI);
  NoHeads->m_BodySkinDataTable = Skins->m_BodySkinDataTable;
  FSkinPlayerDTO Partial = NoHeads->GetDefaultSkinPlayerDTO();
  EXPECT_TRUE(Partial.HeadSkinId.empty());
  EXPECT_EQ(Partial.BodySkinId, "body_raptor");
  EXPECT_EQ(NoHeads->GetPlayerColorForIndex(true, 0), FColor::Magenta());
  EXPECT_TRUE(NoHeads->GetAllHeadSkinsIds().empty());
}

TEST_F(SkinTest, APlayerStatesColourFollowsItsPartyIndex) {
  UWorld* W = GI->GetWorld();
  auto* PS = W->SpawnActor<ACustomPlayerState>();
  ASSERT_NE(PS, nullptr);
  // Party index 5 wraps to colour 1, the same as asking for that index directly.
  PS->ServerSetCachedPlayerIndex(5);
  EXPECT_EQ(Skins->GetPlayerColorByPlayerIndex(PS), Skins->GetPlayerColorForIndex(true, 1));
  EXPECT_EQ(Skins->GetPlayerColorByPlayerIndex(nullptr), FColor::Magenta());
}
