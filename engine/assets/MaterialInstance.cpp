/*
 * Finds a parameter by walking from an instance up through its parents; the nearest one that sets
 * it wins. Scalars and vectors share the walk, and a parent that is not an instance gives the
 * final answer through its own getter.
 */
#include "engine/assets/MaterialInstance.h"

namespace {
// Content may make a parent loop (A's parent is B, B's is A); stop well before that hurts.
constexpr int32 MaxParentDepth = 32;

// Params picks the map to search and Fallback the getter of the same value type.
template <class V, class Map>
bool LookUp(const UMaterialInstance* Start, FName Name, V& Out, Map UMaterialInstance::*Params,
            bool (UMaterialInterface::*Fallback)(FName, V&) const) {
  const UMaterialInstance* M = Start;
  for (int32 Depth = 0; M && Depth < MaxParentDepth; ++Depth) {
    const Map& P = M->*Params;
    if (auto it = P.find(Name); it != P.end()) {
      Out = it->second;
      return true;
    }
    UMaterialInterface* Parent = M->Parent.Get();
    if (!IsValid(Parent)) return false;
    M = Cast<UMaterialInstance>(Parent);
    // The call is virtual, so the parent's own override answers.
    if (!M) return (Parent->*Fallback)(Name, Out);  // some other kind of material
  }
  // M is still set only when the depth limit ended the loop. With A and B as each other's parent,
  // a name set in neither is looked up 16 times in each before this warning.
  if (M) QB_LOG(Content, Warning, "{}: material parents form a loop or run too deep", Start->GetPathName());
  return false;
}
}  // namespace

bool UMaterialInstance::GetScalarParameterValue(FName Name, float& OutValue) const {
  return LookUp(this, Name, OutValue, &UMaterialInstance::ScalarParameters,
                &UMaterialInterface::GetScalarParameterValue);
}

bool UMaterialInstance::GetVectorParameterValue(FName Name, FLinearColor& OutValue) const {
  return LookUp(this, Name, OutValue, &UMaterialInstance::VectorParameters,
                &UMaterialInterface::GetVectorParameterValue);
}

QB_IMPLEMENT_CLASS(UMaterialInstance, QB_PACKAGE_ENGINE, CLASS_None) {
  C.Property("Parent", &ThisClass::Parent);
  C.Property("ScalarParameters", &ThisClass::ScalarParameters);
  C.Property("VectorParameters", &ThisClass::VectorParameters);
}
