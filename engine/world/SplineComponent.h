#pragma once
// A smooth curve through points (a trail, a path to show). The curve passes
// through every point, with tangents from the neighbours (Catmull-Rom), and
// is measured by its arc length so places along it can be asked by distance.
// Points are kept in the component's space.
#include <vector>

#include "engine/world/SceneComponent.h"

enum class ESplineCoordinateSpace : uint8 { Local, World };

class USplineComponent : public USceneComponent {
 public:
  QB_CLASS(USplineComponent, USceneComponent)
  // bUpdateSpline is accepted for callers that batch changes; the length
  // table is rebuilt on the next query after any change either way.
  void ClearSplinePoints(bool bUpdateSpline = true);
  void AddSplinePoint(const FVector& Position, ESplineCoordinateSpace Space, bool bUpdateSpline = true);
  int32 GetNumberOfSplinePoints() const { return int32(Points.size()); }
  FVector GetLocationAtSplinePoint(int32 Index, ESplineCoordinateSpace Space) const;

  float GetSplineLength() const;
  // Clamped to [0, length]; the component's location when there are no points.
  FVector GetLocationAtDistanceAlongSpline(float Distance, ESplineCoordinateSpace Space) const;

 private:
  FVector PointAt(int32 Segment, float T) const;  // local space
  void BuildLengths() const;
  std::vector<FVector> Points;
  // Arc length at each sample, SamplesPerSegment per segment, built on demand.
  static constexpr int32 SamplesPerSegment = 16;
  mutable std::vector<float> Lengths;
  mutable bool bLengthsValid = false;
};
