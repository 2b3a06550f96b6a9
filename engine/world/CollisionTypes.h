#pragma once
// Collision vocabulary: channels, responses, named profiles, query parameters,
// shapes and hit results. Static geometry is axis-aligned: boxes ignore their
// rotation and capsules always stand upright, which is all the game's maps
// and characters need and keeps every query exact.
#include <array>
#include <vector>

#include "engine/core/CoreMinimal.h"

class AActor;
class UPrimitiveComponent;

enum class ECollisionChannel : uint8 {
  WorldStatic,
  WorldDynamic,
  Pawn,
  Visibility,
  Camera,
  PhysicsBody,
  GameTraceChannel1,
  GameTraceChannel2,
  GameTraceChannel3,
  GameTraceChannel4,
  Max
};
QB_DECLARE_ENUM(ECollisionChannel)

// Ordered: the effective response between two things is the weaker of the two.
enum class ECollisionResponse : uint8 { Ignore, Overlap, Block };
QB_DECLARE_ENUM(ECollisionResponse)

enum class ECollisionEnabled : uint8 { NoCollision, QueryOnly };
QB_DECLARE_ENUM(ECollisionEnabled)

struct FCollisionResponseContainer {
  std::array<ECollisionResponse, size_t(ECollisionChannel::Max)> Responses{};
  FCollisionResponseContainer() { SetAll(ECollisionResponse::Block); }
  explicit FCollisionResponseContainer(ECollisionResponse R) { SetAll(R); }
  void SetAll(ECollisionResponse R) { Responses.fill(R); }
  void Set(ECollisionChannel C, ECollisionResponse R) {
    if (C < ECollisionChannel::Max) Responses[size_t(C)] = R;
  }
  ECollisionResponse Get(ECollisionChannel C) const {
    return C < ECollisionChannel::Max ? Responses[size_t(C)] : ECollisionResponse::Ignore;
  }
};

struct FCollisionProfile {
  FName Name;
  ECollisionEnabled Enabled = ECollisionEnabled::QueryOnly;
  ECollisionChannel ObjectType = ECollisionChannel::WorldStatic;
  FCollisionResponseContainer Responses;
  // The built-in profiles: NoCollision, BlockAll, BlockAllDynamic, OverlapAll,
  // OverlapAllDynamic, Pawn, Trigger. Null for an unknown name.
  static const FCollisionProfile* Find(FName Name);
};

struct FCollisionQueryParams {
  std::vector<const AActor*> IgnoredActors;
  std::vector<const UPrimitiveComponent*> IgnoredComponents;
  FCollisionQueryParams() = default;
  explicit FCollisionQueryParams(const AActor* Ignore) { AddIgnoredActor(Ignore); }
  void AddIgnoredActor(const AActor* A) {
    if (A) IgnoredActors.push_back(A);
  }
  void AddIgnoredComponent(const UPrimitiveComponent* C) {
    if (C) IgnoredComponents.push_back(C);
  }
  bool Ignores(const UPrimitiveComponent* C, const AActor* Owner) const;
};

struct FCollisionShape {
  enum class EKind : uint8 { Line, Box, Sphere, Capsule };
  EKind Kind = EKind::Line;
  FVector HalfExtent;  // box
  float Radius = 0.f;  // sphere, capsule
  float HalfHeight = 0.f;  // capsule, including the hemispheres
  static FCollisionShape MakeLine() { return {}; }
  static FCollisionShape MakeBox(const FVector& Extent) {
    FCollisionShape S;
    S.Kind = EKind::Box;
    S.HalfExtent = FVector(FMath::Max(0.f, Extent.X), FMath::Max(0.f, Extent.Y), FMath::Max(0.f, Extent.Z));
    return S;
  }
  static FCollisionShape MakeSphere(float R) {
    FCollisionShape S;
    S.Kind = EKind::Sphere;
    S.Radius = FMath::Max(0.f, R);
    return S;
  }
  static FCollisionShape MakeCapsule(float R, float HalfHeight) {
    FCollisionShape S;
    S.Kind = EKind::Capsule;
    S.Radius = FMath::Max(0.f, R);
    S.HalfHeight = FMath::Max(S.Radius, HalfHeight);
    return S;
  }
  // Every shape is a box core grown by a radius: a sphere has no core, a
  // capsule a vertical segment, a box no radius.
  FVector CoreExtent() const;
  float CoreRadius() const;
};

struct FHitResult {
  bool bBlockingHit = false;
  bool bStartPenetrating = false;
  // Fraction of the move done before the hit, 0..1.
  float Time = 1.f;
  float Distance = 0.f;
  float PenetrationDepth = 0.f;
  // Where the moving shape's centre ends up, and where it touched.
  FVector Location;
  FVector ImpactPoint;
  FVector Normal;
  FVector ImpactNormal;
  FVector TraceStart;
  FVector TraceEnd;
  TWeakObjectPtr<AActor> HitActor;
  TWeakObjectPtr<UPrimitiveComponent> Component;
  AActor* GetActor() const { return HitActor.Get(); }
  UPrimitiveComponent* GetComponent() const { return Component.Get(); }
  bool IsValidBlockingHit() const { return bBlockingHit && !bStartPenetrating; }
};
