#pragma once
// A world is one loaded map: its actors, its clock and its timers. Each frame
// runs in a fixed order: pre-tick hooks (input, network receive), actor and
// component ticks in spawn order, timers, post-tick hooks (network send), then
// actors destroyed during the frame leave the world.
#include <memory>

#include "engine/world/Actor.h"
#include "engine/world/NetDriverBase.h"

class UGameInstance;
class AGameModeBase;
class AGameStateBase;
class APlayerController;
class FTimerManager;
class FCollisionScene;

struct FActorSpawnParameters {
  FName Name;
  AActor* Owner = nullptr;
  APawn* Instigator = nullptr;
  ESpawnActorCollisionHandlingMethod SpawnCollisionHandlingOverride = ESpawnActorCollisionHandlingMethod::Undefined;
  // Leaves initialisation and BeginPlay to FinishSpawning, so the caller can set properties first.
  bool bDeferConstruction = false;
};

class UWorld : public UObject {
 public:
  QB_CLASS(UWorld, UObject)
  UWorld();
  ~UWorld() override;

  UWorld* GetWorld() const override { return const_cast<UWorld*>(this); }

  AActor* SpawnActor(UClass* Class, const FTransform& Transform, const FActorSpawnParameters& Params = {});
  template <class T>
  T* SpawnActor(UClass* Class = nullptr, const FVector& Location = FVector(), const FRotator& Rotation = FRotator(),
                const FActorSpawnParameters& Params = {}) {
    if (!Class) Class = T::StaticClass();
    if (!Class->IsChildOf(T::StaticClass())) return nullptr;
    return static_cast<T*>(SpawnActor(Class, FTransform(Rotation, Location), Params));
  }
  template <class T>
  T* SpawnActorDeferred(UClass* Class, const FTransform& Transform, AActor* Owner = nullptr) {
    FActorSpawnParameters P;
    P.Owner = Owner;
    P.bDeferConstruction = true;
    if (!Class) Class = T::StaticClass();
    if (!Class->IsChildOf(T::StaticClass())) return nullptr;
    return static_cast<T*>(SpawnActor(Class, Transform, P));
  }
  void FinishSpawning(AActor* Actor);
  bool DestroyActor(AActor* Actor);

  void BeginPlay();
  bool HasBegunPlay() const { return bBegunPlay; }
  void Tick(float DeltaSeconds);
  // Ends play for every actor and takes the world's objects down.
  void CleanupWorld(EEndPlayReason Reason = EEndPlayReason::LevelTransition);

  float GetTimeSeconds() const { return TimeSeconds; }
  float GetDeltaSeconds() const { return DeltaSeconds; }
  uint64 GetFrameNumber() const { return FrameNumber; }
  FTimerManager& GetTimerManager() const { return *TimerManager; }
  // Every registered primitive component, for traces, sweeps and overlaps.
  FCollisionScene& GetCollisionScene() const { return *CollisionScene; }

  UGameInstance* GetGameInstance() const;
  UObject* GetGameInstanceObject() const { return GameInstanceObj.Get(); }
  void SetGameInstance(UGameInstance* GI);
  ENetMode GetNetMode() const { return NetMode; }
  void SetNetMode(ENetMode M) { NetMode = M; }
  bool IsNetMode(ENetMode M) const { return NetMode == M; }
  bool IsServer() const { return NetMode != ENetMode::Client; }

  const std::vector<TObjectPtr<AActor>>& GetActors() const { return Actors; }
  template <class T>
  std::vector<T*> GetActorsOfClass(UClass* Class = nullptr) const {
    if (!Class) Class = T::StaticClass();
    std::vector<T*> Out;
    for (const auto& A : Actors)
      if (A && !A->IsActorBeingDestroyed() && A->IsA(Class)) Out.push_back(static_cast<T*>(A.Get()));
    return Out;
  }
  AActor* FindActorByName(FName Name) const;

  // The map this world was loaded from ("Lobby_Lvl"), and its full path.
  FName GetMapName() const { return MapName; }
  void SetMapName(FName N) { MapName = N; }

  // Set by the game framework: the game mode exists on the server only.
  AGameModeBase* GetAuthGameMode() const;
  AGameStateBase* GetGameState() const;
  void SetGameMode(AActor* GM) { GameMode = GM; }
  void SetGameState(AActor* GS) { GameState = GS; }
  APlayerController* GetFirstPlayerController() const;
  void AddPlayerController(APlayerController* PC);
  void RemovePlayerController(APlayerController* PC);
  const std::vector<TWeakObjectPtr<APlayerController>>& GetPlayerControllers() const { return PlayerControllers; }

  // Frame hooks for engine rooms above the world (input, network, travel).
  TMulticastDelegate<float> OnPreActorTick;
  TMulticastDelegate<float> OnPostTick;
  TMulticastDelegate<AActor*> OnActorSpawned;
  TMulticastDelegate<AActor*> OnActorDestroyed;

  // The net driver (or any other room) may hang an object on the world.
  TObjectPtr<UNetDriverBase> NetDriver;
  // The navigation room's system for this world, once it is made.
  TObjectPtr<UObject> NavigationSystem;

  void BeginDestroy() override;

 private:
  std::vector<TObjectPtr<AActor>> Actors;
  std::vector<TWeakObjectPtr<APlayerController>> PlayerControllers;
  std::unique_ptr<FTimerManager> TimerManager;
  std::unique_ptr<FCollisionScene> CollisionScene;
  FWeakObjectPtr GameInstanceObj;
  TWeakObjectPtr<AActor> GameMode;
  TWeakObjectPtr<AActor> GameState;
  FName MapName;
  ENetMode NetMode = ENetMode::Standalone;
  float TimeSeconds = 0.f;
  float DeltaSeconds = 0.f;
  uint64 FrameNumber = 0;
  bool bBegunPlay = false;
};
