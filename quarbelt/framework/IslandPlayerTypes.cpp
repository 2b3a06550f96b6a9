/*
 * Registers the tier enum and the island economy structs with the reflection system, so their
 * fields can be reached by name. The structs nest: a player DTO holds resource counts, upgrades
 * and one reward, and a reward again holds resource counts and one upgrade. The defaulted
 * comparisons in the header cover a new field by themselves, but this registration does not: a new
 * field needs its own Property line here.
 */
#include "quarbelt/framework/IslandPlayerTypes.h"

QB_IMPLEMENT_ENUM(EUpgradeTier, QB_PACKAGE_GAME, utMk1, utMk2, utMk3, utMAX)

// Content may only read these (BlueprintReadOnly); FDinoUpgrade is read-write.
static constexpr uint32 ReadOnly = CPF_Edit | CPF_BlueprintVisible | CPF_BlueprintReadOnly;

QB_IMPLEMENT_STRUCT(FResourceCount, QB_PACKAGE_GAME) {
  S.Property("ResourceElementId", &FResourceCount::ResourceElementId, ReadOnly);
  S.Property("Count", &FResourceCount::Count, ReadOnly);
}

QB_IMPLEMENT_STRUCT(FDinoUpgrade, QB_PACKAGE_GAME) {
  S.Property("UpgradeId", &FDinoUpgrade::UpgradeId, CPF_Edit | CPF_BlueprintVisible);
  S.Property("CurrentTier", &FDinoUpgrade::CurrentTier, CPF_Edit | CPF_BlueprintVisible);
}

QB_IMPLEMENT_STRUCT(FReward, QB_PACKAGE_GAME) {
  S.Property("RewardedResourcesIds", &FReward::RewardedResourcesIds, ReadOnly);
  S.Property("RewardedConsumableId", &FReward::RewardedConsumableId, ReadOnly);
  S.Property("RewardedEnergyAmount", &FReward::RewardedEnergyAmount, ReadOnly);
  S.Property("DinoUpgrade", &FReward::DinoUpgrade, ReadOnly);
}

QB_IMPLEMENT_STRUCT(FIslandPlayerDTO, QB_PACKAGE_GAME) {
  S.Property("ResourceCounts", &FIslandPlayerDTO::ResourceCounts, ReadOnly);
  // Unlike ResourceCounts, this list repeats an id for each unit: three units of one resource are
  // three entries, not one with a count of three.
  S.Property("CarriedResources", &FIslandPlayerDTO::CarriedResources, ReadOnly);
  S.Property("Upgrades", &FIslandPlayerDTO::Upgrades, ReadOnly);
  S.Property("EnergyAmount", &FIslandPlayerDTO::EnergyAmount, ReadOnly);
  S.Property("PlayerStartName", &FIslandPlayerDTO::PlayerStartName, ReadOnly);
  S.Property("Reward", &FIslandPlayerDTO::Reward, ReadOnly);
  S.Property("ActiveConsumableId", &FIslandPlayerDTO::ActiveConsumableId, ReadOnly);
}
