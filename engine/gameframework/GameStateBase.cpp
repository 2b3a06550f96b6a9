/*
 * Ties the game state to its world and keeps the player list and match state current. On creation
 * it registers with the world, then gathers the player states already there; later ones come
 * through AddPlayerState, which skips duplicates, so both routes may meet the same one.
 */
#include "engine/gameframework/GameStateBase.h"

#include <algorithm>

#include "engine/gameframework/PlayerState.h"
#include "engine/world/World.h"

AGameStateBase::AGameStateBase() {
  bReplicates = true;
  bAlwaysRelevant = true;
  RemoteRole = ENetRole::SimulatedProxy;
}

void AGameStateBase::AddPlayerState(APlayerState* PS) {
  // Inactive player states stay out of the list of current players.
  if (!PS || PS->IsInactive()) return;
  if (std::find(PlayerArray.begin(), PlayerArray.end(), TObjectPtr<APlayerState>(PS)) == PlayerArray.end())
    PlayerArray.push_back(PS);
}

void AGameStateBase::RemovePlayerState(APlayerState* PS) {
  std::erase(PlayerArray, TObjectPtr<APlayerState>(PS));
}

AGameModeBase* AGameStateBase::GetAuthGameMode() const {
  UWorld* W = GetWorld();
  return W ? W->GetAuthGameMode() : nullptr;
}

bool AGameStateBase::HasMatchStarted() const { return HasActorBegunPlay(); }

void AGameStateBase::PostInitializeComponents() {
  Super::PostInitializeComponents();
  UWorld* W = GetWorld();
  if (!W) return;
  W->SetGameState(this);
  // Player states that arrived first (on a client) join now.
  for (APlayerState* PS : W->GetActorsOfClass<APlayerState>()) AddPlayerState(PS);
}

void AGameStateBase::Destroyed() {
  if (UWorld* W = GetWorld())
    if (W->GetGameState() == this) W->SetGameState(nullptr);
  Super::Destroyed();
}

void AGameState::SetMatchState(FName NewState) {
  if (!HasAuthority()) return;
  MatchState = NewState;
  // Called by hand so the authority runs the same notification.
  OnRep_MatchState();
}

// An override that needs the state just left must read PreviousMatchState before calling this.
void AGameState::OnRep_MatchState() { PreviousMatchState = MatchState; }

QB_IMPLEMENT_CLASS(AGameStateBase, QB_PACKAGE_ENGINE, CLASS_None) {
  C.Replicated("bReplicatedHasBegunPlay", &ThisClass::bReplicatedHasBegunPlay);
}
QB_IMPLEMENT_CLASS(AGameState, QB_PACKAGE_ENGINE, CLASS_None) {
  C.Replicated("MatchState", &ThisClass::MatchState, ERepCondition::None, "OnRep_MatchState",
               &ThisClass::OnRep_MatchState);
}
