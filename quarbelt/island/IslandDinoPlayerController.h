#pragma once
// The island's player controller. On the owning client it turns input into
// the island dinosaur's movement, camera turn, interaction and consumable
// use; it carries the claim road (the owning client asks, the server checks
// that the player state is its own and hands the claim to the island game
// state); the server's harvest flag blocks every other interaction.
#include "quarbelt/framework/modes/CustomQuarbeltPlayerController.h"
#include "quarbelt/island/IslandGameState.h"

class AIslandPlayerState;
class AIslandDinoCharacter;

class AIslandDinoPlayerController : public ACustomQuarbeltPlayerController {
 public:
  QB_CLASS(AIslandDinoPlayerController, ACustomQuarbeltPlayerController)
  EClaimTaskResult CheckClaimTask(const FGuid& TaskId);
  void ClaimTask(const FGuid& TaskId);
  void ServerTryToClaimTask(const FGuid& TaskId, AIslandPlayerState* IslandPlayerState);
  virtual void ServerTryToClaimTask_Implementation(FGuid TaskId, TObjectPtr<AIslandPlayerState> IslandPlayerState);

  // Input handlers (owning client).
  void MoveForward(float Value);
  void MoveRight(float Value);
  void TurnX(float Value);
  void PrimaryAction();
  void UseConsumable();

  // Set by the server from the start of a harvest to its end; replicated.
  bool bIsHarvesting = false;

 protected:
  void SetupInputComponent() override;
  // The possessed island dinosaur, when the pawn is one.
  AIslandDinoCharacter* GetIslandPawn() const;
  void MoveAlongCamera(float Value, bool bForward);
};
