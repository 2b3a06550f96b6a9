/*
 * Fills the minigame's screens with messages, counts, scores and rankings. The HUD's constructor
 * names the widget class for each stage. The play screen gives each player's box a player state to
 * follow, and the box then refreshes itself from that state's delegates. The results screen
 * prefers the podium's ranking and uses the game state's player order until there is one. Text
 * blocks are tested for null before use, so a missing one just skips its update.
 */
#include "content/Blueprints/MiniGameHUDContentClasses.h"

#include <cmath>

#include "engine/gameframework/GameplayStatics.h"
#include "quarbelt/minigames/Podium.h"

void UWBP_MiniGameBanner::NativeOnInitialized() {
  Super::NativeOnInitialized();
  if (MessageText) MessageText->SetText(FText::FromString(GetMessage()));
}

void UWBP_MiniGameCountdown::OnDisplayCountDown(int32 N) {
  // A count of 3 shows "3"; zero or less shows "GO!", and the same test picks the finishing sound
  // below.
  if (CountText) CountText->SetText(FText::FromString(N > 0 ? std::to_string(N) : std::string("GO!")));
  USoundBase* Sound = N > 0 ? CountdownHitSound.Get() : CountdownFinishSound.Get();
  if (Sound) UGameplayStatics::PlaySound2D(this, Sound);
}

void UWBP_MiniGamePlayerBox::Follow(ACustomPlayerState* PS) {
  // The old player is let go first, or a reused box would go on showing that player's changes too.
  // Following null stops after this and leaves the last text in place.
  if (ACustomPlayerState* Old = Followed.Get()) {
    Old->OnPlayerName.RemoveAll(this);
    Old->OnScoreUpdate.RemoveAll(this);
  }
  Followed = PS;
  if (!PS) return;
  auto ShowName = [this](std::string Name) {
    if (NameText) NameText->SetText(FText::FromString(std::move(Name)));
  };
  auto ShowScore = [this](float Score) {
    // NaN and infinity have no integer value, so they show as 0. The fraction is cut off, not
    // rounded: 12.9 shows as 12.
    if (ScoreText) ScoreText->SetText(FText::FromString(std::to_string(std::isfinite(Score) ? int64(Score) : 0)));
  };
  // Shown once by hand, so the box isn't blank until the next broadcast.
  ShowName(PS->GetPlayerName());
  ShowScore(PS->GetPlayerScore());
  // Bound with this box as the owner, which is what lets RemoveAll(this) find the binding when the
  // box changes player.
  PS->OnPlayerName.AddWeakLambda(this, ShowName);
  PS->OnScoreUpdate.AddWeakLambda(this, ShowScore);
}

UWBP_MiniGamePlay::UWBP_MiniGamePlay() { PlayerInfoWidget = UWBP_MiniGamePlayerBox::StaticClass(); }

void UWBP_MiniGamePlay::AddPlayerInfo_BP(UUserWidget* Box, ACustomPlayerState* PS) {
  if (auto* B = Cast<UWBP_MiniGamePlayerBox>(Box)) B->Follow(PS);
  // A box of another class is still listed; it just follows nobody.
  if (PlayerList) PlayerList->AddChildToVerticalBox(Box);
}

void UWBP_MiniGamePlay::OnMinigameTimerUpdated(float Seconds) {
  if (!TimerText) return;
  // Rounding up keeps 1 on screen through the last second: 0.2 shows as 1. The clamp limits the
  // display to 3600, and the finite test comes first because a clamp doesn't stop NaN.
  const int32 Left = std::isfinite(Seconds) ? int32(std::ceil(std::clamp(Seconds, 0.f, 3600.f))) : 0;
  TimerText->SetText(FText::FromString(std::to_string(Left)));
}

void UWBP_MiniGameResults::BindWidgets() {
  for (int32 i = 0; i < NumPanels; ++i) BindWidget(Panels[i], FName("Panel" + std::to_string(i)));
}

void UWBP_MiniGameResults::NativeConstruct() {
  Super::NativeConstruct();
  auto* P = Cast<APodium>(UGameplayStatics::GetActorOfClass(this, APodium::StaticClass()));
  if (P) {
    // Stays subscribed even when a ranking exists already, so a later update refills the panels.
    P->OnDinosUpdated.AddWeakLambda(this, [this](const std::vector<AQuarbeltCharacter*>& D) { ShowRanking(D); });
    std::vector<AQuarbeltCharacter*> Ranked;
    for (const auto& D : P->GetDinos()) Ranked.push_back(D.Get());
    if (!Ranked.empty()) return ShowRanking(Ranked);
  }
  // No ranking yet: the players in the order the game state has them.
  UWorld* W = GetWorld();
  auto* GS = W ? Cast<ACustomGameState>(W->GetGameState()) : nullptr;
  auto Players = GS ? GS->GetCustomPlayerStates() : std::vector<ACustomPlayerState*>{};
  // Panels beyond the player count get a null player but still their place: with two players, the
  // third panel gets null and 3.
  for (int32 i = 0; i < NumPanels; ++i)
    if (Panels[i]) Panels[i]->Init(i < int32(Players.size()) ? Players[size_t(i)] : nullptr, i + 1);
}

void UWBP_MiniGameResults::ShowRanking(const std::vector<AQuarbeltCharacter*>& Dinos) {
  for (int32 i = 0; i < NumPanels; ++i) {
    if (!Panels[i]) continue;
    // The index is the rank, so a missing or invalid dinosaur leaves its own panel without a
    // player and doesn't move the others up.
    AQuarbeltCharacter* C = i < int32(Dinos.size()) ? Dinos[size_t(i)] : nullptr;
    Panels[i]->Init(IsValid(C) ? C->GetPlayerState<ACustomPlayerState>() : nullptr, i + 1);
  }
}

ABP_MiniGameHUD::ABP_MiniGameHUD() {
  MainWidget = UWBP_MiniGamePlay::StaticClass();
  RewardsWidget = UWBP_MiniGameResults::StaticClass();
  StopWidget = UWBP_MiniGameStop::StaticClass();
  ReadyWidgetClass = UWBP_MiniGameReady::StaticClass();
  MinigameCountdownWidgetClass = UWBP_MiniGameCountdown::StaticClass();
}

QB_IMPLEMENT_CLASS_NAMED(UWBP_MiniGameBanner, "WBP_MiniGameBanner", QB_PACKAGE_BLUEPRINTS, CLASS_None) {}
QB_IMPLEMENT_CLASS_NAMED(UWBP_MiniGameReady, "WBP_MiniGameReady", QB_PACKAGE_BLUEPRINTS, CLASS_None) {}
QB_IMPLEMENT_CLASS_NAMED(UWBP_MiniGameCountdown, "WBP_MiniGameCountdown", QB_PACKAGE_BLUEPRINTS, CLASS_None) {}
QB_IMPLEMENT_CLASS_NAMED(UWBP_MiniGamePlayerBox, "WBP_MiniGamePlayerBox", QB_PACKAGE_BLUEPRINTS, CLASS_None) {}
QB_IMPLEMENT_CLASS_NAMED(UWBP_MiniGamePlay, "WBP_MiniGamePlay", QB_PACKAGE_BLUEPRINTS, CLASS_None) {}
QB_IMPLEMENT_CLASS_NAMED(UWBP_MiniGameStop, "WBP_MiniGameStop", QB_PACKAGE_BLUEPRINTS, CLASS_None) {}
QB_IMPLEMENT_CLASS_NAMED(UWBP_MiniGameResults, "WBP_MiniGameResults", QB_PACKAGE_BLUEPRINTS, CLASS_None) {}
QB_IMPLEMENT_CLASS_NAMED(ABP_MiniGameHUD, "BP_MiniGameHUD", QB_PACKAGE_BLUEPRINTS, CLASS_None) {}
