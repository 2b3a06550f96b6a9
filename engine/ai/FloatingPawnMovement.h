#pragma once
// Movement for pawns that fly or glide: no gravity and no floor, only the
// pawn's movement input, consumed each frame, turned into a velocity with an
// acceleration, a top speed and a deceleration once the input stops. Where the
// world has a navigation mesh under the pawn, it keeps the height above the
// mesh it had when it first found one, so a companion follows the ground.
//
// The server moves the pawn; clients draw it from the replicated state
// (FloatingPawnReplication.cpp), a little in the past, like the characters
// other machines move.
#include <deque>

#include "engine/gameframework/Pawn.h"
#include "engine/replication/MoveInterpolation.h"

// The body as the server last moved it, stamped with the server's world time.
struct FFloatingMoveState {
  QB_STRUCT(FFloatingMoveState)
  FVector Location;
  FRotator Rotation;
  FVector Velocity;
  float ServerTime = 0.f;
  bool operator==(const FFloatingMoveState&) const = default;
};

class UFloatingPawnMovement : public UActorComponent {
 public:
  QB_CLASS(UFloatingPawnMovement, UActorComponent)
  UFloatingPawnMovement();

  void TickComponent(float DeltaTime) override;
  // One step with this input (at most unit length): the whole rule, with no
  // clock or input source read.
  void PerformMovement(float DeltaTime, const FVector& Input);
  void StopMovementImmediately() { Velocity = FVector(); }
  float GetMaxSpeed() const { return MaxSpeed; }
  APawn* GetPawnOwner() const { return GetOwner<APawn>(); }

  FVector Velocity;
  float MaxSpeed = 1200.f;
  float Acceleration = 4000.f;
  float Deceleration = 8000.f;
  // How fast the velocity swings round to a new input direction (per second).
  float TurningBoost = 8.f;
  bool bConstrainToNavMesh = true;

  // Replication: the server's state, and what a client draws it from.
  FFloatingMoveState ReplicatedMove;
  void OnRep_ReplicatedMove();

 private:
  void MoveBy(const FVector& Delta);
  void ServerUpdateReplicatedMove();
  void DrawReplicatedMove(float DeltaTime);

  bool bHaveNavHeight = false;
  float HeightAboveNav = 0.f;
  FMoveInterpolator Received;
  // The server's clock as the fastest recent state tells it: (local time, offset).
  FServerClock ServerClock;
};
