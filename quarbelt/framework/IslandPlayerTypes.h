#pragma once
// The value types that carry a player's island economy between objects and
// maps: counted resources, upgrades with tiers, rewards and the whole island
// inventory that travels in the player state.
#include "quarbelt/framework/QuarbeltModule.h"

enum EUpgradeTier : uint8 { utMk1 = 0, utMk2 = 1, utMk3 = 2, utMAX = 3 };
QB_DECLARE_ENUM(EUpgradeTier)

struct FResourceCount {
  QB_STRUCT(FResourceCount)
  std::string ResourceElementId;  // lower-case id from the resource catalogue
  int32 Count = 0;
  bool operator==(const FResourceCount&) const = default;
};

struct FDinoUpgrade {
  QB_STRUCT(FDinoUpgrade)
  std::string UpgradeId;
  EUpgradeTier CurrentTier = utMk1;
  bool operator==(const FDinoUpgrade&) const = default;
};

struct FReward {
  QB_STRUCT(FReward)
  std::vector<FResourceCount> RewardedResourcesIds;
  std::string RewardedConsumableId;  // empty: none
  int32 RewardedEnergyAmount = 0;
  FDinoUpgrade DinoUpgrade;  // empty UpgradeId: none
  bool operator==(const FReward&) const = default;
};

struct FIslandPlayerDTO {
  QB_STRUCT(FIslandPlayerDTO)
  std::vector<FResourceCount> ResourceCounts;
  std::vector<std::string> CarriedResources;  // one id per carried unit, in pick-up order
  std::vector<FDinoUpgrade> Upgrades;
  int32 EnergyAmount = 0;
  FName PlayerStartName;
  FReward Reward;  // earned outside the island, not granted yet
  std::string ActiveConsumableId;
  bool operator==(const FIslandPlayerDTO&) const = default;
};
