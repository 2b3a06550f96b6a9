#pragma once
// An actor a controller can possess. Movement input is gathered here and
// consumed by the pawn's movement component each frame.
#include "engine/gameframework/Info.h"

class AController;
class APlayerController;
class APlayerState;

class APawn : public AActor {
 public:
  QB_CLASS(APawn, AActor)
  APawn();

  virtual void PossessedBy(AController* NewController);
  virtual void UnPossessed();
  AController* GetController() const;
  template <class T>
  T* GetController() const { return Cast<T>(GetControllerObject()); }
  UObject* GetControllerObject() const { return ControllerObj.Get(); }
  APlayerState* GetPlayerState() const;
  template <class T>
  T* GetPlayerState() const { return Cast<T>(GetPlayerStateObject()); }
  UObject* GetPlayerStateObject() const;
  void SetPlayerState(APlayerState* PS);
  bool IsLocallyControlled() const;
  bool IsPlayerControlled() const;
  FRotator GetControlRotation() const;
  // Clients: the replicated player state arrived or changed.
  virtual void OnRep_PlayerState() {}
  // Remote clients call this when the replicated controller reference arrives.
  void SetControllerFromNetwork(AController* C);

  virtual void AddMovementInput(FVector WorldDirection, float ScaleValue = 1.f, bool bForce = false);
  FVector GetPendingMovementInputVector() const { return PendingInput; }
  FVector ConsumeMovementInputVector();
  FVector GetLastMovementInputVector() const { return LastInput; }
  virtual void AddControllerYawInput(float Val);
  virtual void AddControllerPitchInput(float Val);
  virtual FVector GetVelocity() const { return FVector(); }

  bool bUseControllerRotationYaw = true;
  bool bUseControllerRotationPitch = false;
  bool bUseControllerRotationRoll = false;
  // Spawn a default controller for this pawn when it is placed or spawned (AI pawns).
  TSubclassOf<AController> AIControllerClass;

 protected:
  FWeakObjectPtr ControllerObj;
  TObjectPtr<APlayerState> PlayerState;  // replicated
  FVector PendingInput;
  FVector LastInput;
};
