#pragma once
// A data asset that is listed on its own (a map, a minigame, a skin), named by
// its type and asset name.
#include <string>

#include "engine/assets/DataAsset.h"

struct FPrimaryAssetId {
  FName PrimaryAssetType;
  FName PrimaryAssetName;
  bool IsValid() const { return !PrimaryAssetType.IsNone() && !PrimaryAssetName.IsNone(); }
  std::string ToString() const { return PrimaryAssetType.ToString() + ":" + PrimaryAssetName.ToString(); }
  friend bool operator==(const FPrimaryAssetId& a, const FPrimaryAssetId& b) {
    return a.PrimaryAssetType == b.PrimaryAssetType && a.PrimaryAssetName == b.PrimaryAssetName;
  }
};

class UPrimaryDataAsset : public UDataAsset {
 public:
  QB_CLASS(UPrimaryDataAsset, UDataAsset)
  // Type is the most-derived class's unprefixed name, name the asset's.
  virtual FPrimaryAssetId GetPrimaryAssetId() const;
};
