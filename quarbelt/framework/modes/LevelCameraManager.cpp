/*
 * Looks up a level's fixed views in a map and announces the main one through OnCameraUpdated;
 * switching the picture is left to whoever listens. UAComponentCameraManager finds the level's
 * manager at BeginPlay and keeps it for its getter.
 */
#include "quarbelt/framework/modes/LevelCameraManager.h"

#include "engine/gameframework/GameplayStatics.h"

QB_IMPLEMENT_ENUM(SPLIT_TYPE, QB_PACKAGE_GAME, SPLIT_SQUARE, SPLIT_VERTICAL, SPLIT_HORIZONTAL)

ALevelCameraManager::ALevelCameraManager() { PrimaryActorTick.bCanEverTick = true; }

// An index without an entry and an entry whose actor is no longer valid both give null, so callers
// such as GetResultCamera must expect it.
AActor* ALevelCameraManager::GetCameraByIndex(int32 Index) const {
  auto it = cameraState.find(Index);
  return it == cameraState.end() ? nullptr : GetValid(it->second);
}

void ALevelCameraManager::ChangeCurrentCamera(int32) {
  // Without a valid camera 0 nothing is broadcast, so listeners never receive null from here.
  if (AActor* Main = GetCameraByIndex(0)) OnCameraUpdated.Broadcast(Main);
}

UAComponentCameraManager::UAComponentCameraManager() {
  PrimaryComponentTick.bCanEverTick = true;
  // The view stays where the game puts it (this engine never moves it by itself).
}

void UAComponentCameraManager::BeginPlay() {
  Super::BeginPlay();
  if (LevelCameraManager) return;
  std::vector<AActor*> Found;
  UGameplayStatics::GetAllActorsOfClass(this, ALevelCameraManager::StaticClass(), Found);
  // With several managers in the level the first one found is used; with none the getter returns
  // null.
  if (!Found.empty()) LevelCameraManager = Cast<ALevelCameraManager>(Found.front());
}

QB_IMPLEMENT_DELEGATE(FOnCameraUpdated, QB_PACKAGE_GAME, "CurrentCamera")

QB_IMPLEMENT_CLASS(ALevelCameraManager, QB_PACKAGE_GAME, CLASS_None) {
  C.Property("OnCameraUpdated", &ThisClass::OnCameraUpdated, CPF_BlueprintAssignable);
  C.Property("cameraState", &ThisClass::cameraState, CPF_Edit);
  C.Function("ChangeCurrentCamera").Callable();
  C.Function("GetResultCamera").Callable();
}
QB_IMPLEMENT_CLASS(UAComponentCameraManager, QB_PACKAGE_GAME, CLASS_None) {}
QB_IMPLEMENT_CLASS(UReziseViewport, QB_PACKAGE_GAME, CLASS_None) {
  C.Property("splitType", &ThisClass::splitType, CPF_Edit | CPF_BlueprintVisible);
  C.Function("ResetViewPort").Callable();
}
