/*
 * Drives two kinds of computer-controlled creatures: a companion that walks after the nearest
 * player, and a dodo that wanders, runs from players and can be caught for a point. Each pawn's
 * constructor names its controller class, each controller names a behaviour class, and the
 * behaviour turns its ticks into move requests. The dodo's behaviour takes its orders from the
 * blackboard: the escape keys switch it between fleeing and wandering, and TargetKey is the centre
 * of its wandering. A catch is decided where the pawn has authority, in TryCatch, which scores it,
 * moves the dodo and rewrites TargetKey, then announces it through a multicast that plays the
 * effects.
 */
#include "content/Blueprints/AIContentClasses.h"

#include <limits>

#include "engine/gameframework/GameplayStatics.h"
#include "engine/gameframework/PlayerController.h"
#include "engine/navigation/NavigationSystem.h"
#include "quarbelt/framework/dinosaur/QuarbeltCharacter.h"
#include "quarbelt/framework/modes/CustomGameState.h"
#include "quarbelt/framework/modes/CustomPlayerState.h"

namespace {
// Returns null when there is no world or no controller has a valid pawn, so callers must check.
// Distance includes height, and on a tie the earlier controller's pawn stays.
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
    // The first pawn gets in through !Best, so the initial BestDist of 0 is never compared.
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
  // The despawn callback may run after the controller has gone, so it holds a weak pointer, not
  // the reference it was given.
  TWeakObjectPtr<AAIController> Ctrl(&Controller);
  Companion->OnDespawning.AddWeakLambda(this, [this, Ctrl] {
    bLeaving = true;
    if (AAIController* C = Ctrl.Get()) C->StopMovement();
  });
}

void UBP_CompanionBehavior::TickBehavior(AAIController& Controller, UBlackboardComponent*, float DeltaSeconds) {
  APawn* Me = Controller.GetPawn();
  // Returning while a move is under way also freezes RetryIn, which counts down only between
  // moves.
  if (bLeaving || !Me || Controller.GetMoveStatus() == EPathFollowingStatus::Moving) return;
  if ((RetryIn -= DeltaSeconds) > 0.f) return;
  APawn* Player = NearestPlayerPawn(*Me);
  // The nearest pawn was chosen in three dimensions, but this threshold ignores height: a player
  // straight above on a ledge counts as close enough.
  if (!Player || FVector::Dist2D(Player->GetActorLocation(), Me->GetActorLocation()) <= FollowDistance) return;
  // Only a refused request starts the retry delay, which keeps an unreachable player from causing
  // a new path search every tick. After an accepted one RetryIn stays at or below zero, so the
  // next move can start as soon as this one ends.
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
  // Content's own choice wins, as the default loads only into an empty slot. Both assets are set
  // before Super::BeginPlay, so whatever runs from there finds them in place.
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
    // The countdown makes a running dodo choose again every FleeReplanTime, since the player moves
    // too. A dodo that has come to a stop doesn't wait for it.
    ReplanIn -= DeltaSeconds;
    if (Player && (Controller.GetMoveStatus() == EPathFollowingStatus::Idle || ReplanIn <= 0.f)) {
      FleeFrom(Controller, *Player);
      ReplanIn = FleeReplanTime;
    }
    return;
  }
  // Runs once, on the first calm tick after a flight: it drops the rest of the escape path and
  // sets a full pause. The same tick then goes on to the wander code, which already takes its
  // DeltaSeconds off that pause.
  if (bFleeing) {
    bFleeing = false;
    Controller.StopMovement();
    PauseLeft = WanderPause;
  }
  // The order matters: PauseLeft is reduced only when the dodo isn't moving, so the pause is
  // counted from arrival and not from departure.
  if (Controller.GetMoveStatus() == EPathFollowingStatus::Moving || (PauseLeft -= DeltaSeconds) > 0.f) return;
  // Reset before the search, so a failed one also waits a whole pause before the next try.
  PauseLeft = WanderPause;
  UNavigationSystemV1* Nav = UNavigationSystemV1::GetCurrent(&Controller);
  FNavLocation To;
  // Points are drawn around TargetKey, not around the dodo, so repeated walks don't carry it
  // further and further off.
  if (Nav && Nav->GetRandomReachablePointInRadius(Blackboard->GetValueAsVector(ADodoAIController::TargetKey), WanderRadius, To))
    Controller.MoveToLocation(To.Location, 20.f);
}

// Takes the first of seven headings that has navigable ground at FleeDistance and a move request
// that isn't refused. If none does, it returns without a new goal and the caller tries again
// later.
void UBP_DodoBehavior::FleeFrom(AAIController& Controller, const AActor& Player) {
  APawn* Dodo = Controller.GetPawn();
  UNavigationSystemV1* Nav = UNavigationSystemV1::GetCurrent(&Controller);
  if (!Dodo || !Nav) return;
  const FVector Here = Dodo->GetActorLocation();
  FVector Away = (Here - Player.GetActorLocation()).GetSafeNormal2D();
  // The flat direction is zero when dodo and player share the same X and Y; without a substitute
  // every turned heading would be zero too, and the goal would be the dodo's own position.
  if (Away.IsZero()) Away = Dodo->GetActorForwardVector();
  // Straight away first, then further and further aside.
  for (float Turn : {0.f, 45.f, -45.f, 90.f, -90.f, 135.f, -135.f}) {
    // Turn is a yaw, so the heading stays level: Away (1, 0, 0) turned by 45 gives about (0.71,
    // 0.71, 0).
    const FVector Dir = FRotator(0.f, Turn, 0.f).RotateVector(Away);
    FNavLocation To;
    // The taller vertical extent lets the goal land on ground somewhat above or below the dodo,
    // while a point with no navigable ground near it is skipped.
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
  CatchZone = CreateDefaultSubobject<USphereComponent>("CatchZone");
  CatchZone->SetupAttachment(GetRootComponent());
  CatchZone->SetCollisionProfileName(FName("Trigger"));
  CatchZone->SetSphereRadius(CatchRadius);
}

void ABP_Dodo::BeginPlay() {
  if (!CatchSound) CatchSound = LoadObject<USoundBase>("/Game/Art/Sounds/S_DodoCatch.S_DodoCatch");
  if (!CatchEffect) CatchEffect = LoadObject<UParticleSystem>("/Game/Art/FX/P_DodoFeathers.P_DodoFeathers");
  // Content may have changed the radius after construction.
  if (CatchZone) CatchZone->SetSphereRadius(CatchRadius);
  Super::BeginPlay();
  // Home stays the starting place for good, and PickSpot searches around it. TargetKey, in
  // contrast, moves with each relocation.
  Home = GetActorLocation();
  // Only the server's overlaps catch: a client draws the others a little in
  // the past, so what touches there may not have touched at all.
  if (HasAuthority() && CatchZone) CatchZone->OnComponentBeginOverlap.AddUObject(this, &ThisClass::OnCatchZoneOverlap);
}

void ABP_Dodo::OnCatchZoneOverlap(UPrimitiveComponent*, AActor* Other, UPrimitiveComponent*) {
  if (auto* Dino = Cast<AQuarbeltCharacter>(Other)) TryCatch(Dino);
}

// False on clients, outside the phases in which the game state accepts scores, and until world
// time reaches CatchableAt.
bool ABP_Dodo::CanBeCaught() const {
  UWorld* W = GetWorld();
  auto* GS = W ? Cast<ACustomGameState>(W->GetGameState()) : nullptr;
  return HasAuthority() && GS && GS->AcceptsPlayerScores() && W->GetTimeSeconds() >= CatchableAt;
}

bool ABP_Dodo::Touches(const AQuarbeltCharacter& Dino) const {
  const UCapsuleComponent* Body = Dino.GetCapsuleComponent();
  // Requiring a player state here is what lets TryCatch read GetPlayerState()->GetPlayerId()
  // without a check.
  if (!CatchZone || !Body || !Dino.GetPlayerState<ACustomPlayerState>()) return false;
  // The sphere against the capsule's axis, with a unit to spare for rounding.
  const FVector Centre = CatchZone->GetComponentLocation();
  const FVector Axis = Body->GetComponentLocation();
  // Half the length of the capsule's inner segment. A half height of 90 and a radius of 40 give
  // 50; the Max covers a capsule as wide as it is tall, which is just a sphere.
  const float Half = FMath::Max(0.f, Body->GetScaledCapsuleHalfHeight() - Body->GetScaledCapsuleRadius());
  // With Axis.Z at 100 and Half at 50 the segment runs from 50 to 150, so a centre at Z 30 is
  // measured from 50.
  const FVector Nearest(Axis.X, Axis.Y, FMath::Clamp(Centre.Z, Axis.Z - Half, Axis.Z + Half));
  return FVector::Dist(Centre, Nearest) <= CatchZone->GetScaledSphereRadius() + Body->GetScaledCapsuleRadius() + 1.f;
}

// Toucher only sets off the decision. The point goes to the nearest dinosaur touching at that
// moment, which may be another one.
bool ABP_Dodo::TryCatch(AQuarbeltCharacter* Toucher) {
  UWorld* W = GetWorld();
  if (!W || !IsValid(Toucher) || !CanBeCaught() || !Touches(*Toucher)) return false;
  // When several touch at once the nearest catches it, the lower player id on a tie.
  const FVector Here = GetActorLocation();
  AQuarbeltCharacter* Catcher = nullptr;
  float Best = std::numeric_limits<float>::max();
  for (AQuarbeltCharacter* Dino : W->GetActorsOfClass<AQuarbeltCharacter>()) {
    if (!IsValid(Dino) || !Touches(*Dino)) continue;
    const float D = FVector::Dist(Dino->GetActorLocation(), Here);
    const bool bCloser = D < Best || (D == Best && Catcher &&
                                      Dino->GetPlayerState()->GetPlayerId() < Catcher->GetPlayerState()->GetPlayerId());
    if (!Catcher || bCloser) {
      Catcher = Dino;
      Best = D;
    }
  }
  if (!Catcher) return false;
  // The rest starts before the dodo moves: moving it ends and begins overlaps.
  CatchableAt = W->GetTimeSeconds() + CatchCooldown;
  Catcher->ServerAddScore(1.f);
  FVector LandsAt = Here;
  // Without a spot the dodo stays where it is, LandsAt equals Here, and the point and the cooldown
  // still count.
  if (FVector Spot; PickSpot(Spot)) {
    // The spot lies on the ground but an actor's location is its capsule's centre: an unscaled
    // half height of 45 puts it 50 above, 5 of them clearance.
    LandsAt = Spot + FVector(0.f, 0.f, GetCapsuleComponent()->GetScaledCapsuleHalfHeight() + 5.f);
    SetActorLocation(LandsAt);
    GetCharacterMovement()->StopActiveMovement();
    // The old path and the old wander centre both belong to the place it was caught; left alone,
    // they would walk it back there.
    if (auto* Ctrl = GetController<AAIController>()) {
      Ctrl->StopMovement();
      if (UBlackboardComponent* BB = Ctrl->GetBlackboardComponent()) BB->SetValueAsVector(ADodoAIController::TargetKey, LandsAt);
    }
  }
  MulticastCaught(Catcher->GetPlayerState(), Here, LandsAt);
  return true;
}

// Samples up to SpotTries points and keeps the one whose nearest player is furthest away, stopping
// early once that gap reaches SpotMinDistance. With a minimum of 1000, gaps of 300, 700 and 1200
// end the search at the third; with two tries the 700 point is used.
bool ABP_Dodo::PickSpot(FVector& Out) const {
  UNavigationSystemV1* Nav = UNavigationSystemV1::GetCurrent(this);
  UWorld* W = GetWorld();
  if (!Nav || !W) return false;
  std::vector<FVector> Players;
  for (AQuarbeltCharacter* Dino : W->GetActorsOfClass<AQuarbeltCharacter>())
    if (IsValid(Dino) && Dino->GetPlayerState()) Players.push_back(Dino->GetActorLocation());
  float BestGap = -1.f;
  for (int32 i = 0; i < SpotTries && BestGap < SpotMinDistance; ++i) {
    FNavLocation P;
    if (!Nav->GetRandomReachablePointInRadius(Home, SpotRadius, P)) continue;
    // With no players the gap stays at the largest float, so the first point found is taken.
    float Gap = std::numeric_limits<float>::max();
    for (const FVector& At : Players) Gap = FMath::Min(Gap, FVector::Dist2D(At, P.Location));
    if (Gap > BestGap) {
      BestGap = Gap;
      Out = P.Location;
    }
  }
  // Real gaps are never negative, so -1 here means that no try found a point and Out was not
  // written.
  return BestGap >= 0.f;
}

void ABP_Dodo::MulticastCaught(APlayerState* Catcher, FVector CaughtAt, FVector LandsAt) {
  QB_REMOTE(MulticastCaught, Catcher, CaughtAt, LandsAt);
}

void ABP_Dodo::MulticastCaught_Implementation(TObjectPtr<APlayerState> Catcher, FVector CaughtAt, FVector LandsAt) {
  // Sound and particles are each optional; a missing asset skips its effect and OnDodoCaught is
  // still broadcast.
  if (USoundBase* S = GetValid(CatchSound)) UGameplayStatics::PlaySoundAtLocation(this, S, CaughtAt);
  if (UParticleSystem* FX = GetValid(CatchEffect)) {
    UGameplayStatics::SpawnEmitterAtLocation(this, FX, CaughtAt);
    UGameplayStatics::SpawnEmitterAtLocation(this, FX, LandsAt);
  }
  OnDodoCaught.Broadcast(Catcher.Get());
}

// The quoted names are the class names without their leading U or A.
QB_IMPLEMENT_CLASS_NAMED(UABP_HarvestTool, "ABP_HarvestTool", QB_PACKAGE_BLUEPRINTS, CLASS_None) {}
QB_IMPLEMENT_CLASS_NAMED(UBP_CompanionBehavior, "BP_CompanionBehavior", QB_PACKAGE_BLUEPRINTS, CLASS_None) {}
QB_IMPLEMENT_CLASS_NAMED(ABP_CompanionController, "BP_CompanionController", QB_PACKAGE_BLUEPRINTS, CLASS_None) {}
QB_IMPLEMENT_CLASS_NAMED(ABP_CompanionPawn, "BP_CompanionPawn", QB_PACKAGE_BLUEPRINTS, CLASS_None) {}
QB_IMPLEMENT_CLASS_NAMED(UBP_DodoBehavior, "BP_DodoBehavior", QB_PACKAGE_BLUEPRINTS, CLASS_None) {}
QB_IMPLEMENT_CLASS_NAMED(ABP_DodoAIController, "BP_DodoAIController", QB_PACKAGE_BLUEPRINTS, CLASS_None) {}
QB_IMPLEMENT_DELEGATE(FOnDodoCaught, QB_PACKAGE_BLUEPRINTS, "Catcher")
QB_IMPLEMENT_CLASS_NAMED(ABP_Dodo, "BP_Dodo", QB_PACKAGE_BLUEPRINTS, CLASS_None) {
  C.Property("CatchZone", &ThisClass::CatchZone, CPF_Edit);
  C.Property("CatchRadius", &ThisClass::CatchRadius, CPF_Edit);
  C.Property("CatchCooldown", &ThisClass::CatchCooldown, CPF_Edit);
  C.Property("SpotMinDistance", &ThisClass::SpotMinDistance, CPF_Edit);
  C.Property("SpotRadius", &ThisClass::SpotRadius, CPF_Edit);
  C.Property("SpotTries", &ThisClass::SpotTries, CPF_Edit);
  C.Property("CatchSound", &ThisClass::CatchSound, CPF_Edit);
  C.Property("CatchEffect", &ThisClass::CatchEffect, CPF_Edit);
  C.Property("OnDodoCaught", &ThisClass::OnDodoCaught, CPF_BlueprintAssignable);
  C.Function("CanBeCaught").Callable();
  C.Function("TryCatch").Callable();
  C.Function("OnCatchZoneOverlap");
  // Ties the name that MulticastCaught passes to QB_REMOTE to the body that plays the effects.
  C.Multicast("MulticastCaught", &ThisClass::MulticastCaught_Implementation);
}
