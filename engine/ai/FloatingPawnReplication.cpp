// How a floating pawn's movement reaches clients. Such a pawn has no owning
// connection and no character movement, so the net driver's movement channel
// does not carry it: the server keeps the pawn's body in the movement
// component's replicated ReplicatedMove (stamped with the server's world time,
// changed only when the body moved), which goes with the actor's property
// updates at its NetUpdateFrequency. A client keeps the states it received in
// the same interpolator the characters use and draws the pawn two update
// intervals behind the server's clock as the fastest recent state tells it;
// that clock follows a changed link at most 10% fast or slow and snaps only
// when it is a quarter of a second off.
#include "engine/ai/FloatingPawnMovement.h"

#include "engine/world/World.h"

namespace {
constexpr float MovedDistance = 0.05f;
constexpr float MovedAngle = 0.05f;
constexpr float MovedSpeed = 0.1f;

float SendIntervalOf(const AActor* A) {
  const float Rate = A && A->NetUpdateFrequency > 0.f ? A->NetUpdateFrequency : 20.f;
  return FMath::Max(1.f / Rate, 1.f / 60.f);
}

// Two update intervals behind the server's clock as this machine reads it.
double DrawTimeOf(const AActor* A, double LocalTime, const FServerClock& Clock) {
  return LocalTime + Clock.GetOffset() - 2.0 * SendIntervalOf(A);
}
}  // namespace

void UFloatingPawnMovement::ServerUpdateReplicatedMove() {
  AActor* A = GetOwner();
  UWorld* W = GetWorld();
  if (!A || !W || !A->HasAuthority()) return;
  const FVector L = A->GetActorLocation();
  const FRotator R = A->GetActorRotation();
  if (FVector::Dist(L, ReplicatedMove.Location) <= MovedDistance && R.Equals(ReplicatedMove.Rotation, MovedAngle) &&
      FVector::Dist(Velocity, ReplicatedMove.Velocity) <= MovedSpeed)
    return;
  ReplicatedMove = {L, R, Velocity, W->GetTimeSeconds()};
}

void UFloatingPawnMovement::OnRep_ReplicatedMove() {
  UWorld* W = GetWorld();
  if (!W || GetOwnerRole() != ENetRole::SimulatedProxy) return;
  const double LocalTime = W->GetTimeSeconds();
  ServerClock.AddSample(LocalTime, double(ReplicatedMove.ServerTime));
  FMoveSnapshot S;
  S.Time = ReplicatedMove.ServerTime;
  S.Location = ReplicatedMove.Location;
  S.Rotation = ReplicatedMove.Rotation;
  S.Velocity = ReplicatedMove.Velocity;
  Received.SendInterval = SendIntervalOf(GetOwner());
  Received.Add(S, DrawTimeOf(GetOwner(), LocalTime, ServerClock));
}

void UFloatingPawnMovement::DrawReplicatedMove(float DeltaTime) {
  AActor* A = GetOwner();
  UWorld* W = GetWorld();
  if (!A || !W || !ServerClock.HasClock()) return;
  const double LocalTime = W->GetTimeSeconds();
  ServerClock.Advance(LocalTime, DeltaTime);
  const double DrawTime = DrawTimeOf(A, LocalTime, ServerClock);
  FMoveSample Drawn;
  if (!Received.Draw(DrawTime, DeltaTime, Drawn)) return;
  A->SetActorLocationAndRotation(Drawn.Location, Drawn.Rotation);
  Velocity = Drawn.Velocity;
  Received.Trim(DrawTime);
}
