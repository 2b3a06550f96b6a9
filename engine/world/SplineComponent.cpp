/*
 * Evaluates a curve through local-space points and finds places on it by distance. PointAt gives a
 * position within one segment, BuildLengths samples it into a table of running lengths, and the
 * distance query searches that table and turns the hit back into a segment and parameter. Changing
 * the points marks the table stale, and the next length query rebuilds it.
 */
#include "engine/world/SplineComponent.h"

#include <algorithm>
#include <cmath>

void USplineComponent::ClearSplinePoints(bool) {
  Points.clear();
  bLengthsValid = false;
}

// A world position is converted once, on adding, so the point follows the component from then on.
void USplineComponent::AddSplinePoint(const FVector& Position, ESplineCoordinateSpace Space, bool) {
  Points.push_back(Space == ESplineCoordinateSpace::World ? GetComponentTransform().InverseTransformPosition(Position)
                                                          : Position);
  bLengthsValid = false;
}

// The index is clamped: -1 gives the first point and an index past the end gives the last.
FVector USplineComponent::GetLocationAtSplinePoint(int32 Index, ESplineCoordinateSpace Space) const {
  if (Points.empty()) return Space == ESplineCoordinateSpace::World ? GetComponentLocation() : FVector::ZeroVector();
  const FVector& P = Points[size_t(std::clamp(Index, 0, int32(Points.size()) - 1))];
  return Space == ESplineCoordinateSpace::World ? GetComponentTransform().TransformPosition(P) : P;
}

// Cubic Hermite blend: T 0 gives P0 and T 1 gives P1. With just two points both tangents equal P1
// - P0 and the curve is a straight line at even speed.
FVector USplineComponent::PointAt(int32 Segment, float T) const {
  const int32 Last = int32(Points.size()) - 1;
  auto P = [&](int32 i) { return Points[size_t(std::clamp(i, 0, Last))]; };
  const FVector P0 = P(Segment), P1 = P(Segment + 1);
  // End tangents look only one way, so the curve starts and ends along its first and last legs.
  const FVector M0 = (P(Segment + 1) - P(Segment - 1)) * (Segment == 0 ? 1.f : 0.5f);
  const FVector M1 = (P(Segment + 2) - P(Segment)) * (Segment + 1 == Last ? 1.f : 0.5f);
  const float T2 = T * T, T3 = T2 * T;
  return P0 * (2 * T3 - 3 * T2 + 1) + M0 * (T3 - 2 * T2 + T) + P1 * (-2 * T3 + 3 * T2) + M1 * (T3 - T2);
}

void USplineComponent::BuildLengths() const {
  if (bLengthsValid) return;
  // The leading zero keeps Lengths.back() valid with no points, and makes entry i the length up to
  // sample i.
  Lengths.assign(1, 0.f);
  const int32 Segments = int32(Points.size()) - 1;
  FVector Prev = Points.empty() ? FVector::ZeroVector() : Points.front();
  for (int32 S = 0; S < Segments; ++S)
    for (int32 k = 1; k <= SamplesPerSegment; ++k) {
      const FVector Next = PointAt(S, float(k) / SamplesPerSegment);
      Lengths.push_back(Lengths.back() + FVector::Dist(Prev, Next));
      Prev = Next;
    }
  bLengthsValid = true;
}

float USplineComponent::GetSplineLength() const {
  BuildLengths();
  const float Local = Lengths.back();
  // Lengths are measured in the component's space; scale them like the transform does.
  return Local * GetComponentTransform().Scale3D.X;
}

FVector USplineComponent::GetLocationAtDistanceAlongSpline(float Distance, ESplineCoordinateSpace Space) const {
  if (Points.size() < 2) return GetLocationAtSplinePoint(0, Space);
  BuildLengths();
  const float Scale = GetComponentTransform().Scale3D.X;
  // NaN would pass through the clamp, and a zero scale cannot be divided by, so both count as the
  // start.
  float D = std::isnan(Distance) || Scale == 0.f ? 0.f : Distance / Scale;
  D = std::clamp(D, 0.f, Lengths.back());
  // Finds the table interval holding D. For two points 100 apart the entries are 6.25 apart, so D
  // 28.125 gives Hi 5, Sample 4, Frac 0.5 and T 4.5 / 16.
  const size_t Hi = size_t(std::upper_bound(Lengths.begin(), Lengths.end(), D) - Lengths.begin());
  // At the full length Hi is past the end; stopping at size - 2 keeps Sample + 1 in range, and
  // Frac becomes 1.
  const size_t Sample = std::min(Hi == 0 ? 0 : Hi - 1, Lengths.size() - 2);
  const float Span = Lengths[Sample + 1] - Lengths[Sample];
  // Coincident points give spans of zero length, which must not be divided by.
  const float Frac = Span > 0.f ? (D - Lengths[Sample]) / Span : 0.f;
  const int32 Segment = int32(Sample) / SamplesPerSegment;
  const float T = (float(int32(Sample) % SamplesPerSegment) + std::clamp(Frac, 0.f, 1.f)) / SamplesPerSegment;
  const FVector Local = PointAt(Segment, T);
  return Space == ESplineCoordinateSpace::World ? GetComponentTransform().TransformPosition(Local) : Local;
}

QB_IMPLEMENT_CLASS(USplineComponent, QB_PACKAGE_ENGINE, CLASS_None) {}
