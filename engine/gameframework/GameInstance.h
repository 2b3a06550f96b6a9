#pragma once
// The object that lives for a whole run of one machine, across every map
// travel. It owns the game-instance subsystems and the current world.
#include <memory>

#include "engine/input/InputComponent.h"
#include "engine/gameframework/Subsystem.h"
#include "engine/world/World.h"

class UGameInstance;

class UGameInstanceSubsystem : public USubsystem {
 public:
  QB_CLASS(UGameInstanceSubsystem, USubsystem)
  UGameInstance* GetGameInstance() const;
  // Once a frame, before the world ticks, for subsystems with work in flight
  // (sockets to read, completions due on a later frame).
  virtual void Tick(float DeltaSeconds) {}
};

class UGameInstance : public UObject {
 public:
  QB_CLASS(UGameInstance, UObject)
  // Lives in the transient package for the whole run; it goes when destroyed.
  UGameInstance() { AddToRoot(); }
  // Creates the subsystems (in dependency order). Call once.
  virtual void Init();
  virtual void Shutdown();
  bool IsInitialized() const { return bInitialized; }

  UWorld* GetWorld() const override { return World.Get(); }
  void SetWorld(UWorld* W) { World = W; }

  template <class T>
  T* GetSubsystem() const { return Subsystems.Get<T>(); }
  USubsystem* GetSubsystemBase(const UClass* C) const { return Subsystems.Get(C); }
  const FSubsystemCollectionBase& GetSubsystemCollection() const { return Subsystems; }
  // Ticks the subsystems in their initialisation order (the machine calls it).
  void TickSubsystems(float DeltaSeconds);

  // The port this machine's game listens on while it hosts, 0 otherwise; set
  // by whoever opened the listening socket, read by those who advertise it.
  uint16 GetListenPort() const { return ListenPort; }
  void SetListenPort(uint16 Port) { ListenPort = Port; }

  // A travel this machine asked for could not be made (the host does not
  // answer, refused the join, or its map cannot be loaded): why, for a person.
  TMulticastDelegate<const std::string&> OnTravelFailure;

  // The keys of the person (or script) at this machine; controllers without
  // their own source read it, so it lasts across map travel.
  void SetLocalInputSource(std::shared_ptr<IInputSource> Source) { LocalInputSource = std::move(Source); }
  IInputSource* GetLocalInputSource() const { return LocalInputSource.get(); }

 protected:
  TObjectPtr<UWorld> World;
  FSubsystemCollectionBase Subsystems;
  bool bInitialized = false;
  std::shared_ptr<IInputSource> LocalInputSource;
  uint16 ListenPort = 0;
};
