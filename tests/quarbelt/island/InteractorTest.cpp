// The interactor's choice of the nearest interactible on the server, and what
// the local player sees of it: the tooltip and the outline.
#include <gtest/gtest.h>

#include "engine/gameframework/MeshComponents.h"
#include "quarbelt/island/IslandDinoCharacter.h"
#include "quarbelt/island/IslandDinoPlayerController.h"
#include "quarbelt/island/IslandInteractibleTooltipWidget.h"
#include "support/IslandTestEnv.h"

namespace {
// An interactible of one or two overlapping parts (spheres of radius 50 at
// the given offsets), counting its stages.
class ATestInteractible : public AIslandInteractible {
 public:
  QB_CLASS(ATestInteractible, AIslandInteractible)
  ATestInteractible() {
    for (int i = 0; i < 2; ++i) {
      Parts[i] = CreateDefaultSubobject<USphereComponent>(FName(i == 0 ? "PartA" : "PartB"));
      Parts[i]->SetSphereRadius(50.f);
      Parts[i]->SetCollisionProfileName(FName("OverlapAllDynamic"));
      Parts[i]->SetupAttachment(GetRootComponent());
    }
    Parts[1]->SetCollisionEnabled(ECollisionEnabled::NoCollision);
  }
  void SetParts(const FVector& A, const FVector* B) {
    Parts[0]->SetRelativeLocation(A);
    if (B) {
      Parts[1]->SetRelativeLocation(*B);
      Parts[1]->SetCollisionEnabled(ECollisionEnabled::QueryOnly);
    }
  }
  TObjectPtr<USphereComponent> Parts[2];
  int Server = 0, Clients = 0, Local = 0;

 protected:
  void OnInteractOnServer(AActor*) override { ++Server; }
  void OnInteractOnClients(AActor*) override { ++Clients; }
  void OnInteractOnInteractorClient(AActor*) override { ++Local; }
};

// The same with a mesh, which is what gets the outline.
class ATestMeshInteractible : public ATestInteractible {
 public:
  QB_CLASS(ATestMeshInteractible, ATestInteractible)
  ATestMeshInteractible() {
    Mesh = CreateDefaultSubobject<UStaticMeshComponent>("Mesh");
    Mesh->SetupAttachment(GetRootComponent());
  }
  TObjectPtr<UStaticMeshComponent> Mesh;
};

// Something in range that is no interactible.
class ATestProp : public AActor {
 public:
  QB_CLASS(ATestProp, AActor)
  ATestProp() {
    auto* S = CreateDefaultSubobject<USphereComponent>("Body");
    S->SetSphereRadius(20.f);
    S->SetCollisionProfileName(FName("OverlapAllDynamic"));
    SetRootComponent(S);
  }
};

class Interactor : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(Island.Ok);
    Island.Step(30);  // the dinosaur lands
    Dino = Cast<AIslandDinoCharacter>(Island.World()->GetFirstPlayerController()->GetPawn());
    ASSERT_NE(Dino, nullptr);
    Comp = Dino->GetInteractorComp();
    ASSERT_TRUE(Comp && Comp->GetTriggerZone());
    At = Dino->GetActorLocation();
  }
  template <class T = ATestInteractible>
  T* Spawn(const FVector& Offset) {
    return Island.World()->SpawnActor<T>(T::StaticClass(), At + Offset);
  }
  int Index(const std::vector<ATestInteractible*>& All, const AIslandInteractible* I) const {
    for (size_t i = 0; i < All.size(); ++i)
      if (All[i] == I) return int(i);
    return -1;
  }
  qbtest::FStandaloneIsland Island;
  AIslandDinoCharacter* Dino = nullptr;
  UIslandInteractorComponent* Comp = nullptr;
  FVector At;
};
}  // namespace

QB_IMPLEMENT_CLASS_NAMED(ATestInteractible, "TestInteractible", "/Game/Tests", CLASS_None) {}
QB_IMPLEMENT_CLASS_NAMED(ATestMeshInteractible, "TestMeshInteractible", "/Game/Tests", CLASS_None) {}
QB_IMPLEMENT_CLASS_NAMED(ATestProp, "TestProp", "/Game/Tests", CLASS_None) {}

// In range means a part within 200 (the trigger zone) + 50 (the part) of the dinosaur.
TEST_F(Interactor, TheNearestOfThoseInRangeIsChosenAndTheFirstToOverlapWinsATie) {
  struct FCase {
    const char* Name;
    std::vector<FVector> Offsets;  // spawned in this order
    int Nearest;                   // index, -1 for none
    size_t InRange;
  };
  const FCase Cases[] = {
      {"one in range", {{150, 0, 0}}, 0, 1},
      {"the nearer of two, spawned second", {{220, 0, 0}, {0, 120, 0}}, 1, 2},
      {"a tie keeps the first to overlap", {{0, -180, 0}, {180, 0, 0}}, 0, 2},
      {"a tie the other way round", {{180, 0, 0}, {0, -180, 0}}, 0, 2},
      {"one beyond the zone is not counted", {{0, 0, 10}, {260, 0, 0}}, 0, 1},
      {"the far one beyond, the near one chosen", {{600, 0, 0}, {-100, 100, 0}}, 1, 1},
      {"nothing in range", {{400, 0, 0}, {0, 900, 0}}, -1, 0},
  };
  for (const FCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    std::vector<ATestInteractible*> All;
    for (const FVector& O : C.Offsets) All.push_back(Spawn(O));
    EXPECT_EQ(Index(All, Comp->GetNearestInteractible()), C.Nearest);
    EXPECT_EQ(Comp->GetInRangeInteractibles().size(), C.InRange);
    for (size_t i = 0; i < All.size(); ++i) EXPECT_EQ(All[i]->GetIsInRangeOfLocalPlayer(), int(i) == C.Nearest) << i;
    for (ATestInteractible* I : All) I->Destroy();
    Island.Step();
    EXPECT_TRUE(Comp->GetInRangeInteractibles().empty());
    EXPECT_EQ(Comp->GetNearestInteractible(), nullptr);
  }
}

TEST_F(Interactor, LeavingRangeHandsTheChoiceBackAndTheChoiceHoldsUntilAnOverlapBeginsOrEnds) {
  ATestInteractible* Far = Spawn({200, 0, 0});
  ATestInteractible* Near = Spawn({0, 100, 0});
  ASSERT_EQ(Comp->GetNearestInteractible(), Near);
  // Near walks off: Far is chosen again and highlighted.
  Near->SetActorLocation(At + FVector(0, 600, 0));
  EXPECT_EQ(Comp->GetNearestInteractible(), Far);
  EXPECT_TRUE(Far->GetIsInRangeOfLocalPlayer());
  EXPECT_FALSE(Near->GetIsInRangeOfLocalPlayer());
  // Coming back closer than Far while a part overlaps all along changes nothing...
  Near->SetActorLocation(At + FVector(0, 240, 0));
  ASSERT_EQ(Comp->GetNearestInteractible(), Far);
  Near->SetActorLocation(At + FVector(0, 20, 0));
  EXPECT_EQ(Comp->GetNearestInteractible(), Far);
  // ... until something begins to overlap, even something that is no interactible.
  std::vector<bool> Heard;
  Near->OnLocalPlayerIsInRangeChanged.AddLambda([&](bool b) { Heard.push_back(b); });
  Island.World()->SpawnActor<ATestProp>(ATestProp::StaticClass(), At + FVector(-100, 0, 0));
  EXPECT_EQ(Comp->GetNearestInteractible(), Near);
  EXPECT_EQ(Heard, std::vector<bool>{true});
  // Chosen again (old and new the same): switched off and on, and left highlighted.
  Heard.clear();
  Island.World()->SpawnActor<ATestProp>(ATestProp::StaticClass(), At + FVector(-100, 50, 0));
  EXPECT_EQ(Heard, (std::vector<bool>{false, true}));
  EXPECT_TRUE(Near->GetIsInRangeOfLocalPlayer());
  Near->OnLocalPlayerIsInRangeChanged.Clear();  // Heard goes with this test; the world ends later
}

TEST_F(Interactor, AnInteractibleOfSeveralPartsStaysInRangeWhileAnyPartOverlaps) {
  auto* I = Spawn({100, 0, 0});
  const FVector A(-120, 0, 0), B(120, 0, 0);
  I->SetParts(A, &B);  // parts at 20 and 220 from the dinosaur: both overlap
  ASSERT_EQ(Comp->GetNearestInteractible(), I);
  I->SetActorLocation(At + FVector(200, 0, 0));  // B at 320 leaves, A at 80 stays
  EXPECT_EQ(Comp->GetInRangeInteractibles().size(), 1u);
  EXPECT_EQ(Comp->GetNearestInteractible(), I);
  EXPECT_TRUE(I->GetIsInRangeOfLocalPlayer());
  I->SetActorLocation(At + FVector(500, 0, 0));  // both out
  EXPECT_TRUE(Comp->GetInRangeInteractibles().empty());
  EXPECT_EQ(Comp->GetNearestInteractible(), nullptr);
  EXPECT_FALSE(I->GetIsInRangeOfLocalPlayer());
  // One destroyed while in range leaves the list as its overlaps end.
  I->SetActorLocation(At + FVector(100, 0, 0));
  ASSERT_EQ(Comp->GetNearestInteractible(), I);
  I->Destroy();
  EXPECT_TRUE(Comp->GetInRangeInteractibles().empty());
  EXPECT_EQ(Comp->GetNearestInteractible(), nullptr);
}

TEST_F(Interactor, TheNearestShowsItsTooltipAndItsOutlineWhileItIsChosen) {
  auto* WithMesh = Spawn<ATestMeshInteractible>({150, 0, 0});
  auto* Plain = Spawn({0, 600, 0});
  WithMesh->ToolTipText = "Open";
  Island.Step();
  UWidgetComponent* Tip = WithMesh->GetTooltipComponent();
  auto* W = Cast<UIslandInteractibleTooltipWidget>(Tip->GetUserWidgetObject());
  ASSERT_NE(W, nullptr);  // the settings' class, with its layout
  ASSERT_NE(W->InteractibleToolTipText.Get(), nullptr);
  // The text is the one it had when it began play.
  EXPECT_EQ(W->InteractibleToolTipText->GetText().ToString(), "Interact");
  EXPECT_TRUE(Tip->IsOnScreen());
  EXPECT_TRUE(W->IsInViewport());
  EXPECT_EQ(W->GetZOrder(), Tip->LayerZOrder);
  EXPECT_TRUE(WithMesh->Mesh->GetRenderCustomDepth());
  EXPECT_EQ(WithMesh->Mesh->GetCustomDepthStencilValue(), 5);
  EXPECT_FALSE(Plain->GetTooltipComponent()->IsOnScreen());

  // Another, without a mesh, comes nearer: its tooltip shows, no outline anywhere.
  Plain->SetActorLocation(At + FVector(0, 50, 0));
  Island.Step();
  EXPECT_EQ(Comp->GetNearestInteractible(), Plain);
  EXPECT_TRUE(Plain->GetTooltipComponent()->IsOnScreen());
  EXPECT_FALSE(Tip->IsOnScreen());
  EXPECT_FALSE(W->IsInViewport());
  EXPECT_FALSE(WithMesh->Mesh->GetRenderCustomDepth());
  EXPECT_EQ(WithMesh->Mesh->GetCustomDepthStencilValue(), 5);
}

TEST_F(Interactor, InteractingRunsTheThreeStagesOnlyWithANearestInRangeAndNotWhileHarvesting) {
  auto* I = Spawn({150, 0, 0});
  int Heard = 0;
  AActor* By = nullptr;
  I->OnInteractedEvent.AddLambda([&](AActor* A) {
    ++Heard;
    By = A;
  });
  Comp->InteractWithNearestInteractible();
  EXPECT_EQ(I->Server, 1);
  EXPECT_EQ(I->Clients, 1);
  EXPECT_EQ(I->Local, 1);
  EXPECT_EQ(Heard, 1);
  EXPECT_EQ(By, Dino);

  auto* PC = Cast<AIslandDinoPlayerController>(Dino->GetController());
  ASSERT_NE(PC, nullptr);
  PC->bIsHarvesting = true;
  Comp->ServerInteractWithNearestInteractible();
  EXPECT_EQ(I->Server, 1);
  PC->bIsHarvesting = false;

  I->SetActorLocation(At + FVector(800, 0, 0));
  Comp->InteractWithNearestInteractible();
  EXPECT_EQ(I->Server, 1);
  EXPECT_EQ(I->Local, 1);
}
