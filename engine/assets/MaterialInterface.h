#pragma once
// Anything a mesh can be drawn with. Parameters are looked up by name; the
// renderer is elsewhere, these only carry the values.
#include "engine/core/CoreMinimal.h"

class UMaterialInterface : public UObject {
 public:
  QB_CLASS(UMaterialInterface, UObject)
  // False when the material has no such parameter.
  virtual bool GetScalarParameterValue(FName Name, float& OutValue) const { return false; }
  virtual bool GetVectorParameterValue(FName Name, FLinearColor& OutValue) const { return false; }
};
