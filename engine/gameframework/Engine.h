#pragma once
// The process-wide engine object: engine subsystems (catalogues shared by every
// machine in the process) are created here once.
#include "engine/gameframework/Subsystem.h"

class UEngine : public UObject {
 public:
  QB_CLASS(UEngine, UObject)
  void Init();
  void Shutdown();
  bool IsInitialized() const { return bInitialized; }
  template <class T>
  T* GetEngineSubsystem() const { return EngineSubsystems.Get<T>(); }
  const FSubsystemCollectionBase& GetSubsystemCollection() const { return EngineSubsystems; }

 private:
  FSubsystemCollectionBase EngineSubsystems;
  bool bInitialized = false;
};

// Made on first use and initialised then; tests and the app share it.
UEngine* GetEngine();
#define GEngine (GetEngine())
