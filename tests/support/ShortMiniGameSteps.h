#pragma once
// A minigame (the dodo catch unless told) with steps short enough for
// networked tests: its content defaults changed for the life of this object,
// and put back after.
#include <nlohmann/json.hpp>

#include "content/Blueprints/MiniGameContentClasses.h"
#include "engine/runtime/EngineBoot.h"

namespace qbtest {
struct FShortMiniGameSteps {
  // Content defaults are read at engine start, so start it before changing them.
  nlohmann::json& D;
  nlohmann::json Old;
  explicit FShortMiniGameSteps(float GameSeconds = 3.f, UClass* Mode = nullptr)
      : D((FEngineBoot::Start(), (Mode ? Mode : ABP_DodoCatchGameMode::StaticClass())->ContentDefaults())), Old(D) {
    if (!D.is_object()) D = nlohmann::json::object();
    D.update({{"waitingTimer", 1}, {"setupTimer", 1}, {"gameTimer", GameSeconds}, {"stopTime", 0.5}, {"resultTimer", 1}});
  }
  ~FShortMiniGameSteps() { D = Old; }
};
}  // namespace qbtest
