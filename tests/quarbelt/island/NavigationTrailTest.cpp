// The island controller's navigation trail and debug facilities on the dev
// island: the trail keys walked through their states, sparkles laid along the
// spline by the curve, the console commands and the debug keys, on a machine
// alone and across a host and clients over the in-memory network.
#include <gtest/gtest.h>

#include "engine/gameframework/ConsoleCommands.h"
#include "engine/gameframework/GameplayStatics.h"
#include "engine/input/InputComponent.h"
#include "quarbelt/framework/QuarbeltIslandSettings.h"
#include "quarbelt/island/IslandDinoCharacter.h"
#include "quarbelt/island/IslandGameMode.h"
#include "support/IslandPartyEnv.h"

namespace {
using qbtest::ControllerOf;

// Drives the island controller with scripted keys and console lines, then reads the outcome from
// the controller, the player state and the world. One fixture runs a single machine; the other
// runs a host with clients A and B over a lossy link and compares what each of them holds. Frames
// are stepped after input so that its effects can land before they are checked. Resource checks go
// through a lookup that gives 0 for an id the player does not hold, so a refused grant and an
// absent entry read alike.
int32 Stored(const AIslandPlayerState* PS, const std::string& Id) {
  for (const FResourceCount& C : PS->GetResourceCounts())
    if (C.ResourceElementId == Id) return C.Count;
  return 0;
}

// Counts actors in the world instead of the controller's list, so a sparkle dropped from the list
// but never destroyed still shows up. IsValid leaves out those already being destroyed.
int32 SparklesIn(UWorld* W) {
  int32 N = 0;
  for (AActor* A : W->GetActors())
    if (IsValid(A) && A->IsA(ASparkleNavigation::StaticClass())) ++N;
  return N;
}

// One press of a key, held for a frame and let go for a frame.
void Press(FGameMachine& M, FScriptedInputSource& Src, FName Key) {
  Src.Press(Key);
  M.Tick(1.f / 60.f);
  Src.Release(Key);
  M.Tick(1.f / 60.f);
}

// Src is shared with the controller, so a key set on it here is what that controller reads on its
// next tick. PC and Dino are plain pointers into Island's world and are good only while it runs.
class NavigationTrail : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(Island.Ok);
    PC = ControllerOf(Island.Machine);
    ASSERT_TRUE(PC && PC->IsLocalController());
    Dino = Cast<AIslandDinoCharacter>(PC->GetPawn());
    ASSERT_TRUE(Dino);
    PC->SetInputSource(Src);
    Island.Step(5);
  }
  AActor* Landmark(UClass* Class) const { return UGameplayStatics::GetActorOfClass(Island.World(), Class); }
  qbtest::FStandaloneIsland Island;
  std::shared_ptr<FScriptedInputSource> Src = std::make_shared<FScriptedInputSource>();
  AIslandDinoPlayerController* PC = nullptr;
  AIslandDinoCharacter* Dino = nullptr;
};
}  // namespace

TEST_F(NavigationTrail, KeysShowSwitchAndHideTheTrail) {
  // Each step presses a key (after an optional change to the map) and says
  // what the trail shows afterwards.
  struct FStep {
    const char* What;
    FName Key;
    // Runs before the key is pressed; empty when the step leaves the map as it is.
    std::function<void()> Before;
    bool bVisible;
    // Keeps the last landmark shown even when the trail is hidden: the second step expects SPAWN
    // with bVisible false.
    eNavRefPoint Shown;
    bool bNewSparkles;  // the timeline (re)started and lays a new trail
  };
  const FVector FarAway(20000.f, 20000.f, 50.f);  // off the island: no path reaches it
  // The order matters, as each step starts from the state and the map the one before left. Keys 1,
  // 1, 2, 3 show SPAWN, hide it, show VOLCANO and switch to ICE; keys 4 and 2 then find no
  // landmark and no path, so ICE stays, and the last 3 hides it.
  FStep Steps[] = {
      {"hidden: a key shows the trail", "1", {}, true, eNavRefPoint::SPAWN, true},
      {"the same key hides it", "1", {}, false, eNavRefPoint::SPAWN, false},
      {"another key shows its landmark", "2", {}, true, eNavRefPoint::VOLCANO, true},
      {"another key switches without hiding", "3", {}, true, eNavRefPoint::ICE, true},
      {"a landmark missing from the map changes nothing", "4",
       [&] { Landmark(AForestNavRefPoint::StaticClass())->Destroy(); }, true, eNavRefPoint::ICE, false},
      {"an empty path changes nothing", "2",
       [&] { Landmark(AVolcanoNavRefPoint::StaticClass())->SetActorLocation(FarAway); }, true, eNavRefPoint::ICE,
       false},
      {"the same key hides it where no new path can be found", "3",
       [&] { Landmark(AIceNavRefPoint::StaticClass())->SetActorLocation(FarAway); }, false, eNavRefPoint::ICE, false},
  };
  EXPECT_FALSE(PC->IsNavTrailVisible());
  EXPECT_EQ(PC->GetCurrentNavRefPoint(), eNavRefPoint::NONE);
  for (FStep& S : Steps) {
    SCOPED_TRACE(S.What);
    if (S.Before) S.Before();
    Island.Step(2);
    // Weak pointers do not keep the sparkles alive, so after the key they tell whether the old
    // trail was really destroyed.
    std::vector<TWeakObjectPtr<AActor>> Before;
    for (const TObjectPtr<AActor>& A : PC->GetNavTrailSparkles()) Before.emplace_back(A.Get());
    Press(Island.Machine, *Src, S.Key);
    Island.Step(30);
    EXPECT_EQ(PC->IsNavTrailVisible(), S.bVisible);
    EXPECT_EQ(PC->GetCurrentNavRefPoint(), S.Shown);
    // A visible trail without new sparkles is a switch that failed, where the old trail must carry
    // on.
    const bool bRestarted = S.bVisible && S.bNewSparkles;
    if (!S.bVisible) {
      EXPECT_TRUE(PC->GetNavTrailSparkles().empty());
      EXPECT_EQ(SparklesIn(Island.World()), 0);
    }
    if (bRestarted) {
      // The key and the 30 steps take about half a second of the 2.5 s timeline, so it is still
      // playing.
      EXPECT_TRUE(PC->GetNavTrailTimeline().IsPlaying());
      // Some 30 sparkles are due by now at one per update. The upper bound would catch an earlier
      // trail's sparkles left in the list.
      EXPECT_GT(PC->GetNavTrailSparkles().size(), 20u);
      EXPECT_LT(PC->GetNavTrailSparkles().size(), 40u);  // only this trail's, the old ones went
    }
    // Hiding and restarting both clear the earlier sparkles. In the remaining case the count may
    // grow, because the timeline can still be laying the same trail.
    if (!S.bVisible || bRestarted)
      for (const TWeakObjectPtr<AActor>& A : Before) EXPECT_FALSE(A.IsValid());
    else
      EXPECT_GE(PC->GetNavTrailSparkles().size(), Before.size());  // the shown trail goes on
  }
}

TEST_F(NavigationTrail, SparklesAreLaidFromTheDinosaurToTheLandmarkAlongTheSpline) {
  const FVector Start = Dino->GetActorLocation();
  // The trail is expected to end 500 along X from the landmark, not on it; the networked test uses
  // the same offset.
  const FVector Goal = Landmark(AVolcanoNavRefPoint::StaticClass())->GetActorLocation() + FVector(500.f, 0.f, 0.f);
  Press(Island.Machine, *Src, "2");
  Island.Step(60 * 3);  // the timeline lasts 2.5 s
  EXPECT_FALSE(PC->GetNavTrailTimeline().IsPlaying());
  USplineComponent* Spline = Dino->navigationSpline.Get();
  ASSERT_TRUE(Spline);
  ASSERT_GE(Spline->GetNumberOfSplinePoints(), 2);
  const FVector First = Spline->GetLocationAtSplinePoint(0, ESplineCoordinateSpace::World);
  const FVector Last =
      Spline->GetLocationAtSplinePoint(Spline->GetNumberOfSplinePoints() - 1, ESplineCoordinateSpace::World);
  // Compared without height, so only the ground position of the spline's ends counts.
  EXPECT_LT(FVector::Dist2D(First, Start), 100.f);
  EXPECT_LT(FVector::Dist2D(Last, Goal), 100.f);

  // One sparkle per update for 2.5 s, each further along than the one before,
  // from the spline's start to its end.
  const auto& Sparkles = PC->GetNavTrailSparkles();
  // 2.5 s at 60 updates a second makes 150 sparkles, with two either way for the frames at the
  // ends. Fatal, because front() and back() below need a sparkle to exist.
  ASSERT_GE(Sparkles.size(), 148u);
  EXPECT_LE(Sparkles.size(), 152u);
  // Equal counts mean that no sparkle in the world is missing from the controller's list.
  EXPECT_EQ(SparklesIn(Island.World()), int32(Sparkles.size()));
  float Travelled = 0.f;
  for (size_t i = 0; i < Sparkles.size(); ++i) {
    ASSERT_TRUE(IsValid(Sparkles[i].Get()));
    EXPECT_TRUE(Sparkles[i]->IsA(ASparkleNavigation::StaticClass()));
    // Adds up the straight hops between neighbours. Any step backwards is paid for twice: on a
    // straight spline of 1000, going to 600, back to 500 and on to 1000 adds up to 1200 and breaks
    // the upper bound below.
    if (i > 0) Travelled += FVector::Dist(Sparkles[i]->GetActorLocation(), Sparkles[i - 1]->GetActorLocation());
  }
  // The first sparkle comes one update into the timeline.
  EXPECT_LT(FVector::Dist(Sparkles.front()->GetActorLocation(), First), 0.01f * Spline->GetSplineLength());
  EXPECT_LT(FVector::Dist(Sparkles.back()->GetActorLocation(), Last), 1.f);
  // Monotonic along the curve: the walk from sparkle to sparkle is no longer than the spline.
  EXPECT_LE(Travelled, Spline->GetSplineLength() + 1.f);
  // The hops cut the curve's corners and the first sparkle sits a little past the start, so the
  // sum may fall slightly short of the full length.
  EXPECT_GT(Travelled, 0.9f * Spline->GetSplineLength());
}

TEST_F(NavigationTrail, ConsoleCommandsGiveByCatalogueIdAndIgnoreUnknownIds) {
  AIslandPlayerState* PS = Island.Player();
  ASSERT_TRUE(PS);
  FDeliveryTask T;
  T.Id = FGuid::NewGuid();
  // Asks in lower case while the first command gives "WOOD_R", so the claim at the end works only
  // if the grant was stored under the catalogue's spelling.
  T.ResourcesAsked = {{"wood_r", 3}};
  Island.GameState()->SetTasks({T});
  struct FCase {
    const char* Line;
    std::function<bool()> Holds;
  } Cases[] = {
      {"DebugAddResource WOOD_R 3", [&] { return Stored(PS, "wood_r") == 3 && Stored(PS, "WOOD_R") == 0; }},
      {"DebugAddResource Obsidian_R 3", [&] { return PS->GetResourceCounts().size() == 1u; }},
      {"DebugAddAllResource 2",
       [&] { return Stored(PS, "wood_r") == 5 && Stored(PS, "stone_r") == 2 && Stored(PS, "crystal_r") == 2; }},
      {"DebugAddEnergy 7", [&] { return PS->GetEnergyCount() == 7; }},
      {"DebugAddConsumable SpeedBoost_C", [&] { return PS->GetActiveConsumableId() == "speedboost_c"; }},
      {"DebugAddConsumable Nothing_C", [&] { return PS->GetActiveConsumableId() == "speedboost_c"; }},
      {"DebugAddUpgrade Backpack_U utMk2",
       [&] { return PS->GetDinoUpgrades() == std::vector<FDinoUpgrade>{{"backpack_u", utMk2}}; }},
      {"DebugAddUpgrade Wings_U utMk1", [&] { return PS->GetDinoUpgrades().size() == 1u; }},
      {"DebugDisplayResourceIds", [&] { return PS->GetEnergyCount() == 7; }},
  };
  // The cases share one player state and build on each other: 3 wood from the first and 2 from
  // "DebugAddAllResource" make the 5 expected there.
  for (const FCase& C : Cases) {
    SCOPED_TRACE(C.Line);
    // bRan is true for unknown ids as well; it says that the line ran as a command, not that
    // anything was given. Holds judges the effect.
    EXPECT_TRUE(ExecConsoleLine(PC, C.Line).bRan);
    Island.Step();
    EXPECT_TRUE(C.Holds());
  }
  // Given in another case, the wood still counts towards the task.
  EXPECT_EQ(PC->CheckClaimTask(T.Id), EClaimTaskResult::OK);
}

TEST_F(NavigationTrail, TheTestQuickTimeEventPlaysOnThisScreenAndHarvestsNothing) {
  AIslandPlayerState* PS = Island.Player();
  ASSERT_TRUE(PS);
  // A copy, so it still has the counts from before the event when they are compared at the end.
  const auto Counts = PS->GetResourceCounts();
  ASSERT_TRUE(ExecConsoleLine(PC, "DebugStartQTE").bRan);
  UQTEWidget* W = PC->GetDebugQTEWidget();
  ASSERT_TRUE(W);
  W->AddToRoot();  // read after it is gone
  EXPECT_TRUE(W->IsInViewport());
  EXPECT_TRUE(W->IsRunning());
  EXPECT_FALSE(PC->bIsHarvesting);
  ExecConsoleLine(PC, "DebugStartQTE");  // one at a time
  EXPECT_EQ(PC->GetDebugQTEWidget(), W);
  // Mashing fills it; its finish takes it off the screen.
  for (int i = 0; i < 600 && PC->GetDebugQTEWidget(); ++i) Press(Island.Machine, *Src, i % 2 ? "J" : "K");
  // The loop above also stops after 600 presses, or 1200 frames, so the widget itself is asked
  // whether it finished and how.
  EXPECT_TRUE(W->IsFinished());
  EXPECT_EQ(W->QTEResult, EQTEResult::qteSuccess);
  EXPECT_FALSE(W->IsInViewport());
  EXPECT_EQ(PC->GetDebugQTEWidget(), nullptr);
  EXPECT_EQ(PS->GetResourceCounts(), Counts);
  EXPECT_TRUE(PS->GetCarriedResource().empty());
  // Undoes AddToRoot after the last read, so the widget can be collected.
  W->RemoveFromRoot();

  // "MenuBack" takes a test event off the screen.
  ASSERT_TRUE(ExecConsoleLine(PC, "DebugStartQTE").bRan);
  ASSERT_TRUE(PC->GetDebugQTEWidget());
  Press(Island.Machine, *Src, "Escape");
  EXPECT_EQ(PC->GetDebugQTEWidget(), nullptr);
}

// ---- across the network -------------------------------------------------------

namespace {
// Adds a lossy link and a scripted input source for Ann's machine and for the host to the party
// the base class sets up. Tests act on a client's controller and compare it with AnnOnHost, the
// host's copy of her player state.
class NetworkedNavigationTrail : public qbtest::FIslandPartyTest {
 protected:
  void SetUp() override {
    qbtest::FIslandPartyTest::SetUp();
    // A fatal assertion in the base SetUp returns only from that function, so without this check
    // the lines below would use machines that may not exist.
    if (HasFatalFailure()) return;
    // Applied once the base SetUp is done, so these settings do not disturb it.
    qbtest::FLossyLink{0.05f, 0.05f}.Apply(H.Net);
    ControllerOf(*A)->SetInputSource(SrcA);
    ControllerOf(*H.Host)->SetInputSource(SrcHost);
  }
  // Steps the whole party, unlike Press, which ticks one machine, so network traffic moves while
  // the key is down and after it is let go.
  void PressOn(FGameMachine& M, FScriptedInputSource& Src, FName Key) {
    Src.Press(Key);
    H.Step(2);
    Src.Release(Key);
    H.Step(2);
  }
  // Read from the host because a game mode exists only on the server.
  AIslandGameMode* GM() const { return Cast<AIslandGameMode>(H.Host->GetWorld()->GetAuthGameMode()); }
  std::shared_ptr<FScriptedInputSource> SrcA = std::make_shared<FScriptedInputSource>();
  std::shared_ptr<FScriptedInputSource> SrcHost = std::make_shared<FScriptedInputSource>();
};
}  // namespace

TEST_F(NetworkedNavigationTrail, AClientsTrailComesFromTheServerAndSparklesOnThatClientOnly) {
  AIslandDinoPlayerController* Ann = ControllerOf(*A);
  PressOn(*A, *SrcA, "3");
  // Waits up to 300 steps, since the path has to come back from the server before the client can
  // lay anything.
  ASSERT_TRUE(H.StepUntil([&] { return Ann->GetNavTrailSparkles().size() > 10; }, 300));
  EXPECT_TRUE(Ann->IsNavTrailVisible());
  EXPECT_EQ(Ann->GetCurrentNavRefPoint(), eNavRefPoint::ICE);
  auto* Dino = Cast<AIslandDinoCharacter>(Ann->GetPawn());
  ASSERT_TRUE(Dino);
  // The server's path, laid on the client's own copy of its dinosaur.
  const FVector Goal = UGameplayStatics::GetActorOfClass(A->GetWorld(), AIceNavRefPoint::StaticClass())
                           ->GetActorLocation() + FVector(500.f, 0.f, 0.f);
  USplineComponent* Spline = Dino->navigationSpline.Get();
  ASSERT_TRUE(Spline && Spline->GetNumberOfSplinePoints() >= 2);
  EXPECT_LT(FVector::Dist2D(Spline->GetLocationAtSplinePoint(Spline->GetNumberOfSplinePoints() - 1,
                                                             ESplineCoordinateSpace::World),
                            Goal),
            100.f);
  // Gives the trail time to grow well past the 10 waited for above, and a stray sparkle time to
  // appear on the other machines.
  H.Step(200);
  EXPECT_GT(SparklesIn(A->GetWorld()), 100);
  EXPECT_EQ(SparklesIn(H.Host->GetWorld()), 0);
  EXPECT_EQ(SparklesIn(B->GetWorld()), 0);
  EXPECT_FALSE(ControllerOf(*B)->IsNavTrailVisible());

  PressOn(*A, *SrcA, "3");
  // Hiding is expected right after the key, with no wait for an answer; the sparkles get ten more
  // steps to go.
  EXPECT_FALSE(Ann->IsNavTrailVisible());
  H.Step(10);
  EXPECT_EQ(SparklesIn(A->GetWorld()), 0);
}

TEST_F(NetworkedNavigationTrail, AClientsGrantingCommandsAreRefusedUnlessTheHostAllowsThem) {
  AIslandDinoPlayerController* Ann = ControllerOf(*A);
  // GetDefault hands out the one const default object of the class, which every machine in this
  // process shares. The cast lets the test change it, and the change would outlive the test if it
  // were not put back.
  auto* Settings = const_cast<UQuarbeltIslandSettings*>(GetDefault<UQuarbeltIslandSettings>());
  ASSERT_FALSE(Settings->bAllowClientDebugCommands);
  // Refused comes first, so the second pass starts from nothing. Energy of 5 and not 10 afterwards
  // also shows that the refused commands did not take effect late.
  for (bool bAllowed : {false, true}) {
    SCOPED_TRACE(bAllowed ? "allowed" : "refused");
    Settings->bAllowClientDebugCommands = bAllowed;
    for (const char* Line : {"DebugAddEnergy 5", "DebugAddResource Wood_R 2", "DebugAddConsumable firecracker_c",
                             "DebugAddUpgrade BACKPACK_U utMk1", "DebugAddResource NotARock 9"})
      EXPECT_TRUE(ExecConsoleLine(Ann, Line).bRan) << Line;
    // A refusal leaves nothing to wait for, so the test steps through the link's time bound,
    // turned into frames by Dt, with ten to spare.
    H.Step(int(qbtest::FLossyLink{0.05f, 0.05f}.EventBound() / qbtest::FNetHarness::Dt) + 10);
    EXPECT_EQ(AnnOnHost->GetEnergyCount(), bAllowed ? 5 : 0);
    EXPECT_EQ(Stored(AnnOnHost, "wood_r"), bAllowed ? 2 : 0);
    // Two of the lines name a resource, but only the wood is in the catalogue, so one entry is
    // right.
    EXPECT_EQ(AnnOnHost->GetResourceCounts().size(), bAllowed ? 1u : 0u);
    EXPECT_EQ(AnnOnHost->GetActiveConsumableId(), bAllowed ? "firecracker_c" : "");
    EXPECT_EQ(AnnOnHost->GetDinoUpgrades().size(), bAllowed ? 1u : 0u);
  }
  // Put back for the tests that follow. The expectations in the loop do not return early, so a
  // failure there still reaches this line.
  Settings->bAllowClientDebugCommands = false;
  // What the server granted reaches the client.
  EXPECT_TRUE(H.StepUntil([&] { return Stored(qbtest::PlayerOn(*A, "Ann"), "wood_r") == 2; }));
}

TEST_F(NetworkedNavigationTrail, DebugKeysWorkOnTheHostOnly) {
  ASSERT_TRUE(GM());
  ASSERT_TRUE(GM()->HasMatchStarted());
  for (const char* Key : {"F7", "F10"}) PressOn(*A, *SrcA, Key);  // DebugGame2, DebugEndGame on a client
  // Leaves time for anything the client's keys might have sent to reach the host before its state
  // is found unchanged.
  H.Step(30);
  EXPECT_TRUE(GM()->isRandomMiniGame);
  EXPECT_FALSE(qbtest::GameStateOf(*H.Host)->HasDayEnd());
  EXPECT_EQ(GM()->GetMatchState(), MatchState::InProgress);

  // The same key on the host picks a fixed minigame and ends the day, which proves that the
  // client's press above was ignored and not merely without effect.
  PressOn(*H.Host, *SrcHost, "F7");
  EXPECT_FALSE(GM()->isRandomMiniGame);
  EXPECT_EQ(GM()->rowMiniGame, FName("glaglaski"));
  EXPECT_EQ(GM()->GetChosenMiniGameRowName(), FName("glaglaski"));
  EXPECT_TRUE(qbtest::GameStateOf(*H.Host)->HasDayEnd());
}

TEST_F(NetworkedNavigationTrail, TheTestQuickTimeEventOfAClientStaysOnThatClient) {
  AIslandDinoPlayerController* Ann = ControllerOf(*A);
  ASSERT_TRUE(ExecConsoleLine(Ann, "DebugStartQTE").bRan);
  ASSERT_TRUE(Ann->GetDebugQTEWidget());
  EXPECT_TRUE(Ann->GetDebugQTEWidget()->IsInViewport());
  H.Step(30);
  // The host's player state is owned by the host's own copy of Ann's controller, a different
  // object from the one on her machine, so its widget and harvesting flag show whether the event
  // leaked across.
  auto* AnnsControllerOnHost = Cast<AIslandDinoPlayerController>(AnnOnHost->GetOwner());
  ASSERT_TRUE(AnnsControllerOnHost);
  EXPECT_EQ(AnnsControllerOnHost->GetDebugQTEWidget(), nullptr);
  EXPECT_FALSE(AnnsControllerOnHost->bIsHarvesting);
  // Left alone it runs out, fails and leaves the screen; nothing was harvested.
  ASSERT_TRUE(H.StepUntil([&] { return !Ann->GetDebugQTEWidget(); }, 60 * 30));
  // Both are read on the host, whose copy of her state is where a harvest would have been
  // recorded.
  EXPECT_TRUE(AnnOnHost->GetResourceCounts().empty());
  EXPECT_TRUE(AnnOnHost->GetCarriedResource().empty());
}
