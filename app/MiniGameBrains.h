#pragma once
// The minigames' scripted players, one small brain per game, each reading its
// own machine's world and setting that frame's stick:
// - the dodo chase runs at the dodo (the server's overlap catches it);
// - the ski race steers across the slope for the next standing pin ahead
//   and away from the obstacles in its way;
// - the forest run steps to a free lane next door when a hedge is ahead.
class APawn;
class APlayerController;
class FScriptedInputSource;
class UWorld;

namespace MiniGameBrains {
void ChaseTheDodo(UWorld& W, APlayerController& PC, APawn& Pawn, FScriptedInputSource& Input);
void SkiDownTheTrack(UWorld& W, APawn& Pawn, FScriptedInputSource& Input);
void RunTheForest(UWorld& W, APawn& Pawn, FScriptedInputSource& Input);
}  // namespace MiniGameBrains
