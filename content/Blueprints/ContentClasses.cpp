/*
 * Passes session searches and session ends on to the online subsystem, and fills in the class
 * slots of the arena, lobby and plain game modes. A refresh ends in OnSessionListUpdate: at once
 * when there is no session interface, otherwise from the callback of the search. The mode
 * constructors set defaults and nothing else, so changing one changes which classes its maps start
 * with.
 */
#include "content/Blueprints/ContentClasses.h"

#include "engine/online/OnlineSubsystem.h"

void UBP_QuarbeltGameInstance::RefreshSessions() {
  UOnlineSubsystem* OSS = GetSubsystem<UOnlineSubsystem>();
  FOnlineSessionLan* Sessions = OSS ? OSS->GetSessionInterface() : nullptr;
  if (!Sessions) {
    // Without an interface no callback would follow, so the empty list has to go out here.
    OnSessionListUpdate.Broadcast({});
    return;
  }
  // The search may finish after this game instance is gone, so the callback holds it weakly and
  // drops the answer if it no longer resolves.
  TWeakObjectPtr<UBP_QuarbeltGameInstance> Self(this);
  // False: a search is under way already, and its answer will come.
  Sessions->FindSessions(50, [Self](bool bOk, const std::vector<FBlueprintSessionResult>& Found) {
    if (UBP_QuarbeltGameInstance* GI = Self.Get()) GI->OnSessionListUpdate.Broadcast(bOk ? Found : std::vector<FBlueprintSessionResult>{});
  });
}

// Does nothing when the subsystem or its session interface is absent.
void UBP_QuarbeltGameInstance::EndSessionBP() {
  UOnlineSubsystem* OSS = GetSubsystem<UOnlineSubsystem>();
  if (FOnlineSessionLan* Sessions = OSS ? OSS->GetSessionInterface() : nullptr) Sessions->DestroySession(nullptr);
}

QB_IMPLEMENT_CLASS_NAMED(UBP_QuarbeltGameInstance, "BP_QuarbeltGameInstance", QB_PACKAGE_BLUEPRINTS, CLASS_None) {}
QB_IMPLEMENT_CLASS_NAMED(UABP_Dino, "ABP_Dino", QB_PACKAGE_BLUEPRINTS, CLASS_None) {}

#include "quarbelt/framework/modes/CustomGameState.h"
#include "quarbelt/framework/modes/CustomPlayerState.h"
#include "quarbelt/framework/modes/CustomQuarbeltPlayerController.h"
#include "quarbelt/framework/dinosaur/QuarbeltCharacter.h"
#include "content/Blueprints/LobbyContentClasses.h"

ABP_DevArenaGameMode::ABP_DevArenaGameMode() {
  GameStateClass = ACustomGameState::StaticClass();
  PlayerStateClass = ACustomPlayerState::StaticClass();
  PlayerControllerClass = ACustomQuarbeltPlayerController::StaticClass();
  DefaultPawnClass = AQuarbeltCharacter::StaticClass();
  PartyPlayerMax = 4;
}

QB_IMPLEMENT_CLASS_NAMED(ABP_DevArenaGameMode, "BP_DevArenaGameMode", QB_PACKAGE_BLUEPRINTS, CLASS_None) {}

// Sets HUDClass as well, which the two arena modes leave as their base class has it.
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
QB_IMPLEMENT_CLASS_NAMED(ABP_PlainGameMode, "BP_PlainGameMode", QB_PACKAGE_BLUEPRINTS, CLASS_None) {}
