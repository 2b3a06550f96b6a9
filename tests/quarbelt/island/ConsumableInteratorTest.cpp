// Using the held consumable: the behaviour runs on the server and on every
// machine, and a cool-down follows.
#include <gtest/gtest.h>

#include <cmath>

#include "quarbelt/island/Consumables.h"
#include "support/IslandTestEnv.h"

namespace {
class UTestCountingBehaviour : public UConsumableBehaviour {
 public:
  QB_CLASS(UTestCountingBehaviour, UConsumableBehaviour)
  int Server = 0, Clients = 0;
  FConsumableUsageContext Last;

 protected:
  void OnConsumedOnServer(const FConsumableUsageContext& C) override {
    ++Server;
    Last = C;
  }
  void OnConsumedOnClients(const FConsumableUsageContext&) override { ++Clients; }
};

class Consume : public ::testing::Test {
 protected:
  void SetUp() override {
    FEngineBoot::Start();
    ASSERT_TRUE(Island.Ok);
    PS = Island.Player();
    APawn* Pawn = Island.World()->GetFirstPlayerController()->GetPawn();
    ASSERT_TRUE(PS && Pawn);
    Comp = NewObject<UConsumableInteratorComponent>(Pawn);
    Comp->RegisterComponent();
    Catalogue = GEngine->GetEngineSubsystem<UConsumableDefinitionManagerSubsystem>();
  }
  qbtest::FStandaloneIsland Island;
  AIslandPlayerState* PS = nullptr;
  UConsumableInteratorComponent* Comp = nullptr;
  UConsumableDefinitionManagerSubsystem* Catalogue = nullptr;
};
}  // namespace

QB_IMPLEMENT_CLASS_NAMED(UTestCountingBehaviour, "TestCountingBehaviour", "/Game/Tests", CLASS_None) {}

TEST_F(Consume, ACoolDownOfThreeSecondsBlocksASecondUseUntilItRunsOut) {
  UConsumableDefinition* Def = Catalogue->GetConsumableDefinitionById("SpeedBoost_C");
  ASSERT_NE(Def, nullptr);
  EXPECT_FLOAT_EQ(Def->CoolDown, 3.f);
  auto* Counter = NewObject<UTestCountingBehaviour>(GetTransientPackage());
  TObjectPtr<UConsumableBehaviour> Old = Def->ConsumableBehaviour;
  Def->ConsumableBehaviour = Counter;

  Comp->ServerConsumeConsumable();  // nothing held yet
  EXPECT_EQ(Counter->Server, 0);
  PS->ServerChangeConsumable("speedboost_c");
  Comp->ServerConsumeConsumable();
  EXPECT_EQ(Counter->Server, 1);
  EXPECT_EQ(Counter->Clients, 1);
  EXPECT_EQ(Counter->Last.World.Get(), Island.World());
  EXPECT_EQ(Counter->Last.DinoUser.Get(), Comp->GetOwner());
  Island.Step(60);  // 1 s
  EXPECT_NEAR(Comp->GetCdPercent(), 2.f / 3.f, 0.02f);
  Comp->ServerConsumeConsumable();  // still cooling down
  EXPECT_EQ(Counter->Server, 1);
  Island.Step(125);
  EXPECT_LE(Comp->GetCdPercent(), 0.f);
  Comp->ServerConsumeConsumable();  // again, without being granted again
  EXPECT_EQ(Counter->Server, 2);
  EXPECT_EQ(PS->GetActiveConsumableId(), "speedboost_c");
  Def->ConsumableBehaviour = Old;
}

TEST_F(Consume, ACoolDownOfZeroNeverGivesANaNPercentage) {
  PS->ServerChangeConsumable("firecracker_c");
  Comp->ServerConsumeConsumable();  // the debug behaviour: only the cool-down starts
  EXPECT_FLOAT_EQ(Comp->ConsumableCooldownMax, 0.f);
  for (int i = 0; i < 3; ++i) {
    Island.Step();
    EXPECT_TRUE(std::isfinite(Comp->GetCdPercent()));
    EXPECT_FLOAT_EQ(Comp->GetCdPercent(), 0.f);
  }
}
