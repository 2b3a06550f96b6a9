#pragma once
// A skinned mesh asset (characters): materials of its sections and the
// animation class content made for it.
#include <vector>

#include "engine/core/CoreMinimal.h"
#include "engine/gameframework/AnimInstance.h"
#include "engine/gameframework/MaterialInterface.h"

class USkeletalMesh : public UObject {
  QB_CLASS(USkeletalMesh, UObject)
 public:
  std::vector<TObjectPtr<UMaterialInterface>> Materials;
  TSubclassOf<UAnimInstance> DefaultAnimClass;
  UMaterialInterface* GetMaterial(int32 Index) const;
};
