#pragma once
// The answer of a path query: straight-line corners from the start to the
// goal, both projected on the navigation mesh.
#include "engine/navigation/NavigationTypes.h"

class UNavigationPath : public UObject {
 public:
  QB_CLASS(UNavigationPath, UObject)
  // Empty when no path was found.
  std::vector<FVector> PathPoints;

  bool IsValid() const { return !PathPoints.empty(); }
  // Along the points; 0 for no path.
  float GetPathLength() const;
};
