/*
 * Fills the play widget with player boxes and runs the set-up countdown. Boxes come from two
 * sources, the players already listed when the widget initializes and later announcements from the
 * game state, and both end in AddPlayerBox, which filters repeats. The countdown is driven by its
 * tick once StartCountDown has given it a number.
 */
#include "quarbelt/minigames/MiniGameWidgets.h"

#include "quarbelt/minigames/MiniGameState.h"

void UMiniGamesWidget::NativeOnInitialized() {
  Super::NativeOnInitialized();
  UWorld* W = GetWorld();
  auto* GS = W ? Cast<AMiniGameState>(W->GetGameState()) : nullptr;
  // Without a minigame state the widget gets no boxes and subscribes to nothing; this runs once,
  // so the state must exist before the widget is created.
  if (!GS) return;
  for (ACustomPlayerState* PS : GS->GetCustomPlayerStates()) AddPlayerBox(PS);
  GS->OnPlayerStateAdd.AddUniqueDynamic(this, &ThisClass::OnInitPlayerBox);
}

void UMiniGamesWidget::OnInitPlayerBox(APlayerState* playerState) {
  if (auto* PS = Cast<ACustomPlayerState>(playerState); IsValid(PS)) AddPlayerBox(PS);
}

void UMiniGamesWidget::AddPlayerBox(ACustomPlayerState* PS) {
  // A player state may be announced again (a client hears of it more than
  // once); it keeps the one box it has.
  std::erase_if(BoxedPlayers, [](const auto& P) { return !P.IsValid(); });
  for (const auto& P : BoxedPlayers)
    if (P.Get() == PS) return;
  UWorld* W = GetWorld();
  if (!W || !PlayerInfoWidget) return;
  UUserWidget* Box = UUserWidget::CreateWidgetForLocalPlayer(*W, PlayerInfoWidget.Get());
  if (!Box) return;
  // Recorded only once the box exists, so a player whose box could not be made is tried again at
  // the next announcement.
  BoxedPlayers.emplace_back(PS);
  PlayerBoxes.push_back(Box);
  AddPlayerInfo_BP(Box, PS);
}

void UMiniGameCountdownWidget::StartCountDown(int32 First) {
  CurrentCountDownCounter = First;
  TimeElapsed = 0.f;
}

void UMiniGameCountdownWidget::NativeTick(float DeltaTime) {
  Super::NativeTick(DeltaTime);
  // At 0 the countdown is over and the tick goes idle. Started at 3, it announces 2, 1 and 0; the
  // 3 itself is not announced from here.
  if (CurrentCountDownCounter < 1) return;
  TimeElapsed += DeltaTime;
  if (!(TimeElapsed >= CountdownDurationSeconds)) return;
  --CurrentCountDownCounter;
  // With an interval of 1, 0.75 s plus a 0.5 s frame gives 1.25: one number goes by and 0.25 is
  // kept.
  TimeElapsed -= CountdownDurationSeconds;  // the remainder carries over
  OnDisplayCountDown(CurrentCountDownCounter);
}

QB_IMPLEMENT_CLASS(UMiniGamesWidget, QB_PACKAGE_GAME, CLASS_None) {
  C.Property("PlayerInfoWidget", &ThisClass::PlayerInfoWidget, CPF_Edit);
  C.Function("NativeOnInitialized");
  C.Function("OnInitPlayerBox");
  C.Function("AddPlayerInfo_BP", EFunctionKind::Event);
  C.Function("OnMinigameTimerUpdated", EFunctionKind::Event);
}

QB_IMPLEMENT_CLASS(UMiniGameCountdownWidget, QB_PACKAGE_GAME, CLASS_None) {
  constexpr uint32 ReadOnly = CPF_BlueprintVisible | CPF_BlueprintReadOnly;
  C.Property("CurrentCountDownCounter", &ThisClass::CurrentCountDownCounter, ReadOnly);
  C.Property("TimeElapsed", &ThisClass::TimeElapsed, ReadOnly);
  C.Property("CountdownDurationSeconds", &ThisClass::CountdownDurationSeconds, CPF_Edit | ReadOnly);
  C.Property("CountdownHitSound", &ThisClass::CountdownHitSound, CPF_Edit | ReadOnly);
  C.Property("CountdownFinishSound", &ThisClass::CountdownFinishSound, CPF_Edit | ReadOnly);
  C.Function("OnDisplayCountDown", EFunctionKind::Event);
}
