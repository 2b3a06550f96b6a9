/*
 * Links a controller to its pawn and player state, with changes of possession made only under
 * authority. Possess and UnPossess check the state and release old links, then hand over to
 * OnPossess and OnUnPossess, which set both sides. Destroyed undoes the links before the base
 * class runs.
 */
#include "engine/gameframework/Controller.h"

#include "engine/gameframework/GameModeBase.h"
#include "engine/gameframework/PlayerState.h"
#include "engine/world/World.h"

AController::AController() {
  bReplicates = true;
  bOnlyRelevantToOwner = true;
}

APlayerState* AController::GetPlayerState() const { return PlayerState.Get(); }
UObject* AController::GetPlayerStateObject() const { return PlayerState.Get(); }
void AController::SetPlayerState(APlayerState* PS) { PlayerState = PS; }

void AController::Possess(APawn* InPawn) {
  if (!HasAuthority() || !IsValid(InPawn)) return;
  // The old controller lets go first; released later, it would call UnPossessed on a pawn already
  // taken over.
  if (AController* Old = InPawn->GetController(); Old && Old != this) Old->UnPossess();
  // Possessing the pawn already held skips the release but still runs OnPossess.
  if (GetPawn() && GetPawn() != InPawn) UnPossess();
  OnPossess(InPawn);
}

void AController::OnPossess(APawn* InPawn) {
  Pawn = InPawn;
  InPawn->PossessedBy(this);
  if (InPawn->bUseControllerRotationYaw) ControlRotation = InPawn->GetActorRotation();
}

void AController::UnPossess() {
  if (!GetPawn()) return;
  OnUnPossess();
}

void AController::OnUnPossess() {
  if (APawn* P = GetPawn()) P->UnPossessed();
  Pawn = nullptr;
}

void AController::InitPlayerState() {
  UWorld* W = GetWorld();
  if (!W || !HasAuthority()) return;
  // The override wins, then the game mode's class, then plain APlayerState.
  UClass* Class = PlayerStateClassOverride.Get();
  if (!Class)
    if (AGameModeBase* GM = W->GetAuthGameMode()) Class = GM->PlayerStateClass.Get();
  if (!Class) Class = APlayerState::StaticClass();
  FActorSpawnParameters P;
  P.Owner = this;
  APlayerState* PS = Cast<APlayerState>(W->SpawnActor(Class, FTransform(), P));
  SetPlayerState(PS);
}

void AController::SetControlRotation(const FRotator& R) {
  // A rotation with NaN is dropped and the last good one stays.
  if (!R.ContainsNaN()) ControlRotation = R;
}

void AController::Destroyed() {
  if (HasAuthority()) {
    // The pawn is only released, while the player state is destroyed with its controller.
    UnPossess();
    if (APlayerState* PS = GetPlayerState()) PS->Destroy();
  }
  Super::Destroyed();
}

QB_IMPLEMENT_CLASS(AController, QB_PACKAGE_ENGINE, CLASS_None) {
  C.Replicated("Pawn", &ThisClass::Pawn);
  C.Replicated("PlayerState", &ThisClass::PlayerState);
  C.Property("PlayerStateClassOverride", &ThisClass::PlayerStateClassOverride);
}

void AController::StopMovement() {
  if (APawn* P = GetPawn()) P->ConsumeMovementInputVector();
}
