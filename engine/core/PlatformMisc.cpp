/*
 * Keeps one exit flag for the process, atomic so that any thread may set or read it.
 */
#include "engine/core/PlatformMisc.h"

#include <atomic>
#include <cstdlib>

#include "engine/core/Log.h"

namespace {
std::atomic<bool> GExitRequested{false};
}

namespace FGenericPlatformMisc {
void RequestExit(bool bForce) {
  QB_LOG(Engine, Log, "exit requested{}", bForce ? " (forced)" : "");
  // std::exit does not return, so the flag stays unset.
  if (bForce) std::exit(0);
  GExitRequested = true;
}
bool IsExitRequested() { return GExitRequested; }
void ClearExitRequest() { GExitRequested = false; }
}  // namespace FGenericPlatformMisc
