// A host and two clients run the forest over a poor in-memory link, from the
// waiting step to the results, and travel back: every machine sees the same
// ranking by progress along the track, and the rewards go by place.
#include <gtest/gtest.h>

#include "content/Blueprints/ForestRunContentClasses.h"
#include "engine/gameframework/GameplayStatics.h"
#include "engine/gameframework/PlayerStart.h"
#include "quarbelt/menus/LobbyGameMode.h"
#include "quarbelt/minigames/Podium.h"
#include "support/MiniGameChecks.h"
#include "support/NetHarness.h"
#include "support/ShortMiniGameSteps.h"

namespace {
using qbtest::FNetHarness;

AMiniGameState* MiniStateOf(FGameMachine& M) {
  return M.GetWorld() ? Cast<AMiniGameState>(M.GetWorld()->GetGameState()) : nullptr;
}
size_t PlayersOn(FGameMachine& M) {
  auto* GS = MiniStateOf(M);
  return GS ? GS->GetCustomPlayerStates().size() : 0;
}
}  // namespace

TEST(NetworkedForestRun, ThreeRunnersFromWaitingToResultsRankedByProgressEverywhereAndBack) {
  qbtest::FShortMiniGameSteps Durations(3.f, ABP_RunForestGameMode::StaticClass());
  FNetHarness H;
  H.Net.SetConditions({0.04f, 0.01f, 0.05f, 0.05f, 0.05f});
  ASSERT_TRUE(H.StartHost("ForestRun_Lvl"));
  // Ann keeps stepping to the right; Bob keeps his lane.
  auto AnnKeys = std::make_shared<FScriptedInputSource>();
  AnnKeys->SetKey("Gamepad_LeftX", 0.8f);
  FGameMachine* Ann = H.AddClient("?Name=Ann", [&](FGameMachine& M) { M.GetGameInstance()->SetLocalInputSource(AnnKeys); });
  FGameMachine* Bob = H.AddClient("?Name=Bob");
  ASSERT_TRUE(Ann && Bob);
  std::vector<FGameMachine*> All{H.Host.get(), Ann, Bob};
  ASSERT_TRUE(H.StepUntil([&] {
    for (FGameMachine* M : All)
      if (PlayersOn(*M) != 3) return false;
    return true;
  }));

  // Each client follows the steps, and its runner has the lane of its start.
  std::vector<std::vector<EGameStep>> Seen(All.size());
  for (size_t i = 0; i < All.size(); ++i)
    MiniStateOf(*All[i])->OnGameStepUpdate.AddLambda([&Seen, i](EGameStep S) { Seen[i].push_back(S); });
  ASSERT_TRUE(H.StepUntil([&] { return MiniStateOf(*Bob)->GetGameStep() == EGameStep::IN_GAME; }, 400));
  for (FGameMachine* M : {Ann, Bob}) {
    auto* PC = Cast<ARunForest_Control>(M->GetWorld()->GetFirstPlayerController());
    ASSERT_NE(PC, nullptr);
    auto* Runner = PC->GetRunForestCharacter();
    ASSERT_NE(Runner, nullptr);
    EXPECT_GE(PC->GetNumPiste(), 0);
    EXPECT_TRUE(PC->GetCanMove());
    if (M == Bob) {
      EXPECT_EQ(Runner->GetTargetLane(), PC->GetNumPiste());
      EXPECT_FALSE(Runner->GetIsStraff());
    }
  }
  // The track reaches the clients: they run on it rather than fall.
  EXPECT_TRUE(H.StepUntil([&] { return !Bob->GetWorld()->GetActorsOfClass<APlateformForest>().empty(); }));

  auto* HostGM = Cast<ABP_RunForestGameMode>(H.Host->GetWorld()->GetAuthGameMode());
  ASSERT_NE(HostGM, nullptr);
  ASSERT_TRUE(H.StepUntil([&] { return MiniStateOf(*H.Host)->GetGameStep() == EGameStep::END_GAME; }, 400));
  // Stopped where they are: that is the ranking.
  const auto ByProgress = HostGM->GetRunnersByProgress();
  ASSERT_EQ(ByProgress.size(), 3u);
  // The scores are the progress along the track when play stopped (moves in
  // flight then may still carry a runner a little further on the host).
  for (AQuarbeltCharacter* C : ByProgress) {
    const float Progress = HostGM->GetTrackProgress(C->GetActorLocation());
    EXPECT_GT(Progress, 600.f);
    EXPECT_NEAR(C->GetPlayerState<ACustomPlayerState>()->GetPlayerScore(), Progress, 60.f);
  }

  // Every machine at the results: the podium's order by score, the scores by
  // progress, the rewards by place.
  ASSERT_TRUE(H.StepUntil([&] {
    for (FGameMachine* M : All) {
      auto* P = Cast<APodium>(UGameplayStatics::GetActorOfClass(M->GetWorld(), APodium::StaticClass()));
      if (MiniStateOf(*M)->GetGameStep() != EGameStep::FINISH || !P || P->GetDinos().size() != 3) return false;
      for (const auto& D : P->GetDinos()) {
        auto* PS = D ? D->GetPlayerState<ACustomPlayerState>() : nullptr;
        if (!PS || qbtest::RewardUnits(PS->GetIslandData().Reward) == 0) return false;
      }
    }
    return true;
  }, 400));
  auto PodiumIds = [](FGameMachine& M) {
    auto* P = Cast<APodium>(UGameplayStatics::GetActorOfClass(M.GetWorld(), APodium::StaticClass()));
    std::vector<int32> Ids;
    for (const auto& D : P->GetDinos()) Ids.push_back(D->GetPlayerState()->GetPlayerId());
    return Ids;
  };
  const std::vector<int32> HostIds = PodiumIds(*H.Host);
  for (FGameMachine* M : All) {
    SCOPED_TRACE(M == H.Host.get() ? "host" : M == Ann ? "Ann" : "Bob");
    auto* P = Cast<APodium>(UGameplayStatics::GetActorOfClass(M->GetWorld(), APodium::StaticClass()));
    EXPECT_EQ(PodiumIds(*M), HostIds);
    float Last = std::numeric_limits<float>::infinity();
    for (size_t i = 0; i < P->GetDinos().size(); ++i) {
      auto* PS = P->GetDinos()[i]->GetPlayerState<ACustomPlayerState>();
      EXPECT_LE(PS->GetPlayerScore(), Last) << i;
      Last = PS->GetPlayerScore();
      EXPECT_EQ(qbtest::RewardUnits(PS->GetIslandData().Reward), AMiniGamesGameMode::RewardTotals[i]) << i;
    }
  }
  const std::vector<EGameStep> Order{EGameStep::SETUP, EGameStep::IN_GAME, EGameStep::END_GAME, EGameStep::FINISH};
  for (size_t i = 0; i < All.size(); ++i) {
    // Whatever each saw after the three were in, in order and to the end.
    ASSERT_GE(Seen[i].size(), 3u) << i;
    EXPECT_TRUE(std::equal(Seen[i].rbegin(), Seen[i].rend(), Order.rbegin())) << i << [&] {
      std::string Out;
      for (EGameStep S : Seen[i]) Out += " " + std::to_string(int(S));
      return Out;
    }();
  }

  // Then back to the lobby (the stored mode is the arcade's).
  EXPECT_TRUE(H.StepUntil([&] { return qbtest::AllOnMap(All, "Lobby_Lvl", 3); }, 900));
}

// The usual way in: the lobby's start takes everyone along, and the host hands
// out runners before the clients have the map. Each client still drives its
// own runner, and each runner keeps the lane of the start it stands on.
TEST(NetworkedForestRun, RunnersBroughtFromTheLobbyRunOnTheirOwnLanes) {
  qbtest::FShortMiniGameSteps Durations(3.f, ABP_RunForestGameMode::StaticClass());
  FNetHarness H;
  H.Net.SetConditions({0.04f, 0.01f, 0.05f, 0.05f, 0.05f});
  ASSERT_TRUE(H.StartHost("Lobby_Lvl"));
  FGameMachine* Ann = H.AddClient("?Name=Ann");
  FGameMachine* Bob = H.AddClient("?Name=Bob");
  ASSERT_TRUE(Ann && Bob);
  std::vector<FGameMachine*> All{H.Host.get(), Ann, Bob};
  ASSERT_TRUE(H.StepUntil([&] { return qbtest::AllOnMap(All, "Lobby_Lvl", 3); }));
  auto* LobbyGS = Cast<ALobbyGameState>(H.Host->GetWorld()->GetGameState());
  LobbyGS->SetNewDinoGameMode(EGameModeQuarbelt::ARCADE);
  LobbyGS->SetRowSelected("forestrun");
  H.Step(5);
  Cast<ALobbyGameMode>(H.Host->GetWorld()->GetAuthGameMode())->StartSelectedGame();
  ASSERT_TRUE(H.StepUntil([&] { return qbtest::AllOnMap(All, "ForestRun_Lvl", 3); }, 900));
  ASSERT_TRUE(H.StepUntil([&] { return MiniStateOf(*H.Host)->GetGameStep() == EGameStep::IN_GAME; }, 400));

  for (FGameMachine* M : {Ann, Bob}) {
    auto* PC = Cast<ARunForest_Control>(M->GetWorld()->GetFirstPlayerController());
    ASSERT_NE(PC, nullptr);
    ASSERT_TRUE(H.StepUntil([&] { return PC->GetRunForestCharacter() != nullptr; }));
    EXPECT_TRUE(PC->GetRunForestCharacter()->IsLocallyControlled()) << (M == Ann ? "Ann" : "Bob");
  }
  std::vector<AActor*> Starts;
  UGameplayStatics::GetAllActorsOfClass(H.Host->GetWorld(), APlayerStart::StaticClass(), Starts);
  std::vector<int32> Lanes;
  for (const auto& P : H.Host->GetWorld()->GetPlayerControllers()) {
    auto* PC = Cast<ARunForest_Control>(P.Get());
    ASSERT_TRUE(PC && PC->GetRunForestCharacter());
    const int32 Lane = PC->GetNumPiste();
    ASSERT_TRUE(Lane >= 0 && Lane < int32(Starts.size())) << Lane;
    EXPECT_EQ(PC->GetRunForestCharacter()->GetCurrentLane(), Lane);
    EXPECT_NEAR(PC->GetRunForestCharacter()->GetActorLocation().X, Starts[size_t(Lane)]->GetActorLocation().X, 1.f)
        << "lane " << Lane;
    EXPECT_EQ(std::count(Lanes.begin(), Lanes.end(), Lane), 0) << "lane " << Lane;
    Lanes.push_back(Lane);
  }

  auto* HostGM = Cast<ABP_RunForestGameMode>(H.Host->GetWorld()->GetAuthGameMode());
  ASSERT_TRUE(H.StepUntil([&] { return MiniStateOf(*H.Host)->GetGameStep() == EGameStep::END_GAME; }, 400));
  const auto Runners = HostGM->GetRunnersByProgress();
  ASSERT_EQ(Runners.size(), 3u);
  for (AQuarbeltCharacter* C : Runners) {
    EXPECT_GT(HostGM->GetTrackProgress(C->GetActorLocation()), 600.f) << C->GetPlayerState()->GetPlayerName();
    EXPECT_GT(C->GetPlayerState<ACustomPlayerState>()->GetPlayerScore(), 600.f) << C->GetPlayerState()->GetPlayerName();
  }
}
