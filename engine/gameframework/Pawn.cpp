/*
 * Links a pawn to its controller, gathers movement input and gives AI pawns a controller of their
 * own. Possession sets the controller, owner and player state together, and the control and
 * rotation queries then go through that controller. Movement input adds up until it is consumed,
 * while yaw and pitch input change the controller's rotation directly. A controller spawned here
 * is remembered so that it can be removed with the pawn.
 */
#include "engine/gameframework/Pawn.h"

#include "engine/gameframework/Controller.h"
#include "engine/gameframework/PlayerState.h"
#include "engine/world/World.h"

APawn::APawn() {
  bReplicates = true;
  RemoteRole = ENetRole::SimulatedProxy;
}

// The reference is weak, so callers must expect null once the controller is gone.
AController* APawn::GetController() const { return Cast<AController>(ControllerObj.Get()); }
APlayerState* APawn::GetPlayerState() const { return GetValid(PlayerState); }
UObject* APawn::GetPlayerStateObject() const { return GetPlayerState(); }
void APawn::SetPlayerState(APlayerState* PS) { PlayerState = PS; }
// Sets the controller alone; the owner and player state are left as they are, and PlayerState
// replicates as a property of its own.
void APawn::SetControllerFromNetwork(AController* C) { ControllerObj = FWeakObjectPtr(C); }

void APawn::PossessedBy(AController* NewController) {
  ControllerObj = FWeakObjectPtr(NewController);
  SetOwner(NewController);
  // Possession by null also clears the player state, so none lingers from an earlier controller.
  SetPlayerState(NewController ? NewController->GetPlayerState() : nullptr);
}

void APawn::UnPossessed() {
  ControllerObj.Reset();
  SetPlayerState(nullptr);
  SetOwner(nullptr);
}

bool APawn::IsLocallyControlled() const {
  AController* C = GetController();
  return C && C->IsLocalController();
}

bool APawn::IsPlayerControlled() const {
  AController* C = GetController();
  return C && C->IsPlayerController();
}

FRotator APawn::GetControlRotation() const {
  AController* C = GetController();
  return C ? C->GetControlRotation() : FRotator();
}

void APawn::AddMovementInput(FVector Dir, float Scale, bool bForce) {
  // One NaN or infinite value would spoil the running sum for every later call before it is
  // consumed.
  if (Dir.ContainsNaN() || !std::isfinite(Scale)) return;
  // bForce gets past disabled input, but not past the check for finite values.
  if (!IsInputEnabled() && !bForce) return;
  PendingInput += Dir * Scale;
}

// Call it once per frame: a second call without new input returns zero and overwrites LastInput
// with zero too.
FVector APawn::ConsumeMovementInputVector() {
  LastInput = PendingInput;
  PendingInput = FVector();
  return LastInput;
}

void APawn::AddControllerYawInput(float Val) {
  if (AController* C = GetController(); C && std::isfinite(Val) && Val != 0.f) {
    FRotator R = C->GetControlRotation();
    R.Yaw += Val;
    C->SetControlRotation(R);
  }
}

void APawn::AddControllerPitchInput(float Val) {
  if (AController* C = GetController(); C && std::isfinite(Val) && Val != 0.f) {
    FRotator R = C->GetControlRotation();
    // Positive input lowers the pitch. At pitch 80 an input of -20 would give 100 and is held at
    // 89, just short of straight up.
    R.Pitch = FMath::Clamp(R.Pitch - Val, -89.f, 89.f);
    C->SetControlRotation(R);
  }
}

void APawn::BeginPlay() {
  Super::BeginPlay();
  // A pawn that came with the map counts as placed, any other as spawned. With PlacedInWorld, a
  // placed pawn gets a controller and a spawned one does not; Disabled matches neither case.
  const bool bPlaced = IsNetStartupActor();
  const bool bWanted = AutoPossessAI == EAutoPossessAI::PlacedInWorldOrSpawned ||
                       (bPlaced ? AutoPossessAI == EAutoPossessAI::PlacedInWorld : AutoPossessAI == EAutoPossessAI::Spawned);
  if (bWanted && !GetController()) SpawnDefaultController();
}

void APawn::SpawnDefaultController() {
  UWorld* W = GetWorld();
  // Placed actors begin play on clients too, where they belong to the server.
  if (!W || !HasAuthority() || W->GetNetMode() == ENetMode::Client || GetController() || IsActorBeingDestroyed()) return;
  UClass* Class = AIControllerClass.Get();
  if (!Class) return;
  FActorSpawnParameters P;
  P.Instigator = this;
  auto* C = W->SpawnActor<AController>(Class, GetActorLocation(), GetActorRotation(), P);
  if (!C) return;
  // Remembered before Possess runs, so that Destroyed can find the controller even if the pawn is
  // destroyed during possession.
  SpawnedController = C;
  C->Possess(this);
}

void APawn::Destroyed() {
  // Only a controller this pawn spawned is destroyed with it; one that came from elsewhere is left
  // alone.
  if (AController* C = SpawnedController.Get(); C && HasAuthority()) {
    SpawnedController.Reset();
    // The controller may have let go of this pawn or taken another, so it is released only if it
    // still holds this one.
    if (C->GetPawn() == this) C->UnPossess();
    C->Destroy();
  }
  Super::Destroyed();
}

QB_IMPLEMENT_ENUM(EAutoPossessAI, QB_PACKAGE_ENGINE, Disabled, PlacedInWorld, Spawned, PlacedInWorldOrSpawned)

QB_IMPLEMENT_CLASS(APawn, QB_PACKAGE_ENGINE, CLASS_None) {
  C.Property("bUseControllerRotationYaw", &ThisClass::bUseControllerRotationYaw);
  C.Replicated("PlayerState", &ThisClass::PlayerState, ERepCondition::None, "OnRep_PlayerState", &ThisClass::OnRep_PlayerState);
  C.Property("AIControllerClass", &ThisClass::AIControllerClass);
  C.Property("AutoPossessAI", &ThisClass::AutoPossessAI);
}

// The actor keeps its instigator untyped; the typed halves live with the pawn.
APawn* AActor::GetInstigator() const { return Cast<APawn>(Instigator.Get()); }
void AActor::SetInstigator(APawn* P) { Instigator = FWeakObjectPtr(P); }
