/*
 * Creates, initialises and tears down the subsystems of one outer object. All instances exist in
 * Created before the first is initialised, so one can ask for another through InitializeDependency
 * whatever its turn. Order lists the finished ones and Initialising those still under way.
 */
#include "engine/gameframework/Subsystem.h"

void FSubsystemCollectionBase::Initialize(UObject* InOuter, UClass* BaseType) {
  Outer = InOuter;
  Base = BaseType;
  for (UClass* C : FTypeRegistry::Get().GetDerivedClasses(BaseType)) {
    const USubsystem* Cdo = C->GetDefaultObject<USubsystem>();
    if (!Cdo || !Cdo->ShouldCreateSubsystem(Outer)) continue;
    if (USubsystem* S = NewObject<USubsystem>(Outer, C)) Created[C] = S;
  }
  // Registration order is link order; initialise by class name so start-up
  // does not depend on it, except where a subsystem asks for a dependency.
  std::vector<const UClass*> Classes;
  for (auto& [C, S] : Created) Classes.push_back(C);
  std::sort(Classes.begin(), Classes.end(), [](const UClass* a, const UClass* b) { return a->GetName() < b->GetName(); });
  for (const UClass* C : Classes) InitializeOne(const_cast<UClass*>(C));
}

USubsystem* FSubsystemCollectionBase::InitializeOne(UClass* Class) {
  auto it = Created.find(Class);
  if (it == Created.end()) return nullptr;
  USubsystem* S = it->second.Get();
  if (!S) return nullptr;
  // Already finished, perhaps as a dependency of an earlier one, so it must not be initialised
  // twice.
  for (const auto& Done : Order)
    if (Done.Get() == S) return S;
  if (Initialising.count(Class)) {
    QB_LOG(Subsystem, Warning, "dependency cycle through {}; it is used before it finished initialising",
           Class->GetName());
    return S;
  }
  Initialising.insert(Class);
  S->Initialize(*this);
  Initialising.erase(Class);
  // Added only after its own Initialize returns, so dependencies come first: if A asks for B,
  // Order reads B, A, and Deinitialize takes down A while B still works.
  Order.push_back(S);
  return S;
}

USubsystem* FSubsystemCollectionBase::InitializeDependency(UClass* SubsystemClass) {
  if (!SubsystemClass) return nullptr;
  for (auto& [C, S] : Created)
    if (C->IsChildOf(SubsystemClass)) return InitializeOne(const_cast<UClass*>(C));
  QB_LOG(Subsystem, Warning, "dependency {} is not a subsystem of this collection", SubsystemClass->GetName());
  return nullptr;
}

// An exact class match wins; otherwise a created subclass answers for its base class.
USubsystem* FSubsystemCollectionBase::Get(const UClass* Class) const {
  auto it = Created.find(Class);
  if (it != Created.end()) return it->second.Get();
  for (auto& [C, S] : Created)
    if (C->IsChildOf(Class)) return S.Get();
  return nullptr;
}

void FSubsystemCollectionBase::Deinitialize() {
  for (auto it = Order.rbegin(); it != Order.rend(); ++it)
    if (USubsystem* S = it->Get()) {
      S->Deinitialize();
      S->MarkAsGarbage();
    }
  Order.clear();
  Created.clear();
}

QB_IMPLEMENT_CLASS(USubsystem, QB_PACKAGE_ENGINE, CLASS_Abstract) {}
QB_IMPLEMENT_CLASS(UEngineSubsystem, QB_PACKAGE_ENGINE, CLASS_Abstract) {}
