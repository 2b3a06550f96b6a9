/*
 * Decides each tick whether the pawn flees, from the distances between it and the players' pawns,
 * and writes the outcome to the blackboard and the pawn's walk speed. closestDistance carries over
 * between ticks as a threshold that shrinks during a flight and is reset when the flight ends.
 */
#include "quarbelt/minigames/DodoAIController.h"

#include "engine/gameframework/Character.h"
#include "engine/gameframework/GameStateBase.h"
#include "engine/world/World.h"

namespace {
FVector RootLocation(const AActor* A) {
  const USceneComponent* Root = A ? A->GetRootComponent() : nullptr;
  return Root ? Root->GetComponentLocation() : FVector();
}
}  // namespace

void ADodoAIController::SetWalkSpeed(float Speed) const {
  if (auto* Dodo = GetPawn<ACharacter>())
    if (UCharacterMovementComponent* M = Dodo->GetCharacterMovement()) M->MaxWalkSpeed = Speed;
}

void ADodoAIController::Tick(float DeltaSeconds) {
  Super::Tick(DeltaSeconds);
  APawn* Dodo = GetPawn();
  if (!Dodo) return;
  UWorld* W = GetWorld();
  AGameStateBase* GS = W ? W->GetGameState() : nullptr;
  players = GS ? GS->PlayerArray : std::vector<TObjectPtr<APlayerState>>{};
  UBlackboardComponent* BB = GetBlackboardComponent();
  const FVector Here = RootLocation(Dodo);
  int32 Far = 0;
  int32 WithPawn = 0;
  for (const TObjectPtr<APlayerState>& PS : players) {
    APawn* P = IsValid(PS.Get()) ? PS->GetPawn() : nullptr;
    if (!IsValid(P)) continue;
    // Only players who are somewhere count: one without a pawn must not keep
    // the dodo fleeing for ever.
    ++WithPawn;
    const float D = FVector::Dist(RootLocation(P), Here);
    if (D > safeDistance) ++Far;
    // From the start value of 500, a player at 400 starts a flight and lowers the threshold to
    // 400; another at 450 is then ignored, while one at 300 takes the flight over.
    if (D <= closestDistance) {
      if (BB) {
        BB->SetValueAsBool(IsEscapingKey, true);
        BB->SetValueAsObject(PlayerToEscapeKey, P);
        SetWalkSpeed(FleeingWalkSpeed);
        isEscaping = true;
      }
      closestDistance = D;
    }
  }
  // Players at 1200 and 800 give 1 < 2, so a flight goes on. With no pawns at all, 0 < 0 is false
  // and a running flight ends.
  if (Far < WithPawn || !BB) return;
  // The blackboard flag makes this run once per flight instead of on each calm tick.
  if (BB->GetValueAsBool(IsEscapingKey)) {
    BB->SetValueAsBool(IsEscapingKey, false);
    BB->SetValueAsObject(PlayerToEscapeKey, nullptr);
    BB->SetValueAsVector(TargetKey, Here);
    SetWalkSpeed(CalmWalkSpeed);
    isEscaping = false;
    closestDistance = CalmClosestDistance;
  }
}

QB_IMPLEMENT_CLASS(ADodoAIController, QB_PACKAGE_GAME, CLASS_None) {
  C.Property("isEscaping", &ThisClass::isEscaping, CPF_BlueprintVisible | CPF_BlueprintReadOnly);
  C.Property("players", &ThisClass::players, CPF_None);
  C.Property("closestDistance", &ThisClass::closestDistance, CPF_None);
}
