#include "quarbelt/island/IslandDinoPlayerController.h"

#include "quarbelt/island/IslandDinoCharacter.h"
#include "quarbelt/island/IslandPlayerState.h"

EClaimTaskResult AIslandDinoPlayerController::CheckClaimTask(const FGuid& TaskId) {
  UWorld* W = GetWorld();
  auto* GS = W ? Cast<AIslandGameState>(W->GetGameState()) : nullptr;
  auto* PS = GetPlayerState<AIslandPlayerState>();
  return GS && PS ? GS->CheckClaimTask(TaskId, PS) : EClaimTaskResult::Unknown;
}

void AIslandDinoPlayerController::ClaimTask(const FGuid& TaskId) {
  if (auto* PS = GetPlayerState<AIslandPlayerState>()) ServerTryToClaimTask(TaskId, PS);
}

void AIslandDinoPlayerController::ServerTryToClaimTask(const FGuid& TaskId, AIslandPlayerState* PS) {
  QB_REMOTE(ServerTryToClaimTask, TaskId, PS);
}

void AIslandDinoPlayerController::ServerTryToClaimTask_Implementation(FGuid TaskId, TObjectPtr<AIslandPlayerState> PS) {
  UWorld* W = GetWorld();
  auto* GS = W ? Cast<AIslandGameState>(W->GetGameState()) : nullptr;
  // Only for this player's own state: a client cannot claim on someone else's account.
  if (!GS || !PS || PS.Get() != GetPlayerState<AIslandPlayerState>()) return;
  GS->ServerClaimTask(TaskId, PS.Get());
}

void AIslandDinoPlayerController::BeginPlay() {
  Super::BeginPlay();
  SetupNavTrailTimeline();
}

void AIslandDinoPlayerController::SetupInputComponent() {
  Super::SetupInputComponent();
  UInputComponent* IC = InputComponent.Get();
  if (!IC) return;
  IC->BindAxis("MoveForward", this, &ThisClass::MoveForward);
  IC->BindAxis("MoveRight", this, &ThisClass::MoveRight);
  IC->BindAction("PrimaryAction", IE_Pressed, this, &ThisClass::PrimaryAction);
  IC->BindAxis("TurnX", this, &ThisClass::TurnX);
  IC->BindAction("UseConsumable", IE_Pressed, this, &ThisClass::UseConsumable);
  BindTrailAndDebugInput(*IC);
}

AIslandDinoCharacter* AIslandDinoPlayerController::GetIslandPawn() const {
  auto* P = Cast<AIslandDinoCharacter>(GetPawn());
  return IsValid(P) ? P : nullptr;
}

void AIslandDinoPlayerController::MoveForward(float Value) { MoveAlongCamera(Value, true); }
void AIslandDinoPlayerController::MoveRight(float Value) { MoveAlongCamera(Value, false); }

void AIslandDinoPlayerController::MoveAlongCamera(float Value, bool bForward) {
  AIslandDinoCharacter* P = GetIslandPawn();
  if (!P || bIsHarvesting || !P->GetController() || Value == 0.f) return;
  UCameraComponent* Cam = P->GetCameraComp();
  if (!Cam) return;
  FVector Dir = bForward ? Cam->GetForwardVector() : Cam->GetRightVector();
  Dir.Z = 0.f;
  P->AddMovementInput(Dir, Value * 100.f, false);
}

void AIslandDinoPlayerController::TurnX(float Value) {
  AIslandDinoCharacter* P = GetIslandPawn();
  UWorld* W = GetWorld();
  if (!P || !W) return;
  P->TargetCameraYaw += Value * P->GetCameraMoveSpeed() * W->GetDeltaSeconds();
  if (P->TargetCameraYaw >= 360.f) {
    P->TargetCameraYaw -= 360.f;
    P->CurrentCameraYaw -= 360.f;
  } else if (P->TargetCameraYaw <= -360.f) {
    P->TargetCameraYaw += 360.f;
    P->CurrentCameraYaw += 360.f;
  }
}

void AIslandDinoPlayerController::PrimaryAction() {
  AIslandDinoCharacter* P = GetIslandPawn();
  UIslandInteractorComponent* I = P ? P->GetInteractorComp() : nullptr;
  if (!I || bIsHarvesting) return;
  I->InteractWithNearestInteractible();
}

void AIslandDinoPlayerController::UseConsumable() {
  AIslandDinoCharacter* P = GetIslandPawn();
  if (P && !bIsHarvesting) P->UseConsumable();
}

QB_IMPLEMENT_CLASS(AIslandDinoPlayerController, QB_PACKAGE_GAME, CLASS_None) {
  C.Replicated("bIsHarvesting", &ThisClass::bIsHarvesting);
  C.Function("CheckClaimTask").Callable();
  C.Function("ClaimTask").Callable();
  C.Server("ServerTryToClaimTask", &ThisClass::ServerTryToClaimTask_Implementation);
  C.Function("MoveForward");
  C.Function("MoveRight");
  C.Function("TurnX");
  C.Function("PrimaryAction");
  C.Function("UseConsumable").Callable();
  DescribeTrailAndDebug(C);
}
