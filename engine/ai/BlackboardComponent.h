#pragma once
// An AI's memory: one typed value per key of its blackboard asset, set and read
// by key name. A read of a missing key or of a key of another type gives the
// type's default (false, 0, the zero vector, null, None) and a warning, once
// per key and asked type; a write of either changes nothing. Object values are
// held weakly and read null once their object is gone.
#include <set>
#include <utility>

#include "engine/ai/BlackboardData.h"
#include "engine/world/ActorComponent.h"

class UBlackboardComponent : public UActorComponent {
 public:
  QB_CLASS(UBlackboardComponent, UActorComponent)
  // A key's value changed (only when it really differs).
  QB_DYNAMIC_MULTICAST_DELEGATE(FOnBlackboardValueChanged, FName);

  // Takes the asset's keys, every value at its default. False when the asset
  // declares no usable key.
  bool InitializeBlackboard(UBlackboardData& Asset);
  UBlackboardData* GetBlackboardAsset() const { return Asset.Get(); }
  bool IsValidKey(FName Key) const { return Find(Key) != nullptr; }
  std::optional<EBlackboardKeyType> GetKeyType(FName Key) const;

  void SetValueAsBool(FName Key, bool Value);
  void SetValueAsFloat(FName Key, float Value);
  void SetValueAsInt(FName Key, int32 Value);
  void SetValueAsVector(FName Key, const FVector& Value);
  void SetValueAsObject(FName Key, UObject* Value);
  void SetValueAsName(FName Key, FName Value);
  bool GetValueAsBool(FName Key) const;
  float GetValueAsFloat(FName Key) const;
  int32 GetValueAsInt(FName Key) const;
  FVector GetValueAsVector(FName Key) const;
  UObject* GetValueAsObject(FName Key) const;
  FName GetValueAsName(FName Key) const;
  // Back to the type's default.
  void ClearValue(FName Key);

  FOnBlackboardValueChanged OnValueChanged;

 private:
  struct FValue {
    FName Key;
    EBlackboardKeyType Type = EBlackboardKeyType::Bool;
    bool Bool = false;
    float Float = 0.f;
    int32 Int = 0;
    FVector Vector;
    FWeakObjectPtr Object;
    FName Name;
  };
  const FValue* Find(FName Key) const;
  // The key's value when it has that type; null (with a warning) otherwise.
  FValue* Access(FName Key, EBlackboardKeyType Type, const char* Op) const;
  template <class T>
  void Set(FName Key, EBlackboardKeyType Type, T FValue::*Member, const T& Value);

  TObjectPtr<UBlackboardData> Asset;
  std::vector<FValue> Values;
  mutable std::set<std::pair<FName, EBlackboardKeyType>> Warned;
};
