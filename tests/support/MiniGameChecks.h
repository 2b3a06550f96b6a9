#pragma once
// What networked minigame tests look for on every machine: the units of a
// reward, and everybody on a map with the whole party.
#include <vector>

#include "engine/runtime/GameMachine.h"
#include "quarbelt/framework/IslandPlayerTypes.h"
#include "quarbelt/framework/modes/CustomGameState.h"

namespace qbtest {
inline int32 RewardUnits(const FReward& R) {
  int32 Sum = 0;
  for (const FResourceCount& C : R.RewardedResourcesIds) Sum += C.Count;
  return Sum;
}

inline bool AllOnMap(const std::vector<FGameMachine*>& Machines, const char* Map, size_t Players) {
  for (FGameMachine* M : Machines) {
    auto* GS = M->GetWorld() ? Cast<ACustomGameState>(M->GetWorld()->GetGameState()) : nullptr;
    if (!GS || M->GetWorld()->GetMapName() != FName(Map) || GS->GetCustomPlayerStates().size() != Players) return false;
  }
  return true;
}
}  // namespace qbtest
