#pragma once
// A place where a player's pawn may start; a tag tells starts apart.
#include "engine/world/Actor.h"

class APlayerStart : public AActor {
 public:
  QB_CLASS(APlayerStart, AActor)
  FName PlayerStartTag;
};

// A level camera: where a view target looks from.
class ACameraActor : public AActor {
 public:
  QB_CLASS(ACameraActor, AActor)
  float FieldOfView = 90.f;
};

// A marked place in a level that game code finds by name (where a track starts).
class ATargetPoint : public AActor {
 public:
  QB_CLASS(ATargetPoint, AActor)
};
