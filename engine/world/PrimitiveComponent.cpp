/*
 * Holds the collision settings of components and keeps the world's collision scene in step with
 * them. Collision setters, shape setters and transform changes all end in MarkShapeDirty, which
 * adds, updates or removes the component and then refreshes its overlaps. That has effect only
 * between BeginPlay and the end of play, as tracked by bInPlay. The three teardown paths share
 * LeaveScene, and MoveComponent asks the scene how far a swept move may go.
 */
#include "engine/world/PrimitiveComponent.h"

#include <algorithm>

#include "engine/world/CollisionScene.h"
#include "engine/world/World.h"

namespace {
std::vector<FCollisionProfile> MakeProfiles() {
  using R = ECollisionResponse;
  using Ch = ECollisionChannel;
  // Gives every channel the same response; profiles with exceptions change single channels
  // afterwards.
  auto Make = [](const char* Name, ECollisionEnabled En, Ch Type, R All) {
    FCollisionProfile P;
    P.Name = FName(Name);
    P.Enabled = En;
    P.ObjectType = Type;
    P.Responses.SetAll(All);
    return P;
  };
  std::vector<FCollisionProfile> Out;
  Out.push_back(Make("NoCollision", ECollisionEnabled::NoCollision, Ch::WorldStatic, R::Ignore));
  Out.push_back(Make("BlockAll", ECollisionEnabled::QueryOnly, Ch::WorldStatic, R::Block));
  Out.push_back(Make("BlockAllDynamic", ECollisionEnabled::QueryOnly, Ch::WorldDynamic, R::Block));
  Out.push_back(Make("OverlapAll", ECollisionEnabled::QueryOnly, Ch::WorldStatic, R::Overlap));
  Out.push_back(Make("OverlapAllDynamic", ECollisionEnabled::QueryOnly, Ch::WorldDynamic, R::Overlap));
  FCollisionProfile Pawn = Make("Pawn", ECollisionEnabled::QueryOnly, Ch::Pawn, R::Block);
  // Cameras and sight lines pass through characters.
  Pawn.Responses.Set(Ch::Visibility, R::Ignore);
  Pawn.Responses.Set(Ch::Camera, R::Ignore);
  Out.push_back(Pawn);
  // Overlaps everything but the two view channels, so Visibility and Camera traces do not report
  // triggers even as touches.
  FCollisionProfile Trigger = Make("Trigger", ECollisionEnabled::QueryOnly, Ch::WorldDynamic, R::Overlap);
  Trigger.Responses.Set(Ch::Visibility, R::Ignore);
  Trigger.Responses.Set(Ch::Camera, R::Ignore);
  Out.push_back(Trigger);
  return Out;
}
}  // namespace

// The table is built on first use and never changed afterwards, so returned pointers stay valid
// and may be kept.
const FCollisionProfile* FCollisionProfile::Find(FName Name) {
  static const std::vector<FCollisionProfile> Profiles = MakeProfiles();
  for (const auto& P : Profiles)
    if (P.Name == Name) return &P;
  return nullptr;
}

UPrimitiveComponent::UPrimitiveComponent() { SetCollisionProfileName(FName("BlockAllDynamic")); }

// Replaces all responses, so per-channel changes must be made after this call. An unknown name
// changes nothing and returns false.
bool UPrimitiveComponent::SetCollisionProfileName(FName Profile) {
  const FCollisionProfile* P = FCollisionProfile::Find(Profile);
  if (!P) {
    QB_LOG(World, Warning, "{}: no collision profile '{}'", GetName(), Profile.ToString());
    return false;
  }
  CollisionProfileName = P->Name;
  CollisionEnabled = P->Enabled;
  ObjectType = P->ObjectType;
  Responses = P->Responses;
  MarkShapeDirty();
  return true;
}

// Disabling takes the component out of the scene and ends its overlaps; enabling puts it back, if
// it is in play.
void UPrimitiveComponent::SetCollisionEnabled(ECollisionEnabled E) {
  CollisionEnabled = E;
  MarkShapeDirty();
}
void UPrimitiveComponent::SetCollisionObjectType(ECollisionChannel C) {
  ObjectType = C;
  MarkShapeDirty();
}
void UPrimitiveComponent::SetCollisionResponseToChannel(ECollisionChannel C, ECollisionResponse R) {
  Responses.Set(C, R);
  MarkShapeDirty();
}
void UPrimitiveComponent::SetCollisionResponseToAllChannels(ECollisionResponse R) {
  Responses.SetAll(R);
  MarkShapeDirty();
}
// Turning this off ends current overlaps at once, through UpdateOverlaps.
void UPrimitiveComponent::SetGenerateOverlapEvents(bool b) {
  bGenerateOverlapEvents = b;
  MarkShapeDirty();
}

// May raise overlap events before it returns, so any setter that calls it can run handler code.
void UPrimitiveComponent::MarkShapeDirty() {
  if (!bInPlay) return;
  UWorld* W = GetWorld();
  if (!W || W->IsGarbage()) return;
  // Nothing without collision needs finding: it stays out of the scene.
  if (!IsCollisionEnabled()) return LeaveScene();
  if (SceneSlot < 0)
    W->GetCollisionScene().Add(this);
  else
    W->GetCollisionScene().Update(this);
  // Comes after Add or Update because it searches with the bounds they store.
  W->GetCollisionScene().UpdateOverlaps(this);
}

void UPrimitiveComponent::OnUpdateTransform() { MarkShapeDirty(); }

void UPrimitiveComponent::BeginPlay() {
  Super::BeginPlay();
  if (bInPlay) return;
  bInPlay = true;
  // Settings made before play have not reached the scene yet; this enters the component with their
  // final values.
  MarkShapeDirty();
}

void UPrimitiveComponent::SetRenderCustomDepth(bool bValue) {
  bRenderCustomDepth = bValue;
  // Counts calls, not differences: setting the same value again still adds one.
  ++NumCustomDepthChanges;
}

void UPrimitiveComponent::SetCustomDepthStencilValue(int32 Value) {
  // Limits the value to 0..255, so 300 is stored as 255.
  CustomDepthStencilValue = FMath::Clamp(Value, 0, 255);
  ++NumCustomDepthChanges;
}

// Can be called repeatedly, since a negative slot returns at once. Overlaps end before removal, so
// their handlers run while the component is still registered.
void UPrimitiveComponent::LeaveScene() {
  if (SceneSlot < 0) return;
  UWorld* W = GetWorld();
  if (W && !W->IsGarbage()) {
    W->GetCollisionScene().ClearOverlaps(this);
    W->GetCollisionScene().Remove(this);
  }
  // Needed when the world is gone or being collected: the scene is not touched then, but the
  // component must not keep an old slot or old links.
  SceneSlot = -1;
  Overlapping.clear();
}

void UPrimitiveComponent::EndPlay(EEndPlayReason Reason) {
  // Cleared before leaving, so an end-overlap handler that moves or changes this component cannot
  // put it back into the scene through MarkShapeDirty.
  bInPlay = false;
  LeaveScene();
  Super::EndPlay(Reason);
}
void UPrimitiveComponent::OnComponentDestroyed() {
  bInPlay = false;
  LeaveScene();
}
void UPrimitiveComponent::BeginDestroy() {
  bInPlay = false;
  LeaveScene();
  Super::BeginDestroy();
}

// Returns false only for NaN input or when the move starts inside a blocker. A move cut short
// still returns true, so callers must look at OutHit to learn of it.
bool UPrimitiveComponent::MoveComponent(const FVector& Delta, const FRotator& NewRotation, bool bSweep,
                                        FHitResult* OutHit) {
  if (OutHit) *OutHit = FHitResult();
  if (Delta.ContainsNaN() || NewRotation.ContainsNaN()) return false;
  const FVector Start = GetComponentLocation();
  UWorld* W = GetWorld();
  // Without a sweep, a real distance or a place in the scene, the component is simply placed at
  // the target. This also guarantees a nonzero length for the division below.
  if (!bSweep || Delta.IsNearlyZero(1.e-6f) || SceneSlot < 0 || !IsCollisionEnabled() || !W) {
    SetWorldLocationAndRotation(Start + Delta, NewRotation);
    return true;
  }
  FHitResult Hit;
  FCollisionQueryParams Params;
  Params.AddIgnoredActor(GetOwner());
  if (!W->GetCollisionScene().SweepComponent(this, Start, Delta, Hit, Params)) {
    SetWorldLocationAndRotation(Start + Delta, NewRotation);
    return true;
  }
  if (Hit.bStartPenetrating) {
    // Only the rotation is applied. The hit goes back to the caller, with the direction and depth
    // that lead out, and no hit event is raised.
    SetWorldRotation(NewRotation);
    if (OutHit) *OutHit = Hit;
    return false;
  }
  // Stop a hair short so the next move does not start touching.
  const float Len = Delta.Size();
  // Turns 0.1 units into a fraction of the move: for a length of 10 and a hit at 0.5, Time becomes
  // 0.49 and the component stops after 4.9 units. Hits nearer than 0.1 clamp to no movement.
  Hit.Time = FMath::Max(0.f, Hit.Time - 0.1f / Len);
  Hit.Location = Start + Delta * Hit.Time;
  Hit.Distance = Len * Hit.Time;
  // Moves and fills OutHit before the events, so handlers see the component where it stopped and
  // cannot alter the caller's result.
  SetWorldLocationAndRotation(Hit.Location, NewRotation);
  if (OutHit) *OutHit = Hit;
  UPrimitiveComponent* Other = Hit.GetComponent();
  OnComponentHit.Broadcast(this, Hit.GetActor(), Other, Hit);
  if (IsValid(Other)) {
    FHitResult Theirs = Hit;
    // The other side gets the same hit seen from its own end, with normals reversed and this
    // component as the one hit.
    Theirs.Normal = Theirs.ImpactNormal = -Hit.Normal;
    Theirs.HitActor = GetOwner();
    Theirs.Component = this;
    Other->OnComponentHit.Broadcast(Other, GetOwner(), this, Theirs);
  }
  return true;
}

// A dead link yields null, which never equals the non-null Other.
bool UPrimitiveComponent::IsOverlappingComponent(const UPrimitiveComponent* Other) const {
  return Other && std::any_of(Overlapping.begin(), Overlapping.end(), [Other](const auto& W) { return W.Get() == Other; });
}
bool UPrimitiveComponent::IsOverlappingActor(const AActor* Other) const {
  return Other && std::any_of(Overlapping.begin(), Overlapping.end(),
                              [Other](const auto& W) { return W.Get() && W->GetOwner() == Other; });
}
// Lists each actor once even if several of its components overlap, and skips components without an
// owner.
std::vector<AActor*> UPrimitiveComponent::GetOverlappingActors() const {
  std::vector<AActor*> Out;
  for (const auto& W : Overlapping)
    if (AActor* A = W.Get() ? W->GetOwner() : nullptr; A && std::find(Out.begin(), Out.end(), A) == Out.end())
      Out.push_back(A);
  return Out;
}

// A non-finite radius is ignored and the old one kept; a negative one becomes 0.
void USphereComponent::SetSphereRadius(float R) {
  if (!std::isfinite(R)) return;
  SphereRadius = FMath::Max(0.f, R);
  MarkShapeDirty();
}
// A sphere cannot be stretched, so the smallest axis scale is used, ignoring sign: radius 10 at
// scale (2, 3, -4) gives 20.
float USphereComponent::GetScaledSphereRadius() const {
  FVector S = GetComponentTransform().Scale3D;
  return SphereRadius * FMath::Min(std::fabs(S.X), FMath::Min(std::fabs(S.Y), std::fabs(S.Z)));
}

void UBoxComponent::SetBoxExtent(const FVector& E) {
  if (E.ContainsNaN()) return;
  BoxExtent = FVector(FMath::Max(0.f, E.X), FMath::Max(0.f, E.Y), FMath::Max(0.f, E.Z));
  MarkShapeDirty();
}
// The absolute value keeps extents positive under a mirroring scale.
FVector UBoxComponent::GetScaledBoxExtent() const {
  FVector S = GetComponentTransform().Scale3D;
  return FVector(BoxExtent.X * std::fabs(S.X), BoxExtent.Y * std::fabs(S.Y), BoxExtent.Z * std::fabs(S.Z));
}

void UCapsuleComponent::SetCapsuleSize(float Radius, float HalfHeight) {
  if (!std::isfinite(Radius) || !std::isfinite(HalfHeight)) return;
  CapsuleRadius = FMath::Max(0.f, Radius);
  // Half height includes the round ends, so it cannot be less than the radius: sizes 40 and 20 are
  // stored as 40 and 40.
  CapsuleHalfHeight = FMath::Max(CapsuleRadius, HalfHeight);
  MarkShapeDirty();
}
float UCapsuleComponent::GetScaledCapsuleRadius() const {
  FVector S = GetComponentTransform().Scale3D;
  return CapsuleRadius * FMath::Min(std::fabs(S.X), std::fabs(S.Y));
}
// Scaling can break that rule again, so it is applied once more. Radius 30 and half height 80 at
// scale (2, 2, 0.5) give a radius of 60 and, instead of 40, a half height of 60.
float UCapsuleComponent::GetScaledCapsuleHalfHeight() const {
  return FMath::Max(GetScaledCapsuleRadius(), CapsuleHalfHeight * std::fabs(GetComponentTransform().Scale3D.Z));
}

AStaticBoxActor::AStaticBoxActor() {
  Box = CreateDefaultSubobject<UBoxComponent>("Box");
  SetRootComponent(Box);
}

void AStaticBoxActor::BeginPlay() {
  // Map properties land after construction, so the box takes them here.
  Box->SetBoxExtent(BoxExtent);
  // An unknown profile name only logs a warning, and the box keeps the profile it had.
  Box->SetCollisionProfileName(CollisionProfile);
  Super::BeginPlay();
}

QB_IMPLEMENT_ENUM(ECollisionChannel, QB_PACKAGE_ENGINE, WorldStatic, WorldDynamic, Pawn, Visibility, Camera, PhysicsBody,
                  GameTraceChannel1, GameTraceChannel2, GameTraceChannel3, GameTraceChannel4, Max)
QB_IMPLEMENT_ENUM(ECollisionResponse, QB_PACKAGE_ENGINE, Ignore, Overlap, Block)
QB_IMPLEMENT_ENUM(ECollisionEnabled, QB_PACKAGE_ENGINE, NoCollision, QueryOnly)

QB_IMPLEMENT_CLASS(UPrimitiveComponent, QB_PACKAGE_ENGINE, CLASS_None) {
  C.Property("bGenerateOverlapEvents", &ThisClass::bGenerateOverlapEvents);
  C.Property("bRenderCustomDepth", &ThisClass::bRenderCustomDepth);
  C.Property("CustomDepthStencilValue", &ThisClass::CustomDepthStencilValue);
  C.Function("SetRenderCustomDepth").Callable();
  C.Function("SetCustomDepthStencilValue").Callable();
}
QB_IMPLEMENT_CLASS(UShapeComponent, QB_PACKAGE_ENGINE, CLASS_Abstract) {}
QB_IMPLEMENT_CLASS(USphereComponent, QB_PACKAGE_ENGINE, CLASS_None) { C.Property("SphereRadius", &ThisClass::SphereRadius); }
QB_IMPLEMENT_CLASS(UBoxComponent, QB_PACKAGE_ENGINE, CLASS_None) { C.Property("BoxExtent", &ThisClass::BoxExtent); }
QB_IMPLEMENT_CLASS(UCapsuleComponent, QB_PACKAGE_ENGINE, CLASS_None) {
  C.Property("CapsuleRadius", &ThisClass::CapsuleRadius);
  C.Property("CapsuleHalfHeight", &ThisClass::CapsuleHalfHeight);
}
QB_IMPLEMENT_CLASS(AStaticBoxActor, QB_PACKAGE_ENGINE, CLASS_None) {
  // BeginPlay copies these two to Box; writing them later does not by itself change its collision.
  C.Property("BoxExtent", &ThisClass::BoxExtent);
  C.Property("CollisionProfile", &ThisClass::CollisionProfile);
}
