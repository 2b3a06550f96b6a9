#include "engine/gameframework/GameInstance.h"

UGameInstance* UGameInstanceSubsystem::GetGameInstance() const { return Cast<UGameInstance>(GetOuter()); }

void UGameInstance::Init() {
  if (bInitialized) return;
  bInitialized = true;
  Subsystems.Initialize(this, UGameInstanceSubsystem::StaticClass());
}

void UGameInstance::Shutdown() {
  if (!bInitialized) return;
  Subsystems.Deinitialize();
  bInitialized = false;
}

void UGameInstance::TickSubsystems(float DeltaSeconds) {
  // A copy: a subsystem's tick may run content that makes or drops objects.
  std::vector<TObjectPtr<USubsystem>> Order = Subsystems.GetInitializationOrder();
  for (auto& S : Order)
    if (auto* G = Cast<UGameInstanceSubsystem>(S.Get()); IsValid(G)) G->Tick(DeltaSeconds);
}

QB_IMPLEMENT_CLASS(UGameInstanceSubsystem, QB_PACKAGE_ENGINE, CLASS_Abstract) {}
QB_IMPLEMENT_CLASS(UGameInstance, QB_PACKAGE_ENGINE, CLASS_None) {}

// The world keeps its game instance untyped; these typed halves live here.
UGameInstance* UWorld::GetGameInstance() const { return Cast<UGameInstance>(GameInstanceObj.Get()); }
void UWorld::SetGameInstance(UGameInstance* GI) { GameInstanceObj = FWeakObjectPtr(GI); }
