#pragma once
// Every networked mode's game state. It runs the round countdown: a float
// counted down in the tick on every machine, published by the server each time
// it crosses a whole second, and ended on the server only.
#include "engine/gameframework/GameStateBase.h"
#include "quarbelt/framework/QuarbeltModule.h"

class ACustomPlayerState;

QB_DYNAMIC_MULTICAST_DELEGATE(FOnNumberPlayerMaxParty, int32);
QB_DYNAMIC_MULTICAST_DELEGATE(FOnTimerUpdated, float);
QB_DYNAMIC_MULTICAST_DELEGATE(FOnMatchState, const FName&);
QB_DYNAMIC_MULTICAST_DELEGATE(FOnTimerEnd, bool);
QB_DYNAMIC_MULTICAST_DELEGATE(FOnPlayerStateAdd, APlayerState*);
QB_DYNAMIC_MULTICAST_DELEGATE(FOnPlayerStateRemove, APlayerState*);

class ACustomGameState : public AGameState {
 public:
  QB_CLASS(ACustomGameState, AGameState)
  ACustomGameState();

  FOnNumberPlayerMaxParty onNumberPlayerMaxParty;
  FOnTimerUpdated OnTimerUpdated;
  FOnMatchState OnMatchState;
  FOnTimerEnd OnTimerEnd;
  FOnPlayerStateAdd OnPlayerStateAdd;
  // A listed player state leaves the list (its player left, or it is an
  // inactive copy): whoever keeps it stops reading it.
  FOnPlayerStateRemove OnPlayerStateRemove;

  void Tick(float DeltaSeconds) override;
  void AddPlayerState(APlayerState* PlayerState) override;
  void RemovePlayerState(APlayerState* PlayerState) override;
  void OnRep_MatchState() override;

  void ServerStartTimer(float _beginValue);
  void ServerPauseTimer();
  void ServerStopTimer();
  float GetTimer() const { return CurrentTimer; }
  bool IsTimerPaused() const { return timerIsPause; }
  float GetSyncTimer() const { return syncTImer; }

  void MulticastPartyPlayerMax(int32 PartyPlayerMax);
  virtual void MulticastPartyPlayerMax_Implementation(int32 PartyPlayerMax);
  int32 GetCachedPartyPlayerMax() const { return CachedPartyPlayerMax; }

  std::vector<ACustomPlayerState*> GetCustomPlayerStates() const;

  // Whether a player's score may change now (a minigame in play says yes).
  virtual bool AcceptsPlayerScores() const { return false; }

 protected:
  void MultiCastSendTimerEnd(bool _isStoped);
  virtual void MultiCastSendTimerEnd_Implementation(bool _isStoped);
  virtual void OnRep_Timer();
  void OnRep_PartyPlayerMax();

  float syncTImer = 0.f;
  bool timerIsPause = true;
  // The party size as replicated state, so that players who join after the
  // announcement learn it too.
  int32 ReplicatedPartyPlayerMax = -1;
  int32 CachedPartyPlayerMax = -1;
  float CurrentTimer = 0.f;
};
