#pragma once
// Base of the game's data assets: an object whose editable properties come
// from a content JSON file ({"class": ..., "properties": {...}}).
#include "engine/core/CoreMinimal.h"

class UDataAsset : public UObject {
 public:
  QB_CLASS(UDataAsset, UObject)
};
