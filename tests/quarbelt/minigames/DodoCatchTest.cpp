// Catching the dodo on the server: a touch in play scores one point for the
// nearest dinosaur touching it, sends the dodo to a free spot far from the
// players and leaves it uncatchable for a moment; outside play nothing happens.
#include <gtest/gtest.h>

#include "content/Blueprints/AIContentClasses.h"
#include "engine/navigation/NavigationSystem.h"
#include "engine/runtime/GameMachine.h"
#include "quarbelt/framework/dinosaur/QuarbeltCharacter.h"
#include "quarbelt/framework/modes/CustomPlayerState.h"
#include "quarbelt/minigames/MiniGameState.h"

namespace {
constexpr float Dt = 1.f / 60.f;

// One moment of a case: after Wait seconds, the listed dinosaurs stand at
// their gaps (centre to centre, in different directions) around a meeting
// point, then the dodo is put there among them, as when it runs into them.
struct FTouch {
  int Dino;
  float Gap;
};
struct FMoment {
  float Wait;
  std::vector<FTouch> Touches;
};
struct FCatchCase {
  const char* Name;
  EGameStep Step;
  std::vector<FMoment> Moments;
  std::vector<float> Scores;  // each dinosaur's at the end
  int Catches;
};
void PrintTo(const FCatchCase& C, std::ostream* Os) { *Os << C.Name; }

class DodoCatch : public ::testing::TestWithParam<FCatchCase> {
 protected:
  void SetUp() override {
    ASSERT_TRUE(M.OpenStandalone("DodoCatch_Lvl"));
    // Only the test's dinosaurs take part.
    for (auto* D : M.GetWorld()->GetActorsOfClass<AQuarbeltCharacter>()) D->Destroy();
    M.Tick(Dt);
    auto Dodos = M.GetWorld()->GetActorsOfClass<ABP_Dodo>();
    ASSERT_EQ(Dodos.size(), 1u);
    Dodo = Dodos[0];
    Dodo->OnDodoCaught.AddLambda([this](APlayerState*) { ++Caught; });
    GS = Cast<AMiniGameState>(M.GetWorld()->GetGameState());
    ASSERT_NE(GS, nullptr);
    for (int i = 0; i < 2; ++i) {
      auto* D = M.GetWorld()->SpawnActor<AQuarbeltCharacter>(nullptr, Parking(i));
      auto* PS = M.GetWorld()->SpawnActor<ACustomPlayerState>();
      PS->SetPlayerId(i + 1);
      D->SetPlayerState(PS);
      Dinos.push_back(D);
    }
  }
  // Far outside the arena, where nothing reaches.
  static FVector Parking(int i) { return FVector(20000.f + 500.f * float(i), 20000.f, 100.f); }
  float Score(int i) const { return Dinos[size_t(i)]->GetPlayerState<ACustomPlayerState>()->GetPlayerScore(); }

  FGameMachine M;
  ABP_Dodo* Dodo = nullptr;
  AMiniGameState* GS = nullptr;
  std::vector<AQuarbeltCharacter*> Dinos;
  int Caught = 0;
};
}  // namespace

TEST_P(DodoCatch, OnlyATouchInPlayScoresOnceAndSendsTheDodoFarAway) {
  const FCatchCase& C = GetParam();
  GS->SetGameStep(C.Step);
  const FVector Meet(0.f, 1000.f, Dodo->GetActorLocation().Z);
  const FVector Feet(0.f, 0.f, Dodo->GetCapsuleComponent()->GetScaledCapsuleHalfHeight());
  auto* Nav = UNavigationSystemV1::GetCurrent(M.GetWorld());
  ASSERT_NE(Nav, nullptr);
  for (size_t m = 0; m < C.Moments.size(); ++m) {
    SCOPED_TRACE("moment " + std::to_string(m));
    const FMoment& Mo = C.Moments[m];
    for (int f = 0; f < int(Mo.Wait / Dt + 0.5f); ++f) M.Tick(Dt);
    for (size_t k = 0; k < Mo.Touches.size(); ++k) {
      const FVector Dir = FRotator(0.f, 120.f * float(k), 0.f).RotateVector(FVector(1.f, 0.f, 0.f));
      Dinos[size_t(Mo.Touches[k].Dino)]->SetActorLocation(Meet + Dir * Mo.Touches[k].Gap + FVector(0.f, 0.f, 35.f));
    }
    const int Before = Caught;
    Dodo->SetActorLocation(Meet);
    if (Caught > Before) {
      // Somewhere free on the mesh, far from every dinosaur there.
      const FVector Now = Dodo->GetActorLocation();
      for (const FTouch& T : Mo.Touches)
        EXPECT_GE(FVector::Dist2D(Dinos[size_t(T.Dino)]->GetActorLocation(), Now), Dodo->SpotMinDistance);
      FNavLocation On;
      EXPECT_TRUE(Nav->ProjectPointToNavigation(Now - Feet, On, FVector(5.f, 5.f, 20.f)));
    } else {
      EXPECT_TRUE(Dodo->GetActorLocation().Equals(Meet, 1.f)) << "no catch, no move";
    }
    M.Tick(Dt);
    for (int i = 0; i < int(Dinos.size()); ++i) Dinos[size_t(i)]->SetActorLocation(Parking(i));
  }
  EXPECT_EQ(Caught, C.Catches);
  for (int i = 0; i < int(C.Scores.size()); ++i) EXPECT_EQ(Score(i), C.Scores[size_t(i)]) << "dinosaur " << i;
}

INSTANTIATE_TEST_SUITE_P(
    Table, DodoCatch,
    ::testing::Values(
        FCatchCase{"ATouchInPlayCatches", EGameStep::IN_GAME, {{0.f, {{0, 90.f}}}}, {1.f, 0.f}, 1},
        FCatchCase{"ANearMissIsNoTouch", EGameStep::IN_GAME, {{0.f, {{0, 110.f}}}}, {0.f, 0.f}, 0},
        FCatchCase{"WhileWaitingNothing", EGameStep::WAITING, {{0.f, {{0, 90.f}}}}, {0.f, 0.f}, 0},
        FCatchCase{"DuringTheCountdownNothing", EGameStep::SETUP, {{0.f, {{0, 90.f}}}}, {0.f, 0.f}, 0},
        FCatchCase{"OncePlayStoppedNothing", EGameStep::END_GAME, {{0.f, {{0, 90.f}}}}, {0.f, 0.f}, 0},
        // Caught, touched again while it rests, then once the rest is over.
        FCatchCase{"ItRestsAfterACatch",
                   EGameStep::IN_GAME,
                   {{0.f, {{0, 90.f}}}, {0.5f, {{1, 90.f}}}, {1.2f, {{1, 90.f}}}},
                   {1.f, 1.f},
                   2},
        FCatchCase{"TwoAtOnceScoreOnceTheNearerOne", EGameStep::IN_GAME, {{0.f, {{0, 95.f}, {1, 80.f}}}}, {0.f, 1.f}, 1},
        FCatchCase{"TwoAtOnceTheOtherWayRound", EGameStep::IN_GAME, {{0.f, {{0, 80.f}, {1, 95.f}}}}, {1.f, 0.f}, 1}),
    [](const auto& Info) { return std::string(Info.param.Name); });
