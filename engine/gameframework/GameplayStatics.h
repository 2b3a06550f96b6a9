#pragma once
// The static helpers game code reaches for: save slots, 2D sounds, actor
// queries and the current game instance, each given a world context object.
#include "engine/audio/AudioComponent.h"
#include "engine/gameframework/GameInstance.h"
#include "engine/gameframework/ParticleComponents.h"
#include "engine/gameframework/TravelRequests.h"
#include "engine/save/SaveGameSystem.h"

class USoundConcurrency;
class AGameModeBase;

class APlayerController;

class UGameplayStatics {
 public:
  static UWorld* GetWorldFromContext(const UObject* WorldContext);
  static UGameInstance* GetGameInstance(const UObject* WorldContext);
  // Opens LevelName on this machine alone at the end of the frame ("listen"
  // in Options makes it a listen server). A name that is not set, or names no
  // map, is refused with a warning; false then.
  static bool OpenLevel(const UObject* WorldContext, FName LevelName, bool bAbsolute = true,
                        const std::string& Options = {});
  static void GetAllActorsOfClass(const UObject* WorldContext, UClass* ActorClass, std::vector<AActor*>& Out);
  // The first actor of the class in the world's order, or null.
  static AActor* GetActorOfClass(const UObject* WorldContext, UClass* ActorClass);
  static void GetAllActorsWithTag(const UObject* WorldContext, FName Tag, std::vector<AActor*>& Out);
  // A level actor by the name the map gave it (names compare ignoring case),
  // in the context's own world only: machines sharing a process each find their own.
  static AActor* FindActorByName(const UObject* WorldContext, FName Name);
  template <class T>
  static T* FindActorByName(const UObject* WorldContext, FName Name) {
    return Cast<T>(FindActorByName(WorldContext, Name));
  }
  // The world's game mode: on the server only.
  static AGameModeBase* GetGameMode(const UObject* WorldContext);
  // This machine's local player controller of that index (0: the first), else null.
  static APlayerController* GetPlayerController(const UObject* WorldContext, int32 PlayerIndex);

  // Save slots (see FSaveGameSystem for the file rules).
  static USaveGame* CreateSaveGameObject(UClass* SaveGameClass) { return FSaveGameSystem::CreateSaveGameObject(SaveGameClass); }
  static bool SaveGameToSlot(USaveGame* Obj, const std::string& Slot, int32 UserIndex) {
    return FSaveGameSystem::SaveGameToSlot(Obj, Slot, UserIndex);
  }
  static USaveGame* LoadGameFromSlot(const std::string& Slot, int32 UserIndex) {
    return FSaveGameSystem::LoadGameFromSlot(Slot, UserIndex);
  }
  static void AsyncSaveGameToSlot(USaveGame* Obj, const std::string& Slot, int32 UserIndex,
                                  FAsyncSaveGameToSlotDelegate Done) {
    FSaveGameSystem::AsyncSaveGameToSlot(Obj, Slot, UserIndex, std::move(Done));
  }
  static bool DoesSaveGameExist(const std::string& Slot, int32 UserIndex) {
    return FSaveGameSystem::DoesSaveGameExist(Slot, UserIndex);
  }

  // A sound that plays in 2D through an audio component not attached to any
  // actor; with bPersistAcrossLevelTransition it outlives the world it was made in.
  static UAudioComponent* CreateSound2D(const UObject* WorldContext, USoundBase* Sound, float VolumeMultiplier = 1.f,
                                        float PitchMultiplier = 1.f, float StartTime = 0.f,
                                        USoundConcurrency* Concurrency = nullptr,
                                        bool bPersistAcrossLevelTransition = false, bool bAutoDestroy = true);
  // Heard by this machine's listener only; an interface sound by default.
  static void PlaySound2D(const UObject* WorldContext, USoundBase* Sound, float VolumeMultiplier = 1.f,
                          float PitchMultiplier = 1.f, float StartTime = 0.f, USoundConcurrency* Concurrency = nullptr,
                          const AActor* OwningActor = nullptr, bool bIsUISound = true);
  static void PlaySoundAtLocation(const UObject* WorldContext, USoundBase* Sound, const FVector& Location,
                                  float VolumeMultiplier = 1.f, float PitchMultiplier = 1.f, float StartTime = 0.f);

  // An effect at a place, in an emitter actor of this machine's own (gone when
  // the effect is over, with bAutoDestroy); null without a template or world.
  static UParticleSystemComponent* SpawnEmitterAtLocation(const UObject* WorldContext, UParticleSystem* Template,
                                                          const FVector& Location,
                                                          const FRotator& Rotation = FRotator(),
                                                          const FVector& Scale = FVector(1, 1, 1),
                                                          bool bAutoDestroy = true);
  // An effect that follows AttachTo (at its socket, offset by Location and
  // Rotation), as a component of AttachTo's actor; null without a template.
  static UParticleSystemComponent* SpawnEmitterAttached(UParticleSystem* Template, USceneComponent* AttachTo,
                                                        FName AttachPointName = NAME_None,
                                                        const FVector& Location = FVector(),
                                                        const FRotator& Rotation = FRotator(),
                                                        bool bAutoDestroy = true);
};
