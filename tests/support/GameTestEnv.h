#pragma once
// Game instances for tests: the real engine start-up over the real content.
#include "engine/runtime/EngineBoot.h"
#include "engine/gameframework/GameInstance.h"

namespace qbtest {
inline void BootEngine() { FEngineBoot::Start(); }

template <class T>
T* MakeGameInstance(UClass* Class = nullptr) {
  return Cast<T>(FEngineBoot::CreateGameInstance(Class ? Class : T::StaticClass()));
}

inline void DestroyGameInstance(UGameInstance* GI) { FEngineBoot::DestroyGameInstance(GI); }
}  // namespace qbtest
