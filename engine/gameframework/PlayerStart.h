#pragma once
// A place where a player's pawn may start; a tag tells starts apart.
#include "engine/world/Actor.h"

class APlayerStart : public AActor {
  QB_CLASS(APlayerStart, AActor)
 public:
  FName PlayerStartTag;
};

// A level camera: where a view target looks from.
class ACameraActor : public AActor {
  QB_CLASS(ACameraActor, AActor)
 public:
  float FieldOfView = 90.f;
};
