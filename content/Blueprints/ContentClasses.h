#pragma once
// Content-side classes a designer would have made: they pick the game's
// classes and tuning values for this project's content.
#include "engine/gameframework/AnimInstance.h"
#include "engine/gameframework/MaterialInterface.h"
#include "engine/gameframework/SkeletalMesh.h"
#include "engine/gameframework/StaticMesh.h"
#include "quarbelt/framework/QuarbeltGameInstance.h"

inline constexpr const char* QB_PACKAGE_BLUEPRINTS = "/Game/Blueprints";

// The project's game instance.
class UBP_QuarbeltGameInstance : public UQuarbeltGameInstance {
  QB_CLASS(UBP_QuarbeltGameInstance, UQuarbeltGameInstance)
};

// The dinosaurs' animation graph.
class UABP_Dino : public UAnimInstance {
  QB_CLASS(UABP_Dino, UAnimInstance)
};

#include "quarbelt/framework/CustomGameMode.h"

// A plain arena to run around in with a few friends: the base game mode with
// the dinosaur, the base controller, player state and game state.
class ABP_DevArenaGameMode : public ACustomGameMode {
  QB_CLASS(ABP_DevArenaGameMode, ACustomGameMode)
 public:
  ABP_DevArenaGameMode();
};

#include "quarbelt/menus/LobbyGameMode.h"
#include "quarbelt/menus/MenuHUD.h"

// The lobby map's classes wired together: lobby game state, lobby controller
// and a menu HUD, the dinosaur as pawn, parties of up to four.
class ABP_LobbyGameMode : public ALobbyGameMode {
  QB_CLASS(ABP_LobbyGameMode, ALobbyGameMode)
 public:
  ABP_LobbyGameMode();
};

class ABP_LobbyHUD : public AMenuHUD {
  QB_CLASS(ABP_LobbyHUD, AMenuHUD)
};

// Maps whose own modes are not built yet use the plain arena rules so that
// travel has somewhere to go.
class ABP_PlainGameMode : public ACustomGameMode {
  QB_CLASS(ABP_PlainGameMode, ACustomGameMode)
 public:
  ABP_PlainGameMode();
};
