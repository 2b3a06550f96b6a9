#pragma once
// Possesses a pawn and holds the rotation it is looking in. The player state
// of a controller is its public record, replicated to everyone.
#include "engine/gameframework/Pawn.h"

class AController : public AActor {
 public:
  QB_CLASS(AController, AActor)
  AController();

  virtual void Possess(APawn* InPawn);
  virtual void UnPossess();
  APawn* GetPawn() const { return Pawn.Get(); }
  template <class T>
  T* GetPawn() const { return Cast<T>(static_cast<UObject*>(GetPawn())); }
  APlayerState* GetPlayerState() const;
  template <class T>
  T* GetPlayerState() const { return Cast<T>(GetPlayerStateObject()); }
  UObject* GetPlayerStateObject() const;
  void SetPlayerState(APlayerState* PS);
  virtual void InitPlayerState();
  virtual bool IsLocalController() const { return false; }
  virtual bool IsPlayerController() const { return false; }

  FRotator GetControlRotation() const { return ControlRotation; }
  virtual void SetControlRotation(const FRotator& R);

  // Stops the pawn's movement that the controller asked for: its pending input.
  virtual void StopMovement();

  void Destroyed() override;

 protected:
  virtual void OnPossess(APawn* InPawn);
  virtual void OnUnPossess();
  TObjectPtr<APawn> Pawn;
  TObjectPtr<APlayerState> PlayerState;  // replicated
  FRotator ControlRotation;
  TSubclassOf<APlayerState> PlayerStateClassOverride;
};
