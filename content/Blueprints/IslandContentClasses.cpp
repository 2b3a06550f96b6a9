#include "content/Blueprints/IslandContentClasses.h"

#include "quarbelt/framework/dinosaur/QuarbeltCharacter.h"
#include "quarbelt/island/IslandDinoPlayerController.h"
#include "quarbelt/island/IslandGameState.h"
#include "quarbelt/island/IslandPlayerState.h"

ABP_IslandGameMode::ABP_IslandGameMode() {
  GameStateClass = AIslandGameState::StaticClass();
  PlayerStateClass = AIslandPlayerState::StaticClass();
  PlayerControllerClass = AIslandDinoPlayerController::StaticClass();
  DefaultPawnClass = AQuarbeltCharacter::StaticClass();
  PartyPlayerMax = 4;
  DeliveryFactoryClass = UDefaultIslandDeliveryTaskFactory::StaticClass();
  TaskNameGeneratorClass = URandomTaskNameGenerator::StaticClass();
  DuringDayTimer = 180.f;
  DayEndTimer = 5.f;
  MaxDayCount = 5;
}

ABP_DevIslandGameMode::ABP_DevIslandGameMode() {
  DuringDayTimer = 20.f;
  DayEndTimer = 3.f;
  MaxDayCount = 3;
}

QB_IMPLEMENT_CLASS_NAMED(ABP_IslandGameMode, "BP_IslandGameMode", QB_PACKAGE_BLUEPRINTS, CLASS_None) {}
QB_IMPLEMENT_CLASS_NAMED(ABP_DevIslandGameMode, "BP_DevIslandGameMode", QB_PACKAGE_BLUEPRINTS, CLASS_None) {}
