#include "engine/gameframework/PlayerState.h"

#include "engine/gameframework/Controller.h"
#include "engine/gameframework/GameStateBase.h"
#include "engine/world/World.h"

APlayerState::APlayerState() {
  bReplicates = true;
  bAlwaysRelevant = true;
  RemoteRole = ENetRole::SimulatedProxy;
  NetUpdateFrequency = 1.f;
}

void APlayerState::SetPlayerName(const std::string& S) {
  PlayerNamePrivate = S;
  // The server sees its own change at once. A client's own change is only a
  // guess: it hears the name when the server's value arrives and differs.
  if (HasAuthority()) OnRep_PlayerName();
}

void APlayerState::OnRep_PlayerName() {}

AController* APlayerState::GetOwningController() const { return Cast<AController>(GetOwner()); }

APawn* APlayerState::GetPawn() const {
  AController* C = GetOwningController();
  return C ? C->GetPawn() : nullptr;
}

void APlayerState::CopyProperties(APlayerState* New) {
  if (!New) return;
  New->PlayerNamePrivate = PlayerNamePrivate;
  New->PlayerId = PlayerId;
  New->UniqueId = UniqueId;
  New->bIsABot = bIsABot;
}

void APlayerState::OverrideWith(APlayerState* Old) {
  if (!Old) return;
  PlayerNamePrivate = Old->PlayerNamePrivate;
  bIsABot = Old->bIsABot;
}

APlayerState* APlayerState::Duplicate() {
  UWorld* W = GetWorld();
  if (!W) return nullptr;
  // Inactive before it finishes spawning, so it never joins the player list.
  APlayerState* Copy = W->SpawnActorDeferred<APlayerState>(GetClass(), FTransform());
  if (!Copy) return nullptr;
  CopyProperties(Copy);
  Copy->SetIsInactive(true);
  W->FinishSpawning(Copy);
  return Copy;
}

void APlayerState::PostInitializeComponents() {
  Super::PostInitializeComponents();
  // Active player states join the player list on whichever machine they appear.
  if (UWorld* W = GetWorld())
    if (AGameStateBase* GS = W->GetGameState())
      if (!bIsInactive) GS->AddPlayerState(this);
}

void APlayerState::SetIsInactive(bool b) {
  bIsInactive = b;
  OnRep_IsInactive();
}

// Spawning listed the state before its flag was known (a copy made on the
// server, or arriving on a client): take it out, or back in.
void APlayerState::OnRep_IsInactive() {
  UWorld* W = GetWorld();
  AGameStateBase* GS = W ? W->GetGameState() : nullptr;
  if (!GS) return;
  if (bIsInactive) GS->RemovePlayerState(this);
  else GS->AddPlayerState(this);
}

void APlayerState::Destroyed() {
  if (UWorld* W = GetWorld())
    if (AGameStateBase* GS = W->GetGameState()) GS->RemovePlayerState(this);
  Super::Destroyed();
}

QB_IMPLEMENT_CLASS(APlayerState, QB_PACKAGE_ENGINE, CLASS_None) {
  C.Replicated("PlayerNamePrivate", &ThisClass::PlayerNamePrivate, ERepCondition::None, "OnRep_PlayerName",
               &ThisClass::OnRep_PlayerName);
  C.Replicated("PlayerId", &ThisClass::PlayerId);
  C.Replicated("bIsInactive", &ThisClass::bIsInactive, ERepCondition::None, "OnRep_IsInactive",
               &ThisClass::OnRep_IsInactive);
}
