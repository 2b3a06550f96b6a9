#pragma once
// A material instance made at run time whose parameters the game sets.
#include "engine/assets/MaterialInstance.h"

class UMaterialInstanceDynamic : public UMaterialInstance {
 public:
  QB_CLASS(UMaterialInstanceDynamic, UMaterialInstance)
  static UMaterialInstanceDynamic* Create(UMaterialInterface* Parent, UObject* Outer);
  void SetScalarParameterValue(FName Name, float Value);
  void SetVectorParameterValue(FName Name, const FLinearColor& Value);
};
