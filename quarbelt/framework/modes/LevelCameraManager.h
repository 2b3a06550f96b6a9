#pragma once
// A level's fixed views by index (0: the main view, 1: the result view), a
// controller component that finds them, and the split-screen layout choice.
#include "engine/gameframework/PlayerController.h"
#include "quarbelt/framework/QuarbeltModule.h"

QB_DYNAMIC_MULTICAST_DELEGATE(FOnCameraUpdated, AActor*);

class ALevelCameraManager : public AActor {
 public:
  QB_CLASS(ALevelCameraManager, AActor)
  ALevelCameraManager();
  FOnCameraUpdated OnCameraUpdated;

  AActor* GetCameraByIndex(int32 Index) const;
  // Always shows camera 0, whatever index is asked for.
  void ChangeCurrentCamera(int32 _newCamera);
  AActor* GetResultCamera() const { return GetCameraByIndex(1); }

  std::map<int32, TObjectPtr<AActor>> cameraState;
};

class UAComponentCameraManager : public UActorComponent {
 public:
  QB_CLASS(UAComponentCameraManager, UActorComponent)
  UAComponentCameraManager();
  void BeginPlay() override;
  ALevelCameraManager* GetLevelCameraManager() const { return LevelCameraManager.Get(); }

 private:
  TObjectPtr<ALevelCameraManager> LevelCameraManager;
};

enum class SPLIT_TYPE : int32 { SPLIT_SQUARE = 0, SPLIT_VERTICAL = 1, SPLIT_HORIZONTAL = 2 };
QB_DECLARE_ENUM(SPLIT_TYPE)

class UReziseViewport : public UActorComponent {
 public:
  QB_CLASS(UReziseViewport, UActorComponent)
  UReziseViewport() { PrimaryComponentTick.bCanEverTick = true; }
  void ResetViewPort() {}
  SPLIT_TYPE splitType = SPLIT_TYPE::SPLIT_SQUARE;
};
