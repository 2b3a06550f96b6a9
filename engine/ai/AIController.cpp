/*
 * Moves a pawn along a path to a place or an actor, and runs a behaviour beside it. Both move
 * requests go through StartMove, which finds the path and stores the move's state; Tick then lets
 * the behaviour act and calls FollowPath for one step of input. An active move ends in FinishMove,
 * which clears that state before it reports the result. The blackboard is made from its asset at
 * BeginPlay, or earlier if a behaviour starts first.
 */
#include "engine/ai/AIController.h"

#include "engine/navigation/NavigationSystem.h"
#include "engine/world/World.h"

namespace {
// Corners count as reached this close (on X and Y), or when the last step passed them.
constexpr float CornerRadius = 20.f;

// The distance on X and Y from P to the segment A-B.
float DistToSegment2D(const FVector& P, const FVector& A, const FVector& B) {
  const FVector AB(B.X - A.X, B.Y - A.Y, 0.f), AP(P.X - A.X, P.Y - A.Y, 0.f);
  const float Len2 = AB.SizeSquared2D();
  // T is the nearest point's place along A-B, held to the segment's ends. For A (0, 0), B (100, 0)
  // and P (150, 30) it is 1.5, clamped to 1, so the distance is measured from B: about 58.3. A
  // segment of almost no length uses A, which avoids dividing by zero.
  const float T = Len2 > 1.e-6f ? FMath::Clamp(FVector::DotProduct(AP, AB) / Len2, 0.f, 1.f) : 0.f;
  return (AP - AB * T).Size2D();
}
}  // namespace

AAIController::AAIController() { PrimaryActorTick.bCanEverTick = true; }

void AAIController::BeginPlay() {
  Super::BeginPlay();
  if (!Blackboard && !BlackboardAsset.IsNull()) {
    UBlackboardComponent* Out = nullptr;
    if (UBlackboardData* Asset = BlackboardAsset.LoadSynchronous())
      UseBlackboard(Asset, Out);
    else
      QB_LOG(AI, Warning, "{}: blackboard asset {} did not load", GetName(), BlackboardAsset.ToSoftObjectPath().ToString());
  }
}

bool AAIController::UseBlackboard(UBlackboardData* Asset, UBlackboardComponent*& Out) {
  // Set before the checks, so a call without an asset still hands back the current blackboard, if
  // there is one.
  Out = Blackboard.Get();
  if (!Asset) return false;
  // The same asset again keeps the stored values. A different one re-initializes the same
  // component, which drops them.
  if (Blackboard && Blackboard->GetBlackboardAsset() == Asset) return true;
  if (!Blackboard) {
    Blackboard = NewObject<UBlackboardComponent>(this, UBlackboardComponent::StaticClass(), "BlackboardComponent");
    AddOwnedComponent(Blackboard.Get());
  }
  Out = Blackboard.Get();
  return Blackboard->InitializeBlackboard(*Asset);
}

bool AAIController::RunBehavior(TSubclassOf<UAIBehavior> Class) {
  if (!Class.Get()) return false;
  if (UAIBehavior* Old = Behavior.Get()) {
    // Cleared before the call, so a StopBehavior that comes back into the controller finds no
    // running behaviour and can't stop this one twice.
    Behavior = nullptr;
    Old->StopBehavior(*this);
  }
  // Possession can come before BeginPlay; the blackboard is made here so that StartBehavior can
  // already use it.
  if (!Blackboard && !BlackboardAsset.IsNull()) {
    UBlackboardComponent* Out = nullptr;
    UseBlackboard(BlackboardAsset.LoadSynchronous(), Out);
  }
  UAIBehavior* B = NewObject<UAIBehavior>(this, Class.Get());
  if (!B) return false;
  // Stored before StartBehavior runs, so GetBehavior already returns it there.
  Behavior = B;
  B->StartBehavior(*this, Blackboard.Get());
  return true;
}

void AAIController::OnPossess(APawn* InPawn) {
  Super::OnPossess(InPawn);
  // Losing a pawn doesn't stop the behaviour, so the next pawn carries on with the one that is
  // running.
  if (!Behavior && BehaviorClass.Get()) RunBehavior(BehaviorClass);
}

void AAIController::OnUnPossess() {
  if (bMoving) FinishMove(EPathFollowingResult::Aborted);
  Super::OnUnPossess();
}

void AAIController::Destroyed() {
  if (UAIBehavior* B = Behavior.Get()) {
    Behavior = nullptr;
    B->StopBehavior(*this);
  }
  Super::Destroyed();
}

void AAIController::Tick(float DeltaSeconds) {
  Super::Tick(DeltaSeconds);
  // The behaviour goes first, so a move it starts takes its first step in this frame. It may also
  // stop the move or destroy the controller, which is why both are tested afterwards.
  if (UAIBehavior* B = Behavior.Get(); B && GetPawn()) B->TickBehavior(*this, Blackboard.Get(), DeltaSeconds);
  if (bMoving && !IsActorBeingDestroyed()) FollowPath(DeltaSeconds);
}

EPathFollowingRequestResult AAIController::MoveToLocation(const FVector& Dest, float AcceptanceRadius) {
  return StartMove(Dest, nullptr, AcceptanceRadius);
}

EPathFollowingRequestResult AAIController::MoveToActor(AActor* Goal, float AcceptanceRadius) {
  if (!IsValid(Goal)) {
    QB_LOG(AI, Warning, "{}: MoveToActor without a goal actor", GetName());
    return EPathFollowingRequestResult::Failed;
  }
  return StartMove(Goal->GetActorLocation(), Goal, AcceptanceRadius);
}

EPathFollowingRequestResult AAIController::StartMove(const FVector& Dest, AActor* Goal, float AcceptanceRadius) {
  // The old move is aborted even if the new request then fails.
  if (bMoving) FinishMove(EPathFollowingResult::Aborted);
  APawn* P = GetPawn();
  if (!P || Dest.ContainsNaN()) return EPathFollowingRequestResult::Failed;
  // Taken before the early ends below, so each can report its own id. Without a pawn, or with NaN
  // in the destination, no id is used and nothing is broadcast.
  const int32 ID = NextRequestID++;
  const float Radius = AcceptanceRadius >= 0.f && std::isfinite(AcceptanceRadius) ? AcceptanceRadius : DefaultAcceptanceRadius;
  const FVector From = P->GetActorLocation();
  // Height is ignored: a goal straight above the pawn counts as reached.
  if (FVector::Dist2D(From, Dest) <= Radius) {
    // Listeners hear of this end before the caller gets the return value.
    OnMoveCompleted(ID, EPathFollowingResult::Success);
    return EPathFollowingRequestResult::AlreadyAtGoal;
  }
  std::vector<FVector> Points;
  if (!FindPath(From, Dest, Points)) {
    OnMoveCompleted(ID, EPathFollowingResult::Invalid);
    return EPathFollowingRequestResult::Failed;
  }
  RequestID = ID;
  bMoving = true;
  PathPoints = std::move(Points);
  // Point 0 is where the pawn stands, so walking starts at point 1.
  PathIndex = PathPoints.size() > 1 ? 1 : 0;
  GoalLocation = Dest;
  GoalActor = Goal;
  bFollowsActor = Goal != nullptr;
  Acceptance = Radius;
  LastPawnLocation = ProgressLocation = From;
  NoProgressTime = 0.f;
  return EPathFollowingRequestResult::RequestSuccessful;
}

bool AAIController::FindPath(const FVector& From, const FVector& Dest, std::vector<FVector>& Out) const {
  UNavigationPath* Path =
      UNavigationSystemV1::FindPathToLocationSynchronously(const_cast<AAIController*>(this), From, Dest, GetPawn());
  if (!Path) {
    Out = {From, Dest};
    return true;
  }
  if (!Path->IsValid()) return false;
  Out = Path->PathPoints;
  // The path ends projected on the mesh; the goal is asked for on X and Y.
  Out.back().X = Dest.X;
  Out.back().Y = Dest.Y;
  return true;
}

void AAIController::StopMovement() {
  if (bMoving) FinishMove(EPathFollowingResult::Aborted);
}

FVector AAIController::GetImmediateMoveDestination() const {
  return bMoving && PathIndex < PathPoints.size() ? PathPoints[PathIndex] : FVector();
}

void AAIController::FollowPath(float DeltaSeconds) {
  APawn* P = GetPawn();
  if (!P) return FinishMove(EPathFollowingResult::Aborted);
  if (bFollowsActor) {
    AActor* Goal = GoalActor.Get();
    if (!IsValid(Goal) || Goal->IsActorBeingDestroyed()) return FinishMove(EPathFollowingResult::Aborted);
    const FVector Now = Goal->GetActorLocation();
    // Measured from where the path was last found to, not from the last frame. At 100, a goal that
    // moves 60 and then 60 more in a line triggers a new path on the second move.
    if (FVector::Dist(Now, GoalLocation) > RepathDistance) {
      std::vector<FVector> Points;
      if (!FindPath(P->GetActorLocation(), Now, Points)) return FinishMove(EPathFollowingResult::Invalid);
      PathPoints = std::move(Points);
      PathIndex = PathPoints.size() > 1 ? 1 : 0;
      GoalLocation = Now;
    }
  }
  const FVector Here = P->GetActorLocation();
  // A followed actor is tested where it is now, even if it hasn't moved far enough for a new path.
  const FVector Goal = bFollowsActor ? GoalActor.Get()->GetActorLocation() : GoalLocation;
  // The second test catches a fast pawn that steps over the goal. Going from X 0 to 100 past a
  // goal at 50 with radius 5, the end is 50 away but the step passed at distance 0.
  if (FVector::Dist2D(Here, Goal) <= Acceptance || DistToSegment2D(Goal, LastPawnLocation, Here) <= Acceptance) {
    LastPawnLocation = Here;
    return FinishMove(EPathFollowingResult::Success);
  }
  // One long step can pass several corners. The last point is never skipped, since arrival there
  // is decided by the goal test above.
  while (PathIndex + 1 < PathPoints.size() && DistToSegment2D(PathPoints[PathIndex], LastPawnLocation, Here) <= CornerRadius)
    ++PathIndex;
  LastPawnLocation = Here;
  // Headway is measured from a fixed spot that moves on only after more than BlockedDistance. A
  // pawn jittering against a wall therefore still runs out of time, although it moves each frame.
  if (FVector::Dist2D(Here, ProgressLocation) > BlockedDistance) {
    ProgressLocation = Here;
    NoProgressTime = 0.f;
  } else if ((NoProgressTime += DeltaSeconds) > BlockedTime) {
    return FinishMove(EPathFollowingResult::Blocked);
  }
  // The last leg heads for the goal's current position, not the stored path end.
  const FVector Target = PathIndex + 1 < PathPoints.size() ? PathPoints[PathIndex] : Goal;
  const FVector Dir = FVector(Target.X - Here.X, Target.Y - Here.Y, 0.f).GetSafeNormal();
  // Exactly on the target there is no direction to walk in. The blocked timer has already been
  // advanced, so this can't wait forever.
  if (Dir.IsZero()) return;
  P->AddMovementInput(Dir, 1.f);
  if (P->bUseControllerRotationYaw) {
    const float Yaw = Dir.Rotation().Yaw;
    SetControlRotation(FRotator(0.f, Yaw, 0.f));
    P->SetActorRotation(FRotator(0.f, Yaw, 0.f));
  }
}

void AAIController::FinishMove(EPathFollowingResult Result) {
  // The id is copied and the move cleared before anyone is told, because a listener may start the
  // next move at once. Clearing afterwards would wipe that new move.
  const int32 ID = RequestID;
  bMoving = false;
  PathPoints.clear();
  PathIndex = 0;
  GoalActor.Reset();
  bFollowsActor = false;
  OnMoveCompleted(ID, Result);
}

void AAIController::OnMoveCompleted(int32 InRequestID, EPathFollowingResult Result) {
  // An override that doesn't call this version keeps the result from the delegate's listeners.
  ReceiveMoveCompleted.Broadcast(InRequestID, Result);
}

QB_IMPLEMENT_ENUM(EPathFollowingResult, QB_PACKAGE_AI, Success, Blocked, OffPath, Aborted, Invalid)
QB_IMPLEMENT_ENUM(EPathFollowingRequestResult, QB_PACKAGE_AI, Failed, AlreadyAtGoal, RequestSuccessful)
QB_IMPLEMENT_ENUM(EPathFollowingStatus, QB_PACKAGE_AI, Idle, Moving)
QB_IMPLEMENT_DELEGATE(FAIMoveCompletedSignature, QB_PACKAGE_AI, "RequestID", "Result")

QB_IMPLEMENT_CLASS(AAIController, QB_PACKAGE_AI, CLASS_None) {
  C.Property("BlackboardAsset", &ThisClass::BlackboardAsset);
  C.Property("BehaviorClass", &ThisClass::BehaviorClass);
  C.Property("DefaultAcceptanceRadius", &ThisClass::DefaultAcceptanceRadius);
  C.Property("RepathDistance", &ThisClass::RepathDistance);
  C.Property("ReceiveMoveCompleted", &ThisClass::ReceiveMoveCompleted, CPF_BlueprintAssignable);
  C.Function("MoveToLocation").Callable();
  C.Function("MoveToActor").Callable();
  C.Function("StopMovement").Callable();
  C.Function("GetMoveStatus").Pure();
  C.Function("GetBlackboardComponent").Pure();
}
