#include "content/Blueprints/IslandContentClasses.h"

#include "quarbelt/framework/dinosaur/QuarbeltCharacter.h"
#include "quarbelt/island/IslandDinoPlayerController.h"
#include "quarbelt/island/IslandGameState.h"
#include "quarbelt/island/IslandPlayerState.h"

ABP_DevIslandGameMode::ABP_DevIslandGameMode() {
  GameStateClass = AIslandGameState::StaticClass();
  PlayerStateClass = AIslandPlayerState::StaticClass();
  PlayerControllerClass = AIslandDinoPlayerController::StaticClass();
  DefaultPawnClass = AQuarbeltCharacter::StaticClass();
  PartyPlayerMax = 4;
}

QB_IMPLEMENT_CLASS_NAMED(ABP_DevIslandGameMode, "BP_DevIslandGameMode", QB_PACKAGE_BLUEPRINTS, CLASS_None) {}
