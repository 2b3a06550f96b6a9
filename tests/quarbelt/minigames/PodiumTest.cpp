/*
 * Opens the dodo catch map on one machine, replaces its dinosaurs with ones whose scores the test
 * sets, and checks how the podium ranks, animates and places them. Each test spawns its dinosaurs
 * first and then triggers the ranking, either directly through OnWin or through the game mode's
 * GameIsOver, which also hands out the rewards. Spawn order matters: Dinos keeps it, and expected
 * results are written as indices into that list. Scores come from a player state that simply
 * returns the number it was given.
 */
#include <gtest/gtest.h>

#include "engine/runtime/GameMachine.h"
#include "quarbelt/framework/modes/CustomPlayerState.h"
#include "quarbelt/minigames/MiniGamesGameMode.h"
#include "quarbelt/minigames/Podium.h"

namespace {
// A player state with a score set by the test.
class ATestScoredPlayerState : public ACustomPlayerState {
 public:
  QB_CLASS(ATestScoredPlayerState, ACustomPlayerState)
  float Score = 0.f;
  float GetPlayerScore() const override { return Score; }
};
}  // namespace
QB_IMPLEMENT_CLASS(ATestScoredPlayerState, "/Script/Tests", CLASS_None) {}

class PodiumTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(M.OpenStandalone("DodoCatch_Lvl"));
    auto Podiums = M.GetWorld()->GetActorsOfClass<APodium>();
    ASSERT_EQ(Podiums.size(), 1u);
    Podium = Podiums[0];
    // Only the test's dinosaurs take part.
    for (auto* D : M.GetWorld()->GetActorsOfClass<AQuarbeltCharacter>()) D->Destroy();
    M.Tick(1.f / 60.f);
  }
  // Spawns a dinosaur with its own scored player state. They stand 300 apart along Y, so the third
  // is at Y 600, which keeps them from overlapping before the podium moves them.
  AQuarbeltCharacter* Dino(float Score) {
    UWorld* W = M.GetWorld();
    auto* D = W->SpawnActor<AQuarbeltCharacter>(nullptr, FVector(0, float(Dinos.size()) * 300.f, 200.f));
    auto* PS = W->SpawnActor<ATestScoredPlayerState>();
    PS->Score = Score;
    D->SetPlayerState(PS);
    Dinos.push_back(D);
    return D;
  }
  // Unwraps the podium's list to plain pointers so that it can be compared with entries of Dinos.
  std::vector<AQuarbeltCharacter*> Ranked() const {
    std::vector<AQuarbeltCharacter*> Out;
    for (auto& D : Podium->GetDinos()) Out.push_back(D.Get());
    return Out;
  }
  FGameMachine M;
  APodium* Podium = nullptr;
  std::vector<AQuarbeltCharacter*> Dinos;
};

// Scores 5, 9, 1, 9 give the order 1, 3, 0, 2: the tie at 9 goes to the dinosaur spawned first,
// and the other one gets DEFEAT despite its equal score.
TEST_F(PodiumTest, RanksByScoreGivesEmotesAndMovesThemOntoTheSpots) {
  for (float S : {5.f, 9.f, 1.f, 9.f}) Dino(S);
  int Heard = 0;
  Podium->OnDinosUpdated.AddLambda([&](const std::vector<AQuarbeltCharacter*>& L) { Heard = int(L.size()); });
  Podium->OnWin();
  auto R = Ranked();
  ASSERT_EQ(R, (std::vector<AQuarbeltCharacter*>{Dinos[1], Dinos[3], Dinos[0], Dinos[2]}));
  EXPECT_EQ(Heard, 4);
  EXPECT_EQ(Dinos[1]->GetEmoteActual(), EEmote::WIN);
  for (int i : {3, 0, 2}) EXPECT_EQ(Dinos[i]->GetEmoteActual(), EEmote::DEFEAT);
  for (size_t i = 0; i < R.size(); ++i)
    EXPECT_TRUE(R[i]->GetActorLocation().Equals(Podium->arrows[i]->GetComponentLocation(), 1.f)) << i;
}

TEST_F(PodiumTest, ReverseSortMakesTheLowestScoreWin) {
  Podium->isReverseSort = true;
  for (float S : {5.f, 9.f, 1.f}) Dino(S);
  Podium->OnWin();
  EXPECT_EQ(Ranked().front(), Dinos[2]);
  EXPECT_EQ(Dinos[2]->GetEmoteActual(), EEmote::WIN);
}

// With five dinosaurs the ranking is still made, but even the winner, index 4 with score 5, gets
// no emote and stays exactly where it stood.
TEST_F(PodiumTest, MoreDinosaursThanSpotsAreRankedButNotMoved) {
  for (float S : {1.f, 2.f, 3.f, 4.f, 5.f}) Dino(S);
  FVector Before = Dinos[4]->GetActorLocation();
  Podium->OnWin();
  EXPECT_EQ(Ranked().size(), 5u);
  EXPECT_EQ(Ranked().front(), Dinos[4]);
  EXPECT_EQ(Dinos[4]->GetEmoteActual(), EEmote::NONE);
  EXPECT_TRUE(Dinos[4]->GetActorLocation().Equals(Before));
}

TEST_F(PodiumTest, TheGameModeRewardsInThePodiumsOrder) {
  for (float S : {2.f, 8.f}) Dino(S);
  auto* GM = Cast<AMiniGamesGameMode>(M.GetWorld()->GetAuthGameMode());
  ASSERT_NE(GM, nullptr);
  GM->GameIsOver();
  GM->GameIsOver();  // a second call rewards nothing more
  auto Total = [](AQuarbeltCharacter* D) {
    int32 N = 0;
    for (auto& R : D->GetPlayerState<ACustomPlayerState>()->GetIslandData().Reward.RewardedResourcesIds) N += R.Count;
    return N;
  };
  // Score 8 comes first and earns 10 units, score 2 second and earns 7. A repeated payout would
  // show up as larger totals here.
  EXPECT_EQ(Total(Dinos[1]), 10);
  EXPECT_EQ(Total(Dinos[0]), 7);
  EXPECT_EQ(Ranked().size(), 2u);
}
