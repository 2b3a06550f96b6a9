#pragma once
// A small island to try the economy with friends: the island's game state,
// player state and controller on the base game mode.
#include "content/Blueprints/ContentClasses.h"
#include "quarbelt/framework/modes/CustomGameMode.h"

class ABP_DevIslandGameMode : public ACustomGameMode {
 public:
  QB_CLASS(ABP_DevIslandGameMode, ACustomGameMode)
  ABP_DevIslandGameMode();
};
