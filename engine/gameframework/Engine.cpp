/*
 * Creates the engine object on the first GetEngine call and starts its subsystems. A teardown step
 * shuts them down through a weak handle, so it does nothing if the object is already gone. Init
 * and Shutdown ignore repeated calls.
 */
#include "engine/gameframework/Engine.h"

#include "engine/core/Teardown.h"

void UEngine::Init() {
  if (bInitialized) return;
  bInitialized = true;
  EngineSubsystems.Initialize(this, UEngineSubsystem::StaticClass());
}

void UEngine::Shutdown() {
  if (!bInitialized) return;
  EngineSubsystems.Deinitialize();
  bInitialized = false;
}

void UEngine::AddOnScreenDebugMessage(int32 Key, float TimeToDisplay, FColor DisplayColor, const std::string& Text) {
  QB_LOG(Engine, Log, "on screen: {}", Text);
  // A key other than -1 replaces its earlier message, as on a screen.
  if (Key != -1) std::erase_if(OnScreenMessages, [Key](const FOnScreenMessage& M) { return M.Key == Key; });
  // The keyed message was removed above, so replacing one in a full list of 64 leaves 63 and
  // pushes out no other; otherwise the oldest goes.
  if (OnScreenMessages.size() >= MaxOnScreenMessages) OnScreenMessages.erase(OnScreenMessages.begin());
  OnScreenMessages.push_back({Key, TimeToDisplay, DisplayColor, Text});
}

namespace {
// A handle: after teardown the engine reads null instead of dangling.
TWeakObjectPtr<UEngine> GEngineObject;

FTeardown::FStep GShutDownEngine(FTeardown::EStage::ShutDownEngine, [] {
  if (UEngine* E = GEngineObject.Get()) E->Shutdown();
});
}  // namespace

UEngine* GetEngine() {
  // The static runs this once per process, so an engine that has gone is not made again.
  static const bool bMade = [] {
    FTypeRegistry::Get().ProcessPending();
    UEngine* Eng = NewObject<UEngine>(CreatePackage("/Engine/Runtime"), nullptr, FName("Engine"));
    if (Eng) Eng->Init();
    GEngineObject = Eng;
    return true;
  }();
  (void)bMade;
  return GEngineObject.Get();
}

QB_IMPLEMENT_CLASS(UEngine, QB_PACKAGE_ENGINE, CLASS_None) {}
