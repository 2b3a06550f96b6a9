/*
 * Drives the island dinosaur each frame: Tick places the orbit camera, eases the field of view,
 * ends an emote once the body moves, copies stats into the movement component and matches the stun
 * effects to them. The stats themselves live in the player state's stat manager, so a stun or a
 * speed bonus enters there as a temporary modifier and comes back through the per-frame copy.
 * Bumps and stuns leave by multicast, whose bodies broadcast the delegates that the controller
 * binds on possession.
 */
#include "quarbelt/island/IslandDinoCharacter.h"

#include <cmath>

#include "engine/gameframework/GameplayStatics.h"
#include "quarbelt/island/IslandPlayerState.h"
#include "quarbelt/island/ResourceElementManagerSubsystem.h"

#include "quarbelt/framework/QuarbeltIslandSettings.h"

namespace {
constexpr float HardHitStunSeconds = 2.f;
constexpr float EmoteEndSpeedSquared = 25.f;  // above 5 units per second
// Walking speed for a player state that has no stat manager; without a player state nothing is
// copied at all.
constexpr float StatlessWalkSpeed = 600.f;
// The range a field of view may take; content or a long frame never pushes it outside.
constexpr float MinFieldOfView = 5.f, MaxFieldOfView = 170.f;
// Easing by rate × time, never past the target (a long frame would overshoot and swing).
float EaseAlpha(float DeltaSeconds, float Rate) {
  // At rate 10 a frame of 0.016 s covers 0.16 of the remaining gap, while a frame of 0.25 s gives
  // 2.5, which the clamp holds at 1 so the value lands on its target.
  const float A = DeltaSeconds * Rate;
  // A frame time or rate that gives a non-finite product counts as no step, which leaves the eased
  // value where it was.
  return std::isfinite(A) ? FMath::Clamp(A, 0.f, 1.f) : 0.f;
}
}  // namespace

AIslandDinoCharacter::AIslandDinoCharacter() {
  // The control rotation does not turn the body; the movement component turns it toward its
  // direction of travel instead, by up to 540 degrees of yaw a second.
  bUseControllerRotationPitch = bUseControllerRotationYaw = bUseControllerRotationRoll = false;
  if (UCharacterMovementComponent* M = GetCharacterMovement()) {
    M->bOrientRotationToMovement = true;
    M->RotationRate = FRotator(0.f, 540.f, 0.f);
    M->JumpZVelocity = 600.f;
    M->AirControl = 0.2f;
  }
  CameraComp = CreateDefaultSubobject<UCameraComponent>("CameraComp");
  CameraComp->SetupAttachment(GetRootComponent());
  // UpdateCamera writes the camera's rotation each frame, so the control rotation must not compete
  // with it.
  CameraComp->bUsePawnControlRotation = false;
  // The object is named HarvesterComp while the reflected property is InteractorComp, so a lookup
  // has to use the name that fits its kind.
  InteractorComp = CreateDefaultSubobject<UIslandInteractorComponent>("HarvesterComp");
  HarvestTriggerZone = CreateDefaultSubobject<USphereComponent>("HarvestTriggerZone");
  HarvestTriggerZone->SetSphereRadius(200.f);
  HarvestTriggerZone->SetCollisionProfileName(FName("Trigger"));
  HarvestTriggerZone->SetupAttachment(GetRootComponent());
  StunFXComponent = CreateDefaultSubobject<UNiagaraComponent>("StunFX");
  StunFXComponent->SetupAttachment(GetHeadMesh(), FName("StunFX"));
  // Stays off until UpdateStunFeedback sees a stun; the sound below is held back the same way.
  StunFXComponent->bAutoActivate = false;
  StunAudio = CreateDefaultSubobject<UAudioComponent>("StunAudio");
  StunAudio->SetupAttachment(GetHeadMesh());
  StunAudio->bAutoActivate = false;
  ConsumableInteratorComponent = CreateDefaultSubobject<UConsumableInteratorComponent>("ConsumableInterator");
  ConsumableInteratorComponent->SetIsReplicated(true);
  navigationSpline = CreateDefaultSubobject<USplineComponent>("NavigationSpline");
  NavTrailMesh = NewObject<UStaticMesh>(this, nullptr, FName("NavigationTrailMesh"));
}

void AIslandDinoCharacter::BeginPlay() {
  Super::BeginPlay();
  CurrentCameraYaw = TargetCameraYaw = 0.f;
  // The camera component's own angle becomes the base, so a value set in the content is kept.
  // Without a camera the default of 90 degrees stays.
  if (UCameraComponent* Cam = CameraComp.Get()) BaseFieldOfView = TargetFieldOfView = Cam->FieldOfView;
  // Bound on the authority only, because the handler answers with a multicast, which has to start
  // on the server to reach the clients.
  if (HasAuthority())
    if (UAcceleratingAbilityMC* MC = GetAcceleratingMovement()) MC->OnBumped.AddUniqueDynamic(this, &ThisClass::OnMovementBumped);
}

// With a base of 600 and a multiplier of 2 the extra range is 600: a speed of 900 gives 0.5, 500
// gives a negative share held at 0, and 1500 is held at 1.
float AIslandDinoCharacter::RollSpeedFactor(float Speed, float Base, float Multiplier) {
  // A multiplier of 1 or less, or no base speed, leaves the roll no faster than walking.
  const float Range = Base * Multiplier - Base;
  // Tested before the division, since a multiplier of 1 makes the range zero and a smaller one
  // would flip the sign of the share.
  if (!std::isfinite(Range) || !(Range > 0.f)) return 0.f;
  const float F = (Speed - Base) / Range;
  return std::isfinite(F) ? FMath::Clamp(F, 0.f, 1.f) : 0.f;
}

// The stats are copied after the field of view is worked out, so a changed roll multiplier reaches
// the camera one frame later.
void AIslandDinoCharacter::Tick(float DeltaSeconds) {
  Super::Tick(DeltaSeconds);
  UpdateCamera(DeltaSeconds);
  UpdateFieldOfViewAndBlur(DeltaSeconds);
  // The speed is taken in three dimensions, so falling or jumping ends an emote just as walking
  // does. Only the authority clears the state.
  if (HasAuthority() && emoteState != EEmote::NONE && GetVelocity().SizeSquared() > EmoteEndSpeedSquared)
    emoteState = EEmote::NONE;
  CopyStatsIntoMovement();
  UpdateStunFeedback();
}

void AIslandDinoCharacter::UpdateCamera(float DeltaSeconds) {
  // The gap is a plain difference with no wrap at 360 degrees, so whoever wraps the target must
  // shift the current yaw by the same amount, as the controller's TurnX does. From 0 toward 40 at
  // speed 10, a 0.02 s frame moves the yaw to 8.
  CurrentCameraYaw += EaseAlpha(DeltaSeconds, CameraTurnSpeed) * (TargetCameraYaw - CurrentCameraYaw);
  UCameraComponent* Cam = CameraComp.Get();
  USceneComponent* Root = GetRootComponent();
  if (!Cam || !Root) return;
  // Only the camera's yaw turns the offset, not the body's. With the default distance and height
  // it is (-200, 0, 600) at yaw 0 and (0, -200, 600) at yaw 90.
  const FVector Offset = FRotator(0.f, CurrentCameraYaw, 0.f).RotateVector(FVector(-CameraDistance, 0.f, CameraHeight));
  // Set in world space but read back below relative to the root. The rotation made from it is
  // relative too, so the body's yaw cancels out and the view does not swing when the dinosaur
  // turns.
  Cam->SetWorldLocation(Root->GetComponentLocation() + Offset);
  // Look back at the root's origin, world up kept up, then tilt by the offset.
  FRotator Look = (Cam->GetRelativeLocation() * -1.f).Rotation();
  Look.Roll = 0.f;
  // From (-200, 0, 600) the look back has a pitch of about -71.6 degrees. The default offset of
  // -25 would take it past straight down to -96.6, so the clamp holds it at -89.
  Look.Pitch = FMath::Clamp(Look.Pitch + CameraPitchOffset, -MaxCameraPitch, MaxCameraPitch);
  if (!Look.ContainsNaN()) Cam->SetRelativeRotation(Look);
}

void AIslandDinoCharacter::UpdateFieldOfViewAndBlur(float DeltaSeconds) {
  UCameraComponent* Cam = CameraComp.Get();
  if (!Cam) return;
  UAcceleratingAbilityMC* MC = GetAcceleratingMovement();
  const bool bRolling = MC && MC->GetSubMode() == uint8(EMovementModeCustom::CUSTOM_Accelerating);
  const float Factor =
      bRolling ? RollSpeedFactor(MC->Velocity.Size(), MC->BaseMaximumSpeed, MC->RollSpeedMultiplier) : 0.f;
  const float Base = std::isfinite(BaseFieldOfView) ? FMath::Clamp(BaseFieldOfView, MinFieldOfView, MaxFieldOfView) : 90.f;
  // With a base of 90 and the default multiplier of 0.1, half the roll's extra speed asks for (0.5
  // × 0.1 + 1) × 90 = 94.5 degrees and the full speed for 99.
  const float Wanted = bRolling ? (Factor * FOVMultiplier + 1.f) * Base : Base;
  TargetFieldOfView = std::isfinite(Wanted) ? FMath::Clamp(Wanted, MinFieldOfView, MaxFieldOfView) : Base;
  // Easing starts from the camera's present angle, so the view also narrows smoothly after a roll
  // ends. A non-finite angle restarts from the base.
  float Fov = std::isfinite(Cam->FieldOfView) ? Cam->FieldOfView : Base;
  Fov += (TargetFieldOfView - Fov) * EaseAlpha(DeltaSeconds, FOVLerpSpeed);
  Cam->SetFieldOfView(Fov);
  const float BlurMax = Cam->PostProcessSettings.MotionBlurMax;
  // The blur follows the speed share without easing, so it drops to 0 in the very frame the roll
  // ends.
  Cam->PostProcessSettings.MotionBlurAmount = bRolling && BlurMax > 0.f && std::isfinite(BlurMax) ? BlurMax * Factor : 0.f;
}

void AIslandDinoCharacter::CopyStatsIntoMovement() {
  auto* PS = ValidIslandPlayerState();
  UAcceleratingAbilityMC* MC = GetAcceleratingMovement();
  // Until the player state is there, the movement component keeps the values it has.
  if (!PS || !MC) return;
  float Walk = StatlessWalkSpeed, Roll = 1.f;
  bool bStun = false;
  if (UDinoStatManagerComponent* Stats = PS->GetStatManager()) {
    Walk = Stats->GetWalkMovementSpeed();
    Roll = Stats->GetRollMovementSpeedMultiplier();
    bStun = Stats->GetIsStuned();
  }
  // The base and the walking maximum are kept equal, because RollSpeedFactor measures the roll's
  // extra speed from this base.
  MC->BaseMaximumSpeed = MC->MaxWalkSpeed = Walk;
  MC->StunRequested = bStun;
  MC->RollSpeedMultiplier = Roll;
}

// Compares the wanted state with what is playing and acts only on a difference, so the call each
// frame does not restart a running effect. A sound that ends while the stun lasts is played again.
void AIslandDinoCharacter::UpdateStunFeedback() {
  const bool bStunned = IsStuned();
  if (UNiagaraComponent* FX = StunFXComponent.Get()) {
    if (bStunned && !FX->IsActive()) FX->Activate(false);
    else if (!bStunned && FX->IsActive()) FX->Deactivate();
  }
  if (UAudioComponent* A = StunAudio.Get()) {
    if (bStunned && !A->IsPlaying()) A->Play(0.f);
    else if (!bStunned && A->IsPlaying()) A->Stop();
  }
}

AIslandPlayerState* AIslandDinoCharacter::ValidIslandPlayerState() const {
  auto* PS = GetPlayerState<AIslandPlayerState>();
  return IsValid(PS) ? PS : nullptr;
}

// Asks the stat manager instead of keeping a flag here, so the answer changes as soon as the
// modifier does. Without a player state or a manager it is false.
bool AIslandDinoCharacter::IsStuned() const {
  auto* PS = ValidIslandPlayerState();
  UDinoStatManagerComponent* Stats = PS ? PS->GetStatManager() : nullptr;
  return Stats && Stats->GetIsStuned();
}

void AIslandDinoCharacter::OnMovementBumped() {
  if (HasAuthority()) FireDinoBumped();
}

void AIslandDinoCharacter::OnRollHardHitCollision_Implementation() { ServerTemporaryStun(HardHitStunSeconds); }

// The plain name sends the call and the _Implementation holds the body run on the receiving side;
// the other remote functions come in the same pairs.
void AIslandDinoCharacter::ServerTemporaryStun(float Duration) { QB_REMOTE(ServerTemporaryStun, Duration); }
void AIslandDinoCharacter::ServerTemporaryStun_Implementation(float Duration) {
  // The outer is the transient package rather than this character, so the modifier is not tied to
  // the pawn.
  auto* Stun = NewObject<UStunStatModifier>(GetTransientPackage());
  auto* PS = ValidIslandPlayerState();
  if (!Stun || !PS) return;
  PS->ServerAddTemporaryModifier(Stun, Duration);
  // Announced after the modifier is handed over, and not at all when there is no player state to
  // carry it.
  FireDinoStuned();
}

void AIslandDinoCharacter::ServerAddTemporaryMovementSpeed(float Bonus, float Duration) {
  QB_REMOTE(ServerAddTemporaryMovementSpeed, Bonus, Duration);
}
void AIslandDinoCharacter::ServerAddTemporaryMovementSpeed_Implementation(float Bonus, float Duration) {
  auto* Speed = NewObject<UStaticWalkMovementSpeedStatModifier>(GetTransientPackage());
  auto* PS = ValidIslandPlayerState();
  if (!Speed) return;
  // Set before the hand-over, so the player state receives a modifier that already carries its
  // bonus.
  Speed->MovementSpeedModifier = Bonus;
  if (PS) PS->ServerAddTemporaryModifier(Speed, Duration);
}

void AIslandDinoCharacter::CollectResourceOnClient(UResourceElement* E) { QB_REMOTE(CollectResourceOnClient, E); }
void AIslandDinoCharacter::CollectResourceOnClient_Implementation(TObjectPtr<UResourceElement> E) {
  if (UResourceElement* R = GetValid(E)) UGameplayStatics::PlaySound2D(this, R->CollectSound.Get());
}

void AIslandDinoCharacter::DepositOnClient() { QB_REMOTE(DepositOnClient); }
void AIslandDinoCharacter::DepositOnClient_Implementation() { UGameplayStatics::PlaySound2D(this, DespositSound.Get()); }

void AIslandDinoCharacter::FireDinoBumped() { QB_REMOTE(FireDinoBumped); }
void AIslandDinoCharacter::FireDinoBumped_Implementation() { OnDinoBumped.Broadcast(); }
void AIslandDinoCharacter::FireDinoStuned() { QB_REMOTE(FireDinoStuned); }
void AIslandDinoCharacter::FireDinoStuned_Implementation() { OnDinoStuned.Broadcast(); }

void AIslandDinoCharacter::UseConsumable() {
  if (UConsumableInteratorComponent* C = ConsumableInteratorComponent.Get()) C->ServerConsumeConsumable();
}

QB_IMPLEMENT_DELEGATE(FDinoBumped, QB_PACKAGE_GAME)
QB_IMPLEMENT_DELEGATE(FDinoStuned, QB_PACKAGE_GAME)

QB_IMPLEMENT_CLASS(AIslandDinoCharacter, QB_PACKAGE_GAME, CLASS_None) {
  // Without the read-only flag Blueprint may also write these values; the second set adds that
  // flag.
  constexpr uint32 Visible = CPF_Edit | CPF_BlueprintVisible;
  constexpr uint32 DefaultsReadOnly = CPF_Edit | CPF_BlueprintVisible | CPF_BlueprintReadOnly;
  C.Property("CameraComp", &ThisClass::CameraComp, Visible);
  C.Property("InteractorComp", &ThisClass::InteractorComp, Visible);
  C.Property("HarvestTriggerZone", &ThisClass::HarvestTriggerZone, Visible);
  C.Property("CameraTurnSpeed", &ThisClass::CameraTurnSpeed, Visible);
  C.Property("CameraMoveSpeed", &ThisClass::CameraMoveSpeed, Visible);
  C.Property("CameraPitchOffset", &ThisClass::CameraPitchOffset, Visible);
  C.Property("CameraDistance", &ThisClass::CameraDistance, Visible);
  C.Property("CameraHeight", &ThisClass::CameraHeight, Visible);
  C.Property("FOVLerpSpeed", &ThisClass::FOVLerpSpeed, CPF_Edit);
  C.Property("FOVMultiplier", &ThisClass::FOVMultiplier, CPF_Edit);
  C.Property("Ps", &ThisClass::Ps, CPF_None);
  C.Property("StunFXComponent", &ThisClass::StunFXComponent, CPF_Edit);
  C.Property("StunAudio", &ThisClass::StunAudio, CPF_Edit);
  C.Property("ConsumableInteratorComponent", &ThisClass::ConsumableInteratorComponent, DefaultsReadOnly);
  C.Property("navigationSpline", &ThisClass::navigationSpline, Visible);
  C.Property("NavTrailMesh", &ThisClass::NavTrailMesh, CPF_Edit);
  C.Property("DespositSound", &ThisClass::DespositSound, DefaultsReadOnly);
  // Granting a stat modifier: server code (a consumable's behaviour, a hit), not a client's say.
  UQuarbeltIslandSettings::ClientDebugRule(
      C.Server("ServerTemporaryStun", &ThisClass::ServerTemporaryStun_Implementation).Callable());
  UQuarbeltIslandSettings::ClientDebugRule(
      C.Server("ServerAddTemporaryMovementSpeed", &ThisClass::ServerAddTemporaryMovementSpeed_Implementation).Callable());
  // Client calls run on the owning player's machine, so only that player hears these sounds, while
  // the multicasts below announce a bump or stun to everyone.
  C.Client("CollectResourceOnClient", &ThisClass::CollectResourceOnClient_Implementation);
  C.Client("DepositOnClient", &ThisClass::DepositOnClient_Implementation);
  C.Multicast("FireDinoBumped", &ThisClass::FireDinoBumped_Implementation);
  C.Multicast("FireDinoStuned", &ThisClass::FireDinoStuned_Implementation);
  C.Function("IsStuned").Callable().Pure();
  // Dynamic delegates call their handler through reflection, so the binding in BeginPlay depends
  // on this entry.
  C.Function("OnMovementBumped");
  C.Function("UseConsumable").Callable();
}
