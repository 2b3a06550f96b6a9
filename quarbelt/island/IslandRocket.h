#pragma once
// One player's rocket on the launch pad of the campaign's end. It rises by
// actualSpeed each frame while launching (content's timeline drives the
// speed), is placed at its flying position for the race, and crashes once
// (content animates each of these).
#include "engine/audio/AudioComponent.h"
#include "engine/gameframework/MeshComponents.h"
#include "quarbelt/framework/QuarbeltModule.h"

class AIslandRocket : public AActor {
 public:
  QB_CLASS(AIslandRocket, AActor)
  AIslandRocket();
  void Tick(float DeltaSeconds) override;

  void Launching();
  void Flying(USceneComponent* _offsetFlying);
  void FlyingSpace();
  void Crash();
  bool GetIsLaunching() const { return isLaunching; }
  bool GetIsCrashed() const { return isCrashed; }

  TObjectPtr<USkeletalMeshComponent> SkeletalMesh;
  TObjectPtr<UAudioComponent> RocketFireSound;
  // Units per frame, not per second.
  float actualSpeed = 0.f;

 protected:
  // Content events.
  virtual void StartTimeLine() {}
  virtual void FlyingSpaceBp() {}
  virtual void CrashBP() {}

  bool isLaunching = false;
  bool isCrashed = false;
  float YawRotationFlying = 260.f;
};
