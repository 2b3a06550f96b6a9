#pragma once
// Something placed or spawned in a world. An actor owns its components (made
// in its constructor with CreateDefaultSubobject), ticks when it asks to, and
// is destroyed at the end of the frame in which Destroy was called.
#include "engine/world/SceneComponent.h"

class UWorld;
class APawn;
class AController;
class UGameInstance;
class APlayerController;

struct FActorTickFunction {
  bool bCanEverTick = false;
  bool bStartWithTickEnabled = true;
  bool bTickEnabled = true;
};

class AActor : public UObject {
 public:
  QB_CLASS(AActor, UObject)
  AActor();

  UWorld* GetWorld() const override;
  UGameInstance* GetGameInstance() const;
  template <class T>
  T* GetGameInstance() const { return Cast<T>(GetGameInstanceObject()); }
  UObject* GetGameInstanceObject() const;

  // Lifetime.
  virtual void PostInitializeComponents() {}
  virtual void BeginPlay();
  virtual void EndPlay(EEndPlayReason Reason);
  virtual void Tick(float DeltaSeconds) {}
  virtual void Destroyed() {}
  bool Destroy();
  bool HasActorBegunPlay() const { return bActorHasBegunPlay; }
  bool IsActorBeingDestroyed() const { return bActorIsBeingDestroyed || IsGarbage(); }
  void DispatchBeginPlay();
  void SetActorTickEnabled(bool bEnabled) { PrimaryActorTick.bTickEnabled = bEnabled; }
  bool IsActorTickEnabled() const { return PrimaryActorTick.bCanEverTick && PrimaryActorTick.bTickEnabled; }
  // Seconds after spawn before the actor is destroyed; 0 never.
  void SetLifeSpan(float Seconds);
  float GetLifeSpan() const { return InitialLifeSpan; }

  // Components.
  template <class T>
  T* CreateDefaultSubobject(FName Name) {
    T* C = NewObject<T>(this, T::StaticClass(), Name);
    if (C) AddOwnedComponent(C);
    return C;
  }
  void AddOwnedComponent(UActorComponent* C);
  void RemoveOwnedComponent(UActorComponent* C);
  const std::vector<TObjectPtr<UActorComponent>>& GetComponents() const { return OwnedComponents; }
  UActorComponent* FindComponentByClass(const UClass* Class) const;
  template <class T>
  T* FindComponentByClass() const { return static_cast<T*>(FindComponentByClass(T::StaticClass())); }
  template <class T>
  std::vector<T*> GetComponentsOfClass() const {
    std::vector<T*> Out;
    for (const auto& C : OwnedComponents)
      if (T* t = Cast<T>(C.Get())) Out.push_back(t);
    return Out;
  }
  USceneComponent* GetRootComponent() const { return RootComponent.Get(); }
  void SetRootComponent(USceneComponent* C);

  // Transform (of the root component).
  FTransform GetActorTransform() const;
  FVector GetActorLocation() const;
  FRotator GetActorRotation() const;
  FVector GetActorScale3D() const;
  FVector GetActorForwardVector() const;
  FVector GetActorRightVector() const;
  FVector GetActorUpVector() const;
  virtual bool SetActorLocation(const FVector& V, bool bSweep = false);
  bool SetActorRotation(const FRotator& R);
  bool SetActorLocationAndRotation(const FVector& V, const FRotator& R, bool bSweep = false);
  void SetActorTransform(const FTransform& T);
  void SetActorScale3D(const FVector& S);
  void AddActorWorldOffset(const FVector& Delta, bool bSweep = false);
  void SetActorHiddenInGame(bool bHidden);
  bool IsHidden() const { return bHidden; }
  void AttachToActor(AActor* Parent, const FAttachmentTransformRules& Rules, FName Socket = NAME_None);
  void AttachToComponent(USceneComponent* Parent, const FAttachmentTransformRules& Rules, FName Socket = NAME_None);
  void DetachFromActor();

  // Input. A controller whose input is disabled reads no keys; a pawn whose
  // input is disabled takes no movement input. The controller named is the
  // one asking (recorded for nothing else here).
  virtual void DisableInput(APlayerController* PlayerController) { bInputEnabled = false; }
  virtual void EnableInput(APlayerController* PlayerController) { bInputEnabled = true; }
  bool IsInputEnabled() const { return bInputEnabled; }

  // Tags and ownership.
  std::vector<FName> Tags;
  bool ActorHasTag(FName Tag) const;
  AActor* GetOwner() const { return Owner.Get(); }
  virtual void SetOwner(AActor* NewOwner);
  APawn* GetInstigator() const;
  void SetInstigator(APawn* P);

  // Network.
  bool HasAuthority() const { return Role == ENetRole::Authority; }
  ENetRole GetLocalRole() const { return Role; }
  ENetRole GetRemoteRole() const { return RemoteRole; }
  void SetRole(ENetRole R) { Role = R; }
  void SetRemoteRoleForBackwardsCompat(ENetRole R) { RemoteRole = R; }
  bool GetIsReplicated() const { return bReplicates; }
  void SetReplicates(bool b);
  ENetMode GetNetMode() const;
  // The connection-owning actor at the top of the owner chain (a player controller), if any.
  AActor* GetNetOwningActor() const;
  bool bReplicates = false;
  bool bAlwaysRelevant = false;
  bool bOnlyRelevantToOwner = false;
  float NetUpdateFrequency = 100.f;
  bool IsNetStartupActor() const { return bNetStartup; }
  void MarkNetStartup() { bNetStartup = true; }

  ERemoteDispatch DispatchRemoteCall(const FFunctionInfo& F, const std::function<void(FArchive&)>& Pack) override;

  FActorTickFunction PrimaryActorTick;
  float InitialLifeSpan = 0.f;
  float CustomTimeDilation = 1.f;

  void BeginDestroy() override;

  // Called by the world.
  void TickActor(float DeltaSeconds);
  void InitializeComponents();
  // Components initialised and PostInitializeComponents run (once, when spawning finishes).
  bool IsActorInitialized() const { return bActorInitialized; }
  void MarkActorInitialized() { bActorInitialized = true; }

 protected:
  TObjectPtr<USceneComponent> RootComponent;
  std::vector<TObjectPtr<UActorComponent>> OwnedComponents;
  TWeakObjectPtr<AActor> Owner;
  FWeakObjectPtr Instigator;  // an APawn
  ENetRole Role = ENetRole::Authority;
  ENetRole RemoteRole = ENetRole::None;
  bool bHidden = false;
  bool bInputEnabled = true;
  bool bActorHasBegunPlay = false;
  bool bActorInitialized = false;
  bool bActorIsBeingDestroyed = false;
  bool bNetStartup = false;
  float LifeSpanLeft = 0.f;
};
