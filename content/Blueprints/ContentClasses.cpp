#include "content/Blueprints/ContentClasses.h"

QB_IMPLEMENT_CLASS_NAMED(UBP_QuarbeltGameInstance, "BP_QuarbeltGameInstance", QB_PACKAGE_BLUEPRINTS, CLASS_None) {}
QB_IMPLEMENT_CLASS_NAMED(UABP_Dino, "ABP_Dino", QB_PACKAGE_BLUEPRINTS, CLASS_None) {}

#include "quarbelt/framework/CustomGameState.h"
#include "quarbelt/framework/CustomPlayerState.h"
#include "quarbelt/framework/CustomQuarbeltPlayerController.h"
#include "quarbelt/framework/QuarbeltCharacter.h"

ABP_DevArenaGameMode::ABP_DevArenaGameMode() {
  GameStateClass = ACustomGameState::StaticClass();
  PlayerStateClass = ACustomPlayerState::StaticClass();
  PlayerControllerClass = ACustomQuarbeltPlayerController::StaticClass();
  DefaultPawnClass = AQuarbeltCharacter::StaticClass();
  PartyPlayerMax = 4;
}

QB_IMPLEMENT_CLASS_NAMED(ABP_DevArenaGameMode, "BP_DevArenaGameMode", QB_PACKAGE_BLUEPRINTS, CLASS_None) {}
