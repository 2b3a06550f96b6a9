#include "engine/world/World.h"

#include <algorithm>

#include "engine/world/CollisionScene.h"
#include "engine/world/TimerManager.h"

UWorld::UWorld()
    : TimerManager(std::make_unique<FTimerManager>()), CollisionScene(std::make_unique<FCollisionScene>()) {
  // A world goes when it is cleaned up, never because nothing points at it.
  AddToRoot();
}
UWorld::~UWorld() = default;

AActor* UWorld::SpawnActor(UClass* Class, const FTransform& Transform, const FActorSpawnParameters& Params) {
  if (!Class || !Class->IsChildOf(AActor::StaticClass())) {
    QB_LOG(World, Warning, "SpawnActor: {} is not an actor class", Class ? Class->GetPathName() : "null");
    return nullptr;
  }
  if (IsGarbage()) return nullptr;
  AActor* A = static_cast<AActor*>(StaticConstructObject(Class, this, Params.Name));
  if (!A) return nullptr;
  if (Params.Owner) A->SetOwner(Params.Owner);
  if (Params.Instigator) A->SetInstigator(Params.Instigator);
  if (!A->GetRootComponent()) {
    // Every placed actor needs somewhere to be.
    A->SetRootComponent(A->CreateDefaultSubobject<USceneComponent>("DefaultSceneRoot"));
  }
  A->GetRootComponent()->SetWorldTransform(Transform);
  Actors.push_back(A);
  if (!Params.bDeferConstruction) FinishSpawning(A);
  return A;
}

// A deferred actor initialises here, after its caller set it up, so that
// PostInitializeComponents sees those values (a replicated actor's first state).
void UWorld::FinishSpawning(AActor* A) {
  if (!IsValid(A)) return;
  if (!A->IsActorInitialized()) {
    A->MarkActorInitialized();
    A->InitializeComponents();
    A->PostInitializeComponents();
    if (!IsValid(A)) return;
  }
  OnActorSpawned.Broadcast(A);
  if (bBegunPlay && IsValid(A) && !A->HasActorBegunPlay()) A->DispatchBeginPlay();
}

bool UWorld::DestroyActor(AActor* A) { return A && A->GetWorld() == this && A->Destroy(); }

void UWorld::BeginPlay() {
  if (bBegunPlay) return;
  bBegunPlay = true;
  auto Snapshot = Actors;  // BeginPlay may spawn
  for (auto& A : Snapshot)
    if (IsValid(A.Get()) && !A->HasActorBegunPlay()) A->DispatchBeginPlay();
}

void UWorld::Tick(float Delta) {
  if (IsGarbage()) return;
  if (!(Delta >= 0.f) || !std::isfinite(Delta)) Delta = 0.f;
  DeltaSeconds = Delta;
  TimeSeconds += Delta;
  ++FrameNumber;
  OnPreActorTick.Broadcast(Delta);
  // Actors spawned during this tick start ticking next frame.
  size_t Count = Actors.size();
  for (size_t i = 0; i < Count && i < Actors.size(); ++i) {
    AActor* A = Actors[i].Get();
    if (IsValid(A) && A->HasActorBegunPlay()) A->TickActor(Delta * A->CustomTimeDilation);
  }
  TimerManager->Tick(Delta);
  OnPostTick.Broadcast(Delta);
  std::erase_if(Actors, [](const TObjectPtr<AActor>& A) { return !IsValid(A.Get()); });
  std::erase_if(PlayerControllers, [](const auto& P) { return !P.IsValid(); });
}

void UWorld::CleanupWorld(EEndPlayReason Reason) {
  auto Snapshot = Actors;
  for (auto& A : Snapshot)
    if (IsValid(A.Get()) && A->HasActorBegunPlay()) A->EndPlay(Reason);
  TimerManager->ClearAllTimers();
  MarkAsGarbage();
}

AActor* UWorld::FindActorByName(FName Name) const {
  for (const auto& A : Actors)
    if (IsValid(A.Get()) && A->GetFName() == Name) return A.Get();
  return nullptr;
}


// The framework-typed accessors (game mode, game state, player controllers)
// live with the game framework, which knows those classes.

void UWorld::BeginDestroy() {
  Super::BeginDestroy();
  if (TimerManager) TimerManager->ClearAllTimers();
}

QB_IMPLEMENT_CLASS(UWorld, QB_PACKAGE_ENGINE, CLASS_None) {}
