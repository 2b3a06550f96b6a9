/*
 * Registers the filter class and its per-area entries for reflection, so Areas can be set in a
 * subclass's defaults, which queries then read through the default object.
 */
#include "engine/navigation/NavigationQueryFilter.h"

QB_IMPLEMENT_STRUCT(FNavigationFilterArea, QB_PACKAGE_NAVIGATION) {
  S.Property("AreaClass", &FNavigationFilterArea::AreaClass);
  S.Property("bIsExcluded", &FNavigationFilterArea::bIsExcluded);
  S.Property("bOverrideTravelCost", &FNavigationFilterArea::bOverrideTravelCost);
  S.Property("TravelCostOverride", &FNavigationFilterArea::TravelCostOverride);
}

QB_IMPLEMENT_CLASS(UNavigationQueryFilter, QB_PACKAGE_NAVIGATION, CLASS_None) {
  C.Property("Areas", &ThisClass::Areas, CPF_Edit | CPF_BlueprintVisible);
}
