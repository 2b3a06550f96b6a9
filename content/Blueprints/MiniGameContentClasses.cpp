#include "content/Blueprints/MiniGameContentClasses.h"

#include "quarbelt/framework/modes/CustomPlayerState.h"
#include "quarbelt/framework/modes/CustomQuarbeltPlayerController.h"
#include "quarbelt/framework/dinosaur/QuarbeltCharacter.h"

ABP_DodoCatchGameMode::ABP_DodoCatchGameMode() {
  GameStateClass = AMiniGameState::StaticClass();
  PlayerStateClass = ACustomPlayerState::StaticClass();
  PlayerControllerClass = ACustomQuarbeltPlayerController::StaticClass();
  DefaultPawnClass = AQuarbeltCharacter::StaticClass();
  PartyPlayerMax = 4;
}

QB_IMPLEMENT_CLASS_NAMED(ABP_DodoCatchGameMode, "BP_DodoCatchGameMode", QB_PACKAGE_BLUEPRINTS, CLASS_None) {}
