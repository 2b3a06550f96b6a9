/*
 * Resolves a stored component name to the first live matching component of the given actor, by a
 * linear search on each call.
 */
#include "engine/world/ComponentReference.h"

UActorComponent* FComponentReference::GetComponent(const AActor* Owner) const {
  if (!Owner || ComponentProperty.IsNone()) return nullptr;
  for (const auto& C : Owner->GetComponents())
    if (IsValid(C.Get()) && C->GetFName() == ComponentProperty) return C.Get();
  return nullptr;
}

QB_IMPLEMENT_STRUCT(FComponentReference, QB_PACKAGE_ENGINE) {
  S.Property("ComponentProperty", &FComponentReference::ComponentProperty, CPF_Edit);
}
