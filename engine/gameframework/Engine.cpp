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

namespace {
// A handle: after teardown the engine reads null instead of dangling.
TWeakObjectPtr<UEngine> GEngineObject;

FTeardown::FStep GShutDownEngine(FTeardown::EStage::ShutDownEngine, [] {
  if (UEngine* E = GEngineObject.Get()) E->Shutdown();
});
}  // namespace

UEngine* GetEngine() {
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
