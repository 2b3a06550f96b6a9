#pragma once
// A query filter changes what one query thinks of the areas: it may shut an
// area out or give it another cost. Queries take the filter's class and read
// its default object, so content makes a filter by subclassing and setting
// Areas in its defaults.
#include "engine/navigation/NavAreas.h"

struct FNavigationFilterArea {
  QB_STRUCT(FNavigationFilterArea)
  TSubclassOf<UNavArea> AreaClass;
  // No path or point of the query lies in the area.
  bool bIsExcluded = false;
  bool bOverrideTravelCost = false;
  // Used when bOverrideTravelCost; never below 1.
  float TravelCostOverride = 1.f;
};

class UNavigationQueryFilter : public UObject {
 public:
  QB_CLASS(UNavigationQueryFilter, UObject)
  std::vector<FNavigationFilterArea> Areas;
};
