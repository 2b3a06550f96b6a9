// The harvest companion on the server: it takes its default tool when it
// begins play and any tool set after, walks up beside the player, and always
// leaves once its harvest ends, whatever its tool's EndTime.
#include <gtest/gtest.h>

#include <cmath>

#include "content/Blueprints/AIContentClasses.h"
#include "engine/assets/ContentLoader.h"
#include "engine/gameframework/PlayerController.h"
#include "engine/navigation/NavigationSystem.h"
#include "support/WorldTestEnv.h"

namespace {
// A valid class that does not derive from UAnimInstance, to give a tool an AnimationClass the mesh
// cannot use.
class UNotAnAnimClass : public UObject {
 public:
  QB_CLASS(UNotAnAnimClass, UObject)
};

class CompanionPawnTest : public qbtest::FWorldTest {
 public:
  // Each tool gets a mesh of its own, so comparing mesh pointers tells which tool the companion is
  // showing.
  UHarvestTool* Tool(float EndTime) {
    auto* T = NewObject<UHarvestTool>();
    T->ToolMesh = NewObject<USkeletalMesh>();
    T->AnimationClass = UAnimInstance::StaticClass();
    T->EndTime = EndTime;
    return T;
  }
  // Deferred, because the default tool is taken when play begins: set after FinishSpawning it
  // would come too late.
  AQRBCompanionPawn* Companion(UHarvestTool* Default = nullptr, UClass* Class = nullptr) {
    auto* C = World->SpawnActorDeferred<AQRBCompanionPawn>(Class, FTransform(FVector(0, 0, 0)));
    C->DefaultHarvestTool = Default;
    World->FinishSpawning(C);
    return C;
  }
  // Frames of 1/60 s until the actor is gone; -1 when it is still there after Seconds.
  int FramesUntilGone(AActor* A, float Seconds) {
    // A weak pointer, since A may be destroyed during a tick and a raw pointer would not show it.
    TWeakObjectPtr<AActor> W(A);
    // Looks before each tick, so the result is the number of ticks run: 0 for an actor already
    // gone.
    for (int i = 0; i <= int(Seconds * 60.f); ++i) {
      if (!W.IsValid()) return i;
      World->Tick(1.f / 60.f);
    }
    // One last look after the loop's final tick: for 5 s that is 301 ticks, so the result is 301
    // or -1.
    return W.IsValid() ? -1 : int(Seconds * 60.f) + 1;
  }
};
}  // namespace

QB_IMPLEMENT_CLASS(UNotAnAnimClass, "/Script/Tests", CLASS_None) {}

// Setting a tool replaces mesh and animation together. An unusable animation class clears the old
// one and does not leave the former tool's animation running.
TEST_F(CompanionPawnTest, TakesItsDefaultToolThenTheOneItIsGiven) {
  UHarvestTool* Default = Tool(2.f);
  AQRBCompanionPawn* C = Companion(Default);
  EXPECT_EQ(C->GetHarvestTool(), Default);
  EXPECT_EQ(C->ToolMesh->GetSkeletalMeshAsset(), Default->ToolMesh.Get());
  EXPECT_EQ(C->ToolMesh->GetAnimClass(), UAnimInstance::StaticClass());
  EXPECT_EQ(C->GetRootComponent()->GetFName(), FName("RootComponent"));
  EXPECT_EQ(C->ToolMesh->GetAttachParent(), C->GetRootComponent());

  UHarvestTool* Axe = Tool(2.f);
  Axe->AnimationClass = UNotAnAnimClass::StaticClass();
  C->ServerSetHarvestTool(Axe);
  EXPECT_EQ(C->ToolMesh->GetSkeletalMeshAsset(), Axe->ToolMesh.Get());
  EXPECT_EQ(C->ToolMesh->GetAnimClass(), nullptr) << "not an animation class: none";

  // Only the tool itself is cleared; the mesh still shows the axe.
  C->ServerSetHarvestTool(nullptr);
  EXPECT_EQ(C->GetHarvestTool(), nullptr);
  EXPECT_EQ(C->ToolMesh->GetSkeletalMeshAsset(), Axe->ToolMesh.Get()) << "no tool leaves the mesh as it was";
}

// Covers the EndTime values that could keep a companion from leaving. Zero, negative and NaN all
// count as no wait, while having no tool means a wait of 1 s.
TEST_F(CompanionPawnTest, LeavesAfterItsHarvestEndsWhateverTheEndTime) {
  struct FCase {
    const char* What;
    bool bTool;
    float EndTime;
    // One frame of slack either way: 2 s is 120 frames, so 119 to 121.
    int MinFrames, MaxFrames;  // frames until it is gone
  };
  const FCase Cases[] = {
      {"stays for the tool's EndTime", true, 2.f, 119, 121},
      {"an EndTime of 0 leaves at once", true, 0.f, 0, 1},
      {"a negative EndTime leaves at once", true, -3.f, 0, 1},
      {"an EndTime that is no number leaves at once", true, std::nanf(""), 0, 1},
      {"no tool stays 1 s", false, 0.f, 59, 61},
  };
  for (const FCase& Case : Cases) {
    SCOPED_TRACE(Case.What);
    AQRBCompanionPawn* C = Companion(Case.bTool ? Tool(Case.EndTime) : nullptr);
    int Despawns = 0;
    C->OnDespawning.AddLambda([&] { ++Despawns; });
    C->ServerFinishHarvest();
    // Checked before a tick has run: the announcement comes within ServerFinishHarvest itself, not
    // when the actor goes.
    EXPECT_EQ(Despawns, 1);
    const int Frames = FramesUntilGone(C, 5.f);
    // Also catches a companion that never leaves, as its -1 is below each minimum.
    EXPECT_GE(Frames, Case.MinFrames);
    EXPECT_LE(Frames, Case.MaxFrames);
  }
}

// The first leaves 120 frames after its harvest. At 30 the second joins it, and at 130 only the
// second is left, as its own harvest was not ended.
TEST_F(CompanionPawnTest, TwoQuickHarvestsShowTwoCompanions) {
  AQRBCompanionPawn* First = Companion(Tool(2.f));
  First->ServerFinishHarvest();
  for (int i = 0; i < 30; ++i) World->Tick(1.f / 60.f);
  Companion(Tool(2.f));
  EXPECT_EQ(World->GetActorsOfClass<AQRBCompanionPawn>().size(), 2u);
  for (int i = 0; i < 100; ++i) World->Tick(1.f / 60.f);
  EXPECT_EQ(World->GetActorsOfClass<AQRBCompanionPawn>().size(), 1u);
}

// A negative StartTime is raised to 0, but NaN counts as not set and gives the default of 2 s, the
// same as no tool.
TEST_F(CompanionPawnTest, TheStartDelayHasADefaultWithoutAUsableTool) {
  UHarvestTool* Fast = Tool(1.f);
  Fast->StartTime = 0.5f;
  UHarvestTool* Negative = Tool(1.f);
  Negative->StartTime = -1.f;
  UHarvestTool* NoNumber = Tool(1.f);
  NoNumber->StartTime = std::nanf("");
  EXPECT_EQ(UHarvestTool::StartDelayOf(nullptr), 2.f);
  EXPECT_EQ(UHarvestTool::StartDelayOf(Fast), 0.5f);
  EXPECT_EQ(UHarvestTool::StartDelayOf(Negative), 0.f);
  EXPECT_EQ(UHarvestTool::StartDelayOf(NoNumber), 2.f);
}

TEST_F(CompanionPawnTest, TheContentCompanionWalksUpToThePlayerAndStopsWhenLeaving) {
  FContentLoader::InstallHooks();
  Box(FVector(0, 0, -50), FVector(1500, 1500, 50));
  // A wall between companion and player, 800 wide across the straight line, so the companion has
  // to find its way around it.
  Box(FVector(0, 0, 100), FVector(50, 400, 100));
  ASSERT_TRUE(UNavigationSystemV1::GetCurrent(World)->HasNavigationData());
  auto* PC = World->SpawnActor<APlayerController>();
  World->AddPlayerController(PC);
  auto* Player = World->SpawnActor<APawn>(nullptr, FVector(600, 0, 90));
  PC->Possess(Player);

  auto* C = World->SpawnActor<ABP_CompanionPawn>(nullptr, FVector(-600, 0, 0));
  ASSERT_NE(C, nullptr);
  ASSERT_NE(C->GetHarvestTool(), nullptr) << "the content's default tool";
  auto* Ctrl = C->GetController<ABP_CompanionController>();
  ASSERT_NE(Ctrl, nullptr);
  // Up to 10 s to come within 110. The distance is taken in plan, since the player's origin is 90
  // above the ground and the companion's is on it.
  for (int i = 0; i < 600 && FVector::Dist2D(C->GetActorLocation(), Player->GetActorLocation()) > 110.f; ++i)
    World->Tick(1.f / 60.f);
  EXPECT_LE(FVector::Dist2D(C->GetActorLocation(), Player->GetActorLocation()), 110.f);
  EXPECT_NEAR(C->GetActorLocation().Z, 0.f, 5.f) << "on the ground all the way";

  C->ServerFinishHarvest();
  // Moves the player well out of reach after the harvest ended: a companion still following would
  // set off again, and its move status would not be idle.
  Player->SetActorLocation(FVector(600, 900, 90));
  for (int i = 0; i < 30; ++i) World->Tick(1.f / 60.f);
  EXPECT_EQ(Ctrl->GetMoveStatus(), EPathFollowingStatus::Idle) << "a leaving companion follows no more";
  // 230 frames in all since the harvest ended, which has to cover the EndTime of the content's
  // tool.
  for (int i = 0; i < 200; ++i) World->Tick(1.f / 60.f);
  EXPECT_TRUE(World->GetActorsOfClass<AQRBCompanionPawn>().empty());
  // The controller must not outlive its pawn; being on the way out is enough.
  EXPECT_TRUE(Ctrl->IsActorBeingDestroyed() || !IsValid(Ctrl));
}
