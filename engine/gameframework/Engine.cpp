#include "engine/gameframework/Engine.h"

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

UEngine* GetEngine() {
  static UEngine* E = [] {
    FTypeRegistry::Get().ProcessPending();
    UEngine* Eng = NewObject<UEngine>(CreatePackage("/Engine/Runtime"), nullptr, FName("Engine"));
    Eng->Init();
    return Eng;
  }();
  return E;
}

QB_IMPLEMENT_CLASS(UEngine, QB_PACKAGE_ENGINE, CLASS_None) {}
