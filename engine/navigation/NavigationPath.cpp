/*
 * Sums a path's length corner to corner and registers the path class for reflection.
 */
#include "engine/navigation/NavigationPath.h"

float UNavigationPath::GetPathLength() const {
  float Length = 0.f;
  // Corners (0,0,0), (3,4,0), (3,4,10) give 5 + 10 = 15; a single point gives 0.
  for (size_t i = 1; i < PathPoints.size(); ++i) Length += FVector::Dist(PathPoints[i - 1], PathPoints[i]);
  return Length;
}

QB_IMPLEMENT_CLASS(UNavigationPath, QB_PACKAGE_NAVIGATION, CLASS_None) {
  C.Property("PathPoints", &ThisClass::PathPoints, CPF_BlueprintVisible | CPF_BlueprintReadOnly);
  C.Function("GetPathLength", EFunctionKind::Native).Pure();
}
