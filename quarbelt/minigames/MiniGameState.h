#pragma once
// A minigame's game state: the current step and the step durations, both
// replicated so that every machine's HUD and controllers follow the server.
#include "quarbelt/framework/modes/CustomGameState.h"

enum class EGameStep : uint8 { WAITING = 0, SETUP = 1, IN_GAME = 2, END_GAME = 3, FINISH = 4 };
QB_DECLARE_ENUM(EGameStep)

QB_DYNAMIC_MULTICAST_DELEGATE(FTestDelegate);
QB_DYNAMIC_MULTICAST_DELEGATE(FGameStepDelegate, EGameStep);

class AMiniGameState : public ACustomGameState {
 public:
  QB_CLASS(AMiniGameState, ACustomGameState)
  FGameStepDelegate OnGameStepUpdate;

  void BeginPlay() override;
  bool AcceptsPlayerScores() const override { return GameStep == EGameStep::IN_GAME; }

  float GetCachedWaitingTimer() const { return CachedWaitingTimer; }
  float GetCachedSetupTimer() const { return CachedSetupTimer; }
  float GetCachedResulTimer() const { return CachedResultTimer; }
  float GetCachedGameTimer() const { return CachedGameTimer; }
  float GetCachedStopTimer() const { return CachedStopTimer; }
  EGameStep GetGameStep() const { return GameStep; }
  // Authority only: stores the step and announces it.
  void SetGameStep(EGameStep _gameStep);
  virtual void OnRep_GameStepUpdate();

  float CachedWaitingTimer = 60.f;
  float CachedSetupTimer = 5.f;
  float CachedResultTimer = 10.f;
  float CachedGameTimer = 60.f;
  float CachedStopTimer = 2.f;

 protected:
  EGameStep GameStep = EGameStep::WAITING;
};
