#pragma once
// An actor a controller can possess. Movement input is gathered here and
// consumed by the pawn's movement component each frame.
#include "engine/gameframework/Info.h"

class AController;
class APlayerController;
class APlayerState;

// When a pawn gets a controller of its AIControllerClass by itself.
enum class EAutoPossessAI : uint8 { Disabled, PlacedInWorld, Spawned, PlacedInWorldOrSpawned };
QB_DECLARE_ENUM(EAutoPossessAI)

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
  // The controller an AI pawn gets from SpawnDefaultController: on the server,
  // when it begins play without a controller, as AutoPossessAI allows.
  TSubclassOf<AController> AIControllerClass;
  EAutoPossessAI AutoPossessAI = EAutoPossessAI::PlacedInWorld;
  // Server: spawns an AIControllerClass and has it possess this pawn, unless
  // it has a controller already. The controller goes when the pawn does.
  virtual void SpawnDefaultController();

  void BeginPlay() override;
  void Destroyed() override;

 protected:
  FWeakObjectPtr ControllerObj;
  TObjectPtr<APlayerState> PlayerState;  // replicated
  FVector PendingInput;
  FVector LastInput;
  TWeakObjectPtr<AController> SpawnedController;  // made by SpawnDefaultController
};
