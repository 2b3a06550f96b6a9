#include "quarbelt/island/IslandDinoPlayerController.h"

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

QB_IMPLEMENT_CLASS(AIslandDinoPlayerController, QB_PACKAGE_GAME, CLASS_None) {
  C.Function("CheckClaimTask").Callable();
  C.Function("ClaimTask").Callable();
  C.Server("ServerTryToClaimTask", &ThisClass::ServerTryToClaimTask_Implementation);
}
