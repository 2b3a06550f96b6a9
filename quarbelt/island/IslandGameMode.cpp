/*
 * Runs the island's days as a cycle driven by the game state's single timer. StartMatch starts the
 * day countdown; its end reaches OnTimerEnd, which calls EndDay to count the day, pick a minigame
 * row, remove the pawns and start the timer again in "DayEnd". The next expiry lands in the same
 * OnTimerEnd, where the match state now leads to the travel or, if the minigame cannot be played,
 * to another day on this map. The authoritative day count lives in the game instance, and the game
 * state only receives copies of it.
 */
#include "quarbelt/island/IslandGameMode.h"

#include "engine/gameframework/GameplayStatics.h"
#include "engine/runtime/MapLoader.h"
#include "quarbelt/framework/catalogues/MiniGamesSubsystem.h"
#include "quarbelt/island/IslandDinoPlayerController.h"
#include "quarbelt/island/IslandGameState.h"
#include "quarbelt/island/IslandPlayerStart.h"
#include "quarbelt/island/IslandPlayerState.h"

AIslandGameMode::AIslandGameMode() = default;

AIslandGameState* AIslandGameMode::GetIslandGameState() const {
  auto* GS = Cast<AIslandGameState>(GameState.Get());
  return IsValid(GS) ? GS : nullptr;
}

UQuarbeltGameInstance* AIslandGameMode::GetQuarbeltGameInstance() const {
  auto* GI = Cast<UQuarbeltGameInstance>(UGameplayStatics::GetGameInstance(this));
  return IsValid(GI) ? GI : nullptr;
}

void AIslandGameMode::BeginPlay() {
  Super::BeginPlay();
  // This binding drives the whole cycle: without it neither the day nor the "DayEnd" hold would
  // ever end. The unique form keeps a repeated call from handling one expiry twice.
  if (AIslandGameState* GS = GetIslandGameState()) GS->OnTimerEnd.AddUniqueDynamic(this, &AIslandGameMode::OnTimerEnd);
  // The configured classes only switch the makers on; the makers are always the native ones.
  if (UClass* C = DeliveryFactoryClass.Get(); C && C->IsChildOf(UAbstractIslandTaskFactory::StaticClass()))
    DeliveryFactory = NewObject<UDefaultIslandDeliveryTaskFactory>(GetTransientPackage());
  if (UClass* C = TaskNameGeneratorClass.Get(); C && C->IsChildOf(UAbstractTaskNameGenerator::StaticClass()))
    TaskNameGenerator = NewObject<URandomTaskNameGenerator>(GetTransientPackage());
  // Must follow the creation of the makers, because without a factory the call returns and leaves
  // the task list as it was.
  GenerateNewDeliveryTasks();
  SetDinoGameMode(EGameModeQuarbelt::NORMAL);
}

// Replaces the day's tasks as a whole. A name set by the factory wins, and the generator only
// fills empty ones; without a generator they stay empty. Naming comes before SetTasks because the
// game state stores the tasks as they are handed over there.
void AIslandGameMode::GenerateNewDeliveryTasks() {
  AIslandGameState* GS = GetIslandGameState();
  UAbstractIslandTaskFactory* Factory = DeliveryFactory.Get();
  if (!GS || !IsValid(Factory)) return;
  std::vector<FDeliveryTask> Tasks = IDeliveryTaskFactory::Execute_GenerateDeliveryTaskBulk(Factory);
  if (UAbstractTaskNameGenerator* Names = TaskNameGenerator.Get(); IsValid(Names))
    for (FDeliveryTask& T : Tasks)
      if (T.Name.empty()) T.Name = ITaskNameGenerator::Execute_GenerateTaskName(Names, T);
  GS->SetTasks(Tasks);
}

void AIslandGameMode::InitGameState() {
  Super::InitGameState();
  if (AIslandGameState* GS = GetIslandGameState()) GS->ServerSetCachedMaxDayCount(MaxDayCount);
}

void AIslandGameMode::StartDayTimer(float Seconds) {
  if (AIslandGameState* GS = GetIslandGameState()) GS->ServerStartTimer(Seconds);
}

void AIslandGameMode::StartMatch() {
  Super::StartMatch();
  AIslandGameState* GS = GetIslandGameState();
  // Only players already in PlayerArray at this moment claim their saved reward here.
  if (GS)
    for (const auto& P : GS->PlayerArray)
      if (auto* IPS = Cast<AIslandPlayerState>(P.Get()); IsValid(IPS)) IPS->ServerClaimSavedReward();
  StartDayTimer(DuringDayTimer);
  if (UQuarbeltGameInstance* GI = GetQuarbeltGameInstance(); GI && GS) GS->ServerSetCachedDayCount(GI->GetTurnCount());
}

// The flag is not looked at, so any broadcast of the timer's end counts as an expiry.
void AIslandGameMode::OnTimerEnd(bool) {
  AIslandGameState* GS = GetIslandGameState();
  if (!GS) return;
  // Tested first because EndDay ignores a call made in "DayEnd"; this expiry has to lead on to the
  // minigame or the next day.
  if (GetMatchState() == AIslandGameState::DayEnd) {
    std::string WhyNot;
    const std::string Level = ChosenMiniGameLevel(WhyNot);
    if (Level.empty()) {
      StartNextDayWithoutMiniGame(WhyNot);
      return;
    }
    TravelToMap(Level);
    return;
  }
  if (HasMatchStarted()) EndDay();
}

UDataTable* AIslandGameMode::GetMiniGamesTable() const {
  UQuarbeltGameInstance* GI = GetQuarbeltGameInstance();
  UMiniGamesSubsystem* Catalogue = GI ? GI->GetSubsystem<UMiniGamesSubsystem>() : nullptr;
  UDataTable* Table = Catalogue ? Catalogue->miniGamesDataTable.Get() : nullptr;
  return IsValid(Table) ? Table : nullptr;
}

const FMiniGameStruct* AIslandGameMode::GetChosenMiniGameRow() const {
  UDataTable* Table = GetMiniGamesTable();
  if (!Table || ChosenMiniGameRowName.IsNone()) return nullptr;
  return Table->FindRow<FMiniGameStruct>(ChosenMiniGameRowName, "the island's next minigame", false);
}

// Walks from row to asset to level name to map, each step relying on the one before. An empty
// result means failure, and WhyNot is written only then. Checking that the map exists here lets
// the caller carry on with the island instead of starting a travel that has no target.
std::string AIslandGameMode::ChosenMiniGameLevel(std::string& WhyNot) const {
  const FMiniGameStruct* ChosenMiniGameRow = GetChosenMiniGameRow();
  if (!ChosenMiniGameRow) {
    WhyNot = "no minigame was chosen";
    return {};
  }
  const UMiniGameDataAsset* Asset = ChosenMiniGameRow->MinigameDataAsset.Get();
  if (!IsValid(Asset)) {
    WhyNot = "the chosen minigame has no data asset";
    return {};
  }
  std::string Level = Asset->level.ToSoftObjectPath().GetAssetName();
  if (Level.empty()) {
    WhyNot = "minigame '" + Asset->mapName + "' names no level";
    return {};
  }
  if (!FMapLoader::Exists(Level)) {
    WhyNot = "minigame '" + Asset->mapName + "' names level '" + Level + "', which does not exist";
    return {};
  }
  return Level;
}

void AIslandGameMode::StartNextDayWithoutMiniGame(const std::string& WhyNot) {
  // EndDay has already raised the turn count, so it is not raised again here. The count is of days
  // ended, hence the plus one: after the first day it is 1 and the log names day 2.
  const int32 Day = GetQuarbeltGameInstance() ? GetQuarbeltGameInstance()->GetTurnCount() + 1 : 0;
  QB_LOG(Island, Warning, "the day's minigame cannot be played ({}); the island goes on with day {}", WhyNot, Day);
  // Has to leave "DayEnd" before the new countdown ends; otherwise that expiry would take the
  // "DayEnd" branch again and the new day would never be counted.
  SetMatchState(MatchState::InProgress);
  std::vector<AActor*> Controllers;
  UGameplayStatics::GetAllActorsOfClass(this, APlayerController::StaticClass(), Controllers);
  // EndDay destroyed the pawns, so the players need new ones; a controller that still has a pawn
  // keeps it.
  for (AActor* A : Controllers)
    if (auto* PC = Cast<AIslandDinoPlayerController>(A); IsValid(PC) && !PC->GetPawn()) RestartPlayer(PC);
  GenerateNewDeliveryTasks();
  if (AIslandGameState* GS = GetIslandGameState()) {
    // Withdraws the minigame that EndDay announced, since it will not be played.
    GS->ServerSetMiniGame(nullptr);
    if (UQuarbeltGameInstance* GI = GetQuarbeltGameInstance()) GS->ServerSetCachedDayCount(GI->GetTurnCount());
  }
  StartDayTimer(DuringDayTimer);
}

void AIslandGameMode::EndDay() {
  UQuarbeltGameInstance* GI = GetQuarbeltGameInstance();
  if (!GI) return;
  // A debug key in "DayEnd" or after the last day must not count a day or start a travel.
  if (!IsMatchInProgress()) {
    QB_LOG(Island, Log, "no day is running (match state {}): the day end is ignored", GetMatchState().ToString());
    return;
  }
  // Counted before the comparison: with MaxDayCount 5, the day end that takes the count from 4 to
  // 5 ends the match, and no minigame follows it.
  GI->IncrementTurnCount();
  if (GI->GetTurnCount() >= MaxDayCount) {
    EndMatch();
    return;
  }
  // Comes after the increment, because the rotation index is derived from the new turn count, and
  // before the game state is told about the chosen row.
  ChooseNextMiniGame();
  DestroyPlayerPawns();
  SetMatchState(AIslandGameState::DayEnd);
  if (AIslandGameState* GS = GetIslandGameState()) {
    const FMiniGameStruct* Row = GetChosenMiniGameRow();
    GS->ServerSetMiniGame(Row ? Row->MinigameDataAsset.Get() : nullptr);
  }
  StartDayTimer(DayEndTimer);
}

void AIslandGameMode::ChooseNextMiniGame() {
  // Cleared first, so that every early return below leaves no choice rather than the previous
  // day's. ChosenMiniGameLevel then reports that no minigame was chosen.
  ChosenMiniGameRowName = FName();
  UDataTable* Table = GetMiniGamesTable();
  // The fixed row counts only if random choice is off and the table really holds it; otherwise the
  // rotation decides.
  if (!isRandomMiniGame && !rowMiniGame.IsNone() && Table &&
      Table->FindRow<FMiniGameStruct>(rowMiniGame, "the island's next minigame", false)) {
    ChosenMiniGameRowName = rowMiniGame;
    return;
  }
  UQuarbeltGameInstance* GI = GetQuarbeltGameInstance();
  if (!GI || !Table) return;
  if (GI->GetMiniGamesRotation().empty()) GI->GenerateMinigamesRotation();
  const std::vector<FName> Rotation = GI->GetMiniGamesRotation();
  const int32 N = int32(Rotation.size());
  if (N == 0) return;
  // Turn count 1 takes entry 0, and the rotation wraps: with 3 entries, turn count 4 gives (4 - 1)
  // % 3 = 0. A turn count of 0 gives -1, which the next line rejects.
  const int32 Index = (GI->GetTurnCount() - 1) % N;
  if (Index < 0 || Index >= N) return;
  if (Table->FindRow<FMiniGameStruct>(Rotation[size_t(Index)], "the island's next minigame", false))
    ChosenMiniGameRowName = Rotation[size_t(Index)];
}

// Only the pawns go. The controllers stay, which lets StartNextDayWithoutMiniGame restart the same
// players.
void AIslandGameMode::DestroyPlayerPawns() {
  std::vector<AActor*> Controllers;
  UGameplayStatics::GetAllActorsOfClass(this, APlayerController::StaticClass(), Controllers);
  for (AActor* A : Controllers)
    if (auto* PC = Cast<AIslandDinoPlayerController>(A); IsValid(PC))
      if (APawn* P = PC->GetPawn(); IsValid(P)) P->Destroy();
}

void AIslandGameMode::EndMatch() {
  Super::EndMatch();
  // The day's countdown stops with the match, silently: its end would count a day.
  if (AIslandGameState* GS = GetIslandGameState()) GS->ServerPauseTimer();
  DestroyPlayerPawns();
}

// A player whose state names a start gets the cached start of that name. With no island player
// state, no name or no match, the choice falls to RetrieveFreePlayerStart.
AActor* AIslandGameMode::ChoosePlayerStart_Implementation(AController* Player) {
  auto* PS = Player ? Cast<AIslandPlayerState>(Player->GetPlayerStateObject()) : nullptr;
  if (IsValid(PS) && !PS->GetPlayerStartName().IsNone())
    for (const auto& Start : CachedPlayerStarts)
      if (auto* IS = Cast<AIslandPlayerStart>(Start.Get()); IsValid(IS) && FName(IS->GetName()) == PS->GetPlayerStartName())
        return IS;
  return RetrieveFreePlayerStart(Player);
}

QB_IMPLEMENT_CLASS(AIslandGameMode, QB_PACKAGE_GAME, CLASS_None) {
  C.Property("DeliveryFactory", &ThisClass::DeliveryFactory, CPF_None);
  C.Property("TaskNameGenerator", &ThisClass::TaskNameGenerator, CPF_None);
  C.Property("DeliveryFactoryClass", &ThisClass::DeliveryFactoryClass, CPF_Edit);
  C.Property("TaskNameGeneratorClass", &ThisClass::TaskNameGeneratorClass, CPF_Edit);
  C.Property("isRandomMiniGame", &ThisClass::isRandomMiniGame, CPF_None);
  C.Property("rowMiniGame", &ThisClass::rowMiniGame, CPF_None);
  C.Property("DayEndTimer", &ThisClass::DayEndTimer, CPF_Edit);
  C.Property("DuringDayTimer", &ThisClass::DuringDayTimer, CPF_Edit);
  C.Property("MaxDayCount", &ThisClass::MaxDayCount, CPF_Edit);
  // Registered because a dynamic delegate finds its target by function name; the binding in
  // BeginPlay depends on it.
  C.Function("OnTimerEnd");
  C.Function("GenerateNewDeliveryTasks");
  C.Console("CmdDebugEndGame", &ThisClass::CmdDebugEndGame);
}
