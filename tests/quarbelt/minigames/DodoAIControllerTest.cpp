// The dodo's flight rule as the players come and go: it flees from the
// closest player within 500, takes the closest one over, and calms down only
// when every player with a pawn is further than 1000.
#include <gtest/gtest.h>

#include "engine/gameframework/Character.h"
#include "engine/gameframework/GameStateBase.h"
#include "engine/gameframework/PlayerState.h"
#include "quarbelt/minigames/DodoAIController.h"
#include "support/WorldTestEnv.h"

namespace {
// Each test places three player pawns at chosen distances from a stationary dodo, ticks the dodo's
// controller by hand, then reads the outcome from the controller, its blackboard and the walk
// speed. Nothing resets between frames, so a frame's result depends on those before it. Tests that
// check the flight state call UseBlackboard first; one leaves it out on purpose to see what still
// works without it.
class DodoAIControllerTest : public qbtest::FWorldTest {
 public:
  void SetUp() override {
    FWorldTest::SetUp();
    GS = World->SpawnActor<AGameStateBase>();
    World->SetGameState(GS);
    Dodo = World->SpawnActor<ACharacter>(nullptr, DodoAt);
    Ctrl = World->SpawnActor<ADodoAIController>();
    Ctrl->Possess(Dodo);
    for (int i = 0; i < 3; ++i) Players.push_back(AddPlayer(true));
  }
  // Without a pawn the player still joins the game state's list but returns null and stays out of
  // Players, so Frame never moves it. A pawn starts 5000 away, beyond both thresholds.
  APawn* AddPlayer(bool bWithPawn) {
    auto* C = World->SpawnActor<AController>();
    C->InitPlayerState();
    GS->AddPlayerState(C->GetPlayerState());
    if (!bWithPawn) return nullptr;
    auto* P = World->SpawnActor<APawn>(nullptr, DodoAt + FVector(5000, 0, 0));
    C->Possess(P);
    return P;
  }
  void UseBlackboard() {
    auto* Asset = NewObject<UBlackboardData>();
    Asset->Keys = {{"IsEscaping", EBlackboardKeyType::Bool},
                   {"PlayerToEscape", EBlackboardKeyType::Object},
                   {"Target", EBlackboardKeyType::Vector}};
    UBlackboardComponent* Out = nullptr;
    ASSERT_TRUE(Ctrl->UseBlackboard(Asset, Out));
    BB = Out;
  }
  // Puts each player at that distance from the dodo (a negative one: far off) and runs one frame.
  void Frame(std::vector<float> Distances) {
    for (size_t i = 0; i < Players.size(); ++i) {
      const float D = i < Distances.size() && Distances[i] >= 0.f ? Distances[i] : 5000.f;
      // Offsetting along one axis from whole coordinates makes the distance exactly D, which lets
      // the tests compare floats for equality at 500 and 1000.
      Players[i]->SetActorLocation(DodoAt + FVector(0, D, 0));
    }
    Ctrl->Tick(1.f / 60.f);
  }
  float WalkSpeed() const { return Dodo->GetCharacterMovement()->MaxWalkSpeed; }

  const FVector DodoAt{100, 200, 50};
  AGameStateBase* GS = nullptr;
  ACharacter* Dodo = nullptr;
  ADodoAIController* Ctrl = nullptr;
  UBlackboardComponent* BB = nullptr;
  std::vector<APawn*> Players;
};
}  // namespace

TEST_F(DodoAIControllerTest, FleesFromTheClosestPlayerUntilEveryoneIsFar) {
  UseBlackboard();
  // A speed that is neither 300 nor 40, so the values checked below must have been written by the
  // controller.
  Dodo->GetCharacterMovement()->MaxWalkSpeed = 123.f;
  struct FStep {
    const char* What;
    std::vector<float> Distances;
    bool bEscaping;
    int FleeFrom;  // index into Players, -1: none
    float Closest;
  };
  // The order matters because the closest distance carries over: 499 drops to 450, 480 does not
  // beat it, and 900 neither beats it nor passes 1000. Only the step with everyone at 1001 puts it
  // back to 500, which the last step then meets exactly.
  const FStep Steps[] = {
      {"all far: calm", {5000, 5000, 5000}, false, -1, 500.f},
      {"one at 499 starts a flight", {499, -1, -1}, true, 0, 499.f},
      {"a second at 450 takes over", {499, 450, -1}, true, 1, 450.f},
      {"a third at 480 does not", {499, 450, 480}, true, 1, 450.f},
      {"backing off to 900 keeps it fleeing", {900, 900, 900}, true, 1, 450.f},
      {"exactly 1000 is not far", {1001, 1000, 1001}, true, 1, 450.f},
      {"everyone past 1000 calms it", {1001, 1001, 1001}, false, -1, 500.f},
      {"exactly at the closest distance starts one", {-1, -1, 500}, true, 2, 500.f},
  };
  for (const FStep& S : Steps) {
    SCOPED_TRACE(S.What);
    Frame(S.Distances);
    EXPECT_EQ(BB->GetValueAsBool("IsEscaping"), S.bEscaping);
    EXPECT_EQ(Ctrl->isEscaping, S.bEscaping);
    EXPECT_EQ(BB->GetValueAsObject("PlayerToEscape"), S.FleeFrom >= 0 ? Players[size_t(S.FleeFrom)] : nullptr);
    EXPECT_EQ(Ctrl->closestDistance, S.Closest);
    EXPECT_EQ(Ctrl->players.size(), 3u);
  }
  EXPECT_EQ(WalkSpeed(), 300.f);
  // The last step left the dodo fleeing, so this empty frame, with everyone at 5000, ends that
  // flight.
  Frame({});
  EXPECT_EQ(WalkSpeed(), 40.f);
  EXPECT_EQ(BB->GetValueAsVector("Target"), Dodo->GetActorLocation()) << "it stays where it calmed down";
}

TEST_F(DodoAIControllerTest, APlayerWithoutAPawnDoesNotKeepTheDodoFleeing) {
  UseBlackboard();
  AddPlayer(false);
  Frame({300});
  ASSERT_TRUE(BB->GetValueAsBool("IsEscaping"));
  Frame({});
  EXPECT_FALSE(BB->GetValueAsBool("IsEscaping"));
  // The fourth player is counted, yet did not hold up the calming.
  EXPECT_EQ(Ctrl->players.size(), 4u);
  EXPECT_EQ(WalkSpeed(), 40.f);
}

TEST_F(DodoAIControllerTest, WithoutABlackboardOnlyTheClosestDistanceFollows) {
  Dodo->GetCharacterMovement()->MaxWalkSpeed = 123.f;
  Frame({450});
  Frame({});
  EXPECT_EQ(Ctrl->closestDistance, 450.f) << "never reset";
  EXPECT_FALSE(Ctrl->isEscaping);
  EXPECT_EQ(WalkSpeed(), 123.f);
  Ctrl->UnPossess();
  // Had this frame been processed, 100 would have replaced 450.
  Frame({100});
  EXPECT_EQ(Ctrl->closestDistance, 450.f) << "no pawn: the frame is skipped";
}
