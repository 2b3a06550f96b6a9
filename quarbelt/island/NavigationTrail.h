#pragma once
// The island's landmarks and the sparkles of the trail that leads a player to
// one of them. Content places one actor of each landmark class in the map;
// the island controller finds them by class, asks the navigation mesh for a
// path and lays sparkles along it on the player's own machine only.
#include "engine/gameframework/ParticleComponents.h"
#include "engine/world/Actor.h"
#include "quarbelt/framework/QuarbeltModule.h"

enum class eNavRefPoint : uint8 { NONE = 0, SPAWN = 1, VOLCANO = 2, ICE = 3, FOREST = 4 };
QB_DECLARE_ENUM(eNavRefPoint)

class ANavigationRefPoint : public AActor {
 public:
  QB_CLASS(ANavigationRefPoint, AActor)
  ANavigationRefPoint();
  // The landmark class that marks RefPoint (null for NONE).
  static UClass* ClassFor(eNavRefPoint RefPoint);
};

class ASpawnNavRefPoint : public ANavigationRefPoint {
 public:
  QB_CLASS(ASpawnNavRefPoint, ANavigationRefPoint)
};
class AVolcanoNavRefPoint : public ANavigationRefPoint {
 public:
  QB_CLASS(AVolcanoNavRefPoint, ANavigationRefPoint)
};
class AIceNavRefPoint : public ANavigationRefPoint {
 public:
  QB_CLASS(AIceNavRefPoint, ANavigationRefPoint)
};
class AForestNavRefPoint : public ANavigationRefPoint {
 public:
  QB_CLASS(AForestNavRefPoint, ANavigationRefPoint)
};

// One sparkle of a trail; what it looks like and how it moves is content.
class ASparkleNavigation : public AActor {
 public:
  QB_CLASS(ASparkleNavigation, AActor)
  ASparkleNavigation();
  UNiagaraComponent* GetSparkleComponent() const { return SparkleComponent.Get(); }

 protected:
  TObjectPtr<UNiagaraComponent> SparkleComponent;
};
