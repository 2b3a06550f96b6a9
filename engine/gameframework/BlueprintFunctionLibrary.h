#pragma once
// Base of classes that only hold static functions for content.
#include "engine/core/CoreMinimal.h"

class UBlueprintFunctionLibrary : public UObject {
 public:
  QB_CLASS(UBlueprintFunctionLibrary, UObject)
};
