#pragma once
// A point in an animation that tells the game something happened (a foot
// touched the ground). Subclasses react in Notify.
#include "engine/core/CoreMinimal.h"

class USkeletalMeshComponent;

class UAnimNotify : public UObject {
 public:
  QB_CLASS(UAnimNotify, UObject)
  virtual void Notify(USkeletalMeshComponent* MeshComp) {}
};
