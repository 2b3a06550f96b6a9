// The skin customisation map as content wires it, driven by scripted keys and
// sticks through the machine's frame: the rows, the preview, the turning
// camera, and what validating or cancelling leaves in the profile and the slot.
#include <gtest/gtest.h>

#include <filesystem>

#include "content/Blueprints/LobbyContentClasses.h"
#include "engine/assets/SoundWave.h"
#include "engine/audio/AudioDevice.h"
#include "engine/core/Paths.h"
#include "engine/runtime/GameMachine.h"
#include "engine/save/SaveGameSystem.h"
#include "quarbelt/framework/profile/PlayerProfilSubSystem.h"
#include "support/DamagedFiles.h"
#include "support/GameTestEnv.h"

namespace fs = std::filesystem;

namespace {
class SkinCustomMap : public ::testing::Test {
 protected:
  void SetUp() override {
    qbtest::BootEngine();
    Dir = fs::temp_directory_path() / ("qb-skin-" + std::to_string(::getpid()) + "-" +
                                       ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(Dir);
    fs::create_directories(Dir);
    FPaths::SetUserDirOverride(Dir);
  }
  void TearDown() override {
    M.reset();
    FSaveGameSystem::Flush();
    FPaths::SetUserDirOverride({});
    fs::remove_all(Dir);
  }
  static void StoreProfile(const FSkinPlayerDTO& Skin) {
    auto* Save = Cast<UCustomSaveGame>(FSaveGameSystem::CreateSaveGameObject(UCustomSaveGame::StaticClass()));
    Save->PlayerProfil.Pseudo = "Rex";
    Save->PlayerProfil.SkinProfile = Skin;
    ASSERT_TRUE(FSaveGameSystem::SaveGameToSlot(Save, "QuarbeltSave", 0));
  }
  static FPlayerProfil ReadSlot() {
    FSaveGameSystem::Flush();
    auto* S = Cast<UCustomSaveGame>(FSaveGameSystem::LoadGameFromSlot("QuarbeltSave", 0));
    return S ? S->PlayerProfil : FPlayerProfil{};
  }
  // A new start of the game on the customisation map.
  void Start() {
    M = std::make_unique<FGameMachine>();
    Keys = std::make_shared<FScriptedInputSource>();
    M->GetGameInstance()->SetLocalInputSource(Keys);
    ASSERT_TRUE(M->OpenStandalone("SkinCustom_Lvl"));
    Frames(1);
  }
  void Frames(int N) {
    for (int i = 0; i < N; ++i) M->Tick(1.f / 60.f);
  }
  // Pressed for a frame, released the next: navigation acts on the release.
  void Tap(const char* Key) {
    Keys->Press(FName(Key));
    Frames(1);
    Keys->Release(FName(Key));
    Frames(1);
  }
  APlayerController* PC() const { return M->GetWorld()->GetFirstPlayerController(); }
  UWBP_CustomizeSkin* Widget() const {
    auto* C = Cast<ADinoSkinCustomizationController>(PC());
    return C ? Cast<UWBP_CustomizeSkin>(C->CustomizeSkinWidget.Get()) : nullptr;
  }
  ADinoSkinModel* Model() const { return Cast<ADinoSkinModel>(PC()->GetPawn()); }
  FSkinPlayerDTO Previewed() const { return Model()->GetSkinComponent()->GetSkinPlayerDto(); }
  UPlayerProfilSubSystem* Profile() const { return M->GetGameInstance()->GetSubsystem<UPlayerProfilSubSystem>(); }
  std::vector<int32> Selection() const {
    UCustomizeSkinWidget* W = Widget();
    return {W->SelectedHeadSkinWidgetIndex, W->SelectedHeadAccessoryWidgetIndex, W->SelectedBodyAccessoryWidgetIndex};
  }
  fs::path Dir;
  std::unique_ptr<FGameMachine> M;
  std::shared_ptr<FScriptedInputSource> Keys;
};
}  // namespace

TEST_F(SkinCustomMap, TheRowsHoldTheCatalogueThenBlankCasesPaddedToScrollToTheirLeftEdge) {
  Start();
  UCustomizeSkinWidget* W = Widget();
  ASSERT_NE(W, nullptr);
  EXPECT_TRUE(W->IsInViewport());
  EXPECT_EQ(PC()->GetInputMode(), EInputMode::GameAndUI);
  EXPECT_TRUE(PC()->bShowMouseCursor);
  ASSERT_NE(Model(), nullptr);
  EXPECT_EQ(W->HeadSkinCount, 3);
  EXPECT_EQ(W->HeadAccessoriesCount, 3);  // no accessory, then the table's two
  EXPECT_EQ(W->BodyAccessoriesCount, 3);
  struct FRow {
    UScrollBox* Box;
    int32 Entries;
    std::vector<std::string> Ids;
  } Rows[] = {{W->HeadDinoSkinBox.Get(), 3, {"head_raptor", "head_stego", "head_trex"}},
              {W->HeadAccessoriesSkinbox.Get(), 3, {"", "hat_straw", "hat_crown"}},
              {W->BodyAccessoriesSkinBox.Get(), 3, {"", "backpack", "scarf"}}};
  for (const FRow& R : Rows) {
    ASSERT_NE(R.Box, nullptr);
    EXPECT_EQ(R.Box->GetOrientation(), Orient_Horizontal);
    ASSERT_EQ(R.Box->GetChildrenCount(), R.Entries + 4);
    for (int32 i = 0; i < R.Box->GetChildrenCount(); ++i) {
      SCOPED_TRACE(R.Box->GetName() + " child " + std::to_string(i));
      const FMargin P = R.Box->GetSlots()[size_t(i)]->Padding;
      float Left = i == 0 ? 0.f : 50.f, Right = i == R.Box->GetChildrenCount() - 1 ? 0.f : 50.f;
      EXPECT_EQ(P.Left, Left);
      EXPECT_EQ(P.Right, Right);
      UWidget* C = R.Box->GetChildAt(i);
      if (i >= R.Entries) {
        EXPECT_TRUE(C->IsA<UWBP_EmptySkinCase>());
      } else if (auto* S = Cast<USkinPanelWidget>(C)) {
        EXPECT_EQ(S->GetSkinId(), R.Ids[size_t(i)]);
      } else {
        auto* A = Cast<USkinAccessoryPanelWidget>(C);
        ASSERT_NE(A, nullptr);
        EXPECT_EQ(A->GetAccessoryId(), R.Ids[size_t(i)]);
        EXPECT_FALSE(A->bIsFocusable);
      }
    }
  }
  // The saved default: the first head skin, no accessories.
  EXPECT_EQ(Selection(), (std::vector<int32>{0, 0, 0}));
}

TEST_F(SkinCustomMap, TheSavedChoiceIsFoundIgnoringCaseAndAnUnknownIdLeavesItsRowWithoutSelection) {
  struct FCase {
    FSkinPlayerDTO Saved;
    std::vector<int32> Selected;
  } Cases[] = {
      {{"body_trex", "HEAD_STEGO", "Hat_Crown", "BACKPACK"}, {1, 2, 1}},
      {{"body_trex", "head_trex", "", "scarf"}, {2, 0, 2}},
      {{"body_trex", "head_gone", "hat_gone", ""}, {-1, -1, 0}},
  };
  for (const FCase& C : Cases) {
    SCOPED_TRACE(C.Saved.HeadSkinId);
    StoreProfile(C.Saved);
    Start();
    ASSERT_NE(Widget(), nullptr);
    EXPECT_EQ(Selection(), C.Selected);
    M.reset();
  }
}

TEST_F(SkinCustomMap, KeysMoveThroughTheRowsAndEveryHorizontalMovePreviewsWithTheSavedBodySkin) {
  StoreProfile({"body_trex", "head_trex", "", ""});
  Start();
  UCustomizeSkinWidget* W = Widget();
  ASSERT_NE(W, nullptr);
  W->NavigateSound = NewObject<USoundWave>();
  const std::string Sound = W->NavigateSound->GetPathName();
  FAudioDevice& Audio = FAudioDevice::Get();
  Audio.ClearEvents();
  EXPECT_EQ(Previewed().HeadSkinId, "head_trex");  // dressed in the saved choice at possession

  // A press alone does nothing; the release moves, wrapping past the last entry.
  Keys->Press("Right");
  Frames(2);
  EXPECT_EQ(W->SelectedHeadSkinWidgetIndex, 2);
  Keys->Release("Right");
  Frames(1);
  EXPECT_EQ(W->SelectedHeadSkinWidgetIndex, 0);
  EXPECT_EQ(Previewed(), (FSkinPlayerDTO{"body_trex", "head_raptor", "", ""}));
  EXPECT_EQ(Audio.CountEvents(EAudioEvent::Play2D, Sound), 1u);

  // Down to the head accessories: a sound, no preview.
  Tap("Down");
  EXPECT_EQ(W->SelectedScrollBoxIndex, 1);
  EXPECT_EQ(Audio.CountEvents(EAudioEvent::Play2D, Sound), 2u);
  Tap("Left");  // from the no-accessory entry to the last
  EXPECT_EQ(W->SelectedHeadAccessoryWidgetIndex, 2);
  EXPECT_EQ(Previewed(), (FSkinPlayerDTO{"body_trex", "head_raptor", "hat_crown", ""}));
  // Up twice wraps to the body accessories.
  Tap("Up");
  Tap("Up");
  EXPECT_EQ(W->SelectedScrollBoxIndex, 2);

  // The stick held right steps once per delay (0.2 s by default), and not at
  // all inside the sensitivity.
  Keys->SetKey("Gamepad_LeftX", 0.7f);
  Frames(60);
  EXPECT_EQ(W->SelectedBodyAccessoryWidgetIndex, 0);
  std::vector<int> StepFrames;
  Keys->SetKey("Gamepad_LeftX", 1.f);
  for (int F = 0, Last = W->SelectedBodyAccessoryWidgetIndex; F < 60; ++F) {
    Frames(1);
    if (W->SelectedBodyAccessoryWidgetIndex != Last) StepFrames.push_back(F);
    Last = W->SelectedBodyAccessoryWidgetIndex;
  }
  Keys->SetKey("Gamepad_LeftX", 0.f);
  ASSERT_GE(StepFrames.size(), 4u);
  for (size_t i = 1; i < StepFrames.size(); ++i) {
    // The delay, and the frame in which it runs out.
    EXPECT_GE((StepFrames[i] - StepFrames[i - 1]) / 60.f, 0.2f);
    EXPECT_LE(StepFrames[i] - StepFrames[i - 1], 14);
  }
  const int32 Expected = int32(StepFrames.size()) % 3;
  EXPECT_EQ(W->SelectedBodyAccessoryWidgetIndex, Expected);
  const char* Ids[] = {"", "backpack", "scarf"};
  EXPECT_EQ(Previewed().BodyAccessoryId, Ids[Expected]);
  // The scrolled row keeps its selected entry at its left edge.
  // 200 wide entries 100 apart; the first has no padding on its left.
  EXPECT_EQ(W->BodyAccessoriesSkinBox->GetScrollOffset(), Expected * 300.f);
  EXPECT_TRUE(W->BodyAccessoriesSkinBox->WasLastScrollAnimated());
}

TEST_F(SkinCustomMap, AValidatedChoiceIsWhatTheNextStartLoadsWithTheSavedBodySkin) {
  StoreProfile({"body_stego", "head_raptor", "", ""});
  Start();
  ASSERT_NE(Widget(), nullptr);
  int32 Heard = 0;
  Profile()->OnPlayerProfil.AddLambda([&](FPlayerProfil) { ++Heard; });
  Tap("Right");  // head_stego
  Tap("Down");
  Tap("Right");  // hat_straw
  Tap("Enter");
  EXPECT_EQ(Heard, 1);
  const FSkinPlayerDTO Chosen{"body_stego", "head_stego", "hat_straw", ""};
  EXPECT_EQ(Profile()->GetPlayerProfil().SkinProfile, Chosen);
  Frames(1);
  EXPECT_EQ(M->GetWorld()->GetMapName(), FName("MainMenu_Lvl"));
  M.reset();
  EXPECT_EQ(ReadSlot().SkinProfile, Chosen);

  Start();  // the next start of the game
  EXPECT_EQ(Profile()->GetPlayerProfil().SkinProfile, Chosen);
  EXPECT_EQ(Selection(), (std::vector<int32>{1, 1, 0}));
  EXPECT_EQ(Previewed(), Chosen);
}

TEST_F(SkinCustomMap, CancellingAfterMovesLeavesTheProfileAndTheSlotAsTheyWere) {
  StoreProfile({"body_trex", "head_trex", "hat_crown", ""});
  Start();
  const FPlayerProfil Before = Profile()->GetPlayerProfil();
  Tap("Right");
  Tap("Down");
  Tap("Right");
  EXPECT_NE(Previewed(), Before.SkinProfile);
  Tap("Escape");
  EXPECT_EQ(Profile()->GetPlayerProfil(), Before);
  Frames(1);
  EXPECT_EQ(M->GetWorld()->GetMapName(), FName("MainMenu_Lvl"));
  M.reset();
  EXPECT_EQ(ReadSlot(), Before);
}

TEST_F(SkinCustomMap, AChoiceThatCannotBeStoredIsNotPresentedAsStored) {
  struct FCase {
    const char* Name;
    bool bSlotUnreadable;  // else the saved head skin is not in the catalogue: row 0 has no selection
  } Cases[] = {{"NoHeadSkin", false}, {"SlotUnreadable", true}};
  for (const FCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    fs::remove_all(FPaths::SaveGameDir());
    if (C.bSlotUnreadable) qbtest::MakeDamaged(FPaths::SaveGameDir() / "QuarbeltSave.sav", qbtest::EDamage::Folder);
    else StoreProfile({"body_trex", "head_gone", "", ""});
    Start();
    UWBP_CustomizeSkin* W = Widget();
    ASSERT_NE(W, nullptr);
    const FPlayerProfil Before = Profile()->GetPlayerProfil();
    int32 Heard = 0;
    Profile()->OnPlayerProfil.AddLambda([&](FPlayerProfil) { ++Heard; });
    qb::log::FCapture Log;
    Tap("Down");
    Tap("Right");
    Tap("Enter");
    Frames(2);
    EXPECT_EQ(Heard, 0);
    EXPECT_EQ(Profile()->GetPlayerProfil(), Before);
    // The screen stays and says so, instead of leaving as if it had saved.
    EXPECT_EQ(M->GetWorld()->GetMapName(), FName("SkinCustom_Lvl"));
    EXPECT_TRUE(W->IsInViewport());
    EXPECT_NE(W->StatusText->GetText().ToString().find("Not saved"), std::string::npos);
    EXPECT_TRUE(Log.Contains("the skin choice is not stored"));
    // Cancelling still leaves.
    Tap("Escape");
    Frames(1);
    EXPECT_EQ(M->GetWorld()->GetMapName(), FName("MainMenu_Lvl"));
    M.reset();
    if (!C.bSlotUnreadable) EXPECT_EQ(ReadSlot().SkinProfile.HeadSkinId, "head_gone");
    else EXPECT_TRUE(fs::is_directory(FPaths::SaveGameDir() / "QuarbeltSave.sav"));
  }
}

TEST_F(SkinCustomMap, TurnXCirclesThePreviewCameraAndCrossingATurnKeepsItsDirection) {
  Start();
  ADinoSkinModel* D = Model();
  ASSERT_NE(D, nullptr);
  USceneCaptureComponent2D* Cam = D->CameraCapture.Get();
  ASSERT_NE(Cam, nullptr);
  ASSERT_NE(Cam->TextureTarget.Get(), nullptr);  // content gave it a target
  Frames(2);
  const FCapturedView Rest = Cam->TextureTarget->LastView;
  const FVector Centre = D->GetActorLocation();
  // At rest the camera stands CameraDistance in front along X, looking back.
  EXPECT_NEAR(Rest.Location.X - Centre.X, D->CameraDistance, 0.5f);
  EXPECT_NEAR(Rest.Rotation.Yaw, 180.f, 0.5f);

  Keys->SetKey("MouseX", 1.f);
  Frames(10);
  EXPECT_FLOAT_EQ(D->TargetCameraYaw, 10 * D->CameraMoveSpeed);
  Keys->SetKey("MouseX", 0.f);
  Frames(120);  // the camera catches up
  const FCapturedView Turned = Cam->TextureTarget->LastView;
  EXPECT_NEAR(D->CurrentCameraYaw, 20.f, 0.1f);
  FVector Off = Turned.Location - Centre;
  EXPECT_NEAR(Off.Size2D(), D->CameraDistance, 0.5f);
  EXPECT_NEAR(std::atan2(Off.Y, Off.X) * 180.f / 3.14159265f, 20.f, 0.2f);
  EXPECT_GT(Cam->TextureTarget->CaptureCount, 100);

  // Across 360 both yaws drop by a turn: the gap, and the view, stay.
  D->TargetCameraYaw = 359.f;
  D->CurrentCameraYaw = 355.f;
  Keys->SetKey("MouseX", 1.f);
  Frames(1);
  Keys->SetKey("MouseX", 0.f);
  EXPECT_LT(D->TargetCameraYaw, 360.f);
  EXPECT_NEAR(D->TargetCameraYaw - D->CurrentCameraYaw, 0.f, 6.f);
  EXPECT_LT(D->CurrentCameraYaw, 5.f);
}
