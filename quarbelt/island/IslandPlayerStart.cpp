/*
 * Registers the two placed actor types; only the main module sets anything, enabling ticking and
 * replication.
 */
#include "quarbelt/island/IslandPlayerStart.h"

#include "quarbelt/framework/QuarbeltModule.h"

AIslandMainModule::AIslandMainModule() {
  PrimaryActorTick.bCanEverTick = true;
  bReplicates = true;
}

QB_IMPLEMENT_CLASS(AIslandPlayerStart, QB_PACKAGE_GAME, CLASS_None) {}
QB_IMPLEMENT_CLASS(AIslandMainModule, QB_PACKAGE_GAME, CLASS_None) {}
