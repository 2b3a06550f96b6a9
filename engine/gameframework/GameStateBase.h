#pragma once
// The match's public state, replicated to every machine: the list of player
// states (kept on every machine as they arrive) and, in AGameState, the match state.
#include "engine/gameframework/Info.h"

class APlayerState;
class AGameModeBase;

namespace MatchState {
inline const FName EnteringMap("EnteringMap");
inline const FName WaitingToStart("WaitingToStart");
inline const FName InProgress("InProgress");
inline const FName WaitingPostMatch("WaitingPostMatch");
inline const FName LeavingMap("LeavingMap");
inline const FName Aborted("Aborted");
}  // namespace MatchState

class AGameStateBase : public AInfo {
 public:
  QB_CLASS(AGameStateBase, AInfo)
  AGameStateBase();

  std::vector<TObjectPtr<APlayerState>> PlayerArray;
  virtual void AddPlayerState(APlayerState* PlayerState);
  virtual void RemovePlayerState(APlayerState* PlayerState);
  AGameModeBase* GetAuthGameMode() const;
  bool HasMatchStarted() const;

  void PostInitializeComponents() override;
  void Destroyed() override;

 protected:
  bool bReplicatedHasBegunPlay = false;
};

class AGameState : public AGameStateBase {
 public:
  QB_CLASS(AGameState, AGameStateBase)
  FName GetMatchState() const { return MatchState; }
  // Server: sets the state and runs the notification as clients will.
  void SetMatchState(FName NewState);
  virtual void OnRep_MatchState();
  bool IsMatchInProgress() const { return MatchState == MatchState::InProgress; }
  // After the match: waiting post-match or leaving the map.
  bool HasMatchEnded() const { return MatchState == MatchState::WaitingPostMatch || MatchState == MatchState::LeavingMap; }

 protected:
  FName MatchState = MatchState::EnteringMap;
  FName PreviousMatchState = MatchState::EnteringMap;
};
