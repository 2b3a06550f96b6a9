#pragma once
// A rigid mesh asset: its size (for placement and simple collision) and the
// materials of its sections.
#include <vector>

#include "engine/core/CoreMinimal.h"
#include "engine/assets/MaterialInterface.h"

class UStaticMesh : public UObject {
 public:
  QB_CLASS(UStaticMesh, UObject)
  FVector BoundsExtent = FVector(50.f, 50.f, 50.f);  // half size of the local box
  std::vector<TObjectPtr<UMaterialInterface>> Materials;
  UMaterialInterface* GetMaterial(int32 Index) const;
};
