#pragma once
// The island campaign's modes: the real island, and a small one to try the
// economy with friends, whose days are short.
#include "content/Blueprints/ContentClasses.h"
#include "quarbelt/island/IslandGameMode.h"

class ABP_IslandGameMode : public AIslandGameMode {
 public:
  QB_CLASS(ABP_IslandGameMode, AIslandGameMode)
  ABP_IslandGameMode();
};

class ABP_DevIslandGameMode : public ABP_IslandGameMode {
 public:
  QB_CLASS(ABP_DevIslandGameMode, ABP_IslandGameMode)
  ABP_DevIslandGameMode();
};
