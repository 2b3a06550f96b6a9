/*
 * Tests the player inventory structs as plain values: copies are independent, defaults are empty,
 * and a filled inventory comes back equal from both bytes and JSON. The last test looks the types
 * up in the registry by name.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "quarbelt/framework/IslandPlayerTypes.h"

TEST(IslandPlayerTypes, ACopySharesNothingWithItsSource) {
  FIslandPlayerDTO Source;
  Source.ResourceCounts = {{"wood", 3}};
  Source.CarriedResources = {"stone"};
  Source.Upgrades = {{"speed", utMk2}};
  Source.Reward.RewardedResourcesIds = {{"gold", 1}};
  Source.ActiveConsumableId = "potion";

  FIslandPlayerDTO Copy = Source;
  // The edits write to an element, grow a list, clear one and append to a string, so storage
  // shared by any of these members would show in Source.
  Copy.ResourceCounts[0].Count = 99;
  Copy.CarriedResources.push_back("wood");
  Copy.Upgrades[0].CurrentTier = utMk3;
  Copy.Reward.RewardedResourcesIds.clear();
  Copy.ActiveConsumableId += "x";

  EXPECT_EQ(Source.ResourceCounts[0].Count, 3);
  EXPECT_EQ(Source.CarriedResources.size(), 1u);
  EXPECT_EQ(Source.Upgrades[0].CurrentTier, utMk2);
  EXPECT_EQ(Source.Reward.RewardedResourcesIds.size(), 1u);
  EXPECT_EQ(Source.ActiveConsumableId, "potion");
}

TEST(IslandPlayerTypes, ADefaultRewardGivesNothing) {
  FReward R;
  EXPECT_TRUE(R.RewardedResourcesIds.empty());
  EXPECT_TRUE(R.RewardedConsumableId.empty());
  EXPECT_EQ(R.RewardedEnergyAmount, 0);
  EXPECT_TRUE(R.DinoUpgrade.UpgradeId.empty());
  // A default upgrade already reads utMk1, so the empty id, not the tier, tells it from a real
  // one.
  EXPECT_EQ(R.DinoUpgrade.CurrentTier, utMk1);
  EXPECT_TRUE(FIslandPlayerDTO().PlayerStartName.IsNone());
}

TEST(IslandPlayerTypes, TheInventoryRoundTripsThroughBytesAndJson) {
  FIslandPlayerDTO D;
  D.ResourceCounts = {{"wood", 3}, {"stone", 1}};
  D.CarriedResources = {"wood", "wood"};
  D.Upgrades = {{"roll", utMk3}};
  D.EnergyAmount = 12;
  D.PlayerStartName = "Start2";
  D.Reward.RewardedEnergyAmount = 5;
  D.Reward.DinoUpgrade = {"speed", utMk2};
  D.ActiveConsumableId = "potion";

  FArchive W;
  TPropTraits<FIslandPlayerDTO>::Write(D, W);
  FArchive R(W.GetBytes());
  FIslandPlayerDTO Back;
  ASSERT_TRUE(TPropTraits<FIslandPlayerDTO>::Read(Back, R));
  EXPECT_EQ(Back, D);

  FIslandPlayerDTO FromJson;
  ASSERT_TRUE(TPropTraits<FIslandPlayerDTO>::FromJson(FromJson, TPropTraits<FIslandPlayerDTO>::ToJson(D), {}));
  EXPECT_EQ(FromJson, D);
  // The tier is written to JSON by name, not as a number, so renaming an enumerator changes the
  // JSON.
  EXPECT_EQ(TPropTraits<FIslandPlayerDTO>::ToJson(D)["Upgrades"][0]["CurrentTier"], "utMk3");
}

TEST(IslandPlayerTypes, TheTypesAreRegisteredInTheGamePackage) {
  auto& R = FTypeRegistry::Get();
  for (const char* S : {"ResourceCount", "DinoUpgrade", "Reward", "IslandPlayerDTO"}) {
    // Structs are found by full path without their F prefix, so FReward is
    // "/Script/Quarbelt.Reward", while the enum below is found by its bare name, E included.
    UScriptStruct* St = R.FindStruct(std::string("/Script/Quarbelt.") + S);
    ASSERT_NE(St, nullptr) << S;
  }
  UEnum* Tier = R.FindEnum("EUpgradeTier");
  ASSERT_NE(Tier, nullptr);
  EXPECT_EQ(Tier->GetPackage(), "/Script/Quarbelt");
  EXPECT_EQ(*Tier->ValueByName("utMAX"), 3);
}
