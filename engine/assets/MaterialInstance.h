#pragma once
// A material made from a parent by overriding some of its parameters; a
// parameter it does not set is taken from the parent chain.
#include <map>

#include "engine/assets/MaterialInterface.h"

class UMaterialInstance : public UMaterialInterface {
 public:
  QB_CLASS(UMaterialInstance, UMaterialInterface)
  TObjectPtr<UMaterialInterface> Parent;
  std::map<FName, float> ScalarParameters;
  std::map<FName, FLinearColor> VectorParameters;

  bool GetScalarParameterValue(FName Name, float& OutValue) const override;
  bool GetVectorParameterValue(FName Name, FLinearColor& OutValue) const override;
};
