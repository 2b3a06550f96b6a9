// Dressing a dinosaur from a skin choice, over the real skin catalogue.
#include <gtest/gtest.h>

#include "engine/runtime/GameMachine.h"
#include "quarbelt/framework/dinosaur/QuarbeltCharacter.h"

namespace {
// Each test opens the arena on its own machine and spawns a fresh character, so no skin carries
// over between tests. The map has to be open first, because the world comes from the machine.
class SkinActorComponentTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(M.OpenStandalone("DevArena_Lvl"));
    Skins = M.GetGameInstance()->GetSubsystem<USkinSubSystem>();
    ASSERT_NE(Skins, nullptr);
    Dino = M.GetWorld()->SpawnActor<AQuarbeltCharacter>();
    ASSERT_NE(Dino, nullptr);
    // The two accessory components are told apart by component name, space included. After a
    // rename in the character one pointer stays null and the assert below stops the test.
    for (UStaticMeshComponent* C : Dino->GetComponentsOfClass<UStaticMeshComponent>()) {
      if (C->GetName() == "Head Accessory") HeadAcc = C;
      if (C->GetName() == "Body Accessory") BodyAcc = C;
    }
    ASSERT_TRUE(HeadAcc && BodyAcc);
  }
  void Wear(const FSkinPlayerDTO& Dto) { Dino->SetSkinPlayerDTO(Dto); }
  // Null becomes "none", so a missing mesh can be compared as a string.
  std::string Name(const UObject* O) const { return O ? O->GetName() : "none"; }
  std::string Body() const { return Name(Dino->GetMesh()->GetSkeletalMeshAsset()); }
  std::string Head() const { return Name(Dino->GetHeadMesh()->GetSkeletalMeshAsset()); }

  FGameMachine M;
  USkinSubSystem* Skins = nullptr;
  AQuarbeltCharacter* Dino = nullptr;
  UStaticMeshComponent* HeadAcc = nullptr;
  UStaticMeshComponent* BodyAcc = nullptr;
};
}  // namespace

TEST_F(SkinActorComponentTest, AChoiceWithoutAHeadSkinChangesNothing) {
  // The fields run body, head, head accessory, body accessory. The empty head id holds back the
  // whole choice, the valid body and backpack included.
  Wear({"body_trex", "", "", "backpack"});
  EXPECT_EQ(Body(), "none");
  EXPECT_EQ(Dino->GetMesh()->GetNumOverrideMaterials(), 0);
  EXPECT_EQ(BodyAcc->GetStaticMesh(), nullptr);
  EXPECT_EQ(Dino->GetSkinComponent()->GetSkinPlayerDto().BodySkinId, "body_trex");  // kept, not applied
}

TEST_F(SkinActorComponentTest, AnAccessoryThatDoesNotFitRemovesTheOldOneWhileTheSkinApplies) {
  struct Case {
    const char* Body;
    const char* Accessory;
    const char* ExpectedBody;
  };
  for (Case C : {Case{"body_stego", "no_such_accessory", "SK_Dino_Body_Stego"},
                 {"body_raptor", "scarf", "SK_Dino_Body_Raptor"}}) {  // the scarf fits the t-rex only
    // A full, fitting outfit at the start of each pass gives the second Wear something to remove.
    // Without it the null checks below would pass on accessories that were not there to begin
    // with.
    Wear({"body_raptor", "head_trex", "hat_crown", "backpack"});
    ASSERT_EQ(Name(BodyAcc->GetStaticMesh()), "SM_Backpack_Raptor");
    ASSERT_NE(HeadAcc->GetStaticMesh(), nullptr);
    EXPECT_EQ(BodyAcc->GetAttachParent(), Dino->GetMesh());
    // In the second case the body stays the raptor and only backpack changes to scarf, so the
    // cleared mesh comes from the misfit and not from a change of body.
    Wear({C.Body, "head_stego", "hat_crown", C.Accessory});  // nor does the crown fit the stego
    EXPECT_EQ(Body(), C.ExpectedBody) << C.Accessory;
    EXPECT_EQ(Head(), "SK_Dino_Head_Stego") << C.Accessory;
    EXPECT_EQ(BodyAcc->GetStaticMesh(), nullptr) << C.Accessory;
    EXPECT_EQ(HeadAcc->GetStaticMesh(), nullptr) << C.Accessory;
  }
}

TEST_F(SkinActorComponentTest, AVariantPastTheEndUsesTheLastOnBothParts) {
  Wear({"body_raptor", "head_trex", "", ""});
  // With four materials the valid indices are 0 to 3, so 7 resolves to entry 3, while the
  // component still reports the 7 it was given.
  Dino->SetSkinMaterialIndex(7);
  USkinDataAsset* BodySkin = Skins->GetBodySkinById("body_raptor");
  USkinDataAsset* HeadSkin = Skins->GetHeadSkinById("head_trex");
  ASSERT_EQ(BodySkin->MaterialsList.size(), 4u);
  ASSERT_EQ(HeadSkin->MaterialsList.size(), 4u);
  EXPECT_EQ(Dino->GetMesh()->GetMaterial(0), BodySkin->MaterialsList.back().Get());
  EXPECT_EQ(Dino->GetMesh()->GetMaterial(1), BodySkin->SecondaryMaterialsList.back().Get());
  EXPECT_EQ(Dino->GetHeadMesh()->GetMaterial(0), HeadSkin->MaterialsList.back().Get());
  EXPECT_EQ(Dino->GetSkinComponent()->GetSkinMaterialIndex(), 7);
}

TEST_F(SkinActorComponentTest, ASkinWithoutAnAnimationClassLeavesThePartAsItWas) {
  // The body table of this game instance, plus a skin whose animation was forgotten.
  UDataTable* Table = NewObject<UDataTable>(M.GetGameInstance());
  Table->SetRowStruct(FSkinDataRow::StaticStruct());
  // The existing skins are copied because the new table replaces the old one whole; body_raptor
  // must still resolve in the first Wear.
  for (USkinDataAsset* S : Skins->GetAllBodySkins())
    static_cast<FSkinDataRow*>(Table->AddDefaultRow(FName(S->Id)))->SkinAsset = S;
  auto* NoAnim = NewObject<USkinDataAsset>(Table);
  NoAnim->Id = "body_unanimated";
  NoAnim->Mesh = Skins->GetBodySkinById("body_stego")->Mesh;
  static_cast<FSkinDataRow*>(Table->AddDefaultRow(FName("Unanimated")))->SkinAsset = NoAnim;
  Skins->m_BodySkinDataTable = Table;
  ASSERT_FALSE(Skins->GetBodySkinSelection("body_unanimated", "").animInstance);

  // This outfit supplies the mesh, animation class and backpack that the second Wear must leave in
  // place.
  Wear({"body_raptor", "head_trex", "", "backpack"});
  ASSERT_EQ(Body(), "SK_Dino_Body_Raptor");
  UClass* Anim = Dino->GetMesh()->GetAnimClass();
  ASSERT_NE(Anim, nullptr);
  Wear({"body_unanimated", "head_stego", "", "backpack"});
  EXPECT_EQ(Body(), "SK_Dino_Body_Raptor");
  EXPECT_EQ(Dino->GetMesh()->GetAnimClass(), Anim);
  // The backpack is asked for again, and the raptor version stays, because the body accessory goes
  // with the body that was left alone.
  EXPECT_EQ(Name(BodyAcc->GetStaticMesh()), "SM_Backpack_Raptor");
  EXPECT_EQ(Head(), "SK_Dino_Head_Stego");  // the other part still changes
}
