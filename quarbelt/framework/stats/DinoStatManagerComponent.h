#pragma once
// A player's derived stats (walking speed, roll multiplier, inventory size,
// stun), recomputed on the server from the owner's upgrades and the timed
// modifiers, and replicated as cached values every machine reads. Whoever
// needs the stats (the island character) binds OnDynamicStatsUpdated.
#include "engine/world/ActorComponent.h"
#include "quarbelt/framework/IslandPlayerTypes.h"
#include "quarbelt/framework/stats/StatModifier.h"

class UDinoStatManagerComponent : public UActorComponent {
 public:
  QB_CLASS(UDinoStatManagerComponent, UActorComponent)
  UDinoStatManagerComponent();

  QB_DYNAMIC_MULTICAST_DELEGATE(FOnDynamicStatsUpdated);
  FOnDynamicStatsUpdated OnDynamicStatsUpdated;

  void BeginPlay() override;
  void TickComponent(float DeltaTime) override;
  void BeginDestroy() override;

  void ServerAddTemporaryModifier(UStatModifier* StatModifier, float Duration);
  virtual void ServerAddTemporaryModifier_Implementation(TObjectPtr<UStatModifier> StatModifier, float Duration);
  virtual void ServerUpdateCachedStatValues();
  virtual void ServerUpdateCachedStatValues_Implementation();
  virtual std::vector<FDinoUpgrade> GetCurrentUpgrades() const;

  float GetWalkMovementSpeed() const;
  float GetRollMovementSpeedMultiplier() const;
  int32 GetInventorySize() const { return BaseInventorySize + CachedBonusInventorySize; }
  bool GetIsStuned() const { return CachedStunStatus; }
  int32 GetBonusInventorySize() const { return CachedBonusInventorySize; }
  const FTemporaryStatModifiers& GetTemporaryModifiers() const { return TemporaryModifiers; }

  void FireDynamicStatUpdated() { OnDynamicStatsUpdated.Broadcast(); }

  float BaseWalkMovementSpeed = 800.f;
  float BaseRollMovementSpeedMultiplier = 2.f;
  int32 BaseInventorySize = 3;

 protected:
  void ApplyModifier(const UStatModifier* Modifier);

  bool CachedStunStatus = false;
  float CachedWalkMovementSpeed = 0.f;
  float CachedRollMovementSpeedMutiplier = 0.f;
  float CachedGlobalMovementSpeedMultiplier = 1.f;
  float CachedRollMovementSpeedMultiplierMultiplier = 1.f;
  float CachedWalkMovementSpeedMultiplier = 1.f;
  int32 CachedBonusInventorySize = 0;
  FTemporaryStatModifiers TemporaryModifiers;  // replicated by value
};
