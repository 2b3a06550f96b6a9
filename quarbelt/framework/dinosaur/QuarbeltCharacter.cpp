/*
 * Assembles the dinosaur and passes rolling, stamina and skin requests on to its movement and skin
 * components. A roll request sets the local input flag and then calls the server. A bump runs
 * through several steps: OnBumped stops walking, the server's landing handler calls ResetBumped on
 * all machines, and a timer there gives the walk speed back. Emote and slide state live in
 * replicated fields, so the server's value is the one that spreads.
 */
#include "quarbelt/framework/dinosaur/QuarbeltCharacter.h"

#include "engine/world/TimerManager.h"
#include "quarbelt/framework/modes/CustomPlayerState.h"

namespace {
// Counted from the landing, not from the bump itself.
constexpr float BumpRecoverySeconds = 2.f;
// Equal to the default BaseMaximumSpeed of the movement component, but not linked to it; a change
// to one does not reach the other.
constexpr float BumpRecoveredWalkSpeed = 800.f;
}  // namespace

// The base class is told which movement class to create; the typed lookup further down relies on
// that to find a UAcceleratingAbilityMC.
AQuarbeltCharacter::AQuarbeltCharacter() : ACharacter(UAcceleratingAbilityMC::StaticClass()) {
  PrimaryActorTick.bCanEverTick = true;
  CapsuleRadius = 55.f;
  CapsuleHalfHeight = 80.f;
  headSK = CreateDefaultSubobject<USkeletalMeshComponent>("Head Skeletal Mesh");
  headSK->SetupAttachment(GetMesh());
  HeadAccessoryMesh = CreateDefaultSubobject<UStaticMeshComponent>("Head Accessory");
  HeadAccessoryMesh->SetupAttachment(headSK.Get());
  BodyAccessoryMesh = CreateDefaultSubobject<UStaticMeshComponent>("Body Accessory");
  BodyAccessoryMesh->SetupAttachment(GetMesh());
  // Lowers the mesh by the half height, 80, so its origin sits at the bottom of the capsule. The
  // half height must therefore be set before this line.
  GetMesh()->SetRelativeLocationAndRotation(FVector(0, 0, -CapsuleHalfHeight), FRotator(0, -90, 0));
  GetCapsuleComponent()->SetCapsuleSize(CapsuleRadius, CapsuleHalfHeight);
  skinActorComponent = CreateDefaultSubobject<USkinActorComponent>("SkinActorComponent");
  skinActorComponent->SetIsReplicated(true);
  // The skin component receives the parts it dresses, so all four meshes have to exist by now.
  skinActorComponent->SetTargets(headSK.Get(), GetMesh(), HeadAccessoryMesh.Get(), BodyAccessoryMesh.Get());
  acceleratingMovementComponent = GetCharacterMovement<UAcceleratingAbilityMC>();
  if (acceleratingMovementComponent) acceleratingMovementComponent->SetIsReplicated(true);
  RollSoundComponent = CreateDefaultSubobject<UAudioComponent>("RollSoundComponent");
  RollSoundComponent->SetupAttachment(GetRootComponent());
}

void AQuarbeltCharacter::BeginPlay() {
  Super::BeginPlay();
  UAcceleratingAbilityMC* MC = acceleratingMovementComponent.Get();
  if (!MC) return;
  // Bound on every machine, since each keeps its own bIsBumped and walk speed. Landing and hard
  // hits are bound only with authority: the server alone decides when recovery starts and tells
  // the others through ResetBumped.
  MC->OnBumped.AddUObject(this, &ThisClass::OnBumped);
  if (HasAuthority()) {
    LandedDelegate.AddUObject(this, &ThisClass::Mylanded);
    MC->OnRollHardHitCollision.AddUniqueDynamic(this, &ThisClass::OnRollHardHitCollision);
  }
}

// Possession happens on the server, while OnRep_PlayerState covers the clients; together they
// announce the player state on both sides. The base call comes first so that GetPlayerState is up
// to date for the broadcast.
void AQuarbeltCharacter::PossessedBy(AController* NewController) {
  Super::PossessedBy(NewController);
  OnPlayerState.Broadcast(GetPlayerState());
}

void AQuarbeltCharacter::OnRep_PlayerState() {
  Super::OnRep_PlayerState();
  OnPlayerState.Broadcast(GetPlayerState());
}

void AQuarbeltCharacter::SetSkinMaterialIndex(int32 I) { QB_REMOTE(SetSkinMaterialIndex, I); }
// Stores the index and then asks for a load from the cached info. The SetSkinPlayerDTO handler
// hands over that info without requesting a load itself.
void AQuarbeltCharacter::SetSkinMaterialIndex_Implementation(int32 I) {
  if (!skinActorComponent) return;
  skinActorComponent->SetSkinMaterialIndexValue(I);
  skinActorComponent->LoadSkinFromCachedInfo();
}

void AQuarbeltCharacter::SetSkinPlayerDTO(const FSkinPlayerDTO& D) { QB_REMOTE(SetSkinPlayerDTO, D); }
void AQuarbeltCharacter::SetSkinPlayerDTO_Implementation(const FSkinPlayerDTO& D) {
  if (skinActorComponent) skinActorComponent->SetCachedSkinPlayerDto(D);
}

void AQuarbeltCharacter::SetActualStamina(float V) { QB_REMOTE(SetActualStamina, V); }
void AQuarbeltCharacter::SetActualStamina_Implementation(float V) {
  UAcceleratingAbilityMC* MC = acceleratingMovementComponent.Get();
  if (!MC) return;
  MC->SetStamina(V);  // clamped to [0, 100], not-a-number gives 0
  // Listeners get the value read back after clamping, so a request for 130 is announced as 100.
  if (MC->m_QuarbeltCharacter) MC->m_QuarbeltCharacter->OnStamina.Broadcast(MC->GetStamina());
}

float AQuarbeltCharacter::GetActualStamina() const {
  return acceleratingMovementComponent ? acceleratingMovementComponent->GetStamina() : 0.f;
}

void AQuarbeltCharacter::CmdSetEmote(EEmote E) { QB_REMOTE(CmdSetEmote, E); }
void AQuarbeltCharacter::CmdSetEmote_Implementation(EEmote E) { emoteState = E; }
// Sets the emote locally first, so the caller shows it without waiting for the server, whose copy
// then replicates to the others.
void AQuarbeltCharacter::SetEmote(EEmote E) {
  emoteState = E;
  CmdSetEmote(E);
}

void AQuarbeltCharacter::SetIsSlide(bool b) {
  // Without authority the call does nothing; clients receive the value by replication.
  if (HasAuthority()) IsSlide = b;
}

void AQuarbeltCharacter::MulticastTeleporte(FVector P, FRotator R) { QB_REMOTE(MulticastTeleporte, P, R); }
void AQuarbeltCharacter::MulticastTeleporte_Implementation(FVector P, FRotator R) { SetActorLocationAndRotation(P, R); }

void AQuarbeltCharacter::StartAccelerating() {
  if (!acceleratingMovementComponent) return;
  // The local flag is set before the remote call, so the roll input is known here without a round
  // trip.
  acceleratingMovementComponent->InputAccelerating = true;
  acceleratingMovementComponent->StartAcceleratingServer();
}

void AQuarbeltCharacter::StopAccelerating() {
  if (!acceleratingMovementComponent) return;
  acceleratingMovementComponent->InputAccelerating = false;
  acceleratingMovementComponent->StopAcceleratingServer();
}

void AQuarbeltCharacter::StartRollSound() {
  if (RollSoundComponent) RollSoundComponent->Play(0.f);
}
void AQuarbeltCharacter::StopRollSound() {
  if (RollSoundComponent) RollSoundComponent->Stop();
}

void AQuarbeltCharacter::ServerAddScore(float V) {
  if (!HasAuthority()) return;
  // The player state takes a total, not a difference: a score of 10 and an added 5 sends 15. Any
  // other player state class is ignored.
  if (auto* PS = Cast<ACustomPlayerState>(GetPlayerState())) PS->ServerUpdateScore(PS->GetPlayerScore() + V);
}

// Walking stays blocked past the landing: bIsBumped clears at touchdown, but the speed returns
// only when the recovery timer fires.
void AQuarbeltCharacter::OnBumped() {
  bIsBumped = true;
  if (UCharacterMovementComponent* M = GetCharacterMovement()) M->MaxWalkSpeed = 0.f;
}

void AQuarbeltCharacter::Mylanded(const FHitResult&) {
  // Ordinary landings, such as after a jump, start no recovery.
  if (bIsBumped) ResetBumped();
}

void AQuarbeltCharacter::ResetBumped() { QB_REMOTE(ResetBumped); }
void AQuarbeltCharacter::ResetBumped_Implementation() {
  bIsBumped = false;
  // The shared handle restarts the wait if another bump lands in the meantime: landings at 0 s and
  // 1.5 s give the speed back at 3.5 s.
  if (UWorld* W = GetWorld())
    W->GetTimerManager().SetTimer(BumpResetTimerHandle, this, &ThisClass::ResetBumpedSpeed, BumpRecoverySeconds, false);
}

void AQuarbeltCharacter::ResetBumpedSpeed() {
  if (UCharacterMovementComponent* M = GetCharacterMovement()) M->MaxWalkSpeed = BumpRecoveredWalkSpeed;
}

// The names stand in the order of the enum's values, 0 to 4.
QB_IMPLEMENT_ENUM(EEmote, QB_PACKAGE_GAME, NONE, WIN, DEFEAT, STUN, TAUNT)

QB_IMPLEMENT_DELEGATE(FOnPlayerState, QB_PACKAGE_GAME, "PlayerState")
QB_IMPLEMENT_DELEGATE(FOnStamina, QB_PACKAGE_GAME, "ActualStamina")

QB_IMPLEMENT_CLASS(AQuarbeltCharacter, QB_PACKAGE_GAME, CLASS_None) {
  C.Property("OnPlayerState", &ThisClass::OnPlayerState, CPF_BlueprintAssignable);
  C.Property("OnStamina", &ThisClass::OnStamina, CPF_BlueprintAssignable);
  C.Property("bIsBumped", &ThisClass::bIsBumped, CPF_BlueprintVisible | CPF_BlueprintReadOnly);
  C.Replicated("emoteState", &ThisClass::emoteState);
  C.Property("acceleratingMovementComponent", &ThisClass::acceleratingMovementComponent,
             CPF_BlueprintVisible | CPF_BlueprintReadOnly);
  C.Property("RollSoundComponent", &ThisClass::RollSoundComponent, CPF_Edit);
  C.Property("headSK", &ThisClass::headSK, CPF_None);
  C.Property("HeadAccessoryMesh", &ThisClass::HeadAccessoryMesh, CPF_None);
  C.Property("BodyAccessoryMesh", &ThisClass::BodyAccessoryMesh, CPF_None);
  C.Replicated("IsSlide", &ThisClass::IsSlide);
  C.Property("skinActorComponent", &ThisClass::skinActorComponent, CPF_None);
  C.Server("SetSkinMaterialIndex", &ThisClass::SetSkinMaterialIndex_Implementation);
  C.Server("SetSkinPlayerDTO", &ThisClass::SetSkinPlayerDTO_Implementation);
  // Stamina is the server's simulation (the movement component spends and
  // regains it there); an owner's prediction is overwritten by its replication.
  C.Server("SetActualStamina", &ThisClass::SetActualStamina_Implementation).Callable().ServerOnly();
  C.Server("CmdSetEmote", &ThisClass::CmdSetEmote_Implementation);
  // Multicast because bIsBumped and the walk speed are not replicated from here; each machine
  // clears its flag and runs its own timer.
  C.Multicast("ResetBumped", &ThisClass::ResetBumped_Implementation);
  C.Multicast("MulticastTeleporte", &ThisClass::MulticastTeleporte_Implementation).Callable();
  C.Function("StartAccelerating").Callable();
  C.Function("StopAccelerating").Callable();
  C.Function("StartRollSound").Callable();
  C.Function("StopRollSound").Callable();
  C.Function("SetEmote").Callable();
  C.Function("SetIsSlide").Callable();
  C.Function("GetActualStamina").Pure();
  C.Function("GetEmoteActual").Callable();
  C.Function("GetHeadMesh").Callable();
  C.Function("GetIsSlide").Pure();
  C.Function("ServerAddScore").Callable();
  // These last three are registered without Callable; BeginPlay binds them to delegates.
  C.Function("Mylanded");
  C.Function("OnBumped");
  C.Function("OnRollHardHitCollision");
}
