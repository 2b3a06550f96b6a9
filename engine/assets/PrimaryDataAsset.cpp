#include "engine/assets/PrimaryDataAsset.h"

FPrimaryAssetId UPrimaryDataAsset::GetPrimaryAssetId() const {
  // The default object stands for the class, not for an asset.
  if (IsTemplate()) return {};
  return {FName(GetClass()->GetName()), GetFName()};
}

QB_IMPLEMENT_CLASS(UPrimaryDataAsset, QB_PACKAGE_ENGINE, CLASS_Abstract) {}
