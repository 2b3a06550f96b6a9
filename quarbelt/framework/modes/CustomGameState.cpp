/*
 * Keeps a countdown and the party size in step between the server and the clients, and passes
 * match state and player list changes on as delegates. Each machine runs CurrentTimer by itself;
 * syncTImer is the value the server publishes, and OnRep_Timer puts it over the local one, which
 * removes any drift. The methods that start, pause or stop the countdown do nothing without
 * authority.
 */
#include "quarbelt/framework/modes/CustomGameState.h"

#include "quarbelt/framework/modes/CustomPlayerState.h"

ACustomGameState::ACustomGameState() { PrimaryActorTick.bCanEverTick = true; }

void ACustomGameState::Tick(float Delta) {
  Super::Tick(Delta);
  if (timerIsPause) return;
  CurrentTimer -= Delta;
  if (HasAuthority()) {
    // Publishes only when the whole part changes. From 10.0, a tick of 0.016 gives 9.984, and 10
    // against 9 publishes at once; the next time is when the count drops below 9.
    if (FMath::TruncToInt(syncTImer) != FMath::TruncToInt(CurrentTimer)) syncTImer = CurrentTimer;
    // A client may count a little below zero until the server's zero and pause flag arrive.
    if (!(CurrentTimer > 0.f)) MultiCastSendTimerEnd_Implementation(true);
  }
  OnTimerUpdated.Broadcast(CurrentTimer);
}

void ACustomGameState::ServerStartTimer(float Begin) {
  // An infinite start value would never run down, and NaN would end the countdown on the first
  // tick. Zero or less is accepted and ends on the next tick.
  if (!HasAuthority() || !std::isfinite(Begin)) return;
  CurrentTimer = syncTImer = Begin;
  timerIsPause = false;
}

void ACustomGameState::ServerPauseTimer() {
  if (!HasAuthority()) return;
  // Publishes the exact remaining time, not the last whole-second value. To go on, call
  // ServerStartTimer with the value from GetTimer.
  syncTImer = CurrentTimer;
  timerIsPause = true;
}

void ACustomGameState::ServerStopTimer() {
  if (!HasAuthority()) return;
  MultiCastSendTimerEnd_Implementation(false);
}

void ACustomGameState::MultiCastSendTimerEnd(bool b) { QB_REMOTE(MultiCastSendTimerEnd, b); }

// Listeners get true when the time ran out and false when ServerStopTimer ended it. Pausing keeps
// Tick from ending the countdown again, and the reset comes before the broadcast so that a
// listener can start a new countdown without having it wiped.
void ACustomGameState::MultiCastSendTimerEnd_Implementation(bool bStopped) {
  timerIsPause = true;
  syncTImer = 0.f;
  CurrentTimer = 0.f;
  OnTimerEnd.Broadcast(bStopped);
}

void ACustomGameState::OnRep_Timer() {
  CurrentTimer = syncTImer;
  OnTimerUpdated.Broadcast(CurrentTimer);
}

void ACustomGameState::MulticastPartyPlayerMax(int32 N) { QB_REMOTE(MulticastPartyPlayerMax, N); }

void ACustomGameState::MulticastPartyPlayerMax_Implementation(int32 N) {
  // Only the server writes the replicated copy; a client just remembers the number it was told,
  // for OnRep_PartyPlayerMax to compare.
  if (HasAuthority()) ReplicatedPartyPlayerMax = N;
  CachedPartyPlayerMax = N;
  onNumberPlayerMaxParty.Broadcast(N);
}

void ACustomGameState::OnRep_PartyPlayerMax() {
  // The multicast may have told us already; say it once.
  if (CachedPartyPlayerMax == ReplicatedPartyPlayerMax) return;
  CachedPartyPlayerMax = ReplicatedPartyPlayerMax;
  onNumberPlayerMaxParty.Broadcast(CachedPartyPlayerMax);
}

void ACustomGameState::AddPlayerState(APlayerState* PS) {
  Super::AddPlayerState(PS);
  OnPlayerStateAdd.Broadcast(PS);
}

void ACustomGameState::RemovePlayerState(APlayerState* PS) {
  // Looked up before the base class takes the entry out; afterwards it could not be told whether
  // the state had been listed.
  const bool bListed = std::find(PlayerArray.begin(), PlayerArray.end(), TObjectPtr<APlayerState>(PS)) != PlayerArray.end();
  Super::RemovePlayerState(PS);
  if (bListed) OnPlayerStateRemove.Broadcast(PS);
}

void ACustomGameState::OnRep_MatchState() {
  Super::OnRep_MatchState();
  OnMatchState.Broadcast(MatchState);
}

std::vector<ACustomPlayerState*> ACustomGameState::GetCustomPlayerStates() const {
  std::vector<ACustomPlayerState*> Out;
  for (const auto& P : PlayerArray)
    if (auto* C = Cast<ACustomPlayerState>(P.Get())) Out.push_back(C);
  return Out;
}

QB_IMPLEMENT_DELEGATE(FOnNumberPlayerMaxParty, QB_PACKAGE_GAME, "NumberPlayerMaxParty")
QB_IMPLEMENT_DELEGATE(FOnTimerUpdated, QB_PACKAGE_GAME, "TimerValue")
QB_IMPLEMENT_DELEGATE(FOnMatchState, QB_PACKAGE_GAME, "MatchState")
QB_IMPLEMENT_DELEGATE(FOnTimerEnd, QB_PACKAGE_GAME, "IsTimerStop")
QB_IMPLEMENT_DELEGATE(FOnPlayerStateAdd, QB_PACKAGE_GAME, "NewPlayerState")
QB_IMPLEMENT_DELEGATE(FOnPlayerStateRemove, QB_PACKAGE_GAME, "OldPlayerState")

QB_IMPLEMENT_CLASS(ACustomGameState, QB_PACKAGE_GAME, CLASS_None) {
  C.Property("onNumberPlayerMaxParty", &ThisClass::onNumberPlayerMaxParty, CPF_BlueprintAssignable);
  C.Property("OnTimerUpdated", &ThisClass::OnTimerUpdated, CPF_BlueprintAssignable);
  C.Property("OnMatchState", &ThisClass::OnMatchState, CPF_BlueprintAssignable);
  C.Property("OnTimerEnd", &ThisClass::OnTimerEnd, CPF_BlueprintAssignable);
  C.Property("OnPlayerStateAdd", &ThisClass::OnPlayerStateAdd, CPF_BlueprintAssignable);
  C.Property("OnPlayerStateRemove", &ThisClass::OnPlayerStateRemove, CPF_BlueprintAssignable);
  C.Replicated("syncTImer", &ThisClass::syncTImer, ERepCondition::None, "OnRep_Timer", &ThisClass::OnRep_Timer);
  // Needs no notification, because Tick reads the flag each frame.
  C.Replicated("timerIsPause", &ThisClass::timerIsPause);
  C.Replicated("ReplicatedPartyPlayerMax", &ThisClass::ReplicatedPartyPlayerMax, ERepCondition::None,
               "OnRep_PartyPlayerMax", &ThisClass::OnRep_PartyPlayerMax);
  C.Function("ServerStartTimer").Callable();
  C.Function("ServerPauseTimer").Callable();
  C.Function("ServerStopTimer").Callable();
  C.Multicast("MultiCastSendTimerEnd", &ThisClass::MultiCastSendTimerEnd_Implementation);
  C.Function("OnRep_Timer");
  C.Function("GetTimer").Pure();
  C.Multicast("MulticastPartyPlayerMax", &ThisClass::MulticastPartyPlayerMax_Implementation);
  C.Function("GetCustomPlayerStates").Pure();
}
