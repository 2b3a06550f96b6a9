#pragma once
// Subsystems: singletons that live as long as their outer (the engine or a
// game instance). Every non-abstract subclass of the collection's base type is
// created; Initialize may ask for another subsystem first, which is then
// initialised before it returns.
#include <map>
#include <set>

#include "engine/core/CoreMinimal.h"

class FSubsystemCollectionBase;

class USubsystem : public UObject {
 public:
  QB_CLASS(USubsystem, UObject)
  virtual bool ShouldCreateSubsystem(UObject* Outer) const { return true; }
  virtual void Initialize(FSubsystemCollectionBase& Collection) {}
  virtual void Deinitialize() {}
};

class FSubsystemCollectionBase {
 public:
  // Creates and initialises every subsystem class derived from BaseType.
  void Initialize(UObject* Outer, UClass* BaseType);
  void Deinitialize();  // in reverse order of initialisation
  // From inside Initialize: makes sure that subsystem is initialised first.
  USubsystem* InitializeDependency(UClass* SubsystemClass);
  template <class T>
  T* InitializeDependency() { return Cast<T>(InitializeDependency(T::StaticClass())); }

  USubsystem* Get(const UClass* Class) const;
  template <class T>
  T* Get() const { return static_cast<T*>(Get(T::StaticClass())); }
  const std::vector<TObjectPtr<USubsystem>>& GetInitializationOrder() const { return Order; }

 private:
  USubsystem* InitializeOne(UClass* Class);
  UObject* Outer = nullptr;
  UClass* Base = nullptr;
  std::map<const UClass*, TObjectPtr<USubsystem>> Created;
  std::set<const UClass*> Initialising;
  std::vector<TObjectPtr<USubsystem>> Order;
};

class UEngineSubsystem : public USubsystem {
 public:
  QB_CLASS(UEngineSubsystem, USubsystem)
};
