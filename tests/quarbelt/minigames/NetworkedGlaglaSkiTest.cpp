// A host and two clients race over a poor in-memory link, from the waiting
// step to the results, and travel back: an obstacle stuns the racer that
// hits it and its sound is heard everywhere, the first over the line stops
// play, every machine shows the same places by progress along the track on
// the podium, and the rewards go by place.
#include <gtest/gtest.h>

#include "content/Blueprints/GlaglaSkiContentClasses.h"
#include "engine/audio/AudioDevice.h"
#include "engine/gameframework/GameplayStatics.h"
#include "quarbelt/minigames/Podium.h"
#include "support/NetHarness.h"
#include "support/ShortMiniGameSteps.h"

namespace {
using qbtest::FNetHarness;

ABowling_GS* RaceStateOf(FGameMachine& M) { return M.GetWorld() ? Cast<ABowling_GS>(M.GetWorld()->GetGameState()) : nullptr; }
size_t PlayersOn(FGameMachine& M) {
  auto* GS = RaceStateOf(M);
  return GS ? GS->GetCustomPlayerStates().size() : 0;
}
ABowlingCharacter* OwnRacer(FGameMachine& M) {
  APlayerController* PC = M.GetWorld()->GetFirstPlayerController();
  return PC ? PC->GetPawn<ABowlingCharacter>() : nullptr;
}
// The host's copy of the racer of the player with this id.
ABowlingCharacter* RacerOf(FGameMachine& Host, int32 PlayerId) {
  for (ACustomPlayerState* PS : RaceStateOf(Host)->GetCustomPlayerStates())
    if (PS->GetPlayerId() == PlayerId) return Cast<ABowlingCharacter>(PS->GetPawn());
  return nullptr;
}
int32 Units(const FReward& R) {
  int32 Sum = 0;
  for (const FResourceCount& C : R.RewardedResourcesIds) Sum += C.Count;
  return Sum;
}
APodium* PodiumOn(FGameMachine& M) {
  return Cast<APodium>(UGameplayStatics::GetActorOfClass(M.GetWorld(), APodium::StaticClass()));
}
size_t CracksHeardOn(FGameMachine& M) {
  return FAudioDevice::Get().CountRecentEventsIn(M.GetWorld(), EAudioEvent::PlayAtLocation, "S_IceCrack");
}
}  // namespace

TEST(NetworkedGlaglaSki, ThreeRacersFromWaitingToTheLineRankedByPlaceEverywhereAndBack) {
  // Play long enough that the line, not the clock, ends it; a short track
  // of the kind without spots, so only the test's obstacle is in the way.
  qbtest::FShortMiniGameSteps Durations(30.f, ABP_GlaglaSkiGameMode::StaticClass());
  Durations.D["nbPlateform"] = 4;
  Durations.D["plateformsBP"] = {"/Game/Blueprints.BP_SkiPlatformZero"};
  FNetHarness H;
  H.Net.SetConditions({0.04f, 0.01f, 0.05f, 0.05f, 0.05f});
  ASSERT_TRUE(H.StartHost("GlaglaSki_Lvl"));
  // Ann steers hard for a while; Bob goes straight into an obstacle.
  auto AnnKeys = std::make_shared<FScriptedInputSource>();
  FGameMachine* Ann = H.AddClient("?Name=Ann", [&](FGameMachine& M) { M.GetGameInstance()->SetLocalInputSource(AnnKeys); });
  FGameMachine* Bob = H.AddClient("?Name=Bob");
  ASSERT_TRUE(Ann && Bob);
  std::vector<FGameMachine*> All{H.Host.get(), Ann, Bob};
  ASSERT_TRUE(H.StepUntil([&] {
    for (FGameMachine* M : All)
      if (PlayersOn(*M) != 3 || !OwnRacer(*M)) return false;
    return true;
  }));
  std::vector<std::vector<EGameStep>> Seen(All.size());
  for (size_t i = 0; i < All.size(); ++i)
    RaceStateOf(*All[i])->OnGameStepUpdate.AddLambda([&Seen, i](EGameStep S) { Seen[i].push_back(S); });

  // Before play, an obstacle right in Bob's way, on every machine.
  ASSERT_TRUE(H.StepUntil([&] { return RaceStateOf(*H.Host)->GetGameStep() == EGameStep::SETUP; }, 200));
  ABowlingCharacter* HostBob = RacerOf(*H.Host, OwnRacer(*Bob)->GetPlayerState()->GetPlayerId());
  ASSERT_NE(HostBob, nullptr);
  H.Host->GetWorld()->SpawnActor<ABP_SkiObstacle>(nullptr, HostBob->GetActorLocation() * FVector(1, 1, 0) + FVector(400, 0, 0));
  ASSERT_TRUE(H.StepUntil([&] {
    for (FGameMachine* M : All)
      if (M->GetWorld()->GetActorsOfClass<AObstacleGlagla>().size() != 1) return false;
    return true;
  }));
  std::vector<size_t> Cracks;
  for (FGameMachine* M : All) Cracks.push_back(CracksHeardOn(*M));

  ASSERT_TRUE(H.StepUntil([&] { return RaceStateOf(*Ann)->GetGameStep() == EGameStep::IN_GAME; }, 400));
  AnnKeys->SetKey("Gamepad_LeftX", 1.f);
  bool bBobStunned = false;
  ASSERT_TRUE(H.StepUntil([&] {
    bBobStunned |= OwnRacer(*Bob)->GetIsStun();
    return RaceStateOf(*H.Host)->GetGameStep() == EGameStep::IN_GAME && OwnRacer(*Ann)->GetActorLocation().X > 300.f;
  }, 400));
  AnnKeys->SetKey("Gamepad_LeftX", 0.f);

  // The first over the line stops play for everybody, long before the clock
  // (15 s of frames at the most, of 30 s of play).
  auto* Host = Cast<ABP_GlaglaSkiGameMode>(H.Host->GetWorld()->GetAuthGameMode());
  ASSERT_NE(Host, nullptr);
  ASSERT_TRUE(H.StepUntil([&] {
    bBobStunned |= OwnRacer(*Bob)->GetIsStun();
    return RaceStateOf(*H.Host)->GetGameStep() == EGameStep::END_GAME;
  }, 900));
  auto Lines = H.Host->GetWorld()->GetActorsOfClass<AGlaglaSki_FinishingLine>();
  ASSERT_EQ(Lines.size(), 1u);
  EXPECT_TRUE(Lines[0]->HasStoppedPlay());

  // Bob was stunned on his own machine; the obstacle went, and its sound was
  // heard once on every machine.
  EXPECT_TRUE(bBobStunned);
  for (size_t i = 0; i < All.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_TRUE(All[i]->GetWorld()->GetActorsOfClass<AObstacleGlagla>().empty());
    EXPECT_EQ(CracksHeardOn(*All[i]), Cracks[i] + 1);
  }

  // Places by progress along the track as play stopped (moves then in
  // flight may still carry a racer a little further on the host).
  std::vector<AQuarbeltCharacter*> ByPlace(3, nullptr);
  for (AQuarbeltCharacter* C : Host->GetPlayerCharacters()) {
    const float Place = C->GetPlayerState<ACustomPlayerState>()->GetPlayerScore();
    ASSERT_TRUE(Place >= 1.f && Place <= 3.f) << Place;
    ByPlace[size_t(Place) - 1] = C;
  }
  for (size_t i = 0; i + 1 < ByPlace.size(); ++i) {
    ASSERT_TRUE(ByPlace[i] && ByPlace[i + 1]);
    EXPECT_GT(Host->GetTrackProgress(ByPlace[i]->GetActorLocation()),
              Host->GetTrackProgress(ByPlace[i + 1]->GetActorLocation()) - 60.f)
        << i;
  }
  EXPECT_NE(ByPlace[0], HostBob) << "the stunned racer won";

  // Every machine at the results: the podium in race order, the rewards by place.
  ASSERT_TRUE(H.StepUntil([&] {
    for (FGameMachine* M : All) {
      APodium* P = PodiumOn(*M);
      if (RaceStateOf(*M)->GetGameStep() != EGameStep::FINISH || !P || P->GetDinos().size() != 3) return false;
      for (const auto& D : P->GetDinos()) {
        auto* PS = D ? D->GetPlayerState<ACustomPlayerState>() : nullptr;
        if (!PS || PS->GetPlayerScore() == 0.f || Units(PS->GetIslandData().Reward) == 0) return false;
      }
    }
    return true;
  }, 400));
  std::vector<int32> HostOrder;
  for (AQuarbeltCharacter* C : ByPlace) HostOrder.push_back(C->GetPlayerState()->GetPlayerId());
  for (FGameMachine* M : All) {
    SCOPED_TRACE(M == H.Host.get() ? "host" : M == Ann ? "Ann" : "Bob");
    APodium* P = PodiumOn(*M);
    for (size_t i = 0; i < P->GetDinos().size(); ++i) {
      auto* PS = P->GetDinos()[i]->GetPlayerState<ACustomPlayerState>();
      EXPECT_EQ(PS->GetPlayerId(), HostOrder[i]) << i;
      EXPECT_FLOAT_EQ(PS->GetPlayerScore(), float(i + 1)) << i;
      EXPECT_EQ(Units(PS->GetIslandData().Reward), AMiniGamesGameMode::RewardTotals[i]) << i;
    }
  }
  const std::vector<EGameStep> Order{EGameStep::SETUP, EGameStep::IN_GAME, EGameStep::END_GAME, EGameStep::FINISH};
  for (size_t i = 0; i < All.size(); ++i) {
    ASSERT_GE(Seen[i].size(), 3u) << i;
    EXPECT_TRUE(std::equal(Seen[i].rbegin(), Seen[i].rend(), Order.rbegin())) << i;
  }

  // Then back to the lobby (the stored mode is the arcade's).
  EXPECT_TRUE(H.StepUntil([&] {
    for (FGameMachine* M : All) {
      auto* GS = M->GetWorld() ? Cast<ACustomGameState>(M->GetWorld()->GetGameState()) : nullptr;
      if (!GS || M->GetWorld()->GetMapName() != FName("Lobby_Lvl") || GS->GetCustomPlayerStates().size() != 3) return false;
    }
    return true;
  }, 900));
}
