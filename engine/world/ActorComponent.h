/*
 * Declares the state flags and overridable hooks through which an actor drives its components. A
 * component is registered, initialised, begun, ticked while enabled and finally ended, and
 * bRegistered and bHasBegunPlay record how far it has come. The owner is not stored but looked up
 * through the outer chain.
 */
#pragma once
// A piece of behaviour owned by an actor. Components are made in the actor's
// constructor (CreateDefaultSubobject) or at run time (NewObject + RegisterComponent).
#include "engine/core/CoreMinimal.h"
#include "engine/world/EngineTypes.h"

class AActor;
class UWorld;

struct FActorComponentTickFunction {
  bool bCanEverTick = false;
  bool bStartWithTickEnabled = true;
  bool bTickEnabled = true;
};

class UActorComponent : public UObject {
 public:
  QB_CLASS(UActorComponent, UObject)
  UActorComponent();

  AActor* GetOwner() const;
  UWorld* GetWorld() const override;
  template <class T>
  T* GetOwner() const { return Cast<T>(GetOwnerObject()); }
  UObject* GetOwnerObject() const;

  virtual void OnRegister() {}
  virtual void InitializeComponent() {}
  // Overrides must call this base version: it sets bHasBegunPlay, without which AActor::TickActor
  // skips the component and EndPlay is not called on it.
  virtual void BeginPlay();
  virtual void EndPlay(EEndPlayReason Reason) {}
  virtual void TickComponent(float DeltaTime) {}
  virtual void OnComponentDestroyed() {}

  void RegisterComponent();
  bool IsRegistered() const { return bRegistered; }
  bool HasBegunPlay() const { return bHasBegunPlay; }
  void DestroyComponent();
  void SetComponentTickEnabled(bool bEnabled) { PrimaryComponentTick.bTickEnabled = bEnabled; }
  // bCanEverTick starts false, so SetComponentTickEnabled(true) alone does not make a component
  // tick.
  bool IsComponentTickEnabled() const { return PrimaryComponentTick.bCanEverTick && PrimaryComponentTick.bTickEnabled; }

  void SetIsReplicated(bool b) { bReplicates = b; }
  bool GetIsReplicated() const { return bReplicates; }
  bool IsActive() const { return bIsActive; }
  virtual void Activate(bool bReset = false) { bIsActive = true; }
  virtual void Deactivate() { bIsActive = false; }

  // Actor's network role, for components that behave by role.
  ENetRole GetOwnerRole() const;

  FActorComponentTickFunction PrimaryComponentTick;
  // Read at registration only; later changes do not touch bIsActive.
  bool bAutoActivate = true;

  ERemoteDispatch DispatchRemoteCall(const FFunctionInfo& F, const std::function<void(FArchive&)>& Pack) override;
  void BeginDestroy() override;

 protected:
  // AActor::InitializeComponents writes bRegistered and bIsActive directly.
  friend class AActor;
  bool bRegistered = false;
  bool bHasBegunPlay = false;
  bool bReplicates = false;
  bool bIsActive = false;
};
