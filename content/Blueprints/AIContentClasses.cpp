#include "content/Blueprints/AIContentClasses.h"

#include "engine/gameframework/PlayerController.h"
#include "engine/navigation/NavigationSystem.h"

namespace {
APawn* NearestPlayerPawn(const AActor& From) {
  UWorld* W = From.GetWorld();
  if (!W) return nullptr;
  APawn* Best = nullptr;
  float BestDist = 0.f;
  for (const auto& PCRef : W->GetPlayerControllers()) {
    APlayerController* PC = PCRef.Get();
    APawn* P = IsValid(PC) ? PC->GetPawn() : nullptr;
    if (!IsValid(P)) continue;
    const float D = FVector::Dist(P->GetActorLocation(), From.GetActorLocation());
    if (!Best || D < BestDist) {
      Best = P;
      BestDist = D;
    }
  }
  return Best;
}
}  // namespace

// ---- companion ---------------------------------------------------------------

void UBP_CompanionBehavior::StartBehavior(AAIController& Controller, UBlackboardComponent*) {
  auto* Companion = Controller.GetPawn<AQRBCompanionPawn>();
  if (!Companion) return;
  TWeakObjectPtr<AAIController> Ctrl(&Controller);
  Companion->OnDespawning.AddWeakLambda(this, [this, Ctrl] {
    bLeaving = true;
    if (AAIController* C = Ctrl.Get()) C->StopMovement();
  });
}

void UBP_CompanionBehavior::TickBehavior(AAIController& Controller, UBlackboardComponent*, float DeltaSeconds) {
  APawn* Me = Controller.GetPawn();
  if (bLeaving || !Me || Controller.GetMoveStatus() == EPathFollowingStatus::Moving) return;
  if ((RetryIn -= DeltaSeconds) > 0.f) return;
  APawn* Player = NearestPlayerPawn(*Me);
  if (!Player || FVector::Dist2D(Player->GetActorLocation(), Me->GetActorLocation()) <= FollowDistance) return;
  if (Controller.MoveToActor(Player, StopDistance) == EPathFollowingRequestResult::Failed) RetryIn = RetryDelay;
}

ABP_CompanionController::ABP_CompanionController() { BehaviorClass = UBP_CompanionBehavior::StaticClass(); }

ABP_CompanionPawn::ABP_CompanionPawn() {
  AIControllerClass = ABP_CompanionController::StaticClass();
  AutoPossessAI = EAutoPossessAI::PlacedInWorldOrSpawned;
  NetUpdateFrequency = 20.f;
  MovementComponent->MaxSpeed = 350.f;
  MovementComponent->Acceleration = 1200.f;
  MovementComponent->Deceleration = 2000.f;
}

void ABP_CompanionPawn::BeginPlay() {
  if (!DefaultHarvestTool && HasAuthority()) DefaultHarvestTool = LoadObject<UHarvestTool>(DefaultToolPath);
  if (BodyMesh && !BodyMesh->GetSkeletalMeshAsset())
    BodyMesh->SetSkeletalMesh(LoadObject<USkeletalMesh>("/Game/Art/Meshes/SK_Companion_Body.SK_Companion_Body"));
  Super::BeginPlay();
}

// ---- dodo --------------------------------------------------------------------

void UBP_DodoBehavior::StartBehavior(AAIController& Controller, UBlackboardComponent* Blackboard) {
  // Home, until the first flight ends somewhere else.
  if (Blackboard && Controller.GetPawn())
    Blackboard->SetValueAsVector(ADodoAIController::TargetKey, Controller.GetPawn()->GetActorLocation());
}

void UBP_DodoBehavior::TickBehavior(AAIController& Controller, UBlackboardComponent* Blackboard, float DeltaSeconds) {
  if (!Blackboard) return;
  if (Blackboard->GetValueAsBool(ADodoAIController::IsEscapingKey)) {
    bFleeing = true;
    auto* Player = Cast<AActor>(Blackboard->GetValueAsObject(ADodoAIController::PlayerToEscapeKey));
    ReplanIn -= DeltaSeconds;
    if (Player && (Controller.GetMoveStatus() == EPathFollowingStatus::Idle || ReplanIn <= 0.f)) {
      FleeFrom(Controller, *Player);
      ReplanIn = FleeReplanTime;
    }
    return;
  }
  if (bFleeing) {
    bFleeing = false;
    Controller.StopMovement();
    PauseLeft = WanderPause;
  }
  if (Controller.GetMoveStatus() == EPathFollowingStatus::Moving || (PauseLeft -= DeltaSeconds) > 0.f) return;
  PauseLeft = WanderPause;
  UNavigationSystemV1* Nav = UNavigationSystemV1::GetCurrent(&Controller);
  FNavLocation To;
  if (Nav && Nav->GetRandomReachablePointInRadius(Blackboard->GetValueAsVector(ADodoAIController::TargetKey), WanderRadius, To))
    Controller.MoveToLocation(To.Location, 20.f);
}

void UBP_DodoBehavior::FleeFrom(AAIController& Controller, const AActor& Player) {
  APawn* Dodo = Controller.GetPawn();
  UNavigationSystemV1* Nav = UNavigationSystemV1::GetCurrent(&Controller);
  if (!Dodo || !Nav) return;
  const FVector Here = Dodo->GetActorLocation();
  FVector Away = (Here - Player.GetActorLocation()).GetSafeNormal2D();
  if (Away.IsZero()) Away = Dodo->GetActorForwardVector();
  // Straight away first, then further and further aside.
  for (float Turn : {0.f, 45.f, -45.f, 90.f, -90.f, 135.f, -135.f}) {
    const FVector Dir = FRotator(0.f, Turn, 0.f).RotateVector(Away);
    FNavLocation To;
    if (!Nav->ProjectPointToNavigation(Here + Dir * FleeDistance, To, FVector(100.f, 100.f, 250.f))) continue;
    if (Controller.MoveToLocation(To.Location, 50.f) != EPathFollowingRequestResult::Failed) return;
  }
}

ABP_DodoAIController::ABP_DodoAIController() {
  BlackboardAsset = TSoftObjectPtr<UBlackboardData>("/Game/Data/AI/BB_Dodo.BB_Dodo");
  BehaviorClass = UBP_DodoBehavior::StaticClass();
}

ABP_Dodo::ABP_Dodo() {
  AIControllerClass = ABP_DodoAIController::StaticClass();
  AutoPossessAI = EAutoPossessAI::PlacedInWorldOrSpawned;
  CapsuleRadius = 30.f;
  CapsuleHalfHeight = 45.f;
  GetCharacterMovement()->MaxWalkSpeed = ADodoAIController::CalmWalkSpeed;
  GetCharacterMovement()->bOrientRotationToMovement = true;
}

QB_IMPLEMENT_CLASS_NAMED(UABP_HarvestTool, "ABP_HarvestTool", QB_PACKAGE_BLUEPRINTS, CLASS_None) {}
QB_IMPLEMENT_CLASS_NAMED(UBP_CompanionBehavior, "BP_CompanionBehavior", QB_PACKAGE_BLUEPRINTS, CLASS_None) {}
QB_IMPLEMENT_CLASS_NAMED(ABP_CompanionController, "BP_CompanionController", QB_PACKAGE_BLUEPRINTS, CLASS_None) {}
QB_IMPLEMENT_CLASS_NAMED(ABP_CompanionPawn, "BP_CompanionPawn", QB_PACKAGE_BLUEPRINTS, CLASS_None) {}
QB_IMPLEMENT_CLASS_NAMED(UBP_DodoBehavior, "BP_DodoBehavior", QB_PACKAGE_BLUEPRINTS, CLASS_None) {}
QB_IMPLEMENT_CLASS_NAMED(ABP_DodoAIController, "BP_DodoAIController", QB_PACKAGE_BLUEPRINTS, CLASS_None) {}
QB_IMPLEMENT_CLASS_NAMED(ABP_Dodo, "BP_Dodo", QB_PACKAGE_BLUEPRINTS, CLASS_None) {}
