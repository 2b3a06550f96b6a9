#include "app/MatchBrains.h"

#include "app/IslandBrain.h"
#include "app/MatchTimeline.h"
#include "app/MiniGameBrains.h"
#include "engine/runtime/GameMachine.h"
#include "quarbelt/island/IslandDinoCharacter.h"
#include "quarbelt/island/IslandDinoPlayerController.h"
#include "quarbelt/island/IslandGameState.h"
#include "quarbelt/minigames/GlaglaSkiRacer.h"
#include "quarbelt/minigames/MiniGameState.h"
#include "quarbelt/minigames/RunForest.h"

namespace {
// A later seat waits this much longer on each map, so the players do not move as one.
constexpr double SeatDelay = 0.25;
}  // namespace

FPlayerBrain::FPlayerBrain(FGameMachine& M, int Seat, FMatchTimeline& Timeline)
    : M(M), Seat(Seat), Timeline(Timeline), Input(std::make_shared<FScriptedInputSource>()) {
  M.GetGameInstance()->SetLocalInputSource(Input);
}

FPlayerBrain::~FPlayerBrain() = default;

void FPlayerBrain::Note(double Now, const std::string& Key, const std::string& Line) {
  // Every brain meets the same missing flow; one line says it for all.
  Timeline.Note(Now, Key + ":" + Map, Line);
}

void FPlayerBrain::Think(double Now, float) {
  Input->ReleaseAll();
  ThinkingAt = Now;
  UWorld* W = M.GetWorld();
  if (!W) return;
  if (W->GetMapName().ToString() != Map) {
    Map = W->GetMapName().ToString();
    MapSince = Now;
    Island.reset();
  }
  APlayerController* PC = W->GetFirstPlayerController();
  APawn* Pawn = PC ? PC->GetPawn() : nullptr;
  if (!IsValid(Pawn) || Now < MapSince + SeatDelay * Seat) return;
  if (Cast<AIslandGameState>(W->GetGameState())) {
    auto* IslandPC = Cast<AIslandDinoPlayerController>(PC);
    auto* Dino = Cast<AIslandDinoCharacter>(Pawn);
    if (!IslandPC || !Dino) return;
    if (!Island)
      Island = std::make_unique<FIslandBrain>(*Input, Seat, [this](const std::string& Key, const std::string& Line) {
        Note(ThinkingAt, Key, Line);
      });
    Island->Think(Now, *W, *IslandPC, *Dino);
    return;
  }
  if (!Cast<AMiniGameState>(W->GetGameState())) return;
  if (Cast<ARunForest_Character>(Pawn)) return MiniGameBrains::RunTheForest(*W, *Pawn, *Input);
  if (Cast<ABowlingCharacter>(Pawn)) return MiniGameBrains::SkiDownTheTrack(*W, *Pawn, *Input);
  MiniGameBrains::ChaseTheDodo(*W, *PC, *Pawn, *Input);
}
