/*
 * Registers the skinned mesh's properties and looks up materials by index.
 */
#include "engine/assets/SkeletalMesh.h"

UMaterialInterface* USkeletalMesh::GetMaterial(int32 Index) const {
  // An index out of range, negative included, gives null.
  return Index >= 0 && Index < int32(Materials.size()) ? GetValid(Materials[size_t(Index)]) : nullptr;
}

QB_IMPLEMENT_CLASS(USkeletalMesh, QB_PACKAGE_ENGINE, CLASS_None) {
  C.Property("Materials", &ThisClass::Materials);
  C.Property("DefaultAnimClass", &ThisClass::DefaultAnimClass);
}
