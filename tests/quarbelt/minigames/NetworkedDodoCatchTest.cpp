// The dodo chase played for real over a poor in-memory link: the players
// steer their dinosaurs at the dodo, the host's overlaps decide the catches,
// every machine hears each one and ranks the players by score the same way.
#include <gtest/gtest.h>

#include "content/Blueprints/AIContentClasses.h"
#include "engine/audio/AudioDevice.h"
#include "engine/gameframework/GameplayStatics.h"
#include "engine/navigation/NavigationPath.h"
#include "engine/navigation/NavigationSystem.h"
#include "quarbelt/framework/dinosaur/QuarbeltCharacter.h"
#include "quarbelt/framework/modes/CustomPlayerState.h"
#include "quarbelt/minigames/Podium.h"
#include "support/MiniGameChecks.h"
#include "support/NetHarness.h"
#include "support/ShortMiniGameSteps.h"

namespace {
using qbtest::FNetHarness;

AMiniGameState* MiniStateOf(FGameMachine& M) {
  return M.GetWorld() ? Cast<AMiniGameState>(M.GetWorld()->GetGameState()) : nullptr;
}
ABP_Dodo* DodoOn(FGameMachine& M) { return M.GetWorld() ? Cast<ABP_Dodo>(M.GetWorld()->FindActorByName("Dodo")) : nullptr; }
APawn* OwnPawn(FGameMachine& M) {
  auto* PC = M.GetWorld() ? M.GetWorld()->GetFirstPlayerController() : nullptr;
  return PC ? PC->GetPawn() : nullptr;
}
ACustomPlayerState* PlayerOn(FGameMachine& M, int32 Id) {
  auto* GS = MiniStateOf(M);
  for (ACustomPlayerState* PS : GS ? GS->GetCustomPlayerStates() : std::vector<ACustomPlayerState*>{})
    if (PS->GetPlayerId() == Id) return PS;
  return nullptr;
}
size_t Heard(FGameMachine& M) {
  return FAudioDevice::Get().CountRecentEventsIn(M.GetWorld(), EAudioEvent::PlayAtLocation, "S_DodoCatch");
}

// A player looking at the screen and knowing the arena: the stick pushed
// along the way round the obstacles towards where the dodo is drawn, up
// being away from the camera. The way is the level's, as the host's mesh has it.
void SteerAtTheDodo(FGameMachine& M, UWorld* Level, FScriptedInputSource& Keys, float Stick) {
  APawn* Me = OwnPawn(M);
  ABP_Dodo* Dodo = DodoOn(M);
  AActor* View = M.GetWorld() ? M.GetWorld()->GetFirstPlayerController()->GetViewTarget() : nullptr;
  if (!Me || !Dodo || !View) return;
  const FVector From = Me->GetActorLocation();
  FVector Next = Dodo->GetActorLocation();
  if (UNavigationPath* Way = UNavigationSystemV1::FindPathToLocationSynchronously(Level, From, Next))
    for (const FVector& P : Way->PathPoints)
      if (FVector::Dist2D(P, From) > 30.f) {
        Next = P;
        break;
      }
  const FVector To = (Next - From).GetSafeNormal2D();
  const FRotator Facing(0.f, View->GetActorRotation().Yaw, 0.f);
  Keys.SetKey("Gamepad_LeftY", Stick * FVector::DotProduct(To, Facing.RotateVector(FVector(1.f, 0.f, 0.f))));
  Keys.SetKey("Gamepad_LeftX", Stick * FVector::DotProduct(To, Facing.RotateVector(FVector(0.f, 1.f, 0.f))));
}
}  // namespace

TEST(NetworkedDodoCatch, ATouchOnlyAClientDrawsCatchesNothing) {
  qbtest::FShortMiniGameSteps Durations(30.f);
  FNetHarness H;
  ASSERT_TRUE(H.StartHost("DodoCatch_Lvl"));
  FGameMachine* Ann = H.AddClient("?Name=Ann");
  ASSERT_NE(Ann, nullptr);
  ASSERT_TRUE(H.StepUntil([&] {
    return MiniStateOf(*Ann) && MiniStateOf(*Ann)->GetGameStep() == EGameStep::IN_GAME && OwnPawn(*Ann) && DodoOn(*Ann);
  }));
  H.Net.SetConditions({.Latency = 0.04f, .Jitter = 0.01f, .Loss = 0.05f, .Duplicate = 0.05f, .Reorder = 0.05f});
  int Caught = 0;
  for (FGameMachine* M : {H.Host.get(), Ann}) DodoOn(*M)->OnDodoCaught.AddLambda([&](APlayerState*) { ++Caught; });
  const int32 AnnId = Ann->GetWorld()->GetFirstPlayerController()->GetPlayerState()->GetPlayerId();

  // Ann's machine draws the dodo right against her dinosaur; the host has it far off.
  ABP_Dodo* Drawn = DodoOn(*Ann);
  APawn* Mine = OwnPawn(*Ann);
  Drawn->SetActorLocation(Mine->GetActorLocation() + FVector(90.f, 0.f, -35.f));
  ASSERT_TRUE(Drawn->GetCatchZone()->IsOverlappingActor(Mine)) << "the client's world does see the touch";
  EXPECT_GT(FVector::Dist2D(DodoOn(*H.Host)->GetActorLocation(), PlayerOn(*H.Host, AnnId)->GetPawn()->GetActorLocation()), 500.f);
  H.Step(90);
  EXPECT_EQ(Caught, 0);
  EXPECT_EQ(Heard(*Ann), 0u);
  for (FGameMachine* M : {H.Host.get(), Ann}) EXPECT_EQ(PlayerOn(*M, AnnId)->GetPlayerScore(), 0.f);
}

TEST(NetworkedDodoCatch, ThreePlayersChaseFromWaitingToResultsRankedByCatchesEverywhereAndBack) {
  qbtest::FShortMiniGameSteps Durations(12.f);
  FNetHarness H;
  H.Net.SetConditions({.Latency = 0.04f, .Jitter = 0.01f, .Loss = 0.05f, .Duplicate = 0.05f, .Reorder = 0.05f});
  ASSERT_TRUE(H.StartHost("DodoCatch_Lvl"));
  // Ann runs flat out after the dodo, Bob at a jog; the host's player stays put.
  auto AnnKeys = std::make_shared<FScriptedInputSource>();
  auto BobKeys = std::make_shared<FScriptedInputSource>();
  FGameMachine* Ann = H.AddClient("?Name=Ann", [&](FGameMachine& M) { M.GetGameInstance()->SetLocalInputSource(AnnKeys); });
  FGameMachine* Bob = H.AddClient("?Name=Bob", [&](FGameMachine& M) { M.GetGameInstance()->SetLocalInputSource(BobKeys); });
  ASSERT_TRUE(Ann && Bob);
  const std::vector<FGameMachine*> All{H.Host.get(), Ann, Bob};
  ASSERT_TRUE(H.StepUntil([&] {
    for (FGameMachine* M : All)
      if (!MiniStateOf(*M) || MiniStateOf(*M)->GetCustomPlayerStates().size() != 3 || !DodoOn(*M)) return false;
    return true;
  }));
  // Each machine's record of who caught the dodo, in order.
  std::vector<std::vector<int32>> Catchers(All.size());
  for (size_t i = 0; i < All.size(); ++i)
    DodoOn(*All[i])->OnDodoCaught.AddLambda(
        [&Catchers, i](APlayerState* PS) { Catchers[i].push_back(PS ? PS->GetPlayerId() : -1); });
  std::vector<size_t> HeardBefore;
  for (FGameMachine* M : All) HeardBefore.push_back(Heard(*M));

  auto Chase = [&] {
    SteerAtTheDodo(*Ann, H.Host->GetWorld(), *AnnKeys, 1.f);
    SteerAtTheDodo(*Bob, H.Host->GetWorld(), *BobKeys, 0.6f);
  };
  ASSERT_TRUE(H.StepUntil([&] {
    Chase();
    return MiniStateOf(*H.Host)->GetGameStep() == EGameStep::IN_GAME;
  }, 400));
  // Nobody moves before play.
  for (FGameMachine* M : {Ann, Bob}) EXPECT_LT(OwnPawn(*M)->GetVelocity().Size2D(), 1.f) << (M == Ann ? "Ann" : "Bob");
  ASSERT_TRUE(H.StepUntil([&] {
    Chase();
    return MiniStateOf(*H.Host)->GetGameStep() == EGameStep::END_GAME;
  }, 12 * 60 + 120));

  // The host's catches, each a point for its catcher.
  const std::vector<int32> HostCatches = Catchers[0];
  EXPECT_GE(HostCatches.size(), 2u) << "the chase catches the dodo";
  std::map<int32, float> Points;
  for (int32 Id : HostCatches) Points[Id] += 1.f;
  for (ACustomPlayerState* PS : MiniStateOf(*H.Host)->GetCustomPlayerStates())
    EXPECT_EQ(PS->GetPlayerScore(), Points[PS->GetPlayerId()]) << PS->GetPlayerName();

  // Every machine at the results: the same catches heard, the same scores,
  // the podium in the same order by score, the rewards by place.
  auto PodiumOf = [](FGameMachine& M) {
    return Cast<APodium>(UGameplayStatics::GetActorOfClass(M.GetWorld(), APodium::StaticClass()));
  };
  ASSERT_TRUE(H.StepUntil([&] {
    for (size_t i = 0; i < All.size(); ++i) {
      FGameMachine& M = *All[i];
      APodium* P = PodiumOf(M);
      if (MiniStateOf(M)->GetGameStep() != EGameStep::FINISH || !P || P->GetDinos().size() != 3) return false;
      if (Catchers[i].size() != HostCatches.size()) return false;
      for (const auto& D : P->GetDinos()) {
        auto* PS = D ? D->GetPlayerState<ACustomPlayerState>() : nullptr;
        if (!PS || qbtest::RewardUnits(PS->GetIslandData().Reward) == 0) return false;
      }
    }
    return true;
  }, 400));
  std::vector<int32> HostOrder;
  for (const auto& D : PodiumOf(*H.Host)->GetDinos()) HostOrder.push_back(D->GetPlayerState()->GetPlayerId());
  for (size_t m = 0; m < All.size(); ++m) {
    FGameMachine& M = *All[m];
    SCOPED_TRACE(m == 0 ? "host" : m == 1 ? "Ann" : "Bob");
    EXPECT_EQ(Catchers[m], HostCatches);
    EXPECT_EQ(Heard(M) - HeardBefore[m], HostCatches.size());
    const auto& Dinos = PodiumOf(M)->GetDinos();
    float Last = std::numeric_limits<float>::infinity();
    for (size_t i = 0; i < Dinos.size(); ++i) {
      auto* PS = Dinos[i]->GetPlayerState<ACustomPlayerState>();
      EXPECT_EQ(PS->GetPlayerId(), HostOrder[i]) << i;
      EXPECT_EQ(PS->GetPlayerScore(), Points[PS->GetPlayerId()]) << i;
      EXPECT_LE(PS->GetPlayerScore(), Last) << i;
      Last = PS->GetPlayerScore();
      EXPECT_EQ(qbtest::RewardUnits(PS->GetIslandData().Reward), AMiniGamesGameMode::RewardTotals[i]) << i;
    }
  }

  // Then back to the lobby (the stored mode is the arcade's).
  EXPECT_TRUE(H.StepUntil([&] { return qbtest::AllOnMap(All, "Lobby_Lvl", 3); }, 900));
}
