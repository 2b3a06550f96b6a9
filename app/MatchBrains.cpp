/*
 * Plays one seat of a match by writing stick and key values into an input source that its machine
 * reads as local input. Each think releases all keys, notices a change of map, then picks a
 * behaviour from the game state and the pawn. On the island it claims affordable tasks in turn
 * with the other seats and walks from one interactible to the next, pressing the act key once at
 * each. In the forest run it changes lane when a hedge is close ahead. What a map does not support
 * is reported through the shared timeline.
 */
#include "app/MatchBrains.h"

#include <algorithm>
#include <cmath>

#include "app/MatchTimeline.h"
#include "engine/gameframework/GameplayStatics.h"
#include "engine/gameframework/PlayerStart.h"
#include "engine/navigation/NavigationPath.h"
#include "engine/navigation/NavigationSystem.h"
#include "engine/runtime/GameMachine.h"
#include "quarbelt/island/IslandDinoCharacter.h"
#include "quarbelt/island/IslandDinoPlayerController.h"
#include "quarbelt/island/IslandGameState.h"
#include "quarbelt/island/IslandInteractible.h"
#include "quarbelt/island/IslandInteractorComponent.h"
#include "quarbelt/minigames/MiniGameState.h"
#include "quarbelt/minigames/RunForest.h"

namespace {
// Keys of the default input mappings: the left stick walks, E acts.
const FName StickY("Gamepad_LeftY"), StickX("Gamepad_LeftX"), ActKey("E");
// Close enough to a path point to head for the next one.
constexpr float WaypointReach = 60.f;
// A hedge this far ahead in the runner's lane is worth a lane change.
constexpr float HedgeLookAhead = 700.f, LaneHalfWidth = 90.f;
}  // namespace

// The input source is shared with the game instance, so what the brain sets here is what that
// machine's player sees. The game instance must already exist.
FPlayerBrain::FPlayerBrain(FGameMachine& M, int Seat, FMatchTimeline& Timeline)
    : M(M), Seat(Seat), Timeline(Timeline), Input(std::make_shared<FScriptedInputSource>()) {
  M.GetGameInstance()->SetLocalInputSource(Input);
}

void FPlayerBrain::Note(double Now, const std::string& Key, const std::string& Line) {
  // Every brain meets the same missing flow; one line says it for all.
  Timeline.Note(Now, Key, Line);
}

void FPlayerBrain::Think(double Now, float) {
  // Keys hold for one think only: a behaviour that returns early lets go of the stick, and a press
  // is released on the next frame.
  Input->ReleaseAll();
  UWorld* W = M.GetWorld();
  APlayerController* PC = W ? W->GetFirstPlayerController() : nullptr;
  APawn* Pawn = PC ? PC->GetPawn() : nullptr;
  if (!W) return;
  // Visited names and the last claim turn belong to one map. This runs before the pawn check, so
  // they are cleared even while the new map has no pawn yet.
  if (W->GetMapName().ToString() != Map) {
    Map = W->GetMapName().ToString();
    MapSince = Now;
    Visited.clear();
    LastClaimTurn = -1;
    bPressed = false;
  }
  if (!IsValid(Pawn)) return;
  if (Cast<AIslandGameState>(W->GetGameState())) return ThinkIsland(Now, *W, *Pawn);
  if (Cast<ARunForest_Character>(Pawn)) return ThinkForestRun(Now, *W, *Pawn);
  if (Cast<AMiniGameState>(W->GetGameState()))
    Note(Now, "steer:" + Map, "players: this minigame takes no steering yet; the brains stand still");
}

// ---- the island ---------------------------------------------------------------------

void FPlayerBrain::ThinkIsland(double Now, UWorld& W, APawn& Pawn) {
  ClaimAffordableTask(Now, W);
  WalkAndInteract(Now, W, Pawn);
}

void FPlayerBrain::ClaimAffordableTask(double Now, UWorld& W) {
  auto* GS = Cast<AIslandGameState>(W.GetGameState());
  auto* PC = Cast<AIslandDinoPlayerController>(W.GetFirstPlayerController());
  if (!GS || !PC || GS->GetMatchState() != MatchState::InProgress) return;
  // Players take turns by the day's countdown, one seat per whole second: a
  // claim has settled before the next player's turn, and who claims what does
  // not hang on how soon each machine hears things over a slow link.
  const int32 Turn = int32(std::ceil(GS->GetTimer()));
  // At least 1, so the modulo below cannot divide by zero while the player array is empty.
  const int32 Players = std::max<int32>(1, int32(GS->PlayerArray.size()));
  // With three players, 41.3 s left gives turn 42, and 42 % 3 = 0 is seat 0's; at 41.0 s turn 41
  // goes to seat 2. Remembering the turn limits a seat to one attempt per second, though this runs
  // every frame.
  if (Turn == LastClaimTurn || Turn % Players != Seat % Players) return;
  LastClaimTurn = Turn;
  Note(Now, "computer:" + Map,
       "players: no task computer on this island yet; claims go through the task window's claim button");
  for (const FDeliveryTask& T : GS->GetAvailableDeliveryTasks())
    if (PC->CheckClaimTask(T.Id) == EClaimTaskResult::OK) {
      // One claim per turn; further affordable tasks wait for this seat's next turn.
      PC->ClaimTask(T.Id);
      return;
    }
}

void FPlayerBrain::WalkAndInteract(double Now, UWorld& W, APawn& Pawn) {
  std::vector<AActor*> Found;
  UGameplayStatics::GetAllActorsOfClass(&W, AIslandInteractible::StaticClass(), Found);
  if (Found.empty()) {
    Note(Now, "harvest:" + Map,
         "players: nothing to harvest or deposit on this island yet; harvesting skipped");
    return;
  }
  // The nearest interactible not used yet on this map.
  const FVector From = Pawn.GetActorLocation();
  AActor* Target = nullptr;
  float Best = 0;
  for (AActor* A : Found) {
    if (Visited.count(A->GetName())) continue;
    const float D = FVector::Dist(From, A->GetActorLocation());
    if (!Target || D < Best) Target = A, Best = D;
  }
  // Everything on the map has been used, so the pawn stands still from here on.
  if (!Target) return;
  auto* Dino = Cast<AIslandDinoCharacter>(&Pawn);
  UIslandInteractorComponent* I = Dino ? Dino->GetInteractorComp() : nullptr;
  // The interactor must itself name the target as nearest; until it does, the pawn keeps walking.
  if (I && I->GetNearestInteractible() == Target) {
    // A press, then a release the next frame.
    if (!bPressed) {
      Input->Press(ActKey);
      bPressed = true;
    } else {
      bPressed = false;
      // Marked as used after the press whatever came of it, so the brain moves on instead of
      // trying the same one forever.
      Visited.insert(Target->GetName());
    }
    return;
  }
  UNavigationPath* Path = UNavigationSystemV1::FindPathToLocationSynchronously(&W, From, Target->GetActorLocation());
  if (!Path || !Path->IsValid()) {
    Note(Now, "nav:" + Map, "players: no navigation path on this island; they walk straight");
    SteerTo(Pawn, Target->GetActorLocation());
    return;
  }
  // Takes the first point more than 60 units away on the ground plane, which skips the path's
  // start and the points already reached. If all are nearer, it heads for the target itself.
  for (const FVector& P : Path->PathPoints)
    if (FVector::Dist2D(From, P) > WaypointReach) return SteerTo(Pawn, P);
  SteerTo(Pawn, Target->GetActorLocation());
}

// Turns a world direction into stick axes by projecting it on the camera's flattened forward and
// right vectors. With forward (1,0) and right (0,1), a direction of (0.6,0.8) gives LeftY 0.6 and
// LeftX 0.8. Within one unit of the goal it leaves the stick alone.
void FPlayerBrain::SteerTo(APawn& Pawn, const FVector& To) {
  FVector D = To - Pawn.GetActorLocation();
  D.Z = 0;
  if (D.Size() < 1.f) return;
  D = D.GetSafeNormal();
  auto* Dino = Cast<AIslandDinoCharacter>(&Pawn);
  UCameraComponent* Cam = Dino ? Dino->GetCameraComp() : nullptr;
  FVector F = Cam ? Cam->GetForwardVector() : FVector(1, 0, 0), R = Cam ? Cam->GetRightVector() : FVector(0, 1, 0);
  // Flattened and then normalised, so a camera tilted downwards does not weaken the forward push.
  F.Z = R.Z = 0;
  F = F.GetSafeNormal();
  R = R.GetSafeNormal();
  Input->SetKey(StickY, FVector::DotProduct(D, F));
  Input->SetKey(StickX, FVector::DotProduct(D, R));
}

// ---- the forest run -------------------------------------------------------------------

void FPlayerBrain::ThinkForestRun(double Now, UWorld& W, APawn& Pawn) {
  auto* Runner = Cast<ARunForest_Character>(&Pawn);
  auto* GS = Cast<AMiniGameState>(W.GetGameState());
  // Differing lanes mean a change is still under way; steering waits until it is complete.
  if (!GS || GS->GetGameStep() != EGameStep::IN_GAME || Runner->GetTargetLane() != Runner->GetCurrentLane()) return;
  std::vector<AActor*> Hedges;
  UGameplayStatics::GetAllActorsOfClass(&W, AHedgeForest::StaticClass(), Hedges);
  const FVector Me = Pawn.GetActorLocation();
  // Lanes lie side by side along X and the run goes towards +Y. For a runner at Y 1000, a hedge in
  // the lane at Y 1600 blocks, while one at 1800 or one already passed does not.
  auto Blocked = [&](float X) {
    for (AActor* H : Hedges) {
      const FVector L = H->GetActorLocation();
      if (std::abs(L.X - X) < LaneHalfWidth && L.Y > Me.Y && L.Y - Me.Y < HedgeLookAhead) return true;
    }
    return false;
  };
  if (!Blocked(Me.X)) return;
  // A free lane next door: the stick's side of it.
  std::vector<AActor*> Starts;
  // The player starts serve as the list of lanes: their X positions tell where the neighbours are.
  UGameplayStatics::GetAllActorsOfClass(&W, APlayerStart::StaticClass(), Starts);
  for (float Side : {1.f, -1.f})
    for (AActor* S : Starts) {
      const float X = S->GetActorLocation().X;
      const bool bThatSide = Side > 0 ? X > Me.X + LaneHalfWidth : X < Me.X - LaneHalfWidth;
      // From X 0, a start between 90 and 270 counts as the lane on the positive side, which is
      // tried first. If neither side has a free lane, no key is set and the runner stays in its
      // lane.
      if (bThatSide && std::abs(X - Me.X) < 3 * LaneHalfWidth && !Blocked(X)) {
        Input->SetKey(StickX, Side);
        return;
      }
    }
  (void)Now;
}
