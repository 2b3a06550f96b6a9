/*
 * Stores typed values under names and tells listeners when one changes. InitializeBlackboard
 * builds the list of keys from an asset, and after that neither keys nor their types change until
 * it runs again. Setters and getters go through Access, which finds the key and checks its type; a
 * mismatch is logged and leaves the data alone. ClearValue goes back through the setters, so
 * clearing follows the same rules.
 */
#include "engine/ai/BlackboardComponent.h"

#include "engine/world/Actor.h"

bool UBlackboardComponent::InitializeBlackboard(UBlackboardData& InAsset) {
  Asset = &InAsset;
  // Values from an earlier asset are dropped without a broadcast, and warnings already given may
  // be logged again.
  Values.clear();
  Warned.clear();
  for (const FBlackboardEntry& E : InAsset.Keys) {
    if (E.EntryName.IsNone()) {
      QB_LOG(AI, Warning, "blackboard {}: a key without a name is left out", InAsset.GetName());
      continue;
    }
    // Looks only at the keys added so far, so the first declaration decides the type: a key listed
    // as Float and then as Int stays a Float.
    if (Find(E.EntryName)) {
      QB_LOG(AI, Warning, "blackboard {}: key '{}' is declared twice; the first one counts", InAsset.GetName(),
             E.EntryName.ToString());
      continue;
    }
    FValue V;
    V.Key = E.EntryName;
    V.Type = E.KeyType;
    Values.push_back(V);
  }
  // False when the asset gave no usable key; UseBlackboard passes this on to its caller.
  return !Values.empty();
}

std::optional<EBlackboardKeyType> UBlackboardComponent::GetKeyType(FName Key) const {
  const FValue* V = Find(Key);
  return V ? std::optional(V->Type) : std::nullopt;
}

const UBlackboardComponent::FValue* UBlackboardComponent::Find(FName Key) const {
  for (const FValue& V : Values)
    if (V.Key == Key) return &V;
  return nullptr;
}

UBlackboardComponent::FValue* UBlackboardComponent::Access(FName Key, EBlackboardKeyType Type, const char* Op) const {
  const FValue* V = Find(Key);
  // The function is const so that getters can share it, while setters write through the pointer it
  // returns. That pointer is good only until Values is filled again.
  if (V && V->Type == Type) return const_cast<FValue*>(V);
  // The insert succeeds once for each key and type, so a behaviour reading a wrong key every frame
  // logs one line. A read and a set of the same type share that one warning.
  if (Warned.emplace(Key, Type).second) {
    const std::string Owner = GetOwner() ? GetOwner()->GetName() : GetName();
    if (!V)
      QB_LOG(AI, Warning, "blackboard of {}: no key '{}' to {} as {}", Owner, Key.ToString(), Op, LexToString(Type));
    else
      QB_LOG(AI, Warning, "blackboard of {}: key '{}' is a {}, not a {}; cannot {} it", Owner, Key.ToString(),
             LexToString(V->Type), LexToString(Type), Op);
  }
  return nullptr;
}

template <class T>
void UBlackboardComponent::Set(FName Key, EBlackboardKeyType Type, T FValue::*Member, const T& Value) {
  FValue* V = Access(Key, Type, "set");
  // Setting the value already held does nothing, so listeners hear only of changes.
  if (!V || V->*Member == Value) return;
  V->*Member = Value;
  // Sent after the value is stored, so a listener that reads the key gets the new one.
  OnValueChanged.Broadcast(Key);
}

void UBlackboardComponent::SetValueAsBool(FName Key, bool Value) { Set(Key, EBlackboardKeyType::Bool, &FValue::Bool, Value); }
void UBlackboardComponent::SetValueAsFloat(FName Key, float Value) {
  Set(Key, EBlackboardKeyType::Float, &FValue::Float, Value);
}
void UBlackboardComponent::SetValueAsInt(FName Key, int32 Value) { Set(Key, EBlackboardKeyType::Int, &FValue::Int, Value); }
void UBlackboardComponent::SetValueAsVector(FName Key, const FVector& Value) {
  Set(Key, EBlackboardKeyType::Vector, &FValue::Vector, Value);
}
void UBlackboardComponent::SetValueAsName(FName Key, FName Value) { Set(Key, EBlackboardKeyType::Name, &FValue::Name, Value); }

void UBlackboardComponent::SetValueAsObject(FName Key, UObject* Value) {
  FValue* V = Access(Key, EBlackboardKeyType::Object, "set");
  // Compares the live object, not the stored weak pointer. If the object is already gone it reads
  // as null, and setting null then broadcasts nothing.
  if (!V || V->Object.Get() == Value) return;
  // Held weakly: the blackboard doesn't keep the object alive.
  V->Object = FWeakObjectPtr(Value);
  OnValueChanged.Broadcast(Key);
}

bool UBlackboardComponent::GetValueAsBool(FName Key) const {
  const FValue* V = Access(Key, EBlackboardKeyType::Bool, "read");
  // A missing key or one of another type reads as false, and the other getters likewise return
  // their zero value. GetKeyType can tell such a key from one that really holds zero.
  return V && V->Bool;
}
float UBlackboardComponent::GetValueAsFloat(FName Key) const {
  const FValue* V = Access(Key, EBlackboardKeyType::Float, "read");
  return V ? V->Float : 0.f;
}
int32 UBlackboardComponent::GetValueAsInt(FName Key) const {
  const FValue* V = Access(Key, EBlackboardKeyType::Int, "read");
  return V ? V->Int : 0;
}
FVector UBlackboardComponent::GetValueAsVector(FName Key) const {
  const FValue* V = Access(Key, EBlackboardKeyType::Vector, "read");
  return V ? V->Vector : FVector();
}
UObject* UBlackboardComponent::GetValueAsObject(FName Key) const {
  const FValue* V = Access(Key, EBlackboardKeyType::Object, "read");
  // Also null once the stored object is gone.
  return V ? V->Object.Get() : nullptr;
}
FName UBlackboardComponent::GetValueAsName(FName Key) const {
  const FValue* V = Access(Key, EBlackboardKeyType::Name, "read");
  return V ? V->Name : NAME_None;
}

void UBlackboardComponent::ClearValue(FName Key) {
  const FValue* V = Find(Key);
  if (!V) {
    // The key is known to be missing, so this call only logs the warning; Bool is there because
    // Access needs a type.
    Access(Key, EBlackboardKeyType::Bool, "clear");
    return;
  }
  // Using the setters means that clearing an Int of 5 broadcasts once, and clearing it again is
  // silent.
  switch (V->Type) {
    case EBlackboardKeyType::Bool: SetValueAsBool(Key, false); break;
    case EBlackboardKeyType::Float: SetValueAsFloat(Key, 0.f); break;
    case EBlackboardKeyType::Int: SetValueAsInt(Key, 0); break;
    case EBlackboardKeyType::Vector: SetValueAsVector(Key, FVector()); break;
    case EBlackboardKeyType::Object: SetValueAsObject(Key, nullptr); break;
    case EBlackboardKeyType::Name: SetValueAsName(Key, NAME_None); break;
  }
}

QB_IMPLEMENT_CLASS_DELEGATE(UBlackboardComponent, FOnBlackboardValueChanged, "KeyName")

QB_IMPLEMENT_CLASS(UBlackboardComponent, QB_PACKAGE_AI, CLASS_None) {
  C.Property("OnValueChanged", &ThisClass::OnValueChanged, CPF_BlueprintAssignable);
  C.Function("SetValueAsBool").Callable();
  C.Function("SetValueAsFloat").Callable();
  C.Function("SetValueAsInt").Callable();
  C.Function("SetValueAsVector").Callable();
  C.Function("SetValueAsObject").Callable();
  C.Function("SetValueAsName").Callable();
  C.Function("GetValueAsBool").Pure();
  C.Function("GetValueAsFloat").Pure();
  C.Function("GetValueAsInt").Pure();
  C.Function("GetValueAsVector").Pure();
  C.Function("GetValueAsObject").Pure();
  C.Function("GetValueAsName").Pure();
  C.Function("ClearValue").Callable();
}
