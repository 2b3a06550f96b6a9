#pragma once
// A skinned mesh asset (characters): materials of its sections and the
// animation class content made for it.
#include <vector>

#include "engine/core/CoreMinimal.h"
#include "engine/assets/AnimInstance.h"
#include "engine/assets/MaterialInterface.h"

class USkeletalMesh : public UObject {
 public:
  QB_CLASS(USkeletalMesh, UObject)
  std::vector<TObjectPtr<UMaterialInterface>> Materials;
  TSubclassOf<UAnimInstance> DefaultAnimClass;
  UMaterialInterface* GetMaterial(int32 Index) const;
};
