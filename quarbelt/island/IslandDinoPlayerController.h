#pragma once
// The island's player controller. For now it carries the claim road: the
// owning client asks, the server checks that the player state is its own and
// hands the claim to the island game state.
#include "quarbelt/framework/modes/CustomQuarbeltPlayerController.h"
#include "quarbelt/island/IslandGameState.h"

class AIslandPlayerState;

class AIslandDinoPlayerController : public ACustomQuarbeltPlayerController {
 public:
  QB_CLASS(AIslandDinoPlayerController, ACustomQuarbeltPlayerController)
  EClaimTaskResult CheckClaimTask(const FGuid& TaskId);
  void ClaimTask(const FGuid& TaskId);
  void ServerTryToClaimTask(const FGuid& TaskId, AIslandPlayerState* IslandPlayerState);
  virtual void ServerTryToClaimTask_Implementation(FGuid TaskId, TObjectPtr<AIslandPlayerState> IslandPlayerState);
};
