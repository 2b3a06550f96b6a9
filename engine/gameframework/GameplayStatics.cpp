/*
 * Static helpers that start from any object, find its world and act there: looking up actors,
 * players and the game mode, opening maps, playing sounds and spawning emitters. Nearly all go
 * through GetWorldFromContext, and a null context or one without a world mostly yields null or an
 * empty list instead of a failure. Sounds are the exception: they can be made or recorded without
 * a world. Emitters are given their template before they are finished or registered.
 */
#include "engine/gameframework/GameplayStatics.h"

#include "engine/audio/AudioDevice.h"
#include "engine/core/InputLimits.h"
#include "engine/gameframework/GameModeBase.h"
#include "engine/gameframework/PlayerController.h"

UWorld* UGameplayStatics::GetWorldFromContext(const UObject* WorldContext) {
  return WorldContext ? WorldContext->GetWorld() : nullptr;
}

UGameInstance* UGameplayStatics::GetGameInstance(const UObject* WorldContext) {
  // The context may be the game instance itself, which is then returned directly, so this works
  // even while it has no world.
  if (auto* GI = Cast<UGameInstance>(WorldContext)) return const_cast<UGameInstance*>(GI);
  UWorld* W = GetWorldFromContext(WorldContext);
  return W ? W->GetGameInstance() : nullptr;
}

// Checks the name and that the map exists before asking for the travel, so a bad name is logged
// and leaves the current map alone. The unnamed flag has no effect.
bool UGameplayStatics::OpenLevel(const UObject* WorldContext, FName LevelName, bool, const std::string& Options) {
  if (LevelName.IsNone() || LevelName.ToString().empty()) {
    QB_LOG(Travel, Warning, "no level to open: the level name is not set");
    return false;
  }
  const std::string Map = LevelName.ToString();
  if (!FTravelRequests::MapExists(Map)) {
    QB_LOG(Travel, Warning, "cannot open '{}': no such map", qb::Excerpt(Map));
    return false;
  }
  std::string URL = Map;
  // The separator is added only if missing: "listen" and "?listen" both give "Map?listen".
  if (!Options.empty()) URL += (Options.front() == '?' ? "" : "?") + Options;
  return FTravelRequests::OpenLevel(GetGameInstance(WorldContext), URL);
}

void UGameplayStatics::GetAllActorsOfClass(const UObject* WorldContext, UClass* ActorClass, std::vector<AActor*>& Out) {
  // Cleared before the checks, so the caller never keeps actors from an earlier call when this one
  // finds no world or class.
  Out.clear();
  UWorld* W = GetWorldFromContext(WorldContext);
  if (!W || !ActorClass) return;
  Out = W->GetActorsOfClass<AActor>(ActorClass);
}

// Builds the whole list to return its first entry, so the cost grows with the number of matching
// actors.
AActor* UGameplayStatics::GetActorOfClass(const UObject* WorldContext, UClass* ActorClass) {
  std::vector<AActor*> All;
  GetAllActorsOfClass(WorldContext, ActorClass, All);
  return All.empty() ? nullptr : All.front();
}

void UGameplayStatics::GetAllActorsWithTag(const UObject* WorldContext, FName Tag, std::vector<AActor*>& Out) {
  Out.clear();
  UWorld* W = GetWorldFromContext(WorldContext);
  // An unset tag finds nothing, rather than matching actors that have no tags.
  if (!W || Tag.IsNone()) return;
  for (AActor* A : W->GetActorsOfClass<AActor>())
    if (A->ActorHasTag(Tag)) Out.push_back(A);
}

AActor* UGameplayStatics::FindActorByName(const UObject* WorldContext, FName Name) {
  UWorld* W = GetWorldFromContext(WorldContext);
  if (!W || Name.IsNone()) return nullptr;
  AActor* A = W->FindActorByName(Name);
  // An actor on its way out counts as not found.
  return A && !A->IsActorBeingDestroyed() ? A : nullptr;
}

AGameModeBase* UGameplayStatics::GetGameMode(const UObject* WorldContext) {
  UWorld* W = GetWorldFromContext(WorldContext);
  return W ? W->GetAuthGameMode() : nullptr;
}

// The index counts local controllers only, not places in the world's list. Null if there are
// fewer.
APlayerController* UGameplayStatics::GetPlayerController(const UObject* WorldContext, int32 PlayerIndex) {
  UWorld* W = GetWorldFromContext(WorldContext);
  if (!W || PlayerIndex < 0) return nullptr;
  int32 Index = 0;
  // Index++ comes last in the condition, so it runs only for valid local controllers. With a
  // remote one, then local A and local B, index 1 skips the remote, passes A (0) and returns B
  // (1).
  for (const auto& P : W->GetPlayerControllers())
    if (APlayerController* PC = P.Get(); IsValid(PC) && PC->IsLocalController() && Index++ == PlayerIndex) return PC;
  return nullptr;
}

// Returns a component that is set up but not started; playing it is up to the caller. The
// concurrency argument is not used.
UAudioComponent* UGameplayStatics::CreateSound2D(const UObject* WorldContext, USoundBase* Sound, float Volume,
                                                 float Pitch, float StartTime, USoundConcurrency*,
                                                 bool bPersist, bool bAutoDestroy) {
  if (!IsValid(Sound)) return nullptr;
  UWorld* W = GetWorldFromContext(WorldContext);
  // A persistent component belongs to the game instance, so it survives the
  // world and still plays on with its own machine; without one, to the device.
  UObject* Outer = W;
  // Without a world the persistent outer is used even if bPersist is false, since the component
  // needs some owner.
  if (bPersist || !W) {
    UObject* GI = W ? W->GetGameInstanceObject() : nullptr;
    Outer = GI ? GI : FAudioDevice::Get().GetPersistentOuter();
  }
  UAudioComponent* C = NewObject<UAudioComponent>(Outer);
  if (!C) return nullptr;
  C->SetSound(Sound);
  C->VolumeMultiplier = Volume;
  C->PitchMultiplier = Pitch;
  C->bAutoDestroy = bAutoDestroy;
  // A 2D sound has no place in the world, so it is marked as a UI sound and kept from being
  // spatialized.
  C->bIsUISound = true;
  C->bAllowSpatialization = false;
  C->SetStartTime(StartTime);
  return C;
}

// Adds a record to the audio device and returns no handle, so a caller who wants to control the
// sound later needs CreateSound2D. A missing world does not stop it; the record then holds a null
// world.
void UGameplayStatics::PlaySound2D(const UObject* WorldContext, USoundBase* Sound, float Volume, float Pitch,
                                   float StartTime, USoundConcurrency*, const AActor*, bool bIsUISound) {
  if (!IsValid(Sound)) return;
  FAudioEventRecord R{EAudioEvent::Play2D, Sound->GetPathName(), Volume, Pitch, StartTime, FVector(), 0.f,
                      FWeakObjectPtr(GetWorldFromContext(WorldContext)), bIsUISound};
  // The record keeps both figures: the volume asked for and the one the device works out as heard.
  R.HeardVolume = FAudioDevice::Get().GetHeardVolume(Sound, Volume);
  FAudioDevice::Get().Record(R);
}

// Works as PlaySound2D does, but records the location and is never marked as a UI sound.
void UGameplayStatics::PlaySoundAtLocation(const UObject* WorldContext, USoundBase* Sound, const FVector& Location,
                                           float Volume, float Pitch, float StartTime) {
  if (!IsValid(Sound)) return;
  FAudioEventRecord R{EAudioEvent::PlayAtLocation, Sound->GetPathName(), Volume, Pitch, StartTime, Location, 0.f,
                      FWeakObjectPtr(GetWorldFromContext(WorldContext)), false};
  R.HeardVolume = FAudioDevice::Get().GetHeardVolume(Sound, Volume);
  FAudioDevice::Get().Record(R);
}

UParticleSystemComponent* UGameplayStatics::SpawnEmitterAtLocation(const UObject* WorldContext,
                                                                   UParticleSystem* Template, const FVector& Location,
                                                                   const FRotator& Rotation, const FVector& Scale,
                                                                   bool bAutoDestroy) {
  UWorld* W = GetWorldFromContext(WorldContext);
  // NaN in the location or rotation is refused here, before it can reach an actor's transform.
  if (!IsValid(Template) || !W || W->IsGarbage() || Location.ContainsNaN() || Rotation.ContainsNaN()) return nullptr;
  FActorSpawnParameters P;
  // Construction is deferred so that the template and bAutoDestroy are set before FinishSpawning
  // completes the emitter.
  P.bDeferConstruction = true;
  auto* E = Cast<AEmitter>(W->SpawnActor(AEmitter::StaticClass(), FTransform(Rotation, Location, Scale), P));
  UParticleSystemComponent* C = E ? E->GetParticleSystemComponent() : nullptr;
  if (!C) return nullptr;
  C->SetTemplate(Template);
  C->bAutoDestroy = bAutoDestroy;
  W->FinishSpawning(E);
  return C;
}

// Makes no emitter actor: the component is created under the owner of AttachTo, so an AttachTo
// without an owner gives null.
UParticleSystemComponent* UGameplayStatics::SpawnEmitterAttached(UParticleSystem* Template, USceneComponent* AttachTo,
                                                                 FName AttachPointName, const FVector& Location,
                                                                 const FRotator& Rotation, bool bAutoDestroy) {
  AActor* Owner = AttachTo ? AttachTo->GetOwner() : nullptr;
  if (!IsValid(Template) || !IsValid(AttachTo) || !Owner || Location.ContainsNaN() || Rotation.ContainsNaN())
    return nullptr;
  auto* C = NewObject<UParticleSystemComponent>(Owner);
  if (!C) return nullptr;
  C->SetTemplate(Template);
  C->bAutoDestroy = bAutoDestroy;
  C->AttachToComponent(AttachTo, FAttachmentTransformRules::KeepRelativeTransform(), AttachPointName);
  // Location and Rotation are offsets from the attach point, so they are set once the attachment
  // exists. Registering comes last, when template, parent and offset are all in place.
  C->SetRelativeLocationAndRotation(Location, Rotation);
  C->RegisterComponent();
  return C;
}
