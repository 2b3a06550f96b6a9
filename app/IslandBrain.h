#pragma once
// The island's scripted player: it works towards the cheapest task it can
// finish with what the island offers. It walks to a node of a resource that
// task still lacks, plays the node's quick-time event, picks up the drop,
// carries it to the container and stores it, and once a task is affordable
// walks to the task computer and uses it to open the task window (an island
// without one: the window's key, where it stands) and presses that task's
// claim button. It reads only its own machine's world:
// it walks the navigation mesh's path (a client, whose world has none, builds
// one of its own from what its machine has loaded) and sidesteps when it
// stops moving.
#include <functional>
#include <string>

#include "app/QTEBrain.h"
#include "engine/core/CoreMinimal.h"

class AActor;
class AIslandDinoCharacter;
class AIslandDinoPlayerController;
class AIslandGameState;
class AIslandInteractible;
class AIslandPlayerState;
class FScriptedInputSource;
class UNavigationSystemV1;
class UWorld;

class FIslandBrain {
 public:
  // Note(Key, Line): a line the timeline says once per key.
  FIslandBrain(FScriptedInputSource& Input, int Seat, std::function<void(const std::string&, const std::string&)> Note);
  void Think(double Now, UWorld& W, AIslandDinoPlayerController& PC, AIslandDinoCharacter& Dino);

 private:
  enum class EGoal { None, Harvest, PickUp, Deposit, Claim };
  // What to walk to next, and why.
  AIslandInteractible* ChooseTarget(double Now, UWorld& W, AIslandGameState& GS, AIslandPlayerState& PS, const AActor& Me,
                                    EGoal& Goal);
  // The claim buttons of the open task window; true while it is open.
  bool UseTaskWindow(double Now, AIslandDinoPlayerController& PC);
  void WalkTo(double Now, UWorld& W, AIslandDinoCharacter& Dino, const FVector& To);
  void SteerTowards(AIslandDinoCharacter& Dino, FVector Dir);
  void Interact(double Now);

  FScriptedInputSource& Input;
  int Seat;
  std::function<void(const std::string&, const std::string&)> Note;
  FQTEBrain QTE;
  bool bWasHarvesting = false, bStarted = false;
  double NextPressAt = 0, NextClaimAt = 0, WindowOpenedAt = -1;
  // Stuck on the way: where it stood a moment ago, and a sidestep under way.
  FVector LastSpot;
  double LastSpotAt = 0, SidestepUntil = 0;
  float SidestepSign = 1.f;
  int Sidesteps = 0;
  // A client's own navigation mesh, made on its first walk.
  TWeakObjectPtr<UNavigationSystemV1> OwnNav;
  bool bTriedOwnNav = false;
};
