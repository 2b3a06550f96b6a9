// The world's typed accessors for the game framework's classes.
#include <algorithm>

#include "engine/gameframework/GameModeBase.h"
#include "engine/world/World.h"

AGameModeBase* UWorld::GetAuthGameMode() const { return Cast<AGameModeBase>(GameMode.Get()); }
AGameStateBase* UWorld::GetGameState() const { return Cast<AGameStateBase>(GameState.Get()); }

// Takes the earliest added controller that is still alive and local, or nullptr when there is
// none.
APlayerController* UWorld::GetFirstPlayerController() const {
  for (const auto& P : PlayerControllers)
    if (APlayerController* PC = P.Get(); PC && PC->IsLocalController()) return PC;
  return nullptr;
}

// Adding the same controller twice keeps one entry. The entries are weak, so this list does not
// keep a controller alive.
void UWorld::AddPlayerController(APlayerController* PC) {
  TWeakObjectPtr<APlayerController> W(PC);
  if (std::find(PlayerControllers.begin(), PlayerControllers.end(), W) == PlayerControllers.end())
    PlayerControllers.push_back(W);
}

// Does nothing when the controller was not listed.
void UWorld::RemovePlayerController(APlayerController* PC) {
  std::erase(PlayerControllers, TWeakObjectPtr<APlayerController>(PC));
}
