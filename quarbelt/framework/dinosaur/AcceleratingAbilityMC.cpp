/*
 * Moves a dinosaur that can roll, be bumped and be stunned, on top of the engine's character
 * movement. The held button sets InputAccelerating, and after each move OnMoveFinished lets
 * RollStateUpdate start or end the roll from that flag, the stamina and the bump cooldown.
 * Changing the mode runs OnMovementModeChanged, which resets the roll clock and restores the
 * walking values; PhysCustom then moves the body for the roll or the stun. The roll overwrites the
 * shared walking fields, so BeginPlay must have saved them first. Collisions and stuns are decided
 * on the server, while stamina and roll time travel with the moves.
 */
#include "quarbelt/framework/dinosaur/AcceleratingAbilityMC.h"

#include "quarbelt/framework/dinosaur/QuarbeltCharacter.h"

namespace {
// Seconds after a bump during which the dinosaur can neither be bumped again nor start a roll.
constexpr float BumpCooldown = 1.f;
constexpr float RollTraceMinSpeedSquared = 90000.f;  // 300 units per second
// Falls back to 1, the neutral factor, for negative or non-finite input. Zero is let through and
// brings the speed to zero.
float SafeFactor(float F) { return std::isfinite(F) && F >= 0.f ? F : 1.f; }
float Finite(float V, float Fallback) { return std::isfinite(V) ? V : Fallback; }
}  // namespace

UAcceleratingAbilityMC::UAcceleratingAbilityMC() {
  MaxWalkSpeed = BaseMaximumSpeed;
  // Any value above the cooldown will do; it lets a fresh dinosaur roll and be bumped at once.
  TimeSinceLastBump = 100.f;
}

bool UAcceleratingAbilityMC::IsServerWorld() const {
  UWorld* W = GetWorld();
  return W && W->IsServer();
}

float UAcceleratingAbilityMC::WalkFactor() const {
  return m_QuarbeltCharacter ? SafeFactor(m_QuarbeltCharacter->GetWalkSpeedFactor()) : 1.f;
}
float UAcceleratingAbilityMC::RollFactor() const {
  return m_QuarbeltCharacter ? SafeFactor(m_QuarbeltCharacter->GetRollSpeedFactor()) : 1.f;
}

// First link of a chain: roll acceleration multiplies this result, and roll deceleration
// multiplies that one. With a base speed of 500 and multipliers of 2, 3 and 0.5, the three values
// are 1000, 3000 and 1500.
float UAcceleratingAbilityMC::GetBaseAccelerationSpeed() const {
  return Finite(BaseMaximumSpeed * BaseAccelerationMultiplier, 0.f);
}
float UAcceleratingAbilityMC::GetRollAcceleration() const {
  return Finite(GetBaseAccelerationSpeed() * BaseRollAccelerationMultiplier, 0.f);
}
float UAcceleratingAbilityMC::GetRollDeceleration() const {
  return Finite(GetRollAcceleration() * DeceleratingMultiplier, 0.f);
}
// The character's roll factor enters only here, so it changes the top speed of a roll but not how
// quickly the roll gains or loses speed.
float UAcceleratingAbilityMC::GetRollMaxSpeed() const {
  return Finite(BaseMaximumSpeed * RollSpeedMultiplier * RollFactor(), 0.f);
}

// Infinities clamp like any other number; only not-a-number has no side to go to.
void UAcceleratingAbilityMC::SetStamina(float V) { m_Stamina = std::isnan(V) ? 0.f : FMath::Clamp(V, 0.f, 100.f); }

void UAcceleratingAbilityMC::BeginPlay() {
  Super::BeginPlay();
  // Null when the owner is another kind of actor; the speed factors then count as 1 and no stamina
  // is broadcast.
  m_QuarbeltCharacter = Cast<AQuarbeltCharacter>(GetOwner());
  // Saved only once, because a roll writes into these same fields. Saving again in the middle of a
  // roll would make the roll's values the walking ones.
  if (!bSavedWalkingValues) {
    SavedBrakingDecelerationWalking = BrakingDecelerationWalking;
    SavedGroundFriction = GroundFriction;
    SavedRotationYawRate = RotationRate.Yaw;
    SavedMaxAcceleration = MaxAcceleration;
    bSavedWalkingValues = true;
  }
  MaxCustomMovementSpeed = GetRollMaxSpeed();
  TimeSinceLastBump = 100.f;
}

void UAcceleratingAbilityMC::TickComponent(float Dt) {
  // A negative or non-finite step would corrupt the clocks and the stamina, so it counts as no
  // time at all.
  if (!std::isfinite(Dt) || Dt < 0.f) Dt = 0.f;
  // The frame's move runs here where this machine moves the dinosaur, and
  // with it OnMoveFinished.
  Super::TickComponent(Dt);
  // Again at the tick: a server hears nothing from an owner between moves.
  ServerStunSwitch();
  // Sent at each tick to the local player's listeners, whether or not the value has changed.
  if (m_QuarbeltCharacter && m_QuarbeltCharacter->IsLocallyControlled()) m_QuarbeltCharacter->OnStamina.Broadcast(m_Stamina);
}

// The order matters. The bump clock advances first, so this move's time counts towards the
// cooldown. The stun comes after the roll update, so it overrides a roll started in the same move.
// Stamina refills last, judged by the mode that results, at the same rate a roll drains it; it
// refills during a stun too.
void UAcceleratingAbilityMC::OnMoveFinished(float Dt) {
  if (!std::isfinite(Dt) || Dt < 0.f) Dt = 0.f;
  TimeSinceLastBump += Dt;
  RollStateUpdate(Dt);
  ServerStunSwitch();
  if (GetSubMode() != uint8(EMovementModeCustom::CUSTOM_Accelerating)) SetStamina(m_Stamina + Dt * modifierRollStamina);
}

// A requested stun takes over from whatever mode is active. Once the request is gone, only a
// stunned dinosaur is put back to walking, so a roll or a fall is left alone.
void UAcceleratingAbilityMC::ServerStunSwitch() {
  if (!IsServerWorld()) return;
  if (StunRequested)
    SetMovementMode(EMovementMode::MOVE_Custom, uint8(EMovementModeCustom::CUSTOM_Stun));
  else if (GetSubMode() == uint8(EMovementModeCustom::CUSTOM_Stun))
    SetMovementMode(EMovementMode::MOVE_Walking);
}

// Packs the held button into the move as one bit. ApplyMoveButtons reads the same bit on the other
// side, where a clear bit means released.
uint8 UAcceleratingAbilityMC::GetMoveButtons() const { return InputAccelerating ? RollButton : 0; }
void UAcceleratingAbilityMC::ApplyMoveButtons(uint8 Buttons) { InputAccelerating = (Buttons & RollButton) != 0; }

// Slot 0 is the stamina and slot 1 the roll clock. SetMoveCustomState reads them in this order, so
// both methods must change together.
FMoveCustomState UAcceleratingAbilityMC::GetMoveCustomState() const {
  FMoveCustomState S;
  S.Values[0] = m_Stamina;
  S.Values[1] = TimeOnRoll;
  S.Num = 2;
  return S;
}

void UAcceleratingAbilityMC::SetMoveCustomState(const FMoveCustomState& S, bool bFromServer) {
  // A state with fewer than two values is ignored as a whole, and the current stamina and clock
  // stay.
  if (S.Num < 2) return;
  // Compared after clamping: if 120 arrives while the stamina is 100, it is cut to 100 and no
  // notify is sent.
  const float Before = m_Stamina;
  SetStamina(S.Values[0]);
  TimeOnRoll = std::isfinite(S.Values[1]) && S.Values[1] >= 0.f ? S.Values[1] : 0.f;
  // What the server sent shows as the replicated stamina did: its notify, on change.
  if (bFromServer && m_Stamina != Before) OnRep_Stamina();
}

// Runs one move of the roll's state: look for a collision, pay for the time rolled, then start or
// end the roll by the button. An empty stamina ends the roll even while the button is held. A
// released button ends it only after earlyTimeRoll, so a short tap still gives a roll of at least
// that length if the stamina lasts.
void UAcceleratingAbilityMC::RollStateUpdate(float Dt) {
  ACharacter* Ch = GetCharacterOwner();
  if (!Ch) return;
  // Only the server and the machine controlling the dinosaur decide about the roll; other copies
  // leave the mode alone.
  if (!IsServerWorld() && !Ch->IsLocallyControlled()) return;
  RollCollisionTrace();
  if (IsRolling()) {
    TimeOnRoll += Dt;
    if (RollNeedStamina) {
      // With a modifier of 20 per second, a move of 0.1 seconds costs 2 stamina.
      const float Remaining = m_Stamina - Dt * modifierRollStamina;
      SetStamina(Remaining < 0.f ? 0.f : FMath::Min(Remaining, 100.f));
      if (!(m_Stamina > 0.f)) SetMovementMode(EMovementMode::MOVE_Walking);
    }
  }
  if (InputAccelerating) {
    const bool bBlocked = GetSubMode() == uint8(EMovementModeCustom::CUSTOM_Stun) || IsFalling() ||
                          TimeSinceLastBump < BumpCooldown || IsRolling();
    if (!bBlocked) {
      if (RollNeedStamina) {
        // Starting costs RollStaminaMin at once: with a minimum of 20, a stamina of 50 drops to
        // 30, and at 15 the roll does not start. If the button stays held, the check repeats at
        // later moves until enough has refilled.
        if (RollStaminaMin > m_Stamina) return;
        SetStamina(m_Stamina - RollStaminaMin);
        // A replayed move has been shown to the listeners before, so they are not told again.
        if (!IsReplayingMoves()) OnRep_Stamina();
      }
      SetMovementMode(EMovementMode::MOVE_Custom, uint8(EMovementModeCustom::CUSTOM_Accelerating));
    }
  } else if (IsRolling() && TimeOnRoll >= earlyTimeRoll) {
    SetMovementMode(EMovementMode::MOVE_Walking);
  }
}

// Looks ahead of a fast roll on the server. Another dinosaur that isn't rolling is bumped away;
// anything else that is hit, a rolling dinosaur included, raises the hard-hit event. The roller's
// own speed and mode are not changed here.
void UAcceleratingAbilityMC::RollCollisionTrace() {
  if (!IsServerWorld() || !IsRolling() || Velocity.SizeSquared() < RollTraceMinSpeedSquared) return;
  ACharacter* Ch = GetCharacterOwner();
  UWorld* W = GetWorld();
  // Several moves can be handled within one frame; the frame number limits the trace to one, so a
  // single contact isn't reported repeatedly.
  if (!Ch || !W || LastTraceFrame == W->GetFrameNumber()) return;
  LastTraceFrame = W->GetFrameNumber();
  FVector Dir = Ch->GetVelocity();
  if (Dir.SizeSquared() > 1.e-8f) Dir = Dir / Dir.Size();
  const FVector Start = Ch->GetRootComponent() ? Ch->GetRootComponent()->GetComponentLocation() : FVector();
  const FVector End = Start + Dir * RollTraceLength;
  UCapsuleComponent* Capsule = Ch->GetCapsuleComponent();
  FName Profile = Capsule ? Capsule->GetCollisionProfileName() : FName("Pawn");
  FHitResult Hit;
  if (!W->GetCollisionScene().LineTraceSingleByProfile(Hit, Start, End, Profile, FCollisionQueryParams(Ch))) return;
  auto* Other = Cast<AQuarbeltCharacter>(Hit.GetActor());
  UAcceleratingAbilityMC* OtherMC = Other ? Other->GetAcceleratingMovement() : nullptr;
  if (!IsValid(Other) || !OtherMC || OtherMC->IsRolling()) {
    FireOnRollHardHitCollision();
    return;
  }
  // A dinosaur still in its cooldown is passed over silently, without a bump and without a
  // hard-hit event.
  if (OtherMC->TimeSinceLastBump < BumpCooldown) return;
  // The vector points from the other dinosaur to the roller; ApplyBump pushes against it, which is
  // away from the roller.
  OtherMC->ApplyBump(Start - Other->GetActorLocation());
}

// Toward points at the source of the push, and the impulse goes the other way. For (300, 0, 0) the
// result is -BumpImpulseStrength on X, 0 on Y, and the strength times BumpUpwardFactor on Z.
void UAcceleratingAbilityMC::ApplyBump(const FVector& Toward) {
  // Old motion is dropped first, so the bump has the same force whether the target was running or
  // standing.
  Velocity = FVector();
  FVector V = Toward;
  if (V.SizeSquared() > 1.e-8f) {
    const float Len = V.Size();
    V.X /= Len;
    V.Y /= Len;
  }
  const FVector Impulse(-V.X * BumpImpulseStrength, -V.Y * BumpImpulseStrength, BumpImpulseStrength * BumpUpwardFactor);
  AddImpulse(Impulse, true);
  // Restarts the cooldown, which also keeps this dinosaur from rolling until it has passed.
  TimeSinceLastBump = 0.f;
  FireBump();
}

// Bumps this dinosaur away from V unless it is in its cooldown. The check is needed here because
// ApplyBump itself does not look at the clock.
void UAcceleratingAbilityMC::ServerBump(FVector V) {
  if (TimeSinceLastBump < BumpCooldown || V.ContainsNaN()) return;
  ApplyBump(V);
}

// Asks the same questions as the start of a roll in RollStateUpdate without changing anything. A
// new condition has to be added in both places, or this answer and the actual roll will disagree.
bool UAcceleratingAbilityMC::CanAccelerating() const {
  const uint8 Sub = GetSubMode();
  return Sub != uint8(EMovementModeCustom::CUSTOM_Stun) && Sub != uint8(EMovementModeCustom::CUSTOM_Accelerating) &&
         !IsFalling() && TimeSinceLastBump >= BumpCooldown && (!RollNeedStamina || m_Stamina >= RollStaminaMin);
}

bool UAcceleratingAbilityMC::IsRolling() const { return GetSubMode() == uint8(EMovementModeCustom::CUSTOM_Accelerating); }

// Replication writes the field directly, past the clamp in SetStamina, so a non-finite value is
// caught here before the listeners see it. The movement code also calls this itself to announce a
// change.
void UAcceleratingAbilityMC::OnRep_Stamina() {
  if (!std::isfinite(m_Stamina)) m_Stamina = 0.f;
  if (m_QuarbeltCharacter) m_QuarbeltCharacter->OnStamina.Broadcast(m_Stamina);
}

void UAcceleratingAbilityMC::OnMovementModeChanged(EMovementMode Prev, uint8 PrevCustom) {
  Super::OnMovementModeChanged(Prev, PrevCustom);
  // Each mode change restarts the clock, so the minimum roll time is counted from the start of the
  // roll.
  TimeOnRoll = 0.f;
  MaxCustomMovementSpeed = GetRollMaxSpeed();
  // The custom byte means something only if the previous mode was custom; otherwise it counts as 0
  // so that nothing is restored by mistake.
  const uint8 PrevSub = Prev == EMovementMode::MOVE_Custom ? PrevCustom : 0;
  // A mode change may come before BeginPlay has saved the walking values; restoring then would
  // write values that were never taken from the component.
  if ((PrevSub == uint8(EMovementModeCustom::CUSTOM_Accelerating) || PrevSub == uint8(EMovementModeCustom::CUSTOM_Stun)) &&
      bSavedWalkingValues) {
    BrakingDecelerationWalking = SavedBrakingDecelerationWalking;
    GroundFriction = SavedGroundFriction;
    RotationRate.Yaw = SavedRotationYawRate;
    MaxAcceleration = SavedMaxAcceleration;
    // Calculated afresh, not restored, so a walk factor that changed during the roll or stun
    // applies from here on.
    MaxWalkSpeed = Finite(BaseMaximumSpeed * WalkFactor(), 0.f);
  }
  // Must follow the restore above: going from a roll straight into a stun first brings back the
  // walking speed, which is then set to zero.
  if (GetSubMode() == uint8(EMovementModeCustom::CUSTOM_Stun)) {
    MaxWalkSpeed = 0.f;
    Velocity = FVector();
    MaxCustomMovementSpeed = 0.f;
  }
}

void UAcceleratingAbilityMC::PhysCustom(float Dt, int32 Iterations) {
  Super::PhysCustom(Dt, Iterations);
  if (IsRolling()) {
    PhysRolling(Dt, Iterations);
    return;
  }
  if (GetSubMode() != uint8(EMovementModeCustom::CUSTOM_Stun)) return;
  // Stops the stunned dinosaur from turning; OnMovementModeChanged puts the yaw rate back when the
  // stun ends.
  RotationRate.Yaw = 0.f;
  CalcVelocity(Dt, GroundFriction, false, GetMaxBrakingDeceleration());
  FHitResult Hit;
  SafeMoveUpdatedComponent(Velocity * Dt, UpdatedComponent->GetComponentRotation(), true, Hit);
}

// Writes the roll's values over the walking fields. It runs at each roll step, so a changed roll
// factor or setting takes effect during the roll.
void UAcceleratingAbilityMC::ApplyRollSettings() {
  BrakingDecelerationWalking = BrakingDecelerationRoll;
  GroundFriction = GroundFrictionRoll;
  RotationRate.Yaw = RotationYawRoll;
  MaxAcceleration = GetRollAcceleration();
  MaxWalkSpeed = MaxCustomMovementSpeed = GetRollMaxSpeed();
}

void UAcceleratingAbilityMC::PhysRolling(float Dt, int32 Iterations) {
  if (Dt < 1.e-6f || !UpdatedComponent) return;
  ApplyRollSettings();
  FindFloor(UpdatedComponent->GetComponentLocation(), CurrentFloor);
  // Rolling needs ground. Off an edge, this step is handed to the falling physics and the steering
  // below is skipped.
  if (!CurrentFloor.IsWalkableFloor()) {
    PhysFalling(Dt, Iterations);
    return;
  }
  AActor* Owner = GetOwner();
  const FVector Facing = Owner && Owner->GetRootComponent() ? Owner->GetRootComponent()->GetForwardVector() : FVector(1, 0, 0);
  FVector Heading = Velocity;
  if (Heading.SizeSquared() > 1.e-8f) Heading = Heading / Heading.Size();
  float Speed = Velocity.Size();
  // Rolling where it faces speeds the dinosaur up, turning slows it down. The tolerance allows
  // about a quarter of a degree between the two. From a standstill the heading is zero, so the
  // slowing branch runs and the next line lifts the speed to BaseMaximumSpeed.
  if (FMath::Abs(1.f - FVector::DotProduct(Facing, Heading)) > 1.e-5f)
    Speed -= GetRollDeceleration() * Dt;
  else
    Speed += GetRollAcceleration() * Dt;
  // With a base of 500 and a roll maximum of 1000, a speed of 300 becomes 500 and 1200 becomes
  // 1000.
  Speed = Speed < BaseMaximumSpeed ? BaseMaximumSpeed : FMath::Min(Speed, GetRollMaxSpeed());
  // The whole speed is turned into the facing direction, so a roll is steered by turning the actor
  // and has no sideways drift.
  Velocity = Facing * Speed;
  Velocity.Z = GetGravityZ();
  FHitResult Hit;
  SafeMoveUpdatedComponent(Velocity * Dt, UpdatedComponent->GetComponentRotation(), true, Hit);
  PhysWalking(Dt, Iterations);
}

void UAcceleratingAbilityMC::PhysRollLaunch(float Dt, int32 Iterations) {
  if (Dt < 1.e-6f || !UpdatedComponent) return;
  ApplyRollSettings();
  FindFloor(UpdatedComponent->GetComponentLocation(), CurrentFloor);
  const bool bFloor = CurrentFloor.IsWalkableFloor();
  AActor* Owner = GetOwner();
  const FVector Facing = Owner && Owner->GetRootComponent() ? Owner->GetRootComponent()->GetForwardVector() : FVector(1, 0, 0);
  if (TimeOnRoll < earlyTimeRoll && bFloor) Velocity = Facing * BaseMaximumSpeed;
  CalcVelocity(Dt, GroundFriction, false, GetMaxBrakingDeceleration());
  if (bFloor) Velocity.Z = GetGravityZ();
  FHitResult Hit;
  SafeMoveUpdatedComponent(Velocity * Dt, UpdatedComponent->GetComponentRotation(), true, Hit);
  if (bFloor)
    PhysWalking(Dt, Iterations);
  else
    PhysFalling(Dt, Iterations);
}

// The plain name sends the call and the _Implementation body runs where it arrives. Start and stop
// only set the flag; the roll itself begins or ends at the next RollStateUpdate.
void UAcceleratingAbilityMC::StartAcceleratingServer() { QB_REMOTE(StartAcceleratingServer); }
void UAcceleratingAbilityMC::StartAcceleratingServer_Implementation() { InputAccelerating = true; }
void UAcceleratingAbilityMC::StopAcceleratingServer() { QB_REMOTE(StopAcceleratingServer); }
void UAcceleratingAbilityMC::StopAcceleratingServer_Implementation() { InputAccelerating = false; }
// Registered as a multicast, so listeners on the clients hear of a bump that the server decided.
void UAcceleratingAbilityMC::FireBump() { QB_REMOTE(FireBump); }
void UAcceleratingAbilityMC::FireBump_Implementation() { OnBumped.Broadcast(); }
void UAcceleratingAbilityMC::FireOnRollHardHitCollision() { QB_REMOTE(FireOnRollHardHitCollision); }
void UAcceleratingAbilityMC::FireOnRollHardHitCollision_Implementation() { OnRollHardHitCollision.Broadcast(); }
// Also a multicast: the owning client runs RollStateUpdate too and needs the same flag as the
// server, or the two would charge stamina differently.
void UAcceleratingAbilityMC::ServerSetRollNeedStamina(bool V) { QB_REMOTE(ServerSetRollNeedStamina, V); }
void UAcceleratingAbilityMC::ServerSetRollNeedStamina_Implementation(bool V) { RollNeedStamina = V; }

QB_IMPLEMENT_ENUM(EMovementModeCustom, QB_PACKAGE_GAME, CUSTOM_None, CUSTOM_Accelerating, CUSTOM_Stun, CUSTOM_MAX)

QB_IMPLEMENT_CLASS_DELEGATE(UAcceleratingAbilityMC, FRollHardHitCollision)
QB_IMPLEMENT_CLASS_DELEGATE(UAcceleratingAbilityMC, FBumped)

QB_IMPLEMENT_CLASS(UAcceleratingAbilityMC, QB_PACKAGE_GAME, CLASS_None) {
  C.Property("m_QuarbeltCharacter", &ThisClass::m_QuarbeltCharacter, CPF_None);
  // The stamina and the roll's clock go with the movement after the spawn:
  // the owner runs them in its moves, the others get them at a low rate.
  C.Replicated("m_Stamina", &ThisClass::m_Stamina, ERepCondition::InitialOnly, "OnRep_Stamina", &ThisClass::OnRep_Stamina);
  C.Property("BaseAccelerationMultiplier", &ThisClass::BaseAccelerationMultiplier);
  C.Property("RollNeedStamina", &ThisClass::RollNeedStamina);
  C.Property("RollStaminaMin", &ThisClass::RollStaminaMin);
  C.Property("modifierRollStamina", &ThisClass::modifierRollStamina);
  C.Property("BaseMaximumSpeed", &ThisClass::BaseMaximumSpeed, CPF_None);
  C.Property("OnRollHardHitCollision", &ThisClass::OnRollHardHitCollision, CPF_BlueprintAssignable);
  C.Property("OnBumped", &ThisClass::OnBumped, CPF_BlueprintAssignable);
  C.Property("earlyTimeRoll", &ThisClass::earlyTimeRoll, CPF_Edit | CPF_BlueprintVisible);
  C.Property("BrakingDecelerationRoll", &ThisClass::BrakingDecelerationRoll, CPF_Edit | CPF_BlueprintVisible);
  C.Property("GroundFrictionRoll", &ThisClass::GroundFrictionRoll, CPF_Edit | CPF_BlueprintVisible);
  C.Property("RotationYawRoll", &ThisClass::RotationYawRoll, CPF_Edit | CPF_BlueprintVisible);
  C.Property("BaseRollAccelerationMultiplier", &ThisClass::BaseRollAccelerationMultiplier, CPF_Edit | CPF_BlueprintVisible);
  C.Property("RollSpeedMultiplier", &ThisClass::RollSpeedMultiplier, CPF_BlueprintVisible);
  C.Property("DeceleratingMultiplier", &ThisClass::DeceleratingMultiplier);
  C.Property("AcceleratingMaximumOffset", &ThisClass::AcceleratingMaximumOffset);
  // The owner's press travels in its moves; the server's copy coming back
  // would overwrite what the owner holds now.
  C.Replicated("InputAccelerating", &ThisClass::InputAccelerating, ERepCondition::SkipOwner);
  C.Replicated("TimeOnRoll", &ThisClass::TimeOnRoll, ERepCondition::InitialOnly);
  C.Server("StartAcceleratingServer", &ThisClass::StartAcceleratingServer_Implementation);
  C.Server("StopAcceleratingServer", &ThisClass::StopAcceleratingServer_Implementation);
  C.Multicast("FireBump", &ThisClass::FireBump_Implementation);
  C.Multicast("FireOnRollHardHitCollision", &ThisClass::FireOnRollHardHitCollision_Implementation);
  C.Multicast("ServerSetRollNeedStamina", &ThisClass::ServerSetRollNeedStamina_Implementation);
  // A plain callable function, unlike the server calls above, so it runs on the machine that calls
  // it.
  C.Function("ServerBump").Callable();
  C.Function("CanAccelerating").Pure();
  C.Function("IsRolling").Callable();
  C.Function("GetBaseAccelerationSpeed").Pure();
  C.Function("GetRollAcceleration").Pure();
  C.Function("GetRollDeceleration").Pure();
  C.Function("GetRollMaxSpeed").Pure();
}
