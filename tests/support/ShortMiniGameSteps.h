#pragma once
// The dodo catch minigame with steps short enough for networked tests: its
// content defaults changed for the life of this object, and put back after.
#include <nlohmann/json.hpp>

#include "content/Blueprints/MiniGameContentClasses.h"
#include "engine/runtime/EngineBoot.h"

namespace qbtest {
struct FShortMiniGameSteps {
  // Content defaults are read at engine start, so start it before changing them.
  nlohmann::json& D = (FEngineBoot::Start(), ABP_DodoCatchGameMode::StaticClass()->ContentDefaults());
  nlohmann::json Old = D;
  explicit FShortMiniGameSteps(float GameSeconds = 3.f) {
    if (!D.is_object()) D = nlohmann::json::object();
    D.update({{"waitingTimer", 1}, {"setupTimer", 1}, {"gameTimer", GameSeconds}, {"stopTime", 0.5}, {"resultTimer", 1}});
  }
  ~FShortMiniGameSteps() { D = Old; }
};
}  // namespace qbtest
