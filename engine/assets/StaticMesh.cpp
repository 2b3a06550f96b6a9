/*
 * Registers the rigid mesh's properties and looks up materials by index.
 */
#include "engine/assets/StaticMesh.h"

UMaterialInterface* UStaticMesh::GetMaterial(int32 Index) const {
  // An index out of range, negative included, gives null.
  return Index >= 0 && Index < int32(Materials.size()) ? GetValid(Materials[size_t(Index)]) : nullptr;
}

QB_IMPLEMENT_CLASS(UStaticMesh, QB_PACKAGE_ENGINE, CLASS_None) {
  C.Property("BoundsExtent", &ThisClass::BoundsExtent);
  C.Property("Materials", &ThisClass::Materials);
}
