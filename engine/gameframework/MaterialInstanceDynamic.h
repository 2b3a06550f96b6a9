#pragma once
// A material instance made at run time whose parameters the game sets.
#include "engine/gameframework/MaterialInstance.h"

class UMaterialInstanceDynamic : public UMaterialInstance {
  QB_CLASS(UMaterialInstanceDynamic, UMaterialInstance)
 public:
  static UMaterialInstanceDynamic* Create(UMaterialInterface* Parent, UObject* Outer);
  void SetScalarParameterValue(FName Name, float Value);
  void SetVectorParameterValue(FName Name, const FLinearColor& Value);
};
