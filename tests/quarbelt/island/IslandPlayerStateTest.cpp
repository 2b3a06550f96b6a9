// One player's island economy on the server: stores, carrying, upgrades,
// consumables, rewards and the travelling copy.
#include <gtest/gtest.h>

#include "quarbelt/island/Consumables.h"
#include "quarbelt/island/ResourceElementManagerSubsystem.h"
#include "support/IslandTestEnv.h"

namespace {
class IslandPlayer : public ::testing::Test {
 protected:
  // The listeners are attached once the player exists, so the logs hold only what is broadcast
  // from here on, not what happened while the island started.
  void SetUp() override {
    FEngineBoot::Start();
    ASSERT_TRUE(Island.Ok);
    PS = Island.Player();
    ASSERT_NE(PS, nullptr);
    Resources = GEngine->GetEngineSubsystem<UResourceElementManagerSubsystem>();
    PS->OnResourceChanged.AddLambda([this](FResourceCount C) { ResourceEvents.push_back(C); });
    PS->OnCarryingResourceChanged.AddLambda([this](std::vector<std::string> C) { CarryEvents.push_back(C); });
    PS->OnEnergyAmountChanged.AddLambda([this](int32 E) { EnergyEvents.push_back(E); });
    PS->OnUpgradesChanged.AddLambda([this](std::vector<FDinoUpgrade>) { ++UpgradeEvents; });
  }
  // Matches the id exactly, letter case included. A missing line gives -9999 because 0 and small
  // negative numbers are possible counts and would hide the difference.
  int32 Stored(const std::string& Id) {
    for (const FResourceCount& C : PS->GetResourceCounts())
      if (C.ResourceElementId == Id) return C.Count;
    return -9999;
  }
  qbtest::FStandaloneIsland Island;
  AIslandPlayerState* PS = nullptr;
  UResourceElementManagerSubsystem* Resources = nullptr;
  std::vector<FResourceCount> ResourceEvents;
  std::vector<std::vector<std::string>> CarryEvents;
  std::vector<int32> EnergyEvents;
  int UpgradeEvents = 0;
};
}  // namespace

TEST_F(IslandPlayer, CarryingIsAStackBoundedByCapacityAndTheCatalogue) {
  // The capacity of a player without upgrades, which the next steps fill exactly.
  EXPECT_EQ(PS->GetInventorySize(), 3);
  PS->ServerTryAddResourceToCarry("Wood_R");
  PS->ServerTryAddResourceToCarry("stone_r");
  PS->ServerTryAddResourceToCarry("not_a_resource");  // refused: unknown kind
  // "Wood_R" comes back as "wood_r": carrying looks the id up without regard to case and keeps the
  // catalogue's spelling.
  EXPECT_EQ(PS->GetCarriedResource(), (std::vector<std::string>{"wood_r", "stone_r"}));
  // The "first" carried resource is the top of the stack, so it is the one added last.
  EXPECT_EQ(PS->GetFirstCarriedResource(), Resources->GetResourceElementById("stone_r"));
  PS->ServerTryAddResourceToCarry("iron_r");
  EXPECT_FALSE(PS->HasFreeInventorySlot());
  // Remembers how many broadcasts there were, so that the refused add can be shown to make none.
  size_t Before = CarryEvents.size();
  PS->ServerTryAddResourceToCarry("crystal_r");  // full: nothing, no broadcast
  EXPECT_EQ(CarryEvents.size(), Before);
  EXPECT_EQ(PS->GetCarriedResource().size(), 3u);
  PS->ServerRemoveCarryingResource();
  EXPECT_EQ(PS->GetCarriedResource(), (std::vector<std::string>{"wood_r", "stone_r"}));
  // Two resources are left, so the first two of these removals empty the stack and the third meets
  // an empty one.
  PS->ServerRemoveCarryingResource();
  PS->ServerRemoveCarryingResource();
  PS->ServerRemoveCarryingResource();  // empty: still announces the empty list
  EXPECT_TRUE(CarryEvents.back().empty());
  EXPECT_EQ(PS->GetFirstCarriedResource(), nullptr);
}

TEST_F(IslandPlayer, StoredCountsMatchIdsExactlyAndMayGoNegative) {
  PS->ServerAddResourceById("wood_r", 2);
  EXPECT_EQ(Stored("wood_r"), 2);
  // 2 - 5 gives -3: removal neither stops at zero nor refuses, so callers must check the stock
  // beforehand.
  PS->ServerRemoveResourceById("wood_r", 5);
  EXPECT_EQ(Stored("wood_r"), -3);
  // Adding by id does no case folding, so "Wood_R" gets a line of its own beside "wood_r", making
  // two.
  PS->ServerAddResourceById("Wood_R", 1);
  EXPECT_EQ(PS->GetResourceCounts().size(), 2u);
  PS->AddResourceByElement(Resources->GetResourceElementById("STONE_R"), 1);  // deposits use the catalogue's id
  EXPECT_EQ(Stored("stone_r"), 1);
  // A null element is ignored. The lines stay at three, wood_r, Wood_R and stone_r, and the last
  // event is still the one for stone_r.
  PS->AddResourceByElement(nullptr, 1);
  EXPECT_EQ(PS->GetResourceCounts().size(), 3u);
  ASSERT_FALSE(ResourceEvents.empty());
  EXPECT_EQ(ResourceEvents.back().ResourceElementId, "stone_r");
}

TEST_F(IslandPlayer, UpgradesOnlyClimbAndIgnoreLetterCase) {
  // Everything below is measured against this owned Mk2.
  PS->ServerAddUpgrade({"speed_u", utMk2});
  struct Case {
    FDinoUpgrade U;
    bool Can;
  };
  // In order: a lower tier, the same tier in other letters, a higher tier, an empty id, and an
  // upgrade not owned yet. CanAddUpgrade changes nothing, so all cases see the same state.
  for (Case C : {Case{{"speed_u", utMk1}, false}, {{"SPEED_U", utMk2}, false}, {{"speed_u", utMk3}, true},
                 {{"", utMk3}, false}, {{"backpack_u", utMk1}, true}})
    EXPECT_EQ(PS->CanAddUpgrade(C.U), C.Can) << C.U.UpgradeId << int(C.U.CurrentTier);
  int Before = UpgradeEvents;
  PS->ServerAddUpgrade({"speed_u", utMk1});
  EXPECT_EQ(UpgradeEvents, Before);
  PS->ServerAddUpgrade({"Speed_U", utMk3});
  // "Speed_U" raised the owned entry instead of adding a second one.
  ASSERT_EQ(PS->GetDinoUpgrades().size(), 1u);
  EXPECT_EQ(PS->GetDinoUpgrades()[0].CurrentTier, utMk3);
  // Every change restates every owned upgrade.
  std::vector<std::string> Added;
  PS->OnUpgradeAdded.AddLambda([&](FDinoUpgrade U) { Added.push_back(U.UpgradeId); });
  PS->ServerAddUpgrade({"backpack_u", utMk1});
  // speed_u was not touched by this call but is announced too, and first, in the order of
  // ownership. Listeners can't take this event to mean a new upgrade.
  EXPECT_EQ(Added, (std::vector<std::string>{"speed_u", "backpack_u"}));
}

TEST_F(IslandPlayer, ARewardGrantsEachPartAndConsumablesMustBeKnown) {
  // Owned beforehand so that the upgrade in the first reward is refused, which must not hold back
  // its resources.
  PS->ServerAddUpgrade({"backpack_u", utMk1});
  FReward R;
  R.RewardedEnergyAmount = 0;
  R.RewardedResourcesIds = {{"wood_r", 2}, {"iron_r", 1}};
  R.DinoUpgrade = {"backpack_u", utMk1};  // already owned at this tier
  PS->ServerClaimReward(R);
  EXPECT_EQ(Stored("wood_r"), 2);
  EXPECT_EQ(Stored("iron_r"), 1);
  // A reward of zero energy does not broadcast an energy change.
  EXPECT_TRUE(EnergyEvents.empty());
  EXPECT_EQ(PS->GetActiveConsumableId(), "");
  // Cleared so that the second reward doesn't grant the first one's resources again.
  R = {};
  R.RewardedEnergyAmount = 40;
  R.RewardedConsumableId = "no_such_consumable";
  PS->ServerClaimReward(R);
  // The energy is granted although the consumable in the same reward is unknown: each part is
  // judged alone.
  EXPECT_EQ(PS->GetEnergyCount(), 40);
  EXPECT_EQ(PS->GetActiveConsumableId(), "");
  EXPECT_FALSE(PS->CanUseConsumable());
  PS->ServerChangeConsumable("speedboost_c");
  EXPECT_TRUE(PS->CanUseConsumable());
  EXPECT_NE(PS->GetActiveConsumable(), nullptr);
}

TEST_F(IslandPlayer, TheSavedRewardIsGrantedOnceAndTheEconomyTravels) {
  FIslandPlayerDTO In;
  In.ResourceCounts = {{"wood_r", 4}};
  In.CarriedResources = {"stone_r"};
  In.Upgrades = {{"backpack_u", utMk1}};
  In.EnergyAmount = 10;
  In.PlayerStartName = FName("Start2");
  In.ActiveConsumableId = "firecracker_c";
  // The saved player carries an unclaimed reward that touches each part of the economy, so every
  // value below differs from the one loaded.
  In.Reward.RewardedEnergyAmount = 5;
  In.Reward.RewardedResourcesIds = {{"wood_r", 1}};
  In.Reward.DinoUpgrade = {"backpack_u", utMk2};
  In.Reward.RewardedConsumableId = "speedboost_c";
  PS->LoadFromIslandPlayerDTO(In);
  // Loading grants the saved reward at once: 10 + 5 energy here, 4 + 1 wood next, and the reward's
  // consumable replaces the saved one.
  EXPECT_EQ(PS->GetEnergyCount(), 15);
  EXPECT_EQ(Stored("wood_r"), 5);
  EXPECT_EQ(PS->GetActiveConsumableId(), "speedboost_c");
  EXPECT_EQ(PS->GetDinoUpgrades()[0].CurrentTier, utMk2);
  EXPECT_EQ(PS->GetInventorySize(), 5);  // the stats followed the upgrade
  // The reward is emptied once granted, and that is what makes the later claims harmless.
  EXPECT_EQ(PS->GetRewardClaimable(), FReward{});
  PS->ServerClaimSavedReward();  // as the day start does again: nothing more
  PS->ServerClaimSavedReward();
  EXPECT_EQ(PS->GetEnergyCount(), 15);
  FIslandPlayerDTO Out = PS->GetPlayerDTO();
  EXPECT_EQ(Out.CarriedResources, In.CarriedResources);
  EXPECT_EQ(Out.PlayerStartName, FName("Start2"));
  EXPECT_EQ(Out.Reward, FReward{});

  // The travel copy hands the live economy on, and a returning player gets it back.
  auto* Next = Island.World()->SpawnActor<AIslandPlayerState>();
  ASSERT_NE(Next, nullptr);
  PS->CopyProperties(Next);
  EXPECT_EQ(Next->GetPlayerDTO(), Out);
  EXPECT_EQ(Next->GetIslandData(), Out);
  auto* Returning = Island.World()->SpawnActor<AIslandPlayerState>();
  // The direction is reversed here: CopyProperties writes into its argument, while OverrideWith
  // reads from it.
  Returning->OverrideWith(Next);
  EXPECT_EQ(Returning->GetEnergyCount(), 15);
  EXPECT_EQ(Returning->GetDinoUpgrades(), Out.Upgrades);
}

TEST_F(IslandPlayer, EnergyIsUnboundedButNeverWraps) {
  PS->ServerAddEnergy(-5);
  EXPECT_EQ(PS->GetEnergyCount(), -5);
  // -5 + 2147483647 is 2147483642, which still fits. The second add would overflow and stops at
  // INT32_MAX instead.
  PS->ServerAddEnergy(INT32_MAX);
  PS->ServerAddEnergy(INT32_MAX);
  EXPECT_EQ(PS->GetEnergyCount(), INT32_MAX);
  EXPECT_EQ(EnergyEvents.back(), INT32_MAX);
}
