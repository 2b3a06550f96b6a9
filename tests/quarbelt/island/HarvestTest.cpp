// The harvest on the dev island played alone: each node won through its
// quick-time event at the keys, drops flying onto the navigation mesh and
// picked up, the container and the crate, and what the server turns down.
#include <gtest/gtest.h>

#include <functional>

#include "content/Blueprints/HarvestContentClasses.h"
#include "content/Blueprints/IslandWidgetContentClasses.h"
#include "engine/audio/AudioDevice.h"
#include "engine/navigation/NavigationSystem.h"
#include "quarbelt/island/IslandDinoCharacter.h"
#include "quarbelt/island/CinematicEndActor.h"
#include "quarbelt/island/IslandDinoHUD.h"
#include "quarbelt/island/QRBCompanionPawn.h"
#include "support/HarvestPlayer.h"
#include "support/IslandTestEnv.h"

namespace {
// Each case runs its own dev island with one local player whose keys are scripted. Cases place the
// dinosaur with StandBy, act through Tap or a server call, then read the two spawn records,
// CompanionsSpawned and Thrown. A case that loops over rows and checks these records must clear
// them between rows, as Reset does.
class Harvest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(Island.Ok);
    Island.Step(2);
    PC = Cast<AIslandDinoPlayerController>(World()->GetFirstPlayerController());
    ASSERT_NE(PC, nullptr);
    Dino = Cast<AIslandDinoCharacter>(PC->GetPawn());
    ASSERT_NE(Dino, nullptr);
    Keys = new FScriptedInputSource;
    // The game instance is handed shared ownership of the source, and Keys stays as a plain
    // pointer to it. It must not be deleted here and is good only while the shared owner keeps the
    // source.
    Island.Machine.GetGameInstance()->SetLocalInputSource(std::shared_ptr<IInputSource>(Keys));
    // Records only what spawns from here on, so actors already placed on the map never count.
    // Drops are kept by weak pointer because picking one up destroys it.
    World()->OnActorSpawned.AddLambda([this](AActor* A) {
      if (Cast<AQRBCompanionPawn>(A)) ++CompanionsSpawned;
      if (auto* D = Cast<AIslandResourceDrop>(A)) Thrown.emplace_back(D);
    });
  }
  UWorld* World() const { return Island.World(); }
  template <class T = AIslandHarvestable>
  T* Find(const char* Name) const {
    return Cast<T>(World()->FindActorByName(FName(Name)));
  }
  AIslandPlayerState* Player() const { return Island.Player(); }
  // Next to A, facing it, and the server's overlaps up to date.
  void StandBy(const AActor* A, const FVector& Offset = FVector(-160.f, 0.f, 0.f)) {
    const FVector To = A->GetActorLocation() + Offset;
    // Keeps the dinosaur's own height and moves it only across the ground, so a target's higher or
    // lower origin does not lift or sink it.
    Dino->SetActorLocation(FVector(To.X, To.Y, Dino->GetActorLocation().Z));
    Island.Step(3);
  }
  void Tap(const char* Key) {
    // The press and the release each get a frame, so two taps in a row arrive as two separate
    // presses.
    Keys->Press(Key);
    Island.Step();
    Keys->Release(Key);
    Island.Step();
  }
  // Plays the event on screen until the harvest is over; false when it never ends.
  bool PlayHarvest(int MaxFrames = 60 * 30) {
    qbtest::FHarvestPlayer At(*Keys);
    // The default of 60 * 30 frames is 30 seconds at 60 frames a second. The limit turns an event
    // that never ends into a false result rather than a hang, and the widget is asked for anew on
    // each frame because it can change or go away.
    for (int i = 0; i < MaxFrames && PC->bIsHarvesting; ++i) {
      At.Play(PC->GetCurrentQTEWidget());
      Island.Step();
    }
    Keys->ReleaseAll();
    return !PC->bIsHarvesting;
  }
  // Ends whatever harvest a case left running, then lets its companion go.
  void Reset() {
    // The server call is made only when cancelling the event on screen has not already ended the
    // harvest. The records are cleared after the three seconds, so nothing spawned while the
    // companion leaves is carried into the next row.
    if (PC->GetCurrentQTEWidget()) PC->ClientCancelQTE();
    if (PC->bIsHarvesting) PC->ServerEndQTE(EQTEResult::qteFailed);
    Island.Step(60 * 3);
    CompanionsSpawned = 0;
    Thrown.clear();
  }
  std::vector<AIslandResourceDrop*> LiveDrops() const { return World()->GetActorsOfClass<AIslandResourceDrop>(); }

  qbtest::FStandaloneIsland Island;
  AIslandDinoPlayerController* PC = nullptr;
  AIslandDinoCharacter* Dino = nullptr;
  FScriptedInputSource* Keys = nullptr;
  int32 CompanionsSpawned = 0;
  std::vector<TWeakObjectPtr<AIslandResourceDrop>> Thrown;
};

bool OnNavMesh(UWorld* W, const FVector& P) {
  FNavLocation Out;
  auto* Nav = UNavigationSystemV1::GetCurrent(W);
  // The search reaches 5 units sideways and 60 up or down, so a drop may rest above the mesh. The
  // 1 unit limit then rejects a point that was merely near the mesh and got moved onto it.
  return Nav && Nav->ProjectPointToNavigation(P, Out, FVector(5.f, 5.f, 60.f)) && FVector::Dist2D(Out.Location, P) < 1.f;
}
bool InsideBox(const UNavModifierComponent* Box, const FVector& P) {
  const FVector C = Box->GetComponentLocation(), E = Box->GetScaledBoxExtent();
  return std::abs(P.X - C.X) < E.X && std::abs(P.Y - C.Y) < E.Y;
}
}  // namespace

TEST_F(Harvest, EachNodeIsWonAtTheKeysItsDropIsPickedUpAndStoredInTheContainer) {
  struct FCase {
    const char* Node;
    const char* ResourceId;
    UClass* EventKind;
  };
  const FCase Cases[] = {
      {"Harvestable_Wood", "wood_r", UButtonMashingQTEWidget::StaticClass()},
      {"Harvestable_Stone", "stone_r", UPressureGaugeQTEWidget::StaticClass()},
      {"Harvestable_Crystal", "crystal_r", UMovingGaugeQTEWidget::StaticClass()},
  };
  auto* Container = Find<AIslandResourceContainer>("ResourceContainer");
  ASSERT_NE(Container, nullptr);
  // One pass wins the event, picks up the drop and deposits it. It must end with empty hands and a
  // Reset, since the next pass expects just one carried resource, one companion and one drop.
  for (const FCase& C : Cases) {
    SCOPED_TRACE(C.Node);
    AIslandHarvestable* Node = Find(C.Node);
    ASSERT_NE(Node, nullptr);
    EXPECT_EQ(Node->GetRemainingHarvestCount(), 3);
    StandBy(Node);
    ASSERT_EQ(Dino->GetInteractorComp()->GetNearestInteractible(), Node);
    Tap("E");
    ASSERT_TRUE(PC->bIsHarvesting);
    ASSERT_NE(PC->GetCurrentQTEWidget(), nullptr);
    EXPECT_TRUE(PC->GetCurrentQTEWidget()->IsA(C.EventKind));
    EXPECT_EQ(CompanionsSpawned, 1);
    ASSERT_TRUE(PlayHarvest());
    // A won event costs the node one of its three harvests and throws exactly one drop.
    EXPECT_EQ(Node->GetRemainingHarvestCount(), 2);
    EXPECT_EQ(PC->GetCurrentQTEWidget(), nullptr);
    EXPECT_GT(PC->GetAcceptedQTESteps(), 0);
    ASSERT_EQ(Thrown.size(), 1u);
    AIslandResourceDrop* Drop = Thrown[0].Get();
    ASSERT_NE(Drop, nullptr);
    // One second outlasts the flight, which ends soon after 0.75 s; until then the drop cannot be
    // picked up.
    Island.Step(60);
    EXPECT_FALSE(Drop->IsSpawning());
    EXPECT_TRUE(OnNavMesh(World(), Drop->GetActorLocation()));
    EXPECT_FALSE(InsideBox(Node->DropBlockingBox.Get(), Drop->GetActorLocation()));

    StandBy(Drop, FVector(0, 0, 0));
    ASSERT_EQ(Dino->GetInteractorComp()->GetNearestInteractible(), Drop);
    TWeakObjectPtr<AIslandResourceDrop> DropRef(Drop);  // a picked-up drop is freed
    Tap("E");
    EXPECT_FALSE(DropRef.IsValid());
    ASSERT_EQ(Player()->GetCarriedResource(), std::vector<std::string>{C.ResourceId});

    StandBy(Container);
    Tap("E");
    EXPECT_TRUE(Player()->GetCarriedResource().empty());
    EXPECT_EQ(Player()->GetStoredResourceCount(C.ResourceId), 1);
    Reset();
  }
}

TEST_F(Harvest, TheServerTurnsDownWhatNoHarvestUnderWayAllows) {
  AIslandHarvestable* Wood = Find("Harvestable_Wood");
  AIslandHarvestable* Stone = Find("Harvestable_Stone");
  ASSERT_TRUE(Wood && Stone);
  UClass* Mashing = Wood->GetHarvestQTEWidgetClass();
  auto Start = [&] {
    StandBy(Wood);
    PC->ServerStartHarvesting(Wood);
  };
  struct FCase {
    const char* Name;
    std::function<void()> Do;
    bool bHarvesting;
    int32 Companions;
  };
  // The last two columns are the state that must remain. Rows built on Start expect true and 1:
  // the refused request neither ends the running harvest nor brings a second companion. The others
  // expect false and 0, as nothing may begin.
  const FCase Cases[] = {
      {"a node out of range", [&] { StandBy(Wood); PC->ServerStartHarvesting(Stone); }, false, 0},
      {"while stunned", [&] { StandBy(Wood); Dino->ServerTemporaryStun(0.5f); PC->ServerStartHarvesting(Wood); },
       false, 0},
      {"a second start while one runs", [&] { Start(); PC->ServerStartHarvesting(Wood); }, true, 1},
      {"the companion asked for without a harvestable",
       [&] { Start(); PC->ServerStartHarvestingQTE(Mashing, nullptr); }, true, 1},
      {"the companion asked for again", [&] { Start(); PC->ServerStartHarvestingQTE(Mashing, Wood); }, true, 1},
      {"the companion asked for another node", [&] { Start(); PC->ServerStartHarvestingQTE(Mashing, Stone); }, true, 1},
      {"the companion asked for with no harvest", [&] { StandBy(Wood); PC->ServerStartHarvestingQTE(Mashing, Wood); },
       false, 0},
      {"a success before the start delay", [&] { Start(); Island.Step(30); PC->ServerEndQTE(EQTEResult::qteSuccess); },
       true, 1},
      {"a success with no harvest", [&] { StandBy(Wood); PC->ServerEndQTE(EQTEResult::qteSuccess); }, false, 0},
  };
  for (const FCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    C.Do();
    Island.Step();
    EXPECT_EQ(PC->bIsHarvesting, C.bHarvesting);
    EXPECT_EQ(CompanionsSpawned, C.Companions);
    EXPECT_EQ(Wood->GetRemainingHarvestCount(), 3);
    EXPECT_EQ(Stone->GetRemainingHarvestCount(), 3);
    EXPECT_TRUE(Thrown.empty());
    Reset();
  }
}

TEST_F(Harvest, StepsCountOnlyDuringTheHarvestOnceItsEventCouldHaveStarted) {
  AIslandHarvestable* Wood = Find("Harvestable_Wood");
  ASSERT_NE(Wood, nullptr);
  // Neither this step, sent with no harvest, nor the one right after the start may count; the
  // total is still 0 after both.
  PC->ServerQTEStep();
  StandBy(Wood);
  Tap("E");
  ASSERT_TRUE(PC->bIsHarvesting);
  PC->ServerQTEStep();
  EXPECT_EQ(PC->GetAcceptedQTESteps(), 0);
  // Turns the tool's start delay from seconds into frames. The cast cuts off a part frame and the
  // 2 added frames make up for it: a delay of 1.01 s would give int(60.6) + 2 = 62 frames.
  Island.Step(int(UHarvestTool::StartDelayOf(Wood->GetHarvestTool()) * 60.f) + 2);
  PC->ServerQTEStep();
  EXPECT_EQ(PC->GetAcceptedQTESteps(), 1);
}

TEST_F(Harvest, ANodeThatCannotShowItsEventEndsTheHarvestAsAFailureAndTheCompanionLeaves) {
  AIslandHarvestable* Wood = Find("Harvestable_Wood");
  ASSERT_NE(Wood, nullptr);
  UHarvestTool* Tool = Wood->HarvestToolToUse.Get();
  UClass* Event = Wood->HarvestQTEWidgetClass.Get();
  struct FCase {
    const char* Name;
    UClass* EventClass;
    UHarvestTool* HarvestTool;
  };
  const FCase Cases[] = {
      {"no event", nullptr, Tool},
      {"a widget that is no event", UWBP_Tutorial::StaticClass(), Tool},
      {"no tool", Event, nullptr},
  };
  for (const FCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    Wood->HarvestQTEWidgetClass = C.EventClass;
    Wood->HarvestToolToUse = C.HarvestTool;
    int32 Leaving = 0;
    // Subscribes at the moment of spawning, since the companion starts to leave within the same
    // tap. The handler refers to Leaving, a local of this pass, so it must be removed before the
    // pass ends.
    const FDelegateHandle Watch = World()->OnActorSpawned.AddLambda([&](AActor* A) {
      if (auto* P = Cast<AQRBCompanionPawn>(A)) P->OnDespawning.AddLambda([&] { ++Leaving; });
    });
    StandBy(Wood);
    Tap("E");
    EXPECT_FALSE(PC->bIsHarvesting);
    EXPECT_EQ(PC->GetCurrentQTEWidget(), nullptr);
    EXPECT_EQ(CompanionsSpawned, 1);
    EXPECT_EQ(Leaving, 1);
    Island.Step(60 * 3);
    EXPECT_TRUE(World()->GetActorsOfClass<AQRBCompanionPawn>().empty());
    EXPECT_EQ(Wood->GetRemainingHarvestCount(), 3);
    World()->OnActorSpawned.Remove(Watch);
    Reset();
  }
}

TEST_F(Harvest, ANodeGivesItsCountThenGoesWithItsSoundAndGivesNothingMore) {
  auto& Audio = FAudioDevice::Get();
  auto* Bell = LoadObject<USoundBase>("/Game/Art/Sounds/S_BellRing.S_BellRing");
  ASSERT_NE(Bell, nullptr);
  struct FCase {
    int32 Maximum, Expected;
  };
  // A maximum of 0 or below falls back to 3 harvests.
  for (const FCase C : {FCase{2, 2}, FCase{5, 5}, FCase{0, 3}, FCase{-4, 3}}) {
    SCOPED_TRACE(C.Maximum);
    // Spawning is deferred so that the maximum, the drop class and the sound are in place before
    // the node starts up; its remaining count is read right after FinishSpawning.
    auto* Node = World()->SpawnActorDeferred<ABP_Harvestable>(nullptr, FTransform(FRotator(), FVector(0, 1500, 0)));
    ASSERT_NE(Node, nullptr);
    Node->MaximumHarvestCount = C.Maximum;
    Node->DroppedResourceClass = ABP_ResourceDrop_Wood::StaticClass();
    Node->DestroyedSound = Bell;
    World()->FinishSpawning(Node);
    EXPECT_EQ(Node->GetRemainingHarvestCount(), C.Expected);
    // The audio device is shared and may already hold this sound from an earlier pass, so only the
    // increase is compared.
    const size_t Heard = Audio.CountRecentEventsIn(World(), EAudioEvent::PlayAtLocation, "S_BellRing");
    int32 Ended = 0;
    Node->OnNoMoreResourceToHarvest.AddLambda([&] { ++Ended; });
    // Makes two calls more than the node can give: a maximum of 2 means four calls, of which two
    // throw drops and two must add no drop, no second end signal and no second bell.
    for (int32 i = 0; i < C.Expected + 2; ++i) Node->ServerHarvestAResource();
    EXPECT_FALSE(IsValid(Node));
    EXPECT_EQ(Ended, 1);
    EXPECT_EQ(int32(Thrown.size()), C.Expected);
    EXPECT_EQ(Audio.CountRecentEventsIn(World(), EAudioEvent::PlayAtLocation, "S_BellRing"), Heard + 1);
    Island.Step();
    Thrown.clear();
  }
}

TEST_F(Harvest, DropsLandOnTheMeshWithinTheirRadiusAndNeverInsideTheNodesBox) {
  AIslandHarvestable* Wood = Find("Harvestable_Wood");
  ASSERT_NE(Wood, nullptr);
  const FVector From = Wood->GetActorLocation();
  for (int i = 0; i < 60; ++i) {
    AIslandResourceDrop* D =
        UIslandDropFunctionLibrary::DropResourceAtLocation(World(), ABP_ResourceDrop_Wood::StaticClass(), From, 500.f);
    ASSERT_NE(D, nullptr);
    const FVector P = D->GetActorLocation();
    EXPECT_TRUE(OnNavMesh(World(), P)) << P.ToString();
    EXPECT_LE(FVector::Dist2D(P, From), 500.f);
    EXPECT_FALSE(InsideBox(Wood->DropBlockingBox.Get(), P)) << P.ToString();
  }
  // Where no navigable point lies within the radius the drop lands where it was thrown.
  const FVector Sea(40000.f, 40000.f, 0.f);
  AIslandResourceDrop* Lost =
      UIslandDropFunctionLibrary::DropResourceAtLocation(World(), ABP_ResourceDrop_Wood::StaticClass(), Sea, 500.f);
  ASSERT_NE(Lost, nullptr);
  EXPECT_EQ(Lost->GetActorLocation(), Sea);
  // No world or a class that is no drop: nothing.
  EXPECT_EQ(UIslandDropFunctionLibrary::DropResourceAtLocation(nullptr, ABP_ResourceDrop_Wood::StaticClass(), From, 500.f),
            nullptr);
  EXPECT_EQ(UIslandDropFunctionLibrary::DropResourceAtLocation(World(), ABP_LootCrate::StaticClass(), From, 500.f),
            nullptr);
}

TEST_F(Harvest, ADropFliesForItsTimeThenGoesOnceToAPlayerInRangeWithRoom) {
  const FVector Here = Dino->GetActorLocation() + FVector(300.f, 300.f, 0.f);
  auto* Drop = World()->SpawnActor<ABP_ResourceDrop_Stone>(nullptr, Here);
  ASSERT_NE(Drop, nullptr);
  EXPECT_NE(Drop->GetMesh()->GetStaticMesh(), nullptr) << "the element's drop mesh";
  EXPECT_EQ(Drop->GetEffectMesh()->GetStaticMesh(), Drop->GetMesh()->GetStaticMesh());
  StandBy(Drop, FVector(0, 0, 0));
  // The dinosaur already stands at the landing point, so a refusal while the drop flies comes from
  // the flight and not from distance.
  Drop->StartSpawingEffectOnPoint(Here + FVector(0, -400, 0), Here);
  // Flying: shown as the small copy, and nobody picks it up.
  EXPECT_TRUE(Drop->IsSpawning());
  EXPECT_FALSE(Drop->GetMesh()->IsVisible());
  EXPECT_TRUE(Drop->GetEffectMesh()->IsVisible());
  Drop->InteractOnServer(Dino);
  EXPECT_TRUE(IsValid(Drop));
  // With a quarter-second step it has counted 0.75 s after three ticks, still
  // flies on the fourth (not past 0.75 yet) and lands on the fifth.
  int Ticks = 0;
  // The cap of 10 ticks makes a drop that never lands fail the count below instead of looping for
  // ever.
  while (Drop->IsSpawning() && Ticks < 10) {
    Island.Step(1, 0.25f);
    ++Ticks;
  }
  EXPECT_EQ(Ticks, 5);
  EXPECT_TRUE(Drop->GetMesh()->IsVisible());
  EXPECT_FALSE(Drop->GetEffectMesh()->IsVisible());

  // Full: it stays. After a deposit there is room, and it goes once.
  for (const char* Id : {"wood_r", "wood_r", "iron_r"}) Player()->ServerTryAddResourceToCarry(Id);
  // With three resources carried the dinosaur is full. The deposit takes off the last one, iron_r,
  // which leaves room for one more; the second of the two later calls comes after the pick-up and
  // must not add another stone_r.
  Drop->InteractOnServer(Dino);
  EXPECT_TRUE(IsValid(Drop));
  Player()->ServerRemoveCarryingResource();
  Drop->InteractOnServer(Dino);
  Drop->InteractOnServer(Dino);
  EXPECT_FALSE(IsValid(Drop));
  EXPECT_EQ(Player()->GetCarriedResource(), (std::vector<std::string>{"wood_r", "wood_r", "stone_r"}));

  // Out of range, even with room, nothing.
  Player()->ServerRemoveCarryingResource();
  // Two resources are carried here, so there is room for a third and only the 1500 units can be
  // the reason for the refusal.
  auto* Far = World()->SpawnActor<ABP_ResourceDrop_Iron>(nullptr, Here + FVector(0, 1500, 0));
  ASSERT_NE(Far, nullptr);
  Island.Step(2);
  Far->InteractOnServer(Dino);
  EXPECT_TRUE(IsValid(Far));
  EXPECT_EQ(Player()->GetCarriedResource().size(), 2u);
}

TEST_F(Harvest, TheContainerStoresTheLastCarriedFirstOneAtATime) {
  auto* Container = Find<AIslandResourceContainer>("ResourceContainer");
  ASSERT_NE(Container, nullptr);
  for (const char* Id : {"wood_r", "stone_r"}) Player()->ServerTryAddResourceToCarry(Id);
  StandBy(Container);
  EXPECT_TRUE(Container->GetInteractionWidgetComponent()->IsVisible()) << "shown while it is the nearest";
  Tap("E");
  EXPECT_EQ(Player()->GetStoredResourceCount("stone_r"), 1);
  EXPECT_EQ(Player()->GetCarriedResource(), std::vector<std::string>{"wood_r"});
  Tap("E");
  // The hands are empty by now, and the extra tap must leave the stored count at 1.
  Tap("E");
  EXPECT_EQ(Player()->GetStoredResourceCount("wood_r"), 1);
  EXPECT_TRUE(Player()->GetCarriedResource().empty());
  // A kind the catalogue does not know (brought from another map) stays carried.
  FIslandPlayerDTO Brought;
  Brought.CarriedResources = {"pebble"};
  Player()->LoadFromIslandPlayerDTO(Brought);
  Tap("E");
  EXPECT_EQ(Player()->GetCarriedResource(), std::vector<std::string>{"pebble"});
  StandBy(Container, FVector(-1500, 0, 0));
  EXPECT_FALSE(Container->GetInteractionWidgetComponent()->IsVisible());
}

TEST_F(Harvest, ALootCrateThrowsWhatItHoldsOnceAndGoes) {
  auto* Crate = Find<AResourceLootCrate>("LootCrate_Beach");
  ASSERT_NE(Crate, nullptr);
  // Only the first entry yields anything: a count of 0 and a missing class are passed over, which
  // is why two drops are expected and not five.
  Crate->AvailableLoots = {{ABP_ResourceDrop_Wood::StaticClass(), 2}, {ABP_ResourceDrop_Iron::StaticClass(), 0},
                           {nullptr, 3}};
  StandBy(Crate);
  Crate->InteractOnServer(Dino);
  Crate->InteractOnServer(Dino);
  EXPECT_FALSE(IsValid(Crate));
  ASSERT_EQ(Thrown.size(), 2u);
  for (const auto& D : Thrown) EXPECT_TRUE(D.Get() && D->IsA(ABP_ResourceDrop_Wood::StaticClass()));
}

TEST_F(Harvest, TheWindowsTakeTheInputAndClosingThemGivesTheGameItBack) {
  auto* HUD = Cast<AIslandDinoHUD>(PC->GetHUD());
  ASSERT_NE(HUD, nullptr);
  struct FCase {
    const char* Name;
    std::function<void()> Open, Close;
  };
  // The second row takes the widget off the screen without calling the controller, so giving the
  // input back cannot hang on the controller's close methods alone.
  const FCase Cases[] = {
      {"the tutorial, closed by the controller", [&] { PC->OpenTutorialWidget(); }, [&] { PC->CloseTutorialWidget(); }},
      {"the tutorial, closed by its own button", [&] { PC->OpenTutorialWidget(); },
       [&] { HUD->TutorialWidget->RemoveFromParent(); }},
      {"the tasks, closed by the controller", [&] { PC->OpenTasksUI(); }, [&] { PC->CloseTaskUI(); }},
  };
  for (const FCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    C.Open();
    EXPECT_EQ(PC->GetInputMode(), EInputMode::UIOnly);
    EXPECT_TRUE(PC->bShowMouseCursor);
    Island.Step();
    C.Close();
    EXPECT_EQ(PC->GetInputMode(), EInputMode::GameOnly);
    EXPECT_FALSE(PC->bShowMouseCursor);
  }
  // Before a travel the coming minigame's explanation shows.
  PC->PreClientTravel("Ski_Lvl", true);
  EXPECT_NE(HUD->GetTutoMiniGame(), nullptr);
}

TEST_F(Harvest, TheBackKeyABumpAStunOrTheDaysEndCancelTheEventAsAFailure) {
  AIslandHarvestable* Wood = Find("Harvestable_Wood");
  auto* GS = Island.GameState();
  ASSERT_TRUE(Wood && GS);
  struct FCase {
    const char* Name;
    std::function<void()> Do;
    bool bCancels;
  };
  // Broadcasting on the delegate stands in for a real day's end, without running the clock. The
  // last row is the counter-check: a different match state must leave both the event and the
  // harvest running.
  const FCase Cases[] = {
      {"the back key", [&] { Tap("Escape"); }, true},
      {"a bump", [&] { Dino->FireDinoBumped(); }, true},
      {"a stun", [&] { Dino->ServerTemporaryStun(0.2f); }, true},
      {"the day's end", [&] { GS->OnMatchState.Broadcast(AIslandGameState::DayEnd); }, true},
      {"another match state", [&] { GS->OnMatchState.Broadcast(FName("InProgress")); }, false},
  };
  for (const FCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    StandBy(Wood);
    Tap("E");
    ASSERT_TRUE(PC->bIsHarvesting);
    // Harvesting holds the dinosaur where it is.
    const FVector Before = Dino->GetActorLocation();
    // Holding a movement key for 20 frames gives the dinosaur a third of a second to move, so a
    // drift below 1 unit shows that it was held.
    Keys->Press("W");
    Island.Step(20);
    Keys->Release("W");
    EXPECT_LT(FVector::Dist2D(Dino->GetActorLocation(), Before), 1.f);
    C.Do();
    Island.Step();
    EXPECT_EQ(PC->bIsHarvesting, !C.bCancels);
    EXPECT_EQ(PC->GetCurrentQTEWidget() == nullptr, C.bCancels);
    EXPECT_EQ(Wood->GetRemainingHarvestCount(), 3);
    // After the last row the harvest still runs and is ended here; after the stun row the three
    // seconds also let the 0.2 s stun run out.
    Reset();
  }
}
