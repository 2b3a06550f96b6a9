/*
 * Moves a pawn from its movement input, or draws it from replicated state. Each tick takes the
 * pawn's input first; a simulated proxy then only draws what the server sent, while other roles
 * run PerformMovement, which updates Velocity and hands the step to MoveBy, and then offer the
 * result for replication. Velocity carries over between ticks, and so does the height above the
 * mesh once MoveBy has found one.
 */
#include "engine/ai/FloatingPawnMovement.h"

#include "engine/navigation/NavigationSystem.h"
#include "engine/world/PrimitiveComponent.h"
#include "engine/world/World.h"

UFloatingPawnMovement::UFloatingPawnMovement() {
  PrimaryComponentTick.bCanEverTick = true;
  SetIsReplicated(true);
}

void UFloatingPawnMovement::TickComponent(float DeltaTime) {
  APawn* P = GetPawnOwner();
  if (!P) return;
  // Consumed before the role is tested, so input does not pile up on a proxy that never uses it.
  const FVector Input = P->ConsumeMovementInputVector();
  if (GetOwnerRole() == ENetRole::SimulatedProxy) return DrawReplicatedMove(DeltaTime);
  PerformMovement(DeltaTime, Input);
  ServerUpdateReplicatedMove();
}

void UFloatingPawnMovement::PerformMovement(float DeltaTime, const FVector& InInput) {
  if (!std::isfinite(DeltaTime) || DeltaTime <= 0.f) return;
  const FVector Input = InInput.ContainsNaN() ? FVector() : InInput.GetClampedToMaxSize(1.f);
  const float Top = FMath::Max(0.f, MaxSpeed);
  if (!Input.IsNearlyZero()) {
    // Swing the velocity round to the input, then speed up along it.
    const float Speed = Velocity.Size();
    const FVector Turned = Input.GetSafeNormal() * Speed;
    // Turns part of the way: with TurningBoost 8 and a step of 0.05 s the share is 0.4. The cap at
    // 1, reached at 0.125 s, stops a long frame from overshooting.
    Velocity = Velocity - (Velocity - Turned) * FMath::Min(DeltaTime * FMath::Max(0.f, TurningBoost), 1.f);
    Velocity += Input * (FMath::Max(0.f, Acceleration) * DeltaTime);
    // Half input also halves the top speed, 600 of 1200, and a faster velocity is cut to it at
    // once.
    Velocity = Velocity.GetClampedToMaxSize(Top * Input.Size());
  } else {
    const float Speed = FMath::Max(0.f, Velocity.Size() - FMath::Max(0.f, Deceleration) * DeltaTime);
    Velocity = Velocity.GetSafeNormal() * Speed;
  }
  if (Velocity.ContainsNaN()) Velocity = FVector();
  if (!Velocity.IsZero()) MoveBy(Velocity * DeltaTime);
}

void UFloatingPawnMovement::MoveBy(const FVector& Delta) {
  AActor* A = GetOwner();
  USceneComponent* Root = A ? A->GetRootComponent() : nullptr;
  if (!Root) return;
  FVector To = Root->GetComponentLocation() + Delta;
  if (bConstrainToNavMesh)
    if (UNavigationSystemV1* Nav = UNavigationSystemV1::FindExisting(GetWorld()); Nav && Nav->HasNavigationData()) {
      FNavLocation Under;
      const FVector Floor = bHaveNavHeight ? To - FVector(0, 0, HeightAboveNav) : To;
      if (Nav->ProjectPointToNavigation(Floor, Under)) {
        if (!bHaveNavHeight) {
          bHaveNavHeight = true;
          HeightAboveNav = To.Z - Under.Location.Z;
        }
        // A pawn first seen at Z 250 over mesh at 100 keeps 150, so mesh at 130 puts it at 280.
        To.Z = Under.Location.Z + HeightAboveNav;
      }
    }
  if (auto* Prim = Cast<UPrimitiveComponent>(Root))
    Prim->MoveComponent(To - Root->GetComponentLocation(), Root->GetComponentRotation(), true);
  else
    Root->SetWorldLocation(To);
}

QB_IMPLEMENT_STRUCT(FFloatingMoveState, QB_PACKAGE_ENGINE) {
  S.Property("Location", &FFloatingMoveState::Location);
  S.Property("Rotation", &FFloatingMoveState::Rotation);
  S.Property("Velocity", &FFloatingMoveState::Velocity);
  S.Property("ServerTime", &FFloatingMoveState::ServerTime);
}

QB_IMPLEMENT_CLASS(UFloatingPawnMovement, QB_PACKAGE_ENGINE, CLASS_None) {
  C.Property("MaxSpeed", &ThisClass::MaxSpeed);
  C.Property("Acceleration", &ThisClass::Acceleration);
  C.Property("Deceleration", &ThisClass::Deceleration);
  C.Property("TurningBoost", &ThisClass::TurningBoost);
  C.Property("bConstrainToNavMesh", &ThisClass::bConstrainToNavMesh);
  C.Replicated("ReplicatedMove", &ThisClass::ReplicatedMove, ERepCondition::None, "OnRep_ReplicatedMove",
               &ThisClass::OnRep_ReplicatedMove);
}
