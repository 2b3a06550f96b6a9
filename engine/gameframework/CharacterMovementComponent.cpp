/*
 * Moves a character's capsule. Each tick gathers input, decides whether this machine simulates the
 * character, and either hands the input on or runs PerformMovement, which cuts the frame into
 * short steps and sends each to the function for the current movement mode. The steps share
 * Velocity, Acceleration, MovementMode and CurrentFloor, so a mode change in one step redirects
 * the next. Impulses and launches wait in pending fields until a move begins. Network corrections
 * are smoothed by offsetting the mesh alone, never the capsule.
 */
#include "engine/gameframework/CharacterMovementComponent.h"

#include "engine/gameframework/Character.h"

namespace {
FVector Finite(const FVector& V) { return V.ContainsNaN() ? FVector() : V; }
}  // namespace

UCharacterMovementComponent::UCharacterMovementComponent() { PrimaryComponentTick.bCanEverTick = true; }

ACharacter* UCharacterMovementComponent::GetCharacterOwner() const { return Cast<ACharacter>(GetOwner()); }

FVector UCharacterMovementComponent::GetCapsuleLocation() const {
  UPrimitiveComponent* C = UpdatedComponent.Get();
  return C ? C->GetComponentLocation() : FVector();
}

void UCharacterMovementComponent::BeginPlay() {
  Super::BeginPlay();
  // The mesh's resting place: ApplySmoothingToMesh sets the mesh to this plus the offset, so it
  // must be read before any smoothing.
  if (ACharacter* Ch = GetCharacterOwner(); Ch && Ch->GetMesh()) MeshBaseLocation = Ch->GetMesh()->GetRelativeLocation();
  if (!UpdatedComponent)
    if (AActor* A = GetOwner()) UpdatedComponent = Cast<UPrimitiveComponent>(A->GetRootComponent());
  // A character placed in the air has to start falling, since walking steps assume a floor.
  if (MovementMode == EMovementMode::MOVE_Walking && UpdatedComponent) {
    FindFloor(GetCapsuleLocation(), CurrentFloor);
    if (!CurrentFloor.IsWalkableFloor()) SetMovementMode(EMovementMode::MOVE_Falling);
  }
}

void UCharacterMovementComponent::TickComponent(float DeltaTime) {
  ACharacter* Ch = GetCharacterOwner();
  if (!Ch) return;
  FCharacterMoveInput In;
  // Input is taken before the returns below, so a jump pressed where this machine does not
  // simulate is dropped instead of firing later.
  In.InputVector = Ch->ConsumeMovementInputVector();
  In.bJump = Ch->ConsumeJumpInput();
  In.Buttons = GetMoveButtons() & FCharacterMoveInput::MaxButtons;
  // Ahead of the role check because simulated proxies return there, and their mesh offset still
  // has to decay.
  UpdateSmoothing(DeltaTime);
  // What another machine controls moves by what that machine says: on a
  // client, the server's state; on the server, the owner's moves.
  if (GetOwnerRole() == ENetRole::SimulatedProxy) return;
  UWorld* W = GetWorld();
  // A character on the server that no player controls, or that is controlled locally, falls
  // through and is simulated here.
  if (GetOwnerRole() == ENetRole::Authority && W && W->GetNetMode() != ENetMode::Standalone && Ch->IsPlayerControlled() &&
      !Ch->IsLocallyControlled()) {
    // An owner at rest sends no moves, so a bump does not wait for one: the
    // velocity changes here and reaches the owner as a correction.
    ApplyPendingVelocityChange();
    return;
  }
  if (Ch->MoveInputSink) {
    Ch->MoveInputSink(DeltaTime, In);
    return;
  }
  PerformMovement(DeltaTime, In);
}

void UCharacterMovementComponent::PerformMovement(float DeltaTime, const FCharacterMoveInput& Input) {
  UPrimitiveComponent* C = UpdatedComponent.Get();
  if (!C || !std::isfinite(DeltaTime) || DeltaTime <= 0.f) return;
  ApplyMoveButtons(Input.Buttons & FCharacterMoveInput::MaxButtons);
  // Clamping to length 1 keeps diagonals from accelerating harder: (1, 1, 0) becomes about (0.71,
  // 0.71, 0).
  FVector In = Finite(Input.InputVector).GetClampedToMaxSize(1.f);
  Acceleration = In * GetMaxAcceleration();
  if (Acceleration.ContainsNaN()) Acceleration = FVector();
  if (Input.bJump) DoJump();
  // After the jump, so an impulse adds to the jump's velocity and a launch replaces it.
  ApplyPendingVelocityChange();
  // Long frames run as several short steps so a fall cannot tunnel or overshoot.
  float Remaining = FMath::Min(DeltaTime, MaxSimulationTimeStep * MaxSimulationIterations);
  int32 Iterations = 0;
  // With a step limit of 0.05 s, a 0.12 s frame runs as 0.05, 0.05 and 0.02. Time beyond the
  // iteration limit is dropped. The capsule is checked before each step because a landing or mode
  // listener may have destroyed it.
  while (Remaining > 1.e-6f && Iterations < MaxSimulationIterations && IsValid(C)) {
    float Step = FMath::Min(Remaining, MaxSimulationTimeStep);
    ++Iterations;
    StartNewPhysics(Step, Iterations);
    Remaining -= Step;
  }
  // Turning happens once for the whole move, not per step.
  if (IsValid(C)) PhysicsRotation(DeltaTime);
  Velocity = Finite(Velocity);
  if (IsValid(C)) OnMoveFinished(DeltaTime);
}

void UCharacterMovementComponent::ApplyPendingVelocityChange() {
  if (!PendingImpulse.IsZero()) {
    Velocity += PendingImpulse;
    PendingImpulse = FVector();
    // Walking steps zero Velocity.Z, so an upward bump only works once the character falls; a rise
    // of 1 or less stays on the ground.
    if (IsWalking() && Velocity.Z > 1.f) SetMovementMode(EMovementMode::MOVE_Falling);
  }
  if (bPendingLaunch) {
    // Cleared before the mode change notifies listeners, so a launch queued by one of them
    // survives until the next move.
    bPendingLaunch = false;
    Velocity = PendingLaunchVelocity;
    SetMovementMode(EMovementMode::MOVE_Falling);
  }
}

// While moves are replayed the character hears of no landing or mode change. The starting mode is
// kept for EndReplay; a nested call leaves the first one in place.
void UCharacterMovementComponent::BeginReplay() {
  if (bReplayingMoves) return;
  bReplayingMoves = true;
  ModeBeforeReplay = MovementMode;
  CustomModeBeforeReplay = CustomMovementMode;
}

void UCharacterMovementComponent::EndReplay() {
  if (!bReplayingMoves) return;
  bReplayingMoves = false;
  // Only the net change is reported: walking to falling and back to walking during a replay gives
  // no event.
  if (MovementMode == ModeBeforeReplay && CustomMovementMode == CustomModeBeforeReplay) return;
  if (ACharacter* Ch = GetCharacterOwner()) Ch->OnMovementModeChanged(ModeBeforeReplay, CustomModeBeforeReplay);
}

// The negated comparison makes a NaN value count as different, even from itself, and the MaxValues
// bound keeps an oversized Num inside the array.
bool FMoveCustomState::NearlyEquals(const FMoveCustomState& O, float Tolerance) const {
  if (Num != O.Num) return false;
  for (uint8 i = 0; i < Num && i < MaxValues; ++i)
    if (!(FMath::Abs(Values[i] - O.Values[i]) <= Tolerance)) return false;
  return true;
}

bool FMoveCustomState::operator==(const FMoveCustomState& O) const { return NearlyEquals(O, 0.f); }

// Error is a world-space offset from the capsule at which the mesh is still drawn. Errors add up;
// once their sum exceeds MaxSmoothDistance the offset is dropped and the mesh snaps into place.
void UCharacterMovementComponent::AddCorrectionOffset(const FVector& Error) {
  if (Error.ContainsNaN()) return;
  SmoothingOffset += Error;
  if (SmoothingOffset.Size() > MaxSmoothDistance) SmoothingOffset = FVector();
  ApplySmoothingToMesh();
}

void UCharacterMovementComponent::UpdateSmoothing(float Dt) {
  ACharacter* Ch = GetCharacterOwner();
  USkeletalMeshComponent* Mesh = Ch ? Ch->GetMesh() : nullptr;
  if (!Mesh) return;
  if (SmoothingOffset.IsZero()) return;
  // Exponential decay: most of the error is gone after SmoothingTime.
  float Keep = SmoothingTime > 0.f ? std::exp(-3.f * Dt / SmoothingTime) : 0.f;
  // With SmoothingTime 0.1 and Dt 1/60, Keep is exp(-0.5), about 0.61; after the full
  // SmoothingTime about 5 percent remains. An offset shorter than 0.01 becomes exactly zero, which
  // lets the early return above end the work.
  SmoothingOffset = SmoothingOffset.SizeSquared() < 1.e-4f ? FVector() : SmoothingOffset * Keep;
  ApplySmoothingToMesh();
}

void UCharacterMovementComponent::ApplySmoothingToMesh() {
  ACharacter* Ch = GetCharacterOwner();
  USkeletalMeshComponent* Mesh = Ch ? Ch->GetMesh() : nullptr;
  if (!Mesh || !UpdatedComponent) return;
  // The offset is in world space, but the mesh location is relative to the capsule, so the
  // capsule's rotation is undone first.
  Mesh->SetRelativeLocation(MeshBaseLocation + UpdatedComponent->GetComponentTransform().Rotation.UnrotateVector(SmoothingOffset));
}

void UCharacterMovementComponent::StartNewPhysics(float DeltaTime, int32 Iterations) {
  switch (MovementMode) {
    case EMovementMode::MOVE_Walking: PhysWalking(DeltaTime, Iterations); break;
    case EMovementMode::MOVE_Falling: PhysFalling(DeltaTime, Iterations); break;
    case EMovementMode::MOVE_Custom: PhysCustom(DeltaTime, Iterations); break;
    // In the remaining modes the capsule is not moved by the step.
    default: break;
  }
}

void UCharacterMovementComponent::SetMovementMode(EMovementMode NewMode, uint8 NewCustomMode) {
  // The custom number only means something in MOVE_Custom. Zeroing it here keeps a stray number
  // from looking like a mode change in the test below.
  if (NewMode != EMovementMode::MOVE_Custom) NewCustomMode = 0;
  if (NewMode == MovementMode && NewCustomMode == CustomMovementMode) return;
  EMovementMode Prev = MovementMode;
  uint8 PrevCustom = CustomMovementMode;
  // Both fields are set before anyone is told, so listeners read the new mode from the component
  // and get the old one as arguments.
  MovementMode = NewMode;
  CustomMovementMode = NewCustomMode;
  OnMovementModeChanged(Prev, PrevCustom);
}

// Entering walking drops vertical speed and looks up the floor at once, because ProcessLanded
// adjusts the height from it right after. Any other mode clears the floor so that no stale one is
// used.
void UCharacterMovementComponent::OnMovementModeChanged(EMovementMode Prev, uint8 PrevCustom) {
  if (MovementMode == EMovementMode::MOVE_Walking) {
    Velocity.Z = 0.f;
    if (UpdatedComponent) FindFloor(GetCapsuleLocation(), CurrentFloor);
  } else {
    CurrentFloor = FFindFloorResult();
  }
  if (ACharacter* Ch = GetCharacterOwner(); Ch && !bReplayingMoves) Ch->OnMovementModeChanged(Prev, PrevCustom);
}

float UCharacterMovementComponent::GetMaxSpeed() const {
  switch (MovementMode) {
    case EMovementMode::MOVE_Walking:
    case EMovementMode::MOVE_Falling: return MaxWalkSpeed;
    case EMovementMode::MOVE_Custom: return MaxCustomMovementSpeed;
    default: return 0.f;
  }
}

float UCharacterMovementComponent::GetMaxBrakingDeceleration() const {
  switch (MovementMode) {
    case EMovementMode::MOVE_Walking: return BrakingDecelerationWalking;
    case EMovementMode::MOVE_Falling: return BrakingDecelerationFalling;
    default: return 0.f;
  }
}

// Impulses add up until the next move. Without bVelocityChange they are divided by Mass, so 500 on
// a mass of 100 adds 5 to the velocity; with a mass near zero they are ignored.
void UCharacterMovementComponent::AddImpulse(const FVector& Impulse, bool bVelocityChange) {
  if (Impulse.ContainsNaN()) return;
  if (bVelocityChange) {
    PendingImpulse += Impulse;
  } else if (Mass > FMath::SmallNumber) {
    PendingImpulse += Impulse / Mass;
  }
}

// Unlike impulses, a later launch replaces an earlier one that is still waiting.
void UCharacterMovementComponent::Launch(const FVector& V) {
  if (V.ContainsNaN()) return;
  PendingLaunchVelocity = V;
  bPendingLaunch = true;
}

// The movement mode stays as it is, so a falling character starts to fall again from rest.
void UCharacterMovementComponent::StopActiveMovement() {
  Velocity = FVector();
  Acceleration = FVector();
  PendingImpulse = FVector();
  bPendingLaunch = false;
}

// Refused unless walking, which rules out a second jump in the air. The larger of the two upward
// speeds wins.
bool UCharacterMovementComponent::DoJump() {
  if (!IsWalking()) return false;
  Velocity.Z = FMath::Max(Velocity.Z, JumpZVelocity);
  SetMovementMode(EMovementMode::MOVE_Falling);
  return true;
}

void UCharacterMovementComponent::ApplyVelocityBraking(float Dt, float Friction, float Braking) {
  if (Velocity.IsZero() || (Friction <= 0.f && Braking <= 0.f)) return;
  const FVector Old = Velocity;
  const FVector RevAccel = Braking > 0.f ? Velocity.GetSafeNormal() * -Braking : FVector();
  // Friction slows in proportion to speed, Braking by a constant amount. At speed 600 with
  // Friction 8, Braking 2048 and Dt 0.01, the loss is (4800 + 2048) * 0.01, leaving about 531.5.
  Velocity += (Velocity * -FMath::Max(0.f, Friction) + RevAccel) * Dt;
  // Braking stops; it never turns the character round.
  if (FVector::DotProduct(Velocity, Old) <= 0.f || Velocity.SizeSquared() < 1.e-2f) Velocity = FVector();
}

void UCharacterMovementComponent::CalcVelocity(float Dt, float Friction, bool bFluid, float Braking) {
  if (Dt <= 0.f) return;
  const float MaxSpeed = FMath::Max(0.f, GetMaxSpeed());
  const bool bZeroAccel = Acceleration.IsNearlyZero();
  // The small margin keeps a velocity just clamped to MaxSpeed from counting as over it through
  // rounding.
  const bool bOverMax = Velocity.SizeSquared() > MaxSpeed * MaxSpeed * 1.0001f;
  if (bZeroAccel || bOverMax) {
    const FVector Old = Velocity;
    ApplyVelocityBraking(Dt, Friction, Braking);
    // Something faster than allowed (a launch, a roll's end) slows by braking, not by a clamp.
    if (bOverMax && Velocity.SizeSquared() < MaxSpeed * MaxSpeed && FVector::DotProduct(Acceleration, Old) > 0.f)
      Velocity = Old.GetSafeNormal() * MaxSpeed;
  } else {
    // Turning: friction bends the velocity towards the wanted direction.
    const FVector AccelDir = Acceleration.GetSafeNormal();
    const float Speed = Velocity.Size();
    // Moving at (600, 0) with input along Y, Friction 8 and Dt 0.025, the factor is 0.2 and the
    // result (480, 120), so a sharp turn also costs speed. The cap of 1 prevents overshooting the
    // wanted direction.
    Velocity -= (Velocity - AccelDir * Speed) * FMath::Min(Dt * Friction, 1.f);
  }
  if (bFluid) Velocity *= 1.f - FMath::Min(Friction * Dt, 1.f);
  if (!bZeroAccel) {
    // Above the maximum, input may steer but not add speed: the limit is what braking has left.
    const float Limit = bOverMax ? Velocity.Size() : MaxSpeed;
    Velocity = (Velocity + Acceleration * Dt).GetClampedToMaxSize(Limit);
  }
  Velocity = Finite(Velocity);
}

bool UCharacterMovementComponent::SafeMoveUpdatedComponent(const FVector& Delta, const FRotator& Rot, bool bSweep,
                                                           FHitResult& OutHit) {
  UPrimitiveComponent* C = UpdatedComponent.Get();
  if (!C) return false;
  bool bMoved = C->MoveComponent(Delta, Rot, bSweep, &OutHit);
  // The push is not swept, since a sweep would begin in the same overlap; the extra 0.125 leaves a
  // gap. There is one retry, and OutHit then describes that second move.
  if (OutHit.bStartPenetrating) {
    // Step out of what we are stuck in, then try the move again.
    C->MoveComponent(OutHit.Normal * (OutHit.PenetrationDepth + 0.125f), Rot, false);
    bMoved = C->MoveComponent(Delta, Rot, bSweep, &OutHit);
  }
  return bMoved;
}

// Time is the share of Delta still to travel. Returns the share of the slide completed, or 0 when
// there is nothing to slide; in that case Hit is left untouched, otherwise it holds the slide's
// own result.
float UCharacterMovementComponent::SlideAlongSurface(const FVector& Delta, float Time, const FVector& InNormal,
                                                     FHitResult& Hit) {
  // A copy is needed: callers pass Hit.Normal along with Hit itself, which the move below
  // overwrites while the crease still needs the first wall's normal.
  FVector Normal = InNormal;
  // On the ground, walls are vertical: sliding never climbs them.
  if (IsWalking() && Normal.Z < WalkableFloorZ) {
    Normal.Z = 0.f;
    Normal = Normal.GetSafeNormal();
    // A ceiling's normal of (0, 0, -1) has no horizontal part, so no wall is left to slide along.
    if (Normal.IsZero()) return 0.f;
  }
  // Takes out the part of the move that goes into the surface: Delta (10, 10, 0) against normal
  // (-1, 0, 0) with Time 0.5 leaves (0, 5, 0).
  FVector Slide = (Delta - Normal * FVector::DotProduct(Delta, Normal)) * Time;
  if (Slide.IsNearlyZero(1.e-4f)) return 0.f;
  const FRotator Rot = UpdatedComponent->GetComponentRotation();
  SafeMoveUpdatedComponent(Slide, Rot, true, Hit);
  if (Hit.IsValidBlockingHit()) {
    // Into a corner: follow the crease of the two walls.
    FVector Crease = FVector::CrossProduct(Normal, Hit.Normal).GetSafeNormal();
    FVector Rest = Slide * (1.f - Hit.Time);
    // The cross product may point either way along the crease; projecting Rest onto it gives the
    // right direction in both cases.
    FVector Along = Crease * FVector::DotProduct(Rest, Crease);
    if (IsWalking()) Along.Z = 0.f;
    if (!Along.IsNearlyZero(1.e-4f) && FVector::DotProduct(Along, Slide) > 0.f) {
      FHitResult Second;
      SafeMoveUpdatedComponent(Along, Rot, true, Second);
    }
    return Hit.Time;
  }
  return 1.f;
}

void UCharacterMovementComponent::FindFloor(const FVector& At, FFindFloorResult& Out) const {
  // Reset first, so each early return below reports no floor.
  Out = FFindFloorResult();
  UPrimitiveComponent* C = UpdatedComponent.Get();
  UWorld* W = GetWorld();
  if (!C || !W || C->SceneSlot < 0) return;
  const float Reach = MaxStepHeight + MaxFloorDist;
  FCollisionQueryParams Params(GetOwner());
  FHitResult Hit;
  if (!W->GetCollisionScene().SweepComponent(C, At, FVector(0, 0, -Reach), Hit, Params)) return;
  Out.bBlockingHit = true;
  Out.HitResult = Hit;
  Out.bWalkableFloor = IsWalkable(Hit);
  // Distance from the capsule down to the floor: a hit at Time 0.04 over a Reach of 50 gives 2. It
  // is negative when the capsule already overlaps the floor.
  Out.FloorDist = Hit.bStartPenetrating ? -Hit.PenetrationDepth : Hit.Time * Reach;
}

void UCharacterMovementComponent::AdjustFloorHeight() {
  if (!CurrentFloor.IsWalkableFloor()) return;
  const float Dist = CurrentFloor.FloorDist;
  if (Dist >= MinFloorDist && Dist <= MaxFloorDist) return;
  // Aims for the middle of the allowed gap. With limits of 1.9 and 2.4 the target is 2.15, so a
  // distance of 10 moves the capsule down 7.85 and a distance of -1 lifts it 3.15. This also
  // carries a walker down steps and slopes within FindFloor's reach.
  const float Target = 0.5f * (MinFloorDist + MaxFloorDist);
  FHitResult Hit;
  const FVector Start = GetCapsuleLocation();
  if (Dist < 0.f)
    UpdatedComponent->MoveComponent(FVector(0, 0, Target - Dist), UpdatedComponent->GetComponentRotation(), false);
  else
    SafeMoveUpdatedComponent(FVector(0, 0, Target - Dist), UpdatedComponent->GetComponentRotation(), true, Hit);
  // Uses the height actually gained or lost, as a swept move may stop early.
  CurrentFloor.FloorDist += GetCapsuleLocation().Z - Start.Z;
}

// Moves horizontally, then finds the floor again and settles on it. Dt must be above zero because
// the final velocity divides by it; both callers of StartNewPhysics see to that.
void UCharacterMovementComponent::PhysWalking(float Dt, int32 Iterations) {
  Velocity.Z = 0.f;
  Acceleration.Z = 0.f;
  CalcVelocity(Dt, GroundFriction, false, GetMaxBrakingDeceleration());
  const FVector OldLocation = GetCapsuleLocation();
  const FVector Delta = Velocity * Dt;
  if (!Delta.IsNearlyZero(1.e-6f)) {
    FHitResult Hit;
    const FRotator Rot = UpdatedComponent->GetComponentRotation();
    SafeMoveUpdatedComponent(Delta, Rot, true, Hit);
    if (Hit.IsValidBlockingHit()) {
      if (IsWalkable(Hit) && Hit.Normal.Z < 0.999f) {
        // A ramp: follow its slope.
        FVector Up = Delta * (1.f - Hit.Time);
        // Picks the height that keeps the move in the ramp's plane: 10 forward against normal
        // (-0.6, 0, 0.8) rises 7.5. The horizontal distance is kept, so slopes do not slow the
        // walk, and the 0.1 floor bounds the division.
        Up.Z = -FVector::DotProduct(FVector(Up.X, Up.Y, 0.f), Hit.Normal) / FMath::Max(Hit.Normal.Z, 0.1f);
        FHitResult RampHit;
        SafeMoveUpdatedComponent(Up, Rot, true, RampHit);
      } else {
        SlideAlongSurface(Delta, 1.f - Hit.Time, Hit.Normal, Hit);
      }
    }
  }
  // If the moves above destroyed the capsule or changed the mode, the step ends here instead of
  // pulling the character back to the floor.
  if (!IsValid(UpdatedComponent.Get()) || MovementMode != EMovementMode::MOVE_Walking) return;
  FindFloor(GetCapsuleLocation(), CurrentFloor);
  if (!CurrentFloor.IsWalkableFloor()) {
    // Walked off a ledge.
    SetMovementMode(EMovementMode::MOVE_Falling);
    return;
  }
  AdjustFloorHeight();
  // What collision let through is the real velocity.
  FVector Moved = GetCapsuleLocation() - OldLocation;
  // Running into a wall therefore builds up no speed: 5 units covered in 0.05 s count as 100,
  // whatever was asked for. Height gained on a slope is left out.
  Velocity = FVector(Moved.X / Dt, Moved.Y / Dt, 0.f);
}

void UCharacterMovementComponent::PhysFalling(float Dt, int32 Iterations) {
  FVector FallAccel(Acceleration.X, Acceleration.Y, 0.f);
  FallAccel *= FMath::Clamp(AirControl, 0.f, 1.f);
  const FVector OldVelocity = Velocity;
  {
    // Air control acts on the horizontal part only.
    const FVector Saved = Acceleration;
    Acceleration = FallAccel;
    // Cleared so that fall speed does not count against the walking speed limit or get braked in
    // CalcVelocity; it is put back right after.
    Velocity.Z = 0.f;
    CalcVelocity(Dt, 0.f, false, GetMaxBrakingDeceleration());
    Velocity.Z = OldVelocity.Z;
    Acceleration = Saved;
  }
  Velocity.Z = FMath::Max(Velocity.Z + GetGravityZ() * Dt, -4000.f);
  // Averaging the old and new velocity gives the exact distance under constant gravity at any step
  // length: from rest at -980 for 0.1 s, Velocity.Z is -98 and the drop 4.9.
  const FVector Delta = (OldVelocity + Velocity) * (0.5f * Dt);
  FHitResult Hit;
  const FRotator Rot = UpdatedComponent->GetComponentRotation();
  SafeMoveUpdatedComponent(Delta, Rot, true, Hit);
  if (!Hit.IsValidBlockingHit()) return;
  // A character still rising does not land, so a jump that brushes a walkable slope carries on.
  if (IsWalkable(Hit) && Velocity.Z <= 0.f) {
    ProcessLanded(Hit, Dt * (1.f - Hit.Time), Iterations);
    return;
  }
  // A wall or a ceiling: keep only the part of the velocity along it.
  const float Into = FVector::DotProduct(Velocity, Hit.Normal);
  // Rising at 300 into a ceiling with normal (0, 0, -1) gives Into -300 and leaves Velocity.Z at
  // 0. A velocity already leaving the surface is not changed.
  if (Into < 0.f) Velocity -= Hit.Normal * Into;
  SlideAlongSurface(Delta, 1.f - Hit.Time, Hit.Normal, Hit);
  // The slide may have ended on ground, as at the foot of a wall; it has used up the step, so no
  // time is passed on.
  if (Hit.IsValidBlockingHit() && IsWalkable(Hit) && Velocity.Z <= 0.f) ProcessLanded(Hit, 0.f, Iterations);
}

// The mode changes before Landed is called, so listeners already see the landing mode. What is
// left of the step is then spent in whatever mode is current: a hit 0.4 of the way through 0.05 s
// leaves 0.03 s.
void UCharacterMovementComponent::ProcessLanded(const FHitResult& Hit, float RemainingTime, int32 Iterations) {
  SetMovementMode(DefaultLandMovementMode);
  if (ACharacter* Ch = GetCharacterOwner(); Ch && !bReplayingMoves) Ch->Landed(Hit);
  if (IsWalking()) AdjustFloorHeight();
  if (RemainingTime > 1.e-4f && IsValid(UpdatedComponent.Get())) StartNewPhysics(RemainingTime, Iterations);
}

// Turns towards the input direction, not the velocity, and holds the current facing when there is
// no input.
void UCharacterMovementComponent::PhysicsRotation(float Dt) {
  if (!bOrientRotationToMovement || Acceleration.SizeSquared2D() < 1.e-4f) return;
  const FRotator Current = UpdatedComponent->GetComponentRotation();
  const float Wanted = FVector(Acceleration.X, Acceleration.Y, 0.f).Rotation().Yaw;
  // Takes the short way round: from 170 to -170 the difference is 20, not -340. At a rate of 360
  // and Dt 0.05 the turn is then limited to 18. A negative rate skips the limit and turns at once.
  float Diff = FMath::UnwindDegrees(Wanted - Current.Yaw);
  if (RotationRate.Yaw >= 0.f) {
    float Max = RotationRate.Yaw * Dt;
    Diff = FMath::Clamp(Diff, -Max, Max);
  }
  // Pitch and roll are set to zero, which keeps the capsule upright.
  UpdatedComponent->SetWorldRotation(FRotator(0.f, FMath::UnwindDegrees(Current.Yaw + Diff), 0.f));
}

QB_IMPLEMENT_ENUM(EMovementMode, QB_PACKAGE_ENGINE, MOVE_None, MOVE_Walking, MOVE_Falling, MOVE_Flying, MOVE_Custom, MOVE_MAX)

QB_IMPLEMENT_CLASS(UCharacterMovementComponent, QB_PACKAGE_ENGINE, CLASS_None) {
  // Tuning values only; running state such as the movement mode, the floor and pending launches is
  // not registered here.
  C.Property("MaxWalkSpeed", &ThisClass::MaxWalkSpeed);
  C.Property("MaxCustomMovementSpeed", &ThisClass::MaxCustomMovementSpeed);
  C.Property("MaxAcceleration", &ThisClass::MaxAcceleration);
  C.Property("BrakingDecelerationWalking", &ThisClass::BrakingDecelerationWalking);
  C.Property("BrakingDecelerationFalling", &ThisClass::BrakingDecelerationFalling);
  C.Property("GroundFriction", &ThisClass::GroundFriction);
  C.Property("JumpZVelocity", &ThisClass::JumpZVelocity);
  C.Property("GravityScale", &ThisClass::GravityScale);
  C.Property("AirControl", &ThisClass::AirControl);
  C.Property("Mass", &ThisClass::Mass);
  C.Property("WalkableFloorZ", &ThisClass::WalkableFloorZ);
  C.Property("MaxStepHeight", &ThisClass::MaxStepHeight);
  C.Property("bOrientRotationToMovement", &ThisClass::bOrientRotationToMovement);
  C.Property("RotationRate", &ThisClass::RotationRate);
}
