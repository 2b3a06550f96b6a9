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

class UTemporaryStatModifier;
using FTemporaryStatModifiers = std::vector<TObjectPtr<UTemporaryStatModifier>>;

// A modifier that holds for a while; the manager drops it once its time is up.
class UTemporaryStatModifier : public UObject {
 public:
  QB_CLASS(UTemporaryStatModifier, UObject)
  UTemporaryStatModifier();
  void Init(UStatModifier* _StatModifier, float _Duration);
  void Tick(float DeltaTime);
  bool IsFinished() const { return isFinished; }
  UStatModifier* GetStatModifier() const { return StatModifier.Get(); }
  float GetRemainingTime() const { return RemainingTime; }
  // Names this entry on every machine: a client keeps one copy per key.
  uint32 GetNetKey() const { return NetKey; }

  TObjectPtr<UStatModifier> StatModifier;
  float Duration = 0.f;
  bool isFinished = false;

 private:
  friend struct TPropTraits<FTemporaryStatModifiers>;
  float RemainingTime = 0.f;
  uint32 NetKey = 0;
};

// A list of temporary modifiers crosses the wire by value, since its entries
// are plain objects the wire cannot name: each goes as its key, its duration
// and its stat modifier's class and reflected values. A client makes one copy
// per key (in the transient package, with its stat modifier inside it), keeps
// it while the same entry stays listed and frees the copies that leave the
// list. The remaining time stays on the server, which alone expires entries:
// sending it would resend the list every frame.
template <>
struct TPropTraits<FTemporaryStatModifiers> : TTextViaJson<FTemporaryStatModifiers, TPropTraits<FTemporaryStatModifiers>> {
  static std::string TypeName();
  static nlohmann::json ToJson(const FTemporaryStatModifiers& V);
  static bool FromJson(FTemporaryStatModifiers& V, const nlohmann::json& J, const FValueReadContext& Ctx);
  static void Write(const FTemporaryStatModifiers& V, FArchive& Ar);
  static bool Read(FTemporaryStatModifiers& V, FArchive& Ar);
  static bool Identical(const FTemporaryStatModifiers& A, const FTemporaryStatModifiers& B);
};
