/*
 * Shows a player the screen that fits the current step of a minigame. BeginPlay, and then Tick
 * until it succeeds, binds the HUD to the game state; from there GameStepChange drives the
 * screens. Each step other than WAITING clears the viewport before its own widget goes up:
 * countdown, main widget, stop screen or rewards. The main widget also listens to the game state's
 * timer and is unhooked at the next such step. AGlaglaSkiHUD adds a speed bar to the main widget.
 */
#include "quarbelt/minigames/MiniGameHUD.h"

AMiniGameHUD::AMiniGameHUD() { PrimaryActorTick.bCanEverTick = true; }

AMiniGameState* AMiniGameHUD::GetMiniGameState() const {
  UWorld* W = GetWorld();
  return W ? Cast<AMiniGameState>(W->GetGameState()) : nullptr;
}

// Null stands for a missing class, one that does not derive from Base, or a HUD without a player
// controller, so callers can simply test the result.
UUserWidget* AMiniGameHUD::CreateFor(UClass* Class, UClass* Base) const {
  APlayerController* PC = GetOwningPlayerController();
  if (!Class || !Class->IsChildOf(Base) || !PC) return nullptr;
  return UUserWidget::CreateWidgetInstance(*PC, Class);
}

void AMiniGameHUD::BeginPlay() {
  Super::BeginPlay();
  BindToGameState();
}

void AMiniGameHUD::Tick(float DeltaSeconds) {
  Super::Tick(DeltaSeconds);
  // On a client the game state can arrive after BeginPlay, so the binding is retried until it is
  // made.
  if (!bBoundToGameState) BindToGameState();
}

bool AMiniGameHUD::BindToGameState() {
  AMiniGameState* GS = GetMiniGameState();
  if (!IsValid(GS)) return false;
  bBoundToGameState = true;
  GS->OnGameStepUpdate.AddUniqueDynamic(this, &ThisClass::GameStepChange);
  // A HUD that begins in a later step shows nothing until the next change.
  if (GS->GetGameStep() != EGameStep::WAITING) return true;
  ReadyWidget = CreateFor(ReadyWidgetClass.Get(), UUserWidget::StaticClass());
  if (ReadyWidget) ReadyWidget->AddToViewport(0);
  return true;
}

// Must run while widget still points to the old main widget; once DisplayMainWidget() replaces it,
// the old timer binding can no longer be reached from here.
void AMiniGameHUD::ReleaseMainWidget() {
  UMiniGamesWidget* W = widget.Get();
  AMiniGameState* GS = GetMiniGameState();
  if (W && GS) GS->OnTimerUpdated.RemoveDynamic(W, &UMiniGamesWidget::OnMinigameTimerUpdated);
}

void AMiniGameHUD::GameStepChange(EGameStep Step) {
  // WAITING clears nothing, so the ready screen stays up.
  if (Step != EGameStep::WAITING) {
    UWidgetLayoutLibrary::RemoveAllWidgets(this);
    ReleaseMainWidget();
  }
  switch (Step) {
    case EGameStep::SETUP:
      DisplaySetupCountdown();
      break;
    case EGameStep::IN_GAME:
      if (IsValid(CountdownWidget.Get())) CountdownWidget->RemoveFromViewport();
      CountdownWidget = nullptr;
      DisplayMainWidget();
      break;
    case EGameStep::END_GAME:
      // Without a usable class the step ends here, with the viewport already cleared above.
      if (!StopWidget || !StopWidget->IsChildOf(UUserWidget::StaticClass())) break;
      if (widget) widget->RemoveFromViewport();
      if (!GetOwningPlayerController()) break;  // nothing is made; the reference stays
      StopPlayerWidget = CreateFor(StopWidget.Get(), UUserWidget::StaticClass());
      if (StopPlayerWidget) StopPlayerWidget->AddToViewport(0);
      break;
    case EGameStep::FINISH:
      if (!RewardsWidget || !RewardsWidget->IsChildOf(UUserWidget::StaticClass())) break;
      if (StopPlayerWidget) StopPlayerWidget->RemoveFromViewport();
      if (!GetOwningPlayerController()) break;
      ActualRewardswidget = CreateFor(RewardsWidget.Get(), UUserWidget::StaticClass());
      if (ActualRewardswidget) ActualRewardswidget->AddToViewport(0);
      break;
    case EGameStep::WAITING:
      break;
  }
}

void AMiniGameHUD::DisplaySetupCountdown() {
  AMiniGameState* GS = GetMiniGameState();
  UClass* Class = MinigameCountdownWidgetClass.Get();
  if (!Class || !IsValid(GS)) return;
  CountdownWidget = Cast<UMiniGameCountdownWidget>(CreateFor(Class, UMiniGameCountdownWidget::StaticClass()));
  if (!IsValid(CountdownWidget.Get())) return;
  // 4 for the default 5 s: the last second is the play's "go".
  const float First = GS->GetCachedSetupTimer() - 1.f;
  // The conversion truncates: a setup time of 3.5 s starts the count at 2. The clamp is needed
  // because converting a float outside the int32 range is undefined; a NaN or infinite time gives
  // 0.
  const int32 Number = std::isfinite(First) ? int32(std::clamp(First, -1.e6f, 1.e6f)) : 0;
  CountdownWidget->StartCountDown(Number);
  CountdownWidget->OnDisplayCountDown(Number);
  CountdownWidget->AddToViewport(0);
}

void AMiniGameHUD::DisplayMainWidget() {
  if (MainWidget && MainWidget->IsChildOf(UUserWidget::StaticClass()) && GetOwningPlayerController()) {
    // A class that is a UUserWidget but not a UMiniGamesWidget makes the cast null, and then
    // nothing is shown or bound to the timer.
    widget = Cast<UMiniGamesWidget>(CreateFor(MainWidget.Get(), UUserWidget::StaticClass()));
    if (widget) widget->AddToViewport(0);
  }
  AMiniGameState* GS = GetMiniGameState();
  if (GS && widget) GS->OnTimerUpdated.AddUniqueDynamic(widget.Get(), &UMiniGamesWidget::OnMinigameTimerUpdated);
}

void AMiniGameHUD::Destroyed() {
  if (ActualRewardswidget) ActualRewardswidget->RemoveFromViewport();
  Super::Destroyed();
}

// The bar is kept in no member; RemoveAllWidgets() takes it down at the next step other than
// WAITING.
void AGlaglaSkiHUD::DisplayMainWidget() {
  Super::DisplayMainWidget();
  if (!speedBarClass || !GetOwningPlayerController()) return;
  if (UUserWidget* Bar = CreateFor(speedBarClass.Get(), UUserWidget::StaticClass())) Bar->AddToViewport(0);
}

// The CPF_Edit entries are the widget classes to choose; the CPF_None ones are the instances made
// from them in play.
QB_IMPLEMENT_CLASS(AMiniGameHUD, QB_PACKAGE_GAME, CLASS_None) {
  C.Property("MainWidget", &ThisClass::MainWidget, CPF_Edit);
  C.Property("RewardsWidget", &ThisClass::RewardsWidget, CPF_Edit);
  C.Property("StopWidget", &ThisClass::StopWidget, CPF_Edit);
  C.Property("ReadyWidgetClass", &ThisClass::ReadyWidgetClass, CPF_Edit);
  C.Property("MinigameCountdownWidgetClass", &ThisClass::MinigameCountdownWidgetClass, CPF_Edit);
  C.Property("widget", &ThisClass::widget, CPF_None);
  C.Property("ActualRewardswidget", &ThisClass::ActualRewardswidget, CPF_None);
  C.Property("StopPlayerWidget", &ThisClass::StopPlayerWidget, CPF_None);
  C.Property("ReadyWidget", &ThisClass::ReadyWidget, CPF_None);
  C.Property("CountdownWidget", &ThisClass::CountdownWidget, CPF_None);
  C.Function("GameStepChange");
}

QB_IMPLEMENT_CLASS(AGlaglaSkiHUD, QB_PACKAGE_GAME, CLASS_None) {
  C.Property("speedBarClass", &ThisClass::speedBarClass, CPF_Edit);
}
