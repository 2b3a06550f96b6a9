#pragma once
// The dodo catch minigame's rules as content sets them: the minigame game
// state, the base player state, a controller that walks the dinosaur along
// the level's view, the minigame HUD, the dinosaur as pawn.
#include "content/Blueprints/ContentClasses.h"
#include "quarbelt/minigames/MiniGamesGameMode.h"
#include "quarbelt/minigames/QuarbeltMinigamePlayerController.h"

class ABP_DodoCatchGameMode : public AMiniGamesGameMode {
 public:
  QB_CLASS(ABP_DodoCatchGameMode, AMiniGamesGameMode)
  ABP_DodoCatchGameMode();
};

// Up on the stick walks away from the camera, right walks to the screen's
// right; only in play, so nobody sets off for the dodo before the others.
class ABP_DodoCatchController : public AQuarbeltMinigamePlayerController {
 public:
  QB_CLASS(ABP_DodoCatchController, AQuarbeltMinigamePlayerController)
  void MoveForward(float Value) { MoveAlongView(Value, true); }
  void MoveRight(float Value) { MoveAlongView(Value, false); }

 protected:
  void SetupInputComponent() override;
  void MoveAlongView(float Value, bool bForward);
};
