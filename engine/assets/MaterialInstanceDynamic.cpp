/*
 * Creates instances at run time and writes values into the inherited parameter maps, where the
 * lookup finds them before it asks the parent.
 */
#include "engine/assets/MaterialInstanceDynamic.h"

UMaterialInstanceDynamic* UMaterialInstanceDynamic::Create(UMaterialInterface* Parent, UObject* Outer) {
  auto* M = NewObject<UMaterialInstanceDynamic>(Outer ? Outer : GetTransientPackage());
  if (M) M->Parent = Parent;
  return M;
}

void UMaterialInstanceDynamic::SetScalarParameterValue(FName Name, float Value) {
  // A NaN or infinite value is dropped and the earlier one stays.
  if (std::isfinite(Value)) ScalarParameters[Name] = Value;
}

void UMaterialInstanceDynamic::SetVectorParameterValue(FName Name, const FLinearColor& Value) {
  VectorParameters[Name] = Value;
}

QB_IMPLEMENT_CLASS(UMaterialInstanceDynamic, QB_PACKAGE_ENGINE, CLASS_None) {}
