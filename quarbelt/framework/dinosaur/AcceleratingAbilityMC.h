#pragma once
// The dinosaur's movement: the engine's walking and falling plus a roll (a
// custom sub-mode driven along the facing direction), a stun, stamina, and
// on the server the roll's bump of other dinosaurs.
#include "engine/gameframework/CharacterMovementComponent.h"

class AQuarbeltCharacter;

enum class EMovementModeCustom : uint8 { CUSTOM_None = 0, CUSTOM_Accelerating = 1, CUSTOM_Stun = 2, CUSTOM_MAX = 3 };
QB_DECLARE_ENUM(EMovementModeCustom)

class UAcceleratingAbilityMC : public UCharacterMovementComponent {
 public:
  QB_CLASS(UAcceleratingAbilityMC, UCharacterMovementComponent)
  UAcceleratingAbilityMC();

  void BeginPlay() override;
  void TickComponent(float DeltaTime) override;
  // The roll button travels in each move; the roll's clock and the stamina
  // are what a move advances besides the body.
  static constexpr uint8 RollButton = 1 << 0;
  uint8 GetMoveButtons() const override;
  void ApplyMoveButtons(uint8 Buttons) override;
  FMoveCustomState GetMoveCustomState() const override;
  void SetMoveCustomState(const FMoveCustomState& State, bool bFromServer) override;

  void StartAcceleratingServer();
  virtual void StartAcceleratingServer_Implementation();
  void StopAcceleratingServer();
  virtual void StopAcceleratingServer_Implementation();
  void FireBump();
  virtual void FireBump_Implementation();
  void FireOnRollHardHitCollision();
  virtual void FireOnRollHardHitCollision_Implementation();
  void ServerSetRollNeedStamina(bool _newValue);
  virtual void ServerSetRollNeedStamina_Implementation(bool _newValue);

  void ServerBump(FVector vector);
  bool CanAccelerating() const;
  bool IsRolling() const;
  float GetBaseAccelerationSpeed() const;
  float GetRollAcceleration() const;
  float GetRollDeceleration() const;
  float GetRollMaxSpeed() const;
  void OnRep_Stamina();

  uint8 GetSubMode() const { return MovementMode == EMovementMode::MOVE_Custom ? CustomMovementMode : 0; }
  float GetStamina() const { return m_Stamina; }
  // Always within [0, 100]; not-a-number counts as 0.
  void SetStamina(float Value);

  TObjectPtr<AQuarbeltCharacter> m_QuarbeltCharacter;
  float m_Stamina = 100.f;
  float BaseAccelerationMultiplier = 1.f;
  QB_DYNAMIC_MULTICAST_DELEGATE(FRollHardHitCollision);
  QB_DYNAMIC_MULTICAST_DELEGATE(FBumped);
  FRollHardHitCollision OnRollHardHitCollision;
  FBumped OnBumped;
  float earlyTimeRoll = 0.8f;
  float BrakingDecelerationRoll = 50.f;
  float GroundFrictionRoll = 0.3f;
  float RotationYawRoll = 200.f;
  float BaseRollAccelerationMultiplier = 0.75f;
  float RollSpeedMultiplier = 1.5f;
  float DeceleratingMultiplier = 10.f;
  float AcceleratingMaximumOffset = 0.1f;
  bool InputAccelerating = false;
  float TimeOnRoll = 0.f;

  float TimeSinceLastBump = 100.f;
  bool StunRequested = false;
  float RollTraceLength = 200.f;
  float BumpImpulseStrength = 1000.f;
  float BumpUpwardFactor = 0.6f;
  float BaseMaximumSpeed = 800.f;
  bool RollNeedStamina = true;
  float RollStaminaMin = 5.f;
  float modifierRollStamina = 5.f;

 protected:
  void OnMovementModeChanged(EMovementMode PreviousMovementMode, uint8 PreviousCustomMode) override;
  void PhysCustom(float DeltaTime, int32 Iterations) override;
  // The roll state, the server's stun switch and the regeneration: part of
  // the move, so the owner's prediction and a replay run them as the server does.
  void OnMoveFinished(float DeltaTime) override;
  void ServerStunSwitch();
  virtual void PhysRollLaunch(float DeltaTime, int32 Iterations);
  virtual void PhysRolling(float DeltaTime, int32 Iterations);
  void RollStateUpdate(float DeltaTime);
  void RollCollisionTrace();
  void ApplyBump(const FVector& Away);
  void ApplyRollSettings();
  bool IsServerWorld() const;
  // The stat hooks of the owning dinosaur, never NaN or negative.
  float WalkFactor() const;
  float RollFactor() const;

  float SavedBrakingDecelerationWalking = 0.f;
  float SavedGroundFriction = 0.f;
  float SavedRotationYawRate = 0.f;
  // What content gave, so a roll or a stun gives it back rather than a constant.
  float SavedMaxAcceleration = 0.f;
  bool bSavedWalkingValues = false;
  // The server traces once a frame even when several of the owner's moves arrive together.
  uint64 LastTraceFrame = 0;
};
