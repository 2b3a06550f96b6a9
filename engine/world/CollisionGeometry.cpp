#include <cmath>

#include "engine/world/CollisionScene.h"

FVector FCollisionShape::CoreExtent() const {
  switch (Kind) {
    case EKind::Box: return HalfExtent;
    case EKind::Capsule: return FVector(0.f, 0.f, FMath::Max(0.f, HalfHeight - Radius));
    default: return FVector();
  }
}

float FCollisionShape::CoreRadius() const {
  return (Kind == EKind::Sphere || Kind == EKind::Capsule) ? Radius : 0.f;
}

namespace CollisionGeometry {
namespace {
constexpr float PenetrationTolerance = 1.e-3f;

float Sign(float v) { return v > 0.f ? 1.f : (v < 0.f ? -1.f : 0.f); }

struct FRayHit {
  float T = 2.f;
  FVector Normal;
  void Offer(float t, const FVector& N) {
    if (t >= 0.f && t <= 1.f && t < T) {
      T = t;
      Normal = N;
    }
  }
};

// Ray P + t D against a box of half extent X at the origin, entering from outside.
// bRoundedPart: one of a rounded shape's boxes, whose faces of no width are the
// seams of its cylinders, which answer for them.
void RayBox(const FVector& P, const FVector& D, const FVector& X, FRayHit& Hit, bool bRoundedPart = false) {
  float TMin = -INFINITY, TMax = INFINITY;
  int Axis = -1;
  float AxisSign = 0.f;
  for (int i = 0; i < 3; ++i) {
    if (std::fabs(D[i]) < 1.e-12f) {
      // Along a face, not into it (a capsule beside another).
      if (std::fabs(P[i]) >= X[i]) return;
      continue;
    }
    float t1 = (-X[i] - P[i]) / D[i], t2 = (X[i] - P[i]) / D[i];
    float Near = FMath::Min(t1, t2), Far = FMath::Max(t1, t2);
    if (Near > TMin) {
      TMin = Near;
      Axis = i;
      AxisSign = D[i] > 0.f ? -1.f : 1.f;
    }
    TMax = FMath::Min(TMax, Far);
  }
  if (Axis < 0 || TMin > TMax || TMin < 0.f) return;
  if (bRoundedPart && X[Axis] <= 0.f) return;
  FVector N;
  N[Axis] = AxisSign;
  Hit.Offer(TMin, N);
}

// Ray against a sphere of radius R at S.
void RaySphere(const FVector& P, const FVector& D, const FVector& S, float R, FRayHit& Hit) {
  FVector Q = P - S;
  float A = FVector::DotProduct(D, D);
  if (A < 1.e-12f) return;
  float B = FVector::DotProduct(Q, D), C = FVector::DotProduct(Q, Q) - R * R;
  float Disc = B * B - A * C;
  if (Disc < 0.f) return;
  float t = (-B - std::sqrt(Disc)) / A;
  if (t < 0.f || t > 1.f) return;
  Hit.Offer(t, (Q + D * t) / R);
}

// Ray against the side of a cylinder of radius R along Axis, through Offset, spanning +-Half.
void RayCylinder(const FVector& P, const FVector& D, int Axis, const FVector& Offset, float Half, float R,
                 FRayHit& Hit) {
  int b = (Axis + 1) % 3, c = (Axis + 2) % 3;
  float qb = P[b] - Offset[b], qc = P[c] - Offset[c];
  float A = D[b] * D[b] + D[c] * D[c];
  if (A < 1.e-12f) return;
  float B = qb * D[b] + qc * D[c], C = qb * qb + qc * qc - R * R;
  float Disc = B * B - A * C;
  if (Disc < 0.f) return;
  float t = (-B - std::sqrt(Disc)) / A;
  if (t < 0.f || t > 1.f) return;
  float Along = P[Axis] + D[Axis] * t;
  if (Along < -Half || Along > Half) return;
  FVector N;
  N[b] = (qb + D[b] * t) / R;
  N[c] = (qc + D[c] * t) / R;
  Hit.Offer(t, N);
}

// Ray against a box core E grown by R (a union of three boxes, twelve edge
// cylinders and eight corner spheres), all centred at the origin.
FRayHit RayRounded(const FVector& P, const FVector& D, const FVector& E, float R) {
  FRayHit Hit;
  if (R <= 0.f) {
    RayBox(P, D, E, Hit);
    return Hit;
  }
  RayBox(P, D, FVector(E.X + R, E.Y, E.Z), Hit, true);
  RayBox(P, D, FVector(E.X, E.Y + R, E.Z), Hit, true);
  RayBox(P, D, FVector(E.X, E.Y, E.Z + R), Hit, true);
  for (int Axis = 0; Axis < 3; ++Axis) {
    int b = (Axis + 1) % 3, c = (Axis + 2) % 3;
    for (float sb : {-1.f, 1.f})
      for (float sc : {-1.f, 1.f}) {
        FVector Off;
        Off[b] = sb * E[b];
        Off[c] = sc * E[c];
        RayCylinder(P, D, Axis, Off, E[Axis], R, Hit);
      }
  }
  for (float sx : {-1.f, 1.f})
    for (float sy : {-1.f, 1.f})
      for (float sz : {-1.f, 1.f}) RaySphere(P, D, FVector(sx * E.X, sy * E.Y, sz * E.Z), R, Hit);
  return Hit;
}
}  // namespace

FRounded MakeRounded(const FCollisionShape& S, const FVector& Center) { return {Center, S.CoreExtent(), S.CoreRadius()}; }

bool Overlaps(const FRounded& A, const FRounded& B) {
  FVector E = A.Core + B.Core;
  float R = A.Radius + B.Radius;
  FVector P = A.Center - B.Center;
  float Gap2 = 0.f;
  bool bInsideCore = true;
  for (int i = 0; i < 3; ++i) {
    float s = std::fabs(P[i]) - E[i];
    if (s >= 0.f) bInsideCore = false;
    if (s > 0.f) Gap2 += s * s;
  }
  return R <= 0.f ? bInsideCore : Gap2 < R * R;
}

bool Sweep(const FRounded& A, const FVector& Delta, const FRounded& B, FHitResult& Out) {
  const FVector E = A.Core + B.Core;
  const float R = A.Radius + B.Radius;
  const FVector P = A.Center - B.Center;
  FVector Closest(FMath::Clamp(P.X, -E.X, E.X), FMath::Clamp(P.Y, -E.Y, E.Y), FMath::Clamp(P.Z, -E.Z, E.Z));
  FVector Out3 = P - Closest;
  float Gap = Out3.Size();
  bool bInsideCore = std::fabs(P.X) < E.X - PenetrationTolerance && std::fabs(P.Y) < E.Y - PenetrationTolerance &&
                     std::fabs(P.Z) < E.Z - PenetrationTolerance;
  bool bPenetrating = R > 0.f ? Gap < R - PenetrationTolerance : bInsideCore;
  Out = FHitResult();
  Out.TraceStart = A.Center;
  Out.TraceEnd = A.Center + Delta;
  if (bPenetrating) {
    FVector N;
    float Depth;
    if (Gap > 1.e-4f) {
      N = Out3 / Gap;
      Depth = R - Gap;
    } else {
      int Axis = 0;
      float Best = INFINITY;
      for (int i = 0; i < 3; ++i)
        if (float Room = E[i] - std::fabs(P[i]); Room < Best) {
          Best = Room;
          Axis = i;
        }
      N[Axis] = P[Axis] >= 0.f ? 1.f : -1.f;
      Depth = Best + R;
    }
    // Already moving out: let it go.
    if (FVector::DotProduct(Delta, N) >= 0.f) return false;
    Out.bBlockingHit = true;
    Out.bStartPenetrating = true;
    Out.Time = 0.f;
    Out.Normal = Out.ImpactNormal = N;
    Out.PenetrationDepth = Depth;
    Out.Location = A.Center;
    Out.ImpactPoint = A.Center - N * Depth;
    return true;
  }
  FRayHit Hit = RayRounded(P, Delta, E, R);
  // Grazing a surface it touches is no hit: the move goes along it.
  if (Hit.T > 1.f || FVector::DotProduct(Delta, Hit.Normal) >= 0.f) return false;
  Out.bBlockingHit = true;
  Out.Time = Hit.T;
  Out.Distance = Delta.Size() * Hit.T;
  Out.Normal = Out.ImpactNormal = Hit.Normal.GetSafeNormal();
  Out.Location = A.Center + Delta * Hit.T;
  const FVector& N = Out.Normal;
  Out.ImpactPoint = Out.Location - FVector(Sign(N.X) * A.Core.X, Sign(N.Y) * A.Core.Y, Sign(N.Z) * A.Core.Z) -
                    N * A.Radius;
  return true;
}
}  // namespace CollisionGeometry
