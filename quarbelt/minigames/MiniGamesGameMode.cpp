/*
 * Runs a minigame on the server as a chain of timed steps. StartStepTimer starts a countdown on
 * the game state, whose end calls OnTimerEnd, which reads the current step and moves to the next
 * one. StopPlayer closes play and GameIsOver opens the results; there the podium ranks the players
 * and calls back into SetPlayerReward. When the results countdown ends, MiniGameChangeScene
 * travels away. The step itself lives in the game state, so this class keeps no copy of it.
 */
#include "quarbelt/minigames/MiniGamesGameMode.h"

#include "quarbelt/minigames/Podium.h"

#include "engine/gameframework/GameplayStatics.h"
#include "quarbelt/framework/modes/CustomPlayerState.h"
#include "quarbelt/framework/dinosaur/QuarbeltCharacter.h"
#include "quarbelt/framework/QuarbeltIslandSettings.h"
#include "quarbelt/minigames/DefaultRewardFactory.h"

void AMiniGamesGameMode::BeginPlay() {
  Super::BeginPlay();
  UWorld* W = GetWorld();
  MiniGameState = W ? Cast<AMiniGameState>(W->GetGameState()) : nullptr;
  if (!MiniGameState) return;
  // Bound before the first countdown starts, so its end cannot be missed.
  MiniGameState->OnTimerEnd.AddUniqueDynamic(this, &ThisClass::OnTimerEnd);
  StartStepTimer(waitingTimer);
}

// Copies the mode's durations into the replicated game state, because clients have no game mode to
// read them from.
void AMiniGamesGameMode::InitGameState() {
  Super::InitGameState();
  UWorld* W = GetWorld();
  auto* GS = W ? Cast<AMiniGameState>(W->GetGameState()) : nullptr;
  if (!GS) return;
  GS->CachedWaitingTimer = waitingTimer;
  GS->CachedSetupTimer = setupTimer;
  GS->CachedResultTimer = resultTimer;
  GS->CachedGameTimer = gameTimer;
  GS->CachedStopTimer = stopTime;
}

// The match starts as soon as the engine asks, whatever the number of players.
bool AMiniGamesGameMode::ReadyToStartMatch() {
  // The match may be asked for before BeginPlay has cached the state, so it is looked up here as
  // well.
  if (!MiniGameState) {
    UWorld* W = GetWorld();
    MiniGameState = W ? Cast<AMiniGameState>(W->GetGameState()) : nullptr;
  }
  return true;
}

void AMiniGamesGameMode::StartStepTimer(float Seconds) {
  if (MiniGameState && MiniGameState->HasAuthority()) MiniGameState->ServerStartTimer(Seconds);
}

void AMiniGamesGameMode::DebugStartMiniGame() {
  // Accepted in WAITING alone, so a second press cannot cut short the set-up or the play.
  if (!MiniGameState || MiniGameState->GetGameStep() != EGameStep::WAITING || !MiniGameState->HasAuthority()) return;
  MiniGameState->ServerStopTimer();
}

// The flag is ignored: the current step alone decides what comes next. Each case sets the new step
// before starting its countdown, so the next end is read against the right step.
void AMiniGamesGameMode::OnTimerEnd(bool) {
  if (!MiniGameState) return;
  switch (MiniGameState->GetGameStep()) {
    case EGameStep::WAITING:
      MiniGameState->SetGameStep(EGameStep::SETUP);
      if (setupTimer > 0.f) StartStepTimer(setupTimer);
      return;
    case EGameStep::SETUP:
      MiniGameState->SetGameStep(EGameStep::IN_GAME);
      // With a duration of 0 or less no countdown runs, and play lasts until StopPlayer is called
      // from elsewhere.
      if (gameTimer > 0.f) StartStepTimer(gameTimer);
      return;
    case EGameStep::IN_GAME:
      StopPlayer();
      return;
    case EGameStep::END_GAME:
      GameIsOver();
      return;
    case EGameStep::FINISH:
      MiniGameChangeScene();
      return;
  }
}

void AMiniGamesGameMode::StopPlayer() {
  if (!MiniGameState) return;
  UGameplayStatics::PlaySound2D(this, FinishSound.Get(), 1.f, 1.f, 0.f);
  // Broadcast while the step is still IN_GAME, so AcceptsPlayerScores holds for listeners; it
  // turns false once END_GAME is set below.
  OnStopPlayer.Broadcast();
  if (!MiniGameState->HasAuthority()) return;
  MiniGameState->SetGameStep(EGameStep::END_GAME);
  StartStepTimer(stopTime);
}

void AMiniGamesGameMode::GameIsOver() {
  if (!MiniGameState) return;
  // The podium ranks the players and then asks for the rewards; a level
  // without one ranks nobody, so nobody is rewarded.
  UWorld* W = GetWorld();
  auto Podiums = W ? W->GetActorsOfClass<APodium>() : std::vector<APodium*>{};
  podium = Podiums.empty() ? nullptr : Podiums.front();
  if (podium) {
    // Must be bound before OnEndMiniGame is broadcast: that broadcast makes the podium rank, and
    // the podium asks for the rewards during the same call. The unique binding keeps a repeated
    // call from adding a second one.
    podium->OnCharactereSetByScore.AddUniqueDynamic(this, &ThisClass::SetPlayerReward);
  } else {
    QB_LOG(MiniGame, Warning, "{}: the level has no podium, so nobody is ranked or rewarded", GetName());
  }
  OnEndMiniGame.Broadcast();
  if (!MiniGameState->HasAuthority()) return;
  // Set after the broadcast, so the ranking and the rewards are done by the time listeners hear of
  // FINISH.
  MiniGameState->SetGameStep(EGameStep::FINISH);
  StartStepTimer(resultTimer);
}

float AMiniGamesGameMode::GetCharacterScore(const AQuarbeltCharacter* Character) {
  auto* PS = Character ? Character->GetPlayerState<ACustomPlayerState>() : nullptr;
  return PS ? PS->GetPlayerScore() : 0.f;
}

// Scores 3, 7, 5 become 7, 3, 5 after the first pass and 7, 5, 3 after the second. Ties may change
// places: for A=3, B=3, C=5 the swap of A and C gives C, B, A.
std::vector<AQuarbeltCharacter*> AMiniGamesGameMode::GetWinerByScore(std::vector<AQuarbeltCharacter*> List) {
  for (size_t i = 0; i < List.size(); ++i)
    for (size_t j = i + 1; j < List.size(); ++j)
      if (GetCharacterScore(List[j]) > GetCharacterScore(List[i])) std::swap(List[i], List[j]);
  return List;
}

std::vector<AQuarbeltCharacter*> AMiniGamesGameMode::GetPlayerCharacters() const {
  std::vector<AQuarbeltCharacter*> Out;
  UWorld* W = GetWorld();
  auto* GS = W ? Cast<ACustomGameState>(W->GetGameState()) : nullptr;
  if (!GS) return Out;
  // Players without a dinosaur pawn are left out, so an index here is not an index into the player
  // list.
  for (ACustomPlayerState* PS : GS->GetCustomPlayerStates())
    if (auto* C = Cast<AQuarbeltCharacter>(PS->GetPawn()); IsValid(C)) Out.push_back(C);
  return Out;
}

// Empty until SetPlayerReward has copied the podium's order.
std::vector<AQuarbeltCharacter*> AMiniGamesGameMode::GetRankedCharacters() const {
  std::vector<AQuarbeltCharacter*> Out;
  for (const auto& C : RankedCharacters) Out.push_back(C.Get());
  return Out;
}

void AMiniGamesGameMode::SetPlayerReward() {
  APodium* P = podium.Get();
  // An empty podium returns before the flag is set, so a later call can still give the rewards.
  if (bRewardsGiven || !IsValid(P) || P->GetDinos().empty()) return;
  RankedCharacters.assign(P->GetDinos().begin(), P->GetDinos().end());
  bRewardsGiven = true;
  int32 Kinds = RewardTableSize;
  const int32 Ranked = std::min(int32(RankedCharacters.size()), RewardTableSize);
  // The total follows the rank, while Kinds falls only when a reward is written. If the second of
  // three has no player state, the first gets Kinds 4 and total 10, and the third gets Kinds 3 and
  // total 5.
  for (int32 i = 0; i < Ranked; ++i) {
    AQuarbeltCharacter* C = RankedCharacters[i].Get();
    auto* PS = C ? C->GetPlayerState<ACustomPlayerState>() : nullptr;
    if (!PS) continue;  // the rank is used up, the kinds are not
    // The data is copied, changed and stored whole, so its other fields survive; listeners are
    // told after the store.
    FIslandPlayerDTO Data = PS->GetIslandData();
    Data.Reward = UDefaultRewardFactory::GenerateSingleReward(Kinds, RewardTotals[i]);
    PS->SetIslandData(Data);
    PS->OnIslandDataUpdated.Broadcast(PS->GetIslandData());
    --Kinds;
  }
}

void AMiniGamesGameMode::MiniGameChangeScene() {
  UWorld* W = GetWorld();
  auto* GI = W ? Cast<UQuarbeltGameInstance>(W->GetGameInstance()) : nullptr;
  if (!GI) return;
  const UQuarbeltIslandSettings* Settings = GetDefault<UQuarbeltIslandSettings>();
  std::string Level;
  if (GI->GetDinoGameMode() == EGameModeQuarbelt::ARCADE) {
    // The literal is a fallback, replaced when the settings name a level.
    Level = "Lobby_Lvl";
    if (std::string N = Settings ? Settings->LobbyLevel.ToSoftObjectPath().GetAssetName() : ""; !N.empty()) Level = N;
  } else if (GI->GetDinoGameMode() == EGameModeQuarbelt::NORMAL) {
    Level = "MainIsland_Lvl";
    if (std::string N = Settings ? Settings->IslandLevel.ToSoftObjectPath().GetAssetName() : ""; !N.empty()) Level = N;
  }
  TravelToMap(Level);
}

QB_IMPLEMENT_CLASS(AMiniGamesGameMode, QB_PACKAGE_GAME, CLASS_None) {
  constexpr uint32 Defaults = CPF_Edit | CPF_BlueprintVisible;
  C.Property("OnStopPlayer", &ThisClass::OnStopPlayer, CPF_BlueprintAssignable);
  C.Property("OnEndMiniGame", &ThisClass::OnEndMiniGame, CPF_BlueprintAssignable);
  C.Property("FinishSound", &ThisClass::FinishSound, Defaults);
  C.Property("waitingTimer", &ThisClass::waitingTimer, Defaults);
  C.Property("setupTimer", &ThisClass::setupTimer, Defaults);
  C.Property("resultTimer", &ThisClass::resultTimer, Defaults);
  C.Property("gameTimer", &ThisClass::gameTimer, Defaults);
  C.Property("stopTime", &ThisClass::stopTime, Defaults);
  C.Property("bScoresComputedOnServer", &ThisClass::bScoresComputedOnServer, Defaults);
  C.Property("MiniGameState", &ThisClass::MiniGameState, CPF_None);
  C.Property("rewardFactory", &ThisClass::rewardFactory, CPF_None);
  C.Function("DebugStartMiniGame").Callable();
  C.Function("GameIsOver").Callable();
  C.Function("MiniGameChangeScene").Callable();
  // OnTimerEnd and SetPlayerReward are the targets of the dynamic bindings made in BeginPlay and
  // GameIsOver.
  C.Function("OnTimerEnd");
  C.Function("SetPlayerReward");
  C.Function("StopPlayer").Callable();
  C.Function("GetWinerByScore").Callable();
}
