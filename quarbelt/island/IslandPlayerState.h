/*
 * Holds the values the island's pickups and containers read and write. A drop asks
 * HasFreeInventorySlot and then calls ServerTryAddResourceToCarry; a container reads
 * GetCarriedResource, calls ServerRemoveCarryingResource and then AddResourceByElement. Each
 * server call is a pair: a plain method for callers and a virtual _Implementation that a subclass
 * can override. The list getters return copies, so editing a returned vector changes nothing here.
 */
#pragma once
// One player's island economy: stored resources, carried resources (a stack),
// energy, one consumable, upgrades with tiers and a reward waiting to be
// granted. The server changes it through the server calls below; every machine
// hears of changes through the delegates. It travels between maps in the base
// player state's island data.
#include "quarbelt/framework/modes/CustomPlayerState.h"
#include "quarbelt/framework/stats/DinoStatManagerComponent.h"

// Only pointers to these two appear below, so declaring them is enough and includers are spared
// their headers.
class UConsumableDefinition;
class UResourceElement;

class AIslandPlayerState : public ACustomPlayerState {
 public:
  QB_CLASS(AIslandPlayerState, ACustomPlayerState)
  AIslandPlayerState();

  // The payloads differ in scope: FResourceChanged and FUpgradeAdded carry a single entry, while
  // FCarryingInventoryChanged and FUpgradesChanged carry a vector.
  QB_DYNAMIC_MULTICAST_DELEGATE(FResourceChanged, FResourceCount);
  QB_DYNAMIC_MULTICAST_DELEGATE(FCarryingInventoryChanged, std::vector<std::string>);
  QB_DYNAMIC_MULTICAST_DELEGATE(FInventorySizeChanged, int32);
  QB_DYNAMIC_MULTICAST_DELEGATE(FEnergyCountChanged, int32);
  QB_DYNAMIC_MULTICAST_DELEGATE(FConsumableChanged, std::string);
  QB_DYNAMIC_MULTICAST_DELEGATE(FUpgradeAdded, FDinoUpgrade);
  QB_DYNAMIC_MULTICAST_DELEGATE(FUpgradesChanged, std::vector<FDinoUpgrade>);
  FResourceChanged OnResourceChanged;
  FCarryingInventoryChanged OnCarryingResourceChanged;
  FInventorySizeChanged OnInventorySizeChanged;
  FEnergyCountChanged OnEnergyAmountChanged;
  FConsumableChanged OnConsumableChanged;
  FUpgradeAdded OnUpgradeAdded;
  FUpgradesChanged OnUpgradesChanged;

  void BeginPlay() override;
  void CopyProperties(APlayerState* NewPlayerState) override;
  void OverrideWith(APlayerState* OldPlayerState) override;
  // LoadFromIslandPlayerDTO takes its argument by value, so the load works on its own copy and the
  // caller's Data stays as it was.
  void ReceiveTravellingIslandData(const FIslandPlayerDTO& Data) override { LoadFromIslandPlayerDTO(Data); }

  // Server calls.
  void ServerAddUpgrade(const FDinoUpgrade& NewUpgrade);
  // The _Implementation methods take structs and strings by value where the callers' methods take
  // const references, so a body owns its arguments and does not depend on the caller's objects
  // living on.
  virtual void ServerAddUpgrade_Implementation(FDinoUpgrade NewUpgrade);
  void ServerApplyUpgradeModifications();
  virtual void ServerApplyUpgradeModifications_Implementation();
  void ServerUseActiveConsumable();
  virtual void ServerUseActiveConsumable_Implementation();
  void ServerChangeConsumable(const std::string& ConsumableId);
  virtual void ServerChangeConsumable_Implementation(std::string ConsumableId);
  void ServerClaimReward(const FReward& Reward);
  virtual void ServerClaimReward_Implementation(FReward Reward);
  void ServerAddEnergy(int32 Value);
  virtual void ServerAddEnergy_Implementation(int32 Value);
  void ServerClaimSavedReward();
  virtual void ServerClaimSavedReward_Implementation();
  // Hands nothing back, so a caller that needs the id must read it from GetCarriedResource first,
  // as the container does.
  void ServerRemoveCarryingResource();
  virtual void ServerRemoveCarryingResource_Implementation();
  // Gives no result, so the caller can't tell from it whether the resource was taken; ask
  // HasFreeInventorySlot beforehand.
  void ServerTryAddResourceToCarry(const std::string& ResourceElementId);
  virtual void ServerTryAddResourceToCarry_Implementation(std::string ResourceElementId);
  void ServerRemoveResourceById(const std::string& ResourceElement, int32 count);
  virtual void ServerRemoveResourceById_Implementation(std::string ResourceElement, int32 count);
  void ServerAddResourceById(const std::string& ResourceElement, int32 count);
  virtual void ServerAddResourceById_Implementation(std::string ResourceElement, int32 count);
  void ServerAddTemporaryModifier(UStatModifier* StatModifier, float Duration);
  virtual void ServerAddTemporaryModifier_Implementation(TObjectPtr<UStatModifier> StatModifier, float Duration);

  // Queries.
  bool CanAddUpgrade(const FDinoUpgrade& NewUpgrade) const;
  bool CanUseConsumable() const;
  UConsumableDefinition* GetActiveConsumable() const;
  std::string GetActiveConsumableId() const { return ActiveConsumableId; }
  // The last entry is the one a container takes first.
  std::vector<std::string> GetCarriedResource() const { return CarriedResources; }
  std::vector<FDinoUpgrade> GetDinoUpgrades() const { return Upgrades; }
  int32 GetEnergyCount() const { return EnergyAmount; }
  UResourceElement* GetFirstCarriedResource() const;
  int32 GetInventorySize() const;
  FReward GetRewardClaimable() const { return RewardClaimable; }
  // The cast keeps the comparison signed, so a size of 0 or less means no room; an unsigned one
  // would read -1 as a huge limit. With a size of 3, two carried resources leave a slot and three
  // do not.
  bool HasFreeInventorySlot() const { return int32(CarriedResources.size()) < GetInventorySize(); }
  FName GetPlayerStartName() const { return PlayerStartName; }
  // Check the result for null: GetValid also gives null for a component that is being destroyed.
  UDinoStatManagerComponent* GetStatManager() const { return GetValid(StatManagerComponent); }

  // Native operations.
  void AddResourceByElement(UResourceElement* Element, int32 Count);
  std::vector<FResourceCount> GetResourceCounts() const { return ResourceCounts; }
  FResourceCount& FindOrAddResourceCount(const std::string& Id);
  // The stored count of that id (exact match), 0 without an entry; adds none.
  int32 GetStoredResourceCount(const std::string& Id) const;
  FIslandPlayerDTO GetPlayerDTO() const;
  void LoadFromIslandPlayerDTO(FIslandPlayerDTO Data);
  // Server-side code (a minigame's result) stores the reward granted on return.
  void SetRewardClaimable(const FReward& Reward) { RewardClaimable = Reward; }

  TObjectPtr<UDinoStatManagerComponent> StatManagerComponent;

 protected:
  // These take no arguments and can only speak of what the object already holds, so store the new
  // value before calling one.
  void FireResourceUpdatedEvent();
  void FireCarryingResourceChanged();
  void FireUpgradeChanged();
  void FireEnergyCountChanged();
  void FireConsumableChanged();
  void FireInventorySizeChanged();
  void OnDynamicStatsUpdated();

  // Adding an entry can move the others in memory, so don't keep a reference to an entry across a
  // call that may add one.
  std::vector<FResourceCount> ResourceCounts;
  // One entry per occupied slot: the size of this vector is what HasFreeInventorySlot holds
  // against the inventory size.
  std::vector<std::string> CarriedResources;
  // Holds one reward at a time; SetRewardClaimable replaces it whole and does not merge.
  FReward RewardClaimable;
  std::vector<FDinoUpgrade> Upgrades;
  int32 EnergyAmount = 0;
  std::string ActiveConsumableId;
  FName PlayerStartName;
};
