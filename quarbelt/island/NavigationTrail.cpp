/*
 * Maps each landmark value to the actor class that marks it, and sets up the landmark and sparkle
 * actors. The landmark subclasses add no behaviour: their class alone tells them apart.
 */
#include "quarbelt/island/NavigationTrail.h"

ANavigationRefPoint::ANavigationRefPoint() { PrimaryActorTick.bCanEverTick = true; }

// NONE and values outside the enum give null, so callers must test the result. A new landmark
// needs its own class, a case here and an entry in both enum lists.
UClass* ANavigationRefPoint::ClassFor(eNavRefPoint RefPoint) {
  switch (RefPoint) {
    case eNavRefPoint::SPAWN: return ASpawnNavRefPoint::StaticClass();
    case eNavRefPoint::VOLCANO: return AVolcanoNavRefPoint::StaticClass();
    case eNavRefPoint::ICE: return AIceNavRefPoint::StaticClass();
    case eNavRefPoint::FOREST: return AForestNavRefPoint::StaticClass();
    default: return nullptr;
  }
}

ASparkleNavigation::ASparkleNavigation() {
  PrimaryActorTick.bCanEverTick = true;
  SparkleComponent = CreateDefaultSubobject<UNiagaraComponent>("SparkleComponent");
  // With the effect as root, moving the actor moves the effect.
  SetRootComponent(SparkleComponent.Get());
}

QB_IMPLEMENT_ENUM(eNavRefPoint, QB_PACKAGE_GAME, NONE, SPAWN, VOLCANO, ICE, FOREST)
QB_IMPLEMENT_CLASS(ANavigationRefPoint, QB_PACKAGE_GAME, CLASS_None) {}
QB_IMPLEMENT_CLASS(ASpawnNavRefPoint, QB_PACKAGE_GAME, CLASS_None) {}
QB_IMPLEMENT_CLASS(AVolcanoNavRefPoint, QB_PACKAGE_GAME, CLASS_None) {}
QB_IMPLEMENT_CLASS(AIceNavRefPoint, QB_PACKAGE_GAME, CLASS_None) {}
QB_IMPLEMENT_CLASS(AForestNavRefPoint, QB_PACKAGE_GAME, CLASS_None) {}
QB_IMPLEMENT_CLASS(ASparkleNavigation, QB_PACKAGE_GAME, CLASS_None) {
  C.Property("SparkleComponent", &ThisClass::SparkleComponent, CPF_Edit | CPF_BlueprintVisible | CPF_BlueprintReadOnly);
}
