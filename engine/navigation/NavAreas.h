#pragma once
// Area classes say what crossing a stretch of the navigation mesh costs. Open
// ground is the default area; a modifier volume paints its own area over what
// lies inside it. Content may add area classes with a cost of their own.
#include "engine/navigation/NavigationTypes.h"

class UNavArea : public UObject {
 public:
  QB_CLASS(UNavArea, UObject)
  // Multiplies the distance travelled inside the area.
  float DefaultCost = 1.f;

  // The cost a path pays per unit inside areas of this class. Never below 1:
  // the path search assumes nothing is cheaper than open ground.
  static float CostOf(const UClass* AreaClass);
  // Null (no class) is the default area, which is navigable.
  static bool IsNullArea(const UClass* AreaClass);
};

// Open ground.
class UNavArea_Default : public UNavArea {
 public:
  QB_CLASS(UNavArea_Default, UNavArea)
};

// Nothing inside is navigable: no point lies there and no path goes through.
class UNavArea_Null : public UNavArea {
 public:
  QB_CLASS(UNavArea_Null, UNavArea)
};

// Crossed only when there is no other way.
class UNavArea_Obstacle : public UNavArea {
 public:
  QB_CLASS(UNavArea_Obstacle, UNavArea)
  UNavArea_Obstacle() { DefaultCost = 1000000.f; }
};
