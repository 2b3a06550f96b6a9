// Server-side rules of the base player state, on a world with no network.
#include <gtest/gtest.h>

#include <limits>

#include "engine/world/World.h"
#include "quarbelt/framework/modes/CustomGameState.h"
#include "quarbelt/framework/modes/CustomPlayerState.h"

namespace {
// A game state that takes scores only while told to, as a minigame in play does.
class AScoringTestGameState : public ACustomGameState {
 public:
  QB_CLASS(AScoringTestGameState, ACustomGameState)
  bool AcceptsPlayerScores() const override { return bInPlay; }
  bool bInPlay = false;
};

// A next map's player state that keeps what travels to it.
class ATravelTestPlayerState : public ACustomPlayerState {
 public:
  QB_CLASS(ATravelTestPlayerState, ACustomPlayerState)
  void ReceiveTravellingIslandData(const FIslandPlayerDTO& Data) override {
    Received = Data;
    ++Receipts;
  }
  FIslandPlayerDTO Received;
  int Receipts = 0;
};

class CustomPlayerStateTest : public ::testing::Test {
 protected:
  void SetUp() override { W = NewObject<UWorld>(); }
  void TearDown() override { W->CleanupWorld(); }
  UWorld* W = nullptr;
};
}  // namespace

QB_IMPLEMENT_CLASS(AScoringTestGameState, "/Script/Tests", CLASS_None) {}
QB_IMPLEMENT_CLASS(ATravelTestPlayerState, "/Script/Tests", CLASS_None) {}

TEST_F(CustomPlayerStateTest, AScoreCountsOnlyWhileTheGameStateTakesScores) {
  auto* GS = W->SpawnActor<AScoringTestGameState>();
  auto* PS = W->SpawnActor<ACustomPlayerState>();
  W->BeginPlay();
  std::vector<float> Heard;
  PS->OnScoreUpdate.AddLambda([&](float S) { Heard.push_back(S); });
  PS->ServerUpdateScore(5.f);  // setup or end of a game
  EXPECT_EQ(PS->GetPlayerScore(), 0.f);
  GS->bInPlay = true;
  PS->ServerUpdateScore(7.f);
  PS->ServerUpdateScore(std::numeric_limits<float>::quiet_NaN());
  EXPECT_EQ(PS->GetPlayerScore(), 7.f);
  GS->bInPlay = false;
  PS->ServerUpdateScore(9.f);
  EXPECT_EQ(PS->GetPlayerScore(), 7.f);
  EXPECT_EQ(Heard, std::vector<float>{7.f});
  EXPECT_FALSE(GetDefault<ACustomGameState>()->AcceptsPlayerScores());  // no minigame, no score
}

TEST_F(CustomPlayerStateTest, TravelHandsTheIslandDataToTheNextPlayerState) {
  W->SpawnActor<ACustomGameState>();
  auto* Old = W->SpawnActor<ACustomPlayerState>();
  auto* New = W->SpawnActor<ATravelTestPlayerState>();
  W->BeginPlay();
  FIslandPlayerDTO Data;
  Data.EnergyAmount = 42;
  Data.ResourceCounts = {{"wood", 3}};
  Old->SetIslandData(Data);
  Old->SetPlayerName("Rex");
  std::vector<FIslandPlayerDTO> Announced;
  Old->OnIslandDataUpdated.AddLambda([&](FIslandPlayerDTO D) { Announced.push_back(D); });
  Old->CopyProperties(New);
  EXPECT_EQ(New->Receipts, 1);
  EXPECT_EQ(New->Received, Data);
  EXPECT_EQ(New->GetPlayerName(), "Rex");  // the engine's copy
  EXPECT_EQ(Announced, std::vector<FIslandPlayerDTO>{Data});
  // The base player state keeps nothing of it.
  auto* Plain = W->SpawnActor<ACustomPlayerState>();
  Old->CopyProperties(Plain);
  EXPECT_EQ(Plain->GetIslandData(), FIslandPlayerDTO{});
}
