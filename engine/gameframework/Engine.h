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

  // Developer messages that a build with a screen would show for a while;
  // here they go to the log and the most recent are kept to be asked for.
  struct FOnScreenMessage {
    int32 Key = -1;
    float TimeToDisplay = 0.f;
    FColor Color;
    std::string Text;
  };
  static constexpr size_t MaxOnScreenMessages = 64;
  void AddOnScreenDebugMessage(int32 Key, float TimeToDisplay, FColor DisplayColor, const std::string& DebugMessage);
  const std::vector<FOnScreenMessage>& GetOnScreenDebugMessages() const { return OnScreenMessages; }

 private:
  FSubsystemCollectionBase EngineSubsystems;
  bool bInitialized = false;
  std::vector<FOnScreenMessage> OnScreenMessages;
};

// Made on first use and initialised then; tests and the app share it.
UEngine* GetEngine();
#define GEngine (GetEngine())
