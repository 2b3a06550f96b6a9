#pragma once
// Content-side classes a designer would have made: they pick the game's
// classes and tuning values for this project's content.
#include "engine/assets/AnimInstance.h"
#include "engine/assets/MaterialInterface.h"
#include "engine/assets/SkeletalMesh.h"
#include "engine/assets/StaticMesh.h"
#include "quarbelt/framework/QuarbeltGameInstance.h"

inline constexpr const char* QB_PACKAGE_BLUEPRINTS = "/Game/Blueprints";

// The project's game instance: sessions through the local network's sessions.
class UBP_QuarbeltGameInstance : public UQuarbeltGameInstance {
 public:
  QB_CLASS(UBP_QuarbeltGameInstance, UQuarbeltGameInstance)
  // Every search answers the list, empty when it failed, so a waiting menu never stays waiting.
  void RefreshSessions() override;
  void EndSessionBP() override;
};

// The dinosaurs' animation graph.
class UABP_Dino : public UAnimInstance {
 public:
  QB_CLASS(UABP_Dino, UAnimInstance)
};

#include "quarbelt/framework/modes/CustomGameMode.h"

// A plain arena to run around in with a few friends: the base game mode with
// the dinosaur, the base controller, player state and game state.
class ABP_DevArenaGameMode : public ACustomGameMode {
 public:
  QB_CLASS(ABP_DevArenaGameMode, ACustomGameMode)
  ABP_DevArenaGameMode();
};

#include "quarbelt/menus/LobbyGameMode.h"

// The lobby map's classes wired together: lobby game state, lobby controller
// and the lobby HUD (content/Blueprints/LobbyContentClasses.h), the dinosaur
// as pawn, parties of up to four.
class ABP_LobbyGameMode : public ALobbyGameMode {
 public:
  QB_CLASS(ABP_LobbyGameMode, ALobbyGameMode)
  ABP_LobbyGameMode();
};

// Maps whose own modes are not built yet use the plain arena rules so that
// travel has somewhere to go.
class ABP_PlainGameMode : public ACustomGameMode {
 public:
  QB_CLASS(ABP_PlainGameMode, ACustomGameMode)
  ABP_PlainGameMode();
};
