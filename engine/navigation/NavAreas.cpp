/*
 * Reads navigation costs from the default object of an area class, so a cost belongs to the class
 * and not to an instance.
 */
#include "engine/navigation/NavAreas.h"

#include <cmath>

float UNavArea::CostOf(const UClass* AreaClass) {
  if (!AreaClass || !AreaClass->IsChildOf(UNavArea::StaticClass())) return 1.f;
  const auto* Area = AreaClass->GetDefaultObject<UNavArea>();
  if (!Area || !std::isfinite(Area->DefaultCost)) return 1.f;
  // A cost of 0.5 comes back as 1; otherwise the search's distance estimate could exceed the real
  // cost.
  return FMath::Max(1.f, Area->DefaultCost);
}

bool UNavArea::IsNullArea(const UClass* AreaClass) {
  return AreaClass && AreaClass->IsChildOf(UNavArea_Null::StaticClass());
}

QB_IMPLEMENT_CLASS(UNavArea, QB_PACKAGE_NAVIGATION, CLASS_None) {
  C.Property("DefaultCost", &ThisClass::DefaultCost, CPF_Edit | CPF_BlueprintVisible);
}
QB_IMPLEMENT_CLASS(UNavArea_Default, QB_PACKAGE_NAVIGATION, CLASS_None) {}
QB_IMPLEMENT_CLASS(UNavArea_Null, QB_PACKAGE_NAVIGATION, CLASS_None) {}
QB_IMPLEMENT_CLASS(UNavArea_Obstacle, QB_PACKAGE_NAVIGATION, CLASS_None) {}
