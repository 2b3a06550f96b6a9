#include "content/Blueprints/ContentClasses.h"

QB_IMPLEMENT_CLASS_NAMED(UBP_QuarbeltGameInstance, "BP_QuarbeltGameInstance", QB_PACKAGE_BLUEPRINTS, CLASS_None) {}
QB_IMPLEMENT_CLASS_NAMED(UABP_Dino, "ABP_Dino", QB_PACKAGE_BLUEPRINTS, CLASS_None) {}

#include "quarbelt/framework/modes/CustomGameState.h"
#include "quarbelt/framework/modes/CustomPlayerState.h"
#include "quarbelt/framework/modes/CustomQuarbeltPlayerController.h"
#include "quarbelt/framework/dinosaur/QuarbeltCharacter.h"

ABP_DevArenaGameMode::ABP_DevArenaGameMode() {
  GameStateClass = ACustomGameState::StaticClass();
  PlayerStateClass = ACustomPlayerState::StaticClass();
  PlayerControllerClass = ACustomQuarbeltPlayerController::StaticClass();
  DefaultPawnClass = AQuarbeltCharacter::StaticClass();
  PartyPlayerMax = 4;
}

QB_IMPLEMENT_CLASS_NAMED(ABP_DevArenaGameMode, "BP_DevArenaGameMode", QB_PACKAGE_BLUEPRINTS, CLASS_None) {}

ABP_LobbyGameMode::ABP_LobbyGameMode() {
  GameStateClass = ALobbyGameState::StaticClass();
  PlayerStateClass = ACustomPlayerState::StaticClass();
  PlayerControllerClass = ALobbyMenuPlayerController::StaticClass();
  HUDClass = ABP_LobbyHUD::StaticClass();
  DefaultPawnClass = AQuarbeltCharacter::StaticClass();
  PartyPlayerMax = 4;
}

ABP_PlainGameMode::ABP_PlainGameMode() {
  GameStateClass = ACustomGameState::StaticClass();
  PlayerStateClass = ACustomPlayerState::StaticClass();
  PlayerControllerClass = ACustomQuarbeltPlayerController::StaticClass();
  DefaultPawnClass = AQuarbeltCharacter::StaticClass();
  PartyPlayerMax = 4;
}

QB_IMPLEMENT_CLASS_NAMED(ABP_LobbyGameMode, "BP_LobbyGameMode", QB_PACKAGE_BLUEPRINTS, CLASS_None) {}
QB_IMPLEMENT_CLASS_NAMED(ABP_LobbyHUD, "BP_LobbyHUD", QB_PACKAGE_BLUEPRINTS, CLASS_None) {}
QB_IMPLEMENT_CLASS_NAMED(ABP_PlainGameMode, "BP_PlainGameMode", QB_PACKAGE_BLUEPRINTS, CLASS_None) {}
