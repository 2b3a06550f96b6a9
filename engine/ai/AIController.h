#pragma once
// A controller the server gives to a pawn no player drives. It walks the pawn
// along a navigation path, point by point, by the pawn's movement input (so a
// character walks and a floating pawn flies), keeps a blackboard and runs a
// behaviour each frame.
//
// A move ends once: Success within the acceptance radius of the goal (on X and
// Y), Blocked when the pawn makes no headway for BlockedTime, Aborted when it
// is stopped, replaced by another move or loses its pawn or goal actor, and
// Invalid when no path leads to the goal (then the request itself fails too).
// Each end is told through ReceiveMoveCompleted. A world without navigation
// (a client's, or one with no mesh) moves straight at the goal.
#include "engine/ai/AIBehavior.h"
#include "engine/ai/BlackboardComponent.h"
#include "engine/gameframework/Controller.h"

enum class EPathFollowingResult : uint8 { Success, Blocked, OffPath, Aborted, Invalid };
QB_DECLARE_ENUM(EPathFollowingResult)
enum class EPathFollowingRequestResult : uint8 { Failed, AlreadyAtGoal, RequestSuccessful };
QB_DECLARE_ENUM(EPathFollowingRequestResult)
enum class EPathFollowingStatus : uint8 { Idle, Moving };
QB_DECLARE_ENUM(EPathFollowingStatus)

QB_DYNAMIC_MULTICAST_DELEGATE(FAIMoveCompletedSignature, int32, EPathFollowingResult);

class AAIController : public AController {
 public:
  QB_CLASS(AAIController, AController)
  AAIController();

  void BeginPlay() override;
  void Tick(float DeltaSeconds) override;
  void Destroyed() override;

  // A negative acceptance radius takes DefaultAcceptanceRadius.
  EPathFollowingRequestResult MoveToLocation(const FVector& Dest, float AcceptanceRadius = -1.f);
  // Follows the actor: the path is found again when it moves further than
  // RepathDistance from where the path ends.
  EPathFollowingRequestResult MoveToActor(AActor* Goal, float AcceptanceRadius = -1.f);
  void StopMovement();
  EPathFollowingStatus GetMoveStatus() const { return bMoving ? EPathFollowingStatus::Moving : EPathFollowingStatus::Idle; }
  int32 GetCurrentMoveRequestID() const { return bMoving ? RequestID : 0; }
  // The path of the current move (empty when idle) and the point walked to now.
  const std::vector<FVector>& GetPathPoints() const { return PathPoints; }
  FVector GetImmediateMoveDestination() const;
  // (request id, result), once per move.
  FAIMoveCompletedSignature ReceiveMoveCompleted;

  UBlackboardComponent* GetBlackboardComponent() const { return Blackboard.Get(); }
  // Gives the controller a blackboard of the asset's keys (a new one when the
  // asset differs from the current one's).
  bool UseBlackboard(UBlackboardData* Asset, UBlackboardComponent*& OutBlackboard);
  // Starts a behaviour of that class (stopping the one running); false for no class.
  bool RunBehavior(TSubclassOf<UAIBehavior> Class);
  UAIBehavior* GetBehavior() const { return Behavior.Get(); }

  // What content sets: the blackboard made at BeginPlay and the behaviour run
  // on possession.
  TSoftObjectPtr<UBlackboardData> BlackboardAsset;
  TSubclassOf<UAIBehavior> BehaviorClass;
  float DefaultAcceptanceRadius = 5.f;
  float RepathDistance = 100.f;
  float BlockedTime = 1.5f;
  float BlockedDistance = 10.f;

 protected:
  void OnPossess(APawn* InPawn) override;
  void OnUnPossess() override;
  virtual void OnMoveCompleted(int32 InRequestID, EPathFollowingResult Result);

 private:
  EPathFollowingRequestResult StartMove(const FVector& Dest, AActor* Goal, float AcceptanceRadius);
  // The points from the pawn to Dest; false when there is no way.
  bool FindPath(const FVector& From, const FVector& Dest, std::vector<FVector>& Out) const;
  void FollowPath(float DeltaSeconds);
  void FinishMove(EPathFollowingResult Result);

  TObjectPtr<UBlackboardComponent> Blackboard;
  TObjectPtr<UAIBehavior> Behavior;
  bool bMoving = false;
  int32 RequestID = 0;
  int32 NextRequestID = 1;
  std::vector<FVector> PathPoints;
  size_t PathIndex = 0;
  FVector GoalLocation;
  TWeakObjectPtr<AActor> GoalActor;
  bool bFollowsActor = false;
  float Acceptance = 5.f;
  FVector LastPawnLocation;
  FVector ProgressLocation;
  float NoProgressTime = 0.f;
};
