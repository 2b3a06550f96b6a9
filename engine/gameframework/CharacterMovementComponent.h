#pragma once
// Walking, falling and game-defined movement for a character's capsule.
// PerformMovement is the whole step: the time step and the input come in as
// arguments and the capsule, velocity and mode come out, with no clock or
// input device read, so a server and a predicting client that feed it the
// same moves get the same result.
#include "engine/world/CollisionScene.h"
#include "engine/world/World.h"

class ACharacter;

enum class EMovementMode : uint8 { MOVE_None, MOVE_Walking, MOVE_Falling, MOVE_Flying, MOVE_Custom, MOVE_MAX };
QB_DECLARE_ENUM(EMovementMode)

struct FFindFloorResult {
  bool bBlockingHit = false;
  bool bWalkableFloor = false;
  float FloorDist = 0.f;
  FHitResult HitResult;
  bool IsWalkableFloor() const { return bBlockingHit && bWalkableFloor; }
};

// One step's input: the wanted direction (at most unit length), the jump
// button and the game's own buttons that the movement reads (a roll, ...),
// one bit each. It is all a move carries, so a replay re-runs every button.
struct FCharacterMoveInput {
  static constexpr uint8 MaxButtons = 0x0F;  // four game buttons
  FVector InputVector;
  bool bJump = false;
  uint8 Buttons = 0;
};

// Game values a move advances besides the body (a roll's clock, stamina):
// saved with each predicted move, sent to the owner with the server's state,
// compared like with like and restored on a correction.
struct FMoveCustomState {
  static constexpr uint8 MaxValues = 4;
  float Values[MaxValues] = {};
  uint8 Num = 0;
  bool NearlyEquals(const FMoveCustomState& O, float Tolerance) const;
  bool operator==(const FMoveCustomState& O) const;
};

class UCharacterMovementComponent : public UActorComponent {
 public:
  QB_CLASS(UCharacterMovementComponent, UActorComponent)
  // The floor keeps the capsule this far above it, so moves along it never start touching.
  static constexpr float MinFloorDist = 1.9f;
  static constexpr float MaxFloorDist = 2.4f;
  static constexpr float MaxSimulationTimeStep = 0.05f;
  static constexpr int32 MaxSimulationIterations = 8;

  UCharacterMovementComponent();

  void SetUpdatedComponent(UPrimitiveComponent* C) { UpdatedComponent = C; }
  UPrimitiveComponent* GetUpdatedComponent() const { return UpdatedComponent.Get(); }
  ACharacter* GetCharacterOwner() const;

  void TickComponent(float DeltaTime) override;
  void BeginPlay() override;
  // The step the server and the owning client both run: the buttons, then
  // the physics, then the game's own per-move rules (OnMoveFinished).
  void PerformMovement(float DeltaTime, const FCharacterMoveInput& Input);

  // The game's buttons as they are now, and how a move sets them.
  virtual uint8 GetMoveButtons() const { return 0; }
  virtual void ApplyMoveButtons(uint8 Buttons) {}
  // The game's values that moves advance; bFromServer: a value the server
  // sent, which a simulated proxy announces as replicated.
  virtual FMoveCustomState GetMoveCustomState() const { return {}; }
  virtual void SetMoveCustomState(const FMoveCustomState& State, bool bFromServer) {}
  // An impulse or launch waits for the next move (or, on a server whose
  // remote owner is quiet, for the next tick).
  bool HasPendingVelocityChange() const { return bPendingLaunch || !PendingImpulse.IsZero(); }
  void ApplyPendingVelocityChange();

  void SetMovementMode(EMovementMode NewMode, uint8 NewCustomMode = 0);
  EMovementMode GetMovementMode() const { return MovementMode; }
  uint8 GetCustomMovementMode() const { return CustomMovementMode; }
  bool IsWalking() const { return MovementMode == EMovementMode::MOVE_Walking; }
  bool IsFalling() const { return MovementMode == EMovementMode::MOVE_Falling; }
  bool IsMovingOnGround() const { return IsWalking(); }

  virtual float GetMaxSpeed() const;
  virtual float GetMaxAcceleration() const { return MaxAcceleration; }
  virtual float GetMaxBrakingDeceleration() const;
  float GetGravityZ() const { return -980.f * GravityScale; }
  FVector GetCurrentAcceleration() const { return Acceleration; }

  // Velocity change (bVelocityChange) or impulse over the character's Mass, taken at the next step.
  void AddImpulse(const FVector& Impulse, bool bVelocityChange = false);
  // Replaces the velocity at the next step and starts a fall.
  void Launch(const FVector& LaunchVelocity);
  bool DoJump();
  // Ends whatever the character was doing: no velocity, no acceleration, no
  // pending launch or impulse.
  void StopActiveMovement();

  void CalcVelocity(float DeltaTime, float Friction, bool bFluid, float BrakingDeceleration);
  void FindFloor(const FVector& CapsuleLocation, FFindFloorResult& OutFloor) const;
  bool IsWalkable(const FHitResult& Hit) const { return Hit.bBlockingHit && Hit.ImpactNormal.Z >= WalkableFloorZ; }
  // A swept move that first pushes out of anything it starts inside.
  bool SafeMoveUpdatedComponent(const FVector& Delta, const FRotator& NewRotation, bool bSweep, FHitResult& OutHit);
  float SlideAlongSurface(const FVector& Delta, float Time, const FVector& Normal, FHitResult& Hit);

  FVector Velocity;
  float MaxWalkSpeed = 600.f;
  float MaxCustomMovementSpeed = 600.f;
  float MaxAcceleration = 2048.f;
  float BrakingDecelerationWalking = 2048.f;
  float BrakingDecelerationFalling = 0.f;
  float GroundFriction = 8.f;
  float JumpZVelocity = 420.f;
  float GravityScale = 1.f;
  float AirControl = 0.05f;
  float Mass = 100.f;
  // Cosine of the steepest walkable slope (about 44.8 degrees).
  float WalkableFloorZ = 0.71f;
  float MaxStepHeight = 45.f;
  bool bOrientRotationToMovement = false;
  // Degrees per second; a negative yaw rate turns at once.
  FRotator RotationRate{0.f, 360.f, 0.f};
  EMovementMode DefaultLandMovementMode = EMovementMode::MOVE_Walking;
  FFindFloorResult CurrentFloor;

  // Network correction. While moves are replayed after a correction, effects
  // (sounds, events) that already played should not play again: the
  // character hears no landing and no mode change, and at the end one mode
  // change if the mode differs from the one it had before.
  bool IsReplayingMoves() const { return bReplayingMoves; }
  void BeginReplay();
  void EndReplay();
  // The capsule was put Error away from where the mesh was shown: small errors
  // are shown melting away over SmoothingTime, big ones (a teleport) snap.
  void AddCorrectionOffset(const FVector& Error);
  FVector GetSmoothingOffset() const { return SmoothingOffset; }
  float SmoothingTime = 0.1f;
  float MaxSmoothDistance = 150.f;

 protected:
  virtual void OnMovementModeChanged(EMovementMode PreviousMovementMode, uint8 PreviousCustomMode);
  virtual void PhysWalking(float DeltaTime, int32 Iterations);
  virtual void PhysFalling(float DeltaTime, int32 Iterations);
  virtual void PhysCustom(float DeltaTime, int32 Iterations) {}
  // The game's rules that run once per move, after its physics.
  virtual void OnMoveFinished(float DeltaTime) {}
  virtual void PhysicsRotation(float DeltaTime);
  void StartNewPhysics(float DeltaTime, int32 Iterations);
  void ApplyVelocityBraking(float DeltaTime, float Friction, float BrakingDeceleration);
  void AdjustFloorHeight();
  void ProcessLanded(const FHitResult& Hit, float RemainingTime, int32 Iterations);
  FVector GetCapsuleLocation() const;

  TObjectPtr<UPrimitiveComponent> UpdatedComponent;
  EMovementMode MovementMode = EMovementMode::MOVE_Walking;
  uint8 CustomMovementMode = 0;
  FVector Acceleration;
  FVector PendingImpulse;
  FVector PendingLaunchVelocity;
  bool bPendingLaunch = false;
  bool bReplayingMoves = false;
  EMovementMode ModeBeforeReplay = EMovementMode::MOVE_None;
  uint8 CustomModeBeforeReplay = 0;
  FVector SmoothingOffset;
  FVector MeshBaseLocation;
  void UpdateSmoothing(float DeltaTime);
 public:
  void ApplySmoothingToMesh();
};
