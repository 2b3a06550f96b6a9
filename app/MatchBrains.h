#pragma once
// A scripted player: it reads its own machine's world and presses that
// machine's inputs through a scripted input source, one small brain per flow
// (the island's harvests and claims, the dodo chase, the ski race, the
// forest run). A flow the game does not offer yet is skipped, and the
// timeline says so once per map.
#include <memory>
#include <string>

#include "engine/input/InputComponent.h"

class FGameMachine;
class FMatchTimeline;
class FIslandBrain;

class FPlayerBrain {
 public:
  // Seat 0 is the host's own player; a later seat thinks a little later.
  FPlayerBrain(FGameMachine& M, int Seat, FMatchTimeline& Timeline);
  ~FPlayerBrain();
  // Before the machine's frame, so its input reads what was decided.
  void Think(double Now, float Dt);

 private:
  void Note(double Now, const std::string& Key, const std::string& Line);

  FGameMachine& M;
  int Seat;
  FMatchTimeline& Timeline;
  std::shared_ptr<FScriptedInputSource> Input;
  std::string Map;
  double MapSince = 0, ThinkingAt = 0;
  // Made afresh on each island map: what it knew belongs to the last day.
  std::unique_ptr<FIslandBrain> Island;
};
