#pragma once
// Actors that carry rules or state rather than a place in the world.
#include "engine/world/Actor.h"

class AInfo : public AActor {
 public:
  QB_CLASS(AInfo, AActor)
};
