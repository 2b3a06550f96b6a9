#pragma once
// The dodo catch minigame's rules as content sets them: the minigame game
// state, the base player state and controller, the dinosaur as pawn.
#include "content/Blueprints/ContentClasses.h"
#include "quarbelt/minigames/MiniGamesGameMode.h"

class ABP_DodoCatchGameMode : public AMiniGamesGameMode {
 public:
  QB_CLASS(ABP_DodoCatchGameMode, AMiniGamesGameMode)
  ABP_DodoCatchGameMode();
};
