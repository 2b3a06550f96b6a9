#pragma once
// Stat modifiers: small objects carrying one value; the class alone says which
// stat they change (the stat manager tells them apart by class). Content makes
// them as assets, e.g. one per tier of an upgrade.
#include "quarbelt/framework/QuarbeltModule.h"

class UStatModifier : public UObject {
 public:
  QB_CLASS(UStatModifier, UObject)
};

class UStunStatModifier : public UStatModifier {
 public:
  QB_CLASS(UStunStatModifier, UStatModifier)
};

class UStaticWalkMovementSpeedStatModifier : public UStatModifier {
 public:
  QB_CLASS(UStaticWalkMovementSpeedStatModifier, UStatModifier)
  float MovementSpeedModifier = 0.f;
};

class UGlobalMovementSpeedMultiplierStatModifier : public UStatModifier {
 public:
  QB_CLASS(UGlobalMovementSpeedMultiplierStatModifier, UStatModifier)
  float Multiplier = 0.f;
};

class UWalkMovementSpeedMultiplierStatModifier : public UStatModifier {
 public:
  QB_CLASS(UWalkMovementSpeedMultiplierStatModifier, UStatModifier)
  float Multiplier = 0.f;
};

class URollMovementSpeedMultiplierStatModifier : public UStatModifier {
 public:
  QB_CLASS(URollMovementSpeedMultiplierStatModifier, UStatModifier)
  float Multiplier = 0.f;
};

class UInventorySizeModifier : public UStatModifier {
 public:
  QB_CLASS(UInventorySizeModifier, UStatModifier)
  int32 InventorySlotAdded = 0;
};

// A modifier that holds for a while; the manager drops it once its time is up.
class UTemporaryStatModifier : public UObject {
 public:
  QB_CLASS(UTemporaryStatModifier, UObject)
  void Init(UStatModifier* _StatModifier, float _Duration);
  void Tick(float DeltaTime);
  bool IsFinished() const { return isFinished; }
  UStatModifier* GetStatModifier() const { return StatModifier.Get(); }
  float GetRemainingTime() const { return RemainingTime; }

  TObjectPtr<UStatModifier> StatModifier;
  float Duration = 0.f;
  bool isFinished = false;

 private:
  float RemainingTime = 0.f;
};
