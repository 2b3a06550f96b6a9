#pragma once
// A scripted player: it reads its own machine's world and presses that
// machine's inputs through a scripted input source, one small brain per flow
// (the island's walking and interacting, task claims, the forest run's
// lanes). A flow the game does not offer yet is skipped, and the timeline
// says so once per map.
#include <memory>
#include <set>
#include <string>

#include "engine/input/InputComponent.h"

class FGameMachine;
class FMatchTimeline;
class UWorld;
class APawn;

class FPlayerBrain {
 public:
  // Seat 0 is the host's own player; seats take turns at the task list.
  FPlayerBrain(FGameMachine& M, int Seat, FMatchTimeline& Timeline);
  // Before the machine's frame, so its input reads what was decided.
  void Think(double Now, float Dt);

 private:
  void ThinkIsland(double Now, UWorld& W, APawn& Pawn);
  void WalkAndInteract(double Now, UWorld& W, APawn& Pawn);
  void ClaimAffordableTask(double Now, UWorld& W);
  void ThinkForestRun(double Now, UWorld& W, APawn& Pawn);
  // Movement input toward a world point, through the island camera.
  void SteerTo(APawn& Pawn, const FVector& To);
  void Note(double Now, const std::string& Key, const std::string& Line);

  FGameMachine& M;
  int Seat;
  FMatchTimeline& Timeline;
  std::shared_ptr<FScriptedInputSource> Input;
  std::string Map;
  double MapSince = 0;
  int LastClaimTurn = -1;  // the countdown's whole second of this player's last look at the tasks
  std::set<std::string> Visited;  // interactibles used on this map
  bool bPressed = false;
};
