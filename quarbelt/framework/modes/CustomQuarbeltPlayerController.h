#pragma once
// Base controller of the island, minigame, lobby and skin-customisation modes:
// the player's index in the party, and the dressing of the possessed dinosaur
// in the local profile's skin.
#include "engine/gameframework/PlayerController.h"
#include "quarbelt/framework/QuarbeltModule.h"

class ACustomQuarbeltPlayerController : public APlayerController {
 public:
  QB_CLASS(ACustomQuarbeltPlayerController, APlayerController)
  void OnPossess(APawn* InPawn) override;
  void AcknowledgePossession(APawn* P) override;

  void SetPlayerIndex(int32 Index);
  int32 GetPlayerIndex() const { return PlayerIndex; }

  // The game mode gave this player the free start at Position (counted from 0
  // in the map's start order). Modes that seat players by start override it.
  virtual void OnFreePlayerStartTaken(int32 Position) {}

 protected:
  int32 PlayerIndex = -1;
};
