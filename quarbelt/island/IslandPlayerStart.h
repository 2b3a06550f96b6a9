#pragma once
// Island actors that content places and that carry no behaviour of their own:
// the island's player starts (a returning player takes the one named in their
// island data) and its main module.
#include "engine/gameframework/PlayerStart.h"

class AIslandPlayerStart : public APlayerStart {
 public:
  QB_CLASS(AIslandPlayerStart, APlayerStart)
};

class AIslandMainModule : public AActor {
 public:
  QB_CLASS(AIslandMainModule, AActor)
  AIslandMainModule();
};
