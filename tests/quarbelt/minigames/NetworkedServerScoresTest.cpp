// The three minigames that score on the server, across a host and a client
// over a lossy link: a score the client forges for itself in play is refused
// at the host's door, so no machine ever hears of it, and the mode's own
// scoring goes on.
#include <gtest/gtest.h>

#include <algorithm>

#include "content/Blueprints/ForestRunContentClasses.h"
#include "content/Blueprints/GlaglaSkiContentClasses.h"
#include "engine/replication/NetDriver.h"
#include "quarbelt/framework/modes/CustomPlayerState.h"
#include "quarbelt/minigames/MiniGameState.h"
#include "support/MiniGameChecks.h"
#include "support/NetHarness.h"
#include "support/ShortMiniGameSteps.h"

namespace {
using qbtest::FNetHarness;

struct FScoredMap {
  const char* Name;
  const char* Map;
  UClass* (*Mode)();
};

void PrintTo(const FScoredMap& M, std::ostream* Os) { *Os << M.Map; }

class NetworkedServerScores : public ::testing::TestWithParam<FScoredMap> {};

ACustomPlayerState* OwnState(FGameMachine& M) {
  APlayerController* PC = M.GetWorld() ? M.GetWorld()->GetFirstPlayerController() : nullptr;
  return PC ? Cast<ACustomPlayerState>(PC->GetPlayerState()) : nullptr;
}
}  // namespace

TEST_P(NetworkedServerScores, AScoreTheClientForgesInPlayIsRefusedAndNoMachineHearsOfIt) {
  const FScoredMap& P = GetParam();
  qbtest::FShortMiniGameSteps Steps(30.f, P.Mode());
  FNetHarness H;
  const qbtest::FLossyLink Link{0.05f, 0.05f};
  Link.Apply(H.Net);
  ASSERT_TRUE(H.StartHost(P.Map));
  FGameMachine* A = H.AddClient("?Name=Ann");
  ASSERT_NE(A, nullptr);
  UNetDriver* Driver = H.Host->GetNetDriver();
  ACustomPlayerState *Mine = nullptr, *OnHost = nullptr;
  ASSERT_TRUE(H.StepUntil(
      [&] {
        Mine = OwnState(*A);
        OnHost = Mine ? Cast<ACustomPlayerState>(Driver->FindActorByGUID(A->GetNetDriver()->GetGUID(Mine))) : nullptr;
        auto* GS = Cast<AMiniGameState>(H.Host->GetWorld()->GetGameState());
        return OnHost && GS && GS->GetGameStep() == EGameStep::IN_GAME && qbtest::AllOnMap({H.Host.get(), A}, P.Map, 2);
      },
      1200));
  UNetConnection* Ann = Driver->GetOwningConnection(OnHost);
  ASSERT_NE(Ann, nullptr);

  constexpr float Forged = 12345.f;
  std::vector<float> HeardOnHost, HeardOnClient;
  const FDelegateHandle HostHears = OnHost->OnScoreUpdate.AddLambda([&](float S) { HeardOnHost.push_back(S); });
  const FDelegateHandle ClientHears = Mine->OnScoreUpdate.AddLambda([&](float S) { HeardOnClient.push_back(S); });
  qb::log::FCapture Log;
  const int32 RefusedBefore = Ann->RefusedCalls;
  // Sent again and again, as a cheat would, so the lossy link lets many through.
  for (int i = 0; i < 60; ++i) {
    Mine->ServerUpdateScore(Forged);
    H.Step();
  }
  H.Step(int(Link.EventBound() / FNetHarness::Dt));
  OnHost->OnScoreUpdate.Remove(HostHears);
  Mine->OnScoreUpdate.Remove(ClientHears);

  EXPECT_GT(Ann->RefusedCalls, RefusedBefore + 30);
  EXPECT_EQ(std::count(HeardOnHost.begin(), HeardOnHost.end(), Forged), 0);
  EXPECT_EQ(std::count(HeardOnClient.begin(), HeardOnClient.end(), Forged), 0);
  EXPECT_NE(OnHost->GetPlayerScore(), Forged);
  EXPECT_NE(Mine->GetPlayerScore(), Forged);
  size_t Refusals = 0;
  for (const auto& L : Log.Lines()) Refusals += L.Message.find("refused ServerUpdateScore") != std::string::npos;
  EXPECT_EQ(Refusals, 1u);  // logged once, however often it comes
  EXPECT_TRUE(A->IsConnected());
}

INSTANTIATE_TEST_SUITE_P(
    Minigames, NetworkedServerScores,
    ::testing::Values(FScoredMap{"DodoChase", "DodoCatch_Lvl", [] { return ABP_DodoCatchGameMode::StaticClass(); }},
                      FScoredMap{"ForestRun", "ForestRun_Lvl", [] { return ABP_RunForestGameMode::StaticClass(); }},
                      FScoredMap{"SkiRace", "GlaglaSki_Lvl", [] { return ABP_GlaglaSkiGameMode::StaticClass(); }}),
    [](const auto& I) { return std::string(I.param.Name); });
