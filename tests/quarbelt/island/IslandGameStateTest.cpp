// The claim rule and claims on the island game state (server side).
#include <gtest/gtest.h>

#include "support/IslandTestEnv.h"

namespace {
// Builds delivery tasks by hand, puts them on the game state with SetTasks and checks what one
// player may claim and what a claim changes. Task gives each a fresh Id, by which later calls find
// it, and Upgrade makes the reward that brings the tier rule into play. The Claims fixture holds
// the game state and player, and counts claim events, so a test can tell a refused claim from one
// that went through. The player's resources and upgrades must be in place before the check or
// claim that depends on them.
FDeliveryTask Task(std::vector<FResourceCount> Asked, FReward Reward = {}) {
  FDeliveryTask T;
  T.Id = FGuid::NewGuid();
  T.ResourcesAsked = std::move(Asked);
  T.Reward = std::move(Reward);
  return T;
}
FReward Upgrade(const char* Id, EUpgradeTier Tier) {
  FReward R;
  R.DinoUpgrade = {Id, Tier};
  return R;
}

class Claims : public ::testing::Test {
 protected:
  void SetUp() override {
    FEngineBoot::Start();
    ASSERT_TRUE(Island.Ok);
    GS = Island.GameState();
    PS = Island.Player();
    ASSERT_TRUE(GS && PS);
    GS->OnClaimedTasksChanged.AddLambda([this] { ++ClaimEvents; });
  }
  int32 Stored(const std::string& Id) { return PS->FindOrAddResourceCount(Id).Count; }
  qbtest::FStandaloneIsland Island;
  AIslandGameState* GS = nullptr;
  AIslandPlayerState* PS = nullptr;
  int ClaimEvents = 0;
};
}  // namespace

TEST_F(Claims, TheRuleAnswersInItsOrderOfPrecedence) {
  FReward Energy;
  Energy.RewardedEnergyAmount = 60;
  FDeliveryTask Pay = Task({{"wood_r", 3}}, Energy);
  // Two refusals fit this task: the player has neither resource and already owns speed_u at Mk2.
  // The answer therefore shows which rule comes first.
  FDeliveryTask Costly = Task({{"iron_r", 1}, {"stone_r", 1}}, Upgrade("speed_u", utMk2));
  // Asks for nothing, so only the upgrade rule can refuse it. The capitals show that upgrade Ids
  // match whatever their case.
  FDeliveryTask SameTier = Task({}, Upgrade("SPEED_U", utMk2));
  FDeliveryTask Higher = Task({}, Upgrade("speed_u", utMk3));
  GS->SetTasks({Pay, Costly, SameTier, Higher});
  PS->ServerAddResourceById("wood_r", 3);
  PS->ServerAddUpgrade({"speed_u", utMk2});

  struct Case {
    const char* Name;
    FGuid Id;
    AIslandPlayerState* Who;
    EClaimTaskResult Expected;
  };
  for (const Case& C : {Case{"no player", Pay.Id, nullptr, EClaimTaskResult::Unknown},
                        Case{"no such task", FGuid::NewGuid(), PS, EClaimTaskResult::Unknown},
                        Case{"short of resources, before the upgrade rule", Costly.Id, PS, EClaimTaskResult::NotEnoughResources},
                        Case{"owned at that tier", SameTier.Id, PS, EClaimTaskResult::UpgradeAlreadyAcquired},
                        Case{"a higher tier", Higher.Id, PS, EClaimTaskResult::OK},
                        Case{"exactly enough", Pay.Id, PS, EClaimTaskResult::OK}})
    EXPECT_EQ(GS->CheckClaimTask(C.Id, C.Who), C.Expected) << C.Name;
  // The check only reads: the kinds it asked about and the player lacks get no entries.
  auto Counts = PS->GetResourceCounts();
  // The whole list is compared, because a count read through Stored would not show whether an
  // empty entry had been added.
  EXPECT_EQ(Counts, (std::vector<FResourceCount>{{"wood_r", 3}}));
  EXPECT_EQ(GS->CheckCurrentPlayerClaimTask(Pay.Id), EClaimTaskResult::OK);
  EXPECT_EQ(GS->CheckCurrentPlayerClaimTask(FGuid::NewGuid()), EClaimTaskResult::Unknown);

  GS->ServerClaimTask(Pay.Id, PS);
  EXPECT_EQ(Stored("wood_r"), 0);
  EXPECT_EQ(PS->GetEnergyCount(), 60);
  EXPECT_EQ(ClaimEvents, 1);
  // The player now has 0 of the 3 wood asked, yet the answer is AlreadyClaimed, so that rule comes
  // before the one on resources.
  EXPECT_EQ(GS->CheckClaimTask(Pay.Id, PS), EClaimTaskResult::AlreadyClaimed);
  // Refilled so that the second claim could be paid for and only the claim record stands in its
  // way.
  PS->ServerAddResourceById("wood_r", 3);
  GS->ServerClaimTask(Pay.Id, PS);  // already claimed: nothing
  EXPECT_EQ(Stored("wood_r"), 3);
  EXPECT_EQ(PS->GetEnergyCount(), 60);
  EXPECT_EQ(ClaimEvents, 1);
}

TEST_F(Claims, RefusedClaimsChangeNothing) {
  FDeliveryTask T = Task({{"wood_r", 2}}, Upgrade("backpack_u", utMk1));
  GS->SetTasks({T});
  PS->ServerAddResourceById("wood_r", 1);
  // One wood of the two asked is too little, and nothing may be taken in part: the wood, upgrades,
  // claim record and event count must all stay as they were.
  GS->ServerClaimTask(T.Id, PS);
  GS->ServerClaimTask(T.Id, nullptr);
  EXPECT_EQ(Stored("wood_r"), 1);
  EXPECT_TRUE(PS->GetDinoUpgrades().empty());
  EXPECT_FALSE(GS->IsTaskClaimed(T.Id));
  EXPECT_EQ(ClaimEvents, 0);
}

TEST_F(Claims, TaskListKeepsIdsUniqueAndSetTasksClearsClaims) {
  FDeliveryTask A = Task({});
  FDeliveryTask Twin = A;
  Twin.Name = "twin";
  FDeliveryTask Zero;
  // Twin shares A's Id and Zero was never given one, so only A is kept. The empty name checked
  // below shows that the first of two equal Ids wins.
  GS->SetTasks({A, Twin, Zero});
  ASSERT_EQ(GS->GetAvailableDeliveryTasks().size(), 1u);
  EXPECT_EQ(GS->GetTask(A.Id).Name, "");
  // An unknown Id yields a task whose own Id is invalid, which is how a caller can tell.
  EXPECT_FALSE(GS->GetTask(FGuid::NewGuid()).Id.IsValid());
  // A asks for no resources, so the claim succeeds with an empty store.
  GS->ServerClaimTask(A.Id, PS);
  auto Info = GS->GetAllAvailableDeliveryTasksInfo();
  ASSERT_EQ(Info.size(), 1u);
  EXPECT_TRUE(Info[0].isClaimed);
  EXPECT_EQ(Info[0].ClaimedPlayerId, PS->GetPlayerId());
  GS->RemoveTask(A.Id);
  EXPECT_TRUE(GS->GetAvailableDeliveryTasks().empty());
  EXPECT_TRUE(GS->IsTaskClaimed(A.Id));  // claim records stay
  FDeliveryTask B = Task({});
  GS->SetTasks({B});
  EXPECT_TRUE(GS->GetClaimedTasks().empty());
  Info = GS->GetAllAvailableDeliveryTasksInfo();
  ASSERT_EQ(Info.size(), 1u);
  EXPECT_FALSE(Info[0].isClaimed);
  // -1 stands for no claiming player.
  EXPECT_EQ(Info[0].ClaimedPlayerId, -1);
}
