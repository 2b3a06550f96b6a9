#include "engine/core/Teardown.h"

#include <cstdlib>
#include <utility>
#include <vector>

#include "engine/core/GameThread.h"
#include "engine/core/Log.h"
#include "engine/core/Object.h"
#include "engine/core/Reflection.h"

namespace {
bool GHasRun = false;
// Made on first use: steps register from other files' static initialisers.
std::vector<std::pair<FTeardown::EStage, void (*)()>>& Steps() {
  static std::vector<std::pair<FTeardown::EStage, void (*)()>> S;
  return S;
}

void RunStage(FTeardown::EStage Stage) {
  for (const auto& [S, Fn] : Steps())
    if (S == Stage) Fn();
}

// A completion may start more work (an answer that is saved), so until quiet;
// bounded, in case something keeps rescheduling itself.
void FinishWork() {
  for (int Round = 0; Round < 16; ++Round) {
    RunStage(FTeardown::EStage::FinishWork);
    if (FGameThread::Pump() == 0) return;
  }
}
}  // namespace

namespace FTeardown {
FStep::FStep(EStage Stage, void (*Fn)()) { Steps().emplace_back(Stage, Fn); }

void Run() {
  if (GHasRun) return;
  GHasRun = true;
  FinishWork();
  RunStage(EStage::ShutDownEngine);
  FinishWork();
  FUObjectArray::Get().DestroyAll();
  // Destroyed objects may have queued work; nobody is left to hear it.
  RunStage(EStage::FinishWork);
  FGameThread::Discard();
  FTypeRegistry::Get().DestroyAll();
}

bool HasRun() { return GHasRun; }

void RunAtExit() {
  static const bool bArmed = [] {
    // Statics are destroyed in the reverse order of their making, with
    // atexit handlers in between: make these now so they outlive the handler.
    FUObjectArray::Get();
    FTypeRegistry::Get();
    GetTransientPackage();  // and the packages it lives among
    FGameThread::PendingCount();
    QB_LOG(Engine, Verbose, "teardown armed for exit");
    std::atexit([] { Run(); });
    return true;
  }();
  (void)bArmed;
}
}  // namespace FTeardown
