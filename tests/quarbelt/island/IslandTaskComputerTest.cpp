// The task computer, the tutorial displayers and the crab trigger on the dev
// island played alone, used with the keys: the task window takes the keys
// (the dinosaur stands still) until it is closed, a crab with no behaviour of
// its own only shows its tooltip and outline, and a task computer used by
// anything but an island player opens nothing.
#include <gtest/gtest.h>

#include "content/Blueprints/IslandContentClasses.h"
#include "engine/ui/UserWidget.h"
#include "quarbelt/island/CinematicEndActor.h"
#include "quarbelt/island/IslandDinoCharacter.h"
#include "quarbelt/island/IslandDinoHUD.h"
#include "quarbelt/island/IslandTaskComputer.h"
#include "support/IslandTestEnv.h"

namespace {
class IslandTaskComputer : public ::testing::Test {
 protected:
  // Two frames are run first, then the pawn and the HUD are taken from the controller.
  void SetUp() override {
    ASSERT_TRUE(Island.Ok);
    Island.Step(2);
    PC = Cast<AIslandDinoPlayerController>(Island.World()->GetFirstPlayerController());
    ASSERT_NE(PC, nullptr);
    Dino = Cast<AIslandDinoCharacter>(PC->GetPawn());
    HUD = Cast<AIslandDinoHUD>(PC->GetHUD());
    ASSERT_TRUE(Dino && HUD);
    Keys = new FScriptedInputSource;
    // The shared pointer made here owns the input source. Keys is kept only to script it and must
    // not be deleted by the fixture.
    Island.Machine.GetGameInstance()->SetLocalInputSource(std::shared_ptr<IInputSource>(Keys));
  }
  template <class T>
  T* Find(const char* Name) const {
    // Null both when no actor has that name and when it is of another class.
    return Cast<T>(Island.World()->FindActorByName(FName(Name)));
  }
  // Next to A until it is the player's nearest interactible.
  bool StandBy(const AIslandInteractible* A) {
    // Places the dinosaur 60 units to the side and keeps its own height, whatever the height of
    // the interactible's origin.
    const FVector To = A->GetActorLocation() + FVector(-60.f, 0.f, 0.f);
    Dino->SetActorLocation(FVector(To.X, To.Y, Dino->GetActorLocation().Z));
    // The nearest interactible is worked out as frames run, so up to 30 are allowed. The final
    // comparison tells success from running out of them.
    for (int i = 0; i < 30 && Dino->GetInteractorComp()->GetNearestInteractible() != A; ++i) Island.Step();
    return Dino->GetInteractorComp()->GetNearestInteractible() == A;
  }
  // Press and release each get a frame of their own, so the game sees both.
  void Tap(const char* Key) {
    Keys->Press(Key);
    Island.Step();
    Keys->Release(Key);
    Island.Step();
  }
  // How far the dinosaur goes in half a second with W held, from standing.
  float WalkedWithW() {
    Keys->ReleaseAll();
    // Sixty frames let earlier movement die down, so the distance comes from W alone. At 60 frames
    // a second the 30 below are the half second.
    Island.Step(60);
    const FVector From = Dino->GetActorLocation();
    Keys->Press("W");
    Island.Step(30);
    Keys->Release("W");
    return FVector::Dist(From, Dino->GetActorLocation());
  }
  bool TasksWindowShown() const {
    UIslandDeliveryTasksWidget* W = HUD->IslandDeliveryTasksWidget.Get();
    // The HUD goes on holding a closed window, so a valid pointer is not enough and the viewport
    // has to be asked as well.
    return IsValid(W) && W->IsInViewport();
  }

  qbtest::FStandaloneIsland Island;
  AIslandDinoPlayerController* PC = nullptr;
  AIslandDinoCharacter* Dino = nullptr;
  AIslandDinoHUD* HUD = nullptr;
  FScriptedInputSource* Keys = nullptr;
};
}  // namespace

TEST_F(IslandTaskComputer, TheTaskWindowTakesTheKeysUntilTheBackKeyClosesIt) {
  auto* Computer = Find<AIslandTaskComputer>("TaskComputer");
  ASSERT_NE(Computer, nullptr);
  ASSERT_TRUE(StandBy(Computer));
  // The measure for the later checks: the same half second of W moves the dinosaur well over 50
  // units when no window is open.
  EXPECT_GT(WalkedWithW(), 50.f);
  // The walk has taken the dinosaur away from the computer, so it is put back before E is pressed.
  ASSERT_TRUE(StandBy(Computer));

  Tap("E");
  ASSERT_TRUE(TasksWindowShown());
  EXPECT_TRUE(PC->bShowMouseCursor);
  EXPECT_EQ(PC->GetInputMode(), EInputMode::UIOnly);
  // The window starts on the first task, and the keys are its own.
  auto* First = Cast<UIslandTaskWidget>(FViewport::For(Island.World()).GetFocusedWidget());
  ASSERT_NE(First, nullptr);
  EXPECT_EQ(First->Window.Get(), HUD->IslandDeliveryTasksWidget.Get());
  EXPECT_LT(WalkedWithW(), 1.f);
  // W is neither a back key nor an accept key, so the window stays open.
  EXPECT_TRUE(TasksWindowShown());
  Tap("Right");
  EXPECT_NE(FViewport::For(Island.World()).GetFocusedWidget(), First);

  Tap("Escape");
  EXPECT_FALSE(TasksWindowShown());
  EXPECT_FALSE(PC->bShowMouseCursor);
  EXPECT_EQ(PC->GetInputMode(), EInputMode::GameOnly);
  // Walking again shows that the keys really went back to the game, beyond the input mode saying
  // so.
  EXPECT_GT(WalkedWithW(), 50.f);
}

TEST_F(IslandTaskComputer, TheKeyThatOpensTheWindowDoesNotAlsoActInIt) {
  // The gamepad's bottom face button both interacts and accepts.
  auto* Computer = Find<AIslandTaskComputer>("TaskComputer");
  ASSERT_TRUE(Computer && StandBy(Computer));
  int Claims = 0;
  Keys->Press("Gamepad_FaceButton_Bottom");
  // The button stays down after the window has opened, so its release will arrive while a task
  // entry can hear it.
  Island.Step(2);
  ASSERT_TRUE(TasksWindowShown());
  // Attached while the button is still held, so a claim caused by its release would be counted.
  for (const auto& [Id, Entry] : HUD->IslandDeliveryTasksWidget->TasksWidgets)
    if (UIslandTaskWidget* E = Entry.Get()) E->OnClaimButtonPressed.AddLambda([&](const FGuid&) { ++Claims; });
  // Without entries the zero claims below would prove nothing.
  ASSERT_FALSE(HUD->IslandDeliveryTasksWidget->TasksWidgets.empty());
  Keys->Release("Gamepad_FaceButton_Bottom");
  Island.Step(2);
  EXPECT_EQ(Claims, 0);
  // A complete press and release inside the window does claim, exactly once.
  Tap("Gamepad_FaceButton_Bottom");
  EXPECT_EQ(Claims, 1);
  // The handlers refer to the local Claims, so they are removed before it goes out of scope.
  for (const auto& [Id, Entry] : HUD->IslandDeliveryTasksWidget->TasksWidgets)
    if (UIslandTaskWidget* E = Entry.Get()) E->OnClaimButtonPressed.Clear();
}

TEST_F(IslandTaskComputer, ATutorialDisplayerOpensTheTutorialWithTheKeysForTheInterface) {
  auto* Displayer = Find<ATutorialDisplayerInteractible>("TutorialDisplayer_South");
  ASSERT_TRUE(Displayer && StandBy(Displayer));
  Tap("E");
  ASSERT_TRUE(IsValid(HUD->TutorialWidget.Get()) && HUD->TutorialWidget->IsInViewport());
  EXPECT_EQ(PC->GetInputMode(), EInputMode::UIOnly);
  EXPECT_TRUE(PC->bShowMouseCursor);
  EXPECT_LT(WalkedWithW(), 1.f);
  EXPECT_FALSE(TasksWindowShown());
}

TEST_F(IslandTaskComputer, UsedByAnythingButAnIslandPlayerItOpensNothing) {
  auto* Computer = Find<AIslandTaskComputer>("TaskComputer");
  ASSERT_NE(Computer, nullptr);
  AActor* Ownerless = Island.World()->SpawnActor<AActor>(AActor::StaticClass(), FVector(0, 0, 100));
  AActor* OwnedByActor = Island.World()->SpawnActor<AActor>(AActor::StaticClass(), FVector(0, 0, 100));
  ASSERT_TRUE(Ownerless && OwnedByActor);
  // The last of the three interactors has an owner, but one that is no player. The others are null
  // and an actor without an owner.
  OwnedByActor->SetOwner(Ownerless);
  for (AActor* Interactor : {static_cast<AActor*>(nullptr), Ownerless, OwnedByActor}) {
    // Called directly, since these actors have no keys to press. An unsuitable interactor must
    // leave both the window and the input mode alone.
    Computer->InteractOnInteractorClient(Interactor);
    Island.Step();
    EXPECT_FALSE(TasksWindowShown());
    EXPECT_EQ(PC->GetInputMode(), EInputMode::GameOnly);
  }
  // Its own player's dinosaur does open it.
  Computer->InteractOnInteractorClient(Dino);
  EXPECT_TRUE(TasksWindowShown());
}

TEST_F(IslandTaskComputer, ACrabWithNoBehaviourShowsItsTooltipAndOutlineAndDoesNothingWhenUsed) {
  auto* Crab = Find<ABP_CrabeTrigger>("CrabeTrigger");
  ASSERT_NE(Crab, nullptr);
  EXPECT_EQ(Crab->ToolTipText, "Interact");
  EXPECT_EQ(Crab->SphereComponent->GetCollisionProfileName(), FName("OverlapAllDynamic"));
  // Hidden until the crab is the player's nearest interactible, which StandBy brings about.
  EXPECT_FALSE(Crab->GetTooltipComponent()->IsVisible());
  ASSERT_TRUE(StandBy(Crab));
  EXPECT_TRUE(Crab->GetTooltipComponent()->IsVisible());
  // The outline is switched on through the mesh's custom depth pass, so that flag is what can be
  // checked without a picture.
  EXPECT_TRUE(Crab->Mesh->GetRenderCustomDepth());
  int Interactions = 0;
  Crab->OnInteractedEvent.AddLambda([&](AActor*) { ++Interactions; });
  // Taken after StandBy has moved the dinosaur, so any distance found later comes from using the
  // crab.
  const FVector At = Dino->GetActorLocation();
  Tap("E");
  // Extra frames, so that an effect that starts late would also be caught.
  Island.Step(10);
  EXPECT_EQ(Interactions, 1);
  EXPECT_TRUE(IsValid(Crab));
  EXPECT_EQ(PC->GetInputMode(), EInputMode::GameOnly);
  EXPECT_FALSE(TasksWindowShown());
  EXPECT_FALSE(IsValid(HUD->TutorialWidget.Get()) && HUD->TutorialWidget->IsInViewport());
  EXPECT_LT(FVector::Dist(At, Dino->GetActorLocation()), 1.f);
  // The handler counts into a local, so it must go before the test returns.
  Crab->OnInteractedEvent.Clear();
}
