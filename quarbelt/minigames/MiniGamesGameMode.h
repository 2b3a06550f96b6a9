#pragma once
// Server rules of every minigame: the step machine (waiting, set-up, play,
// stop, results), each step closed by the game state's countdown; then the
// ranking by score, the rewards written into each player's island data, and
// the travel back to the island or the lobby.
#include "engine/audio/AudioComponent.h"
#include "quarbelt/framework/modes/CustomGameMode.h"
#include "quarbelt/minigames/MiniGameState.h"

class AQuarbeltCharacter;
class UDefaultRewardFactory;

class AMiniGamesGameMode : public ACustomGameMode {
 public:
  QB_CLASS(AMiniGamesGameMode, ACustomGameMode)
  // Reward totals by rank, best first; ranks past the table receive nothing.
  static constexpr int32 RewardTotals[] = {10, 7, 5, 3};
  static constexpr int32 RewardTableSize = int32(std::size(RewardTotals));

  FTestDelegate OnStopPlayer;
  FTestDelegate OnEndMiniGame;

  TObjectPtr<USoundBase> FinishSound;
  float waitingTimer = 60.f;
  float setupTimer = 5.f;
  float resultTimer = 10.f;
  float gameTimer = 60.f;
  float stopTime = 2.f;
  // The mode scores its players itself; a score a player's machine sends is
  // refused at the door. Off for a minigame whose content scores on the
  // players' machines.
  bool bScoresComputedOnServer = false;

  void BeginPlay() override;
  void InitGameState() override;
  bool ReadyToStartMatch() override;
  bool TakesScoresFromPlayers() const override { return !bScoresComputedOnServer; }

  void DebugStartMiniGame();
  void GameIsOver();
  void StopPlayer();

  AMiniGameState* GetMiniGameState() const { return MiniGameState.Get(); }
  // Each player's dinosaur, in the game state's order of players.
  std::vector<AQuarbeltCharacter*> GetPlayerCharacters() const;
  // The characters as ranked at the results, best first.
  std::vector<AQuarbeltCharacter*> GetRankedCharacters() const;
  // Exchange sort by decreasing score, on a copy; a character without a
  // player state scores 0.
  static std::vector<AQuarbeltCharacter*> GetWinerByScore(std::vector<AQuarbeltCharacter*> _actorListe);
  static float GetCharacterScore(const AQuarbeltCharacter* Character);

 protected:
  void MiniGameChangeScene();
  void OnTimerEnd(bool _isStop);
  void SetPlayerReward();
  void StartStepTimer(float Seconds);

  TObjectPtr<AMiniGameState> MiniGameState;
  // The level's podium, found at the results: it ranks, then asks for the rewards.
  TObjectPtr<class APodium> podium;
  TObjectPtr<UDefaultRewardFactory> rewardFactory;  // never assigned: the reward rule needs no instance
  std::vector<TObjectPtr<AQuarbeltCharacter>> RankedCharacters;
  // Rewards are written once per map, however often the results are asked for.
  bool bRewardsGiven = false;
};
