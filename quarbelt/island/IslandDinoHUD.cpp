/*
 * Creates the island's windows on request and holds a pointer to each, so a later open or close
 * acts on the one held. Tick retries BindWidgets until both states and the main widget exist, then
 * returns at once. The opening methods put a window on screen, connect its events and return it to
 * the controller, which looks after the cursor and the input mode. Closing takes a window off the
 * screen but leaves its pointer set.
 */
#include "quarbelt/island/IslandDinoHUD.h"

#include "engine/ui/UserWidget.h"
#include "engine/world/World.h"
#include "quarbelt/island/CinematicEndActor.h"
#include "quarbelt/island/IslandGameState.h"
#include "quarbelt/island/IslandPlayerState.h"

// The main widget is bound from Tick, so without ticking it would never appear.
AIslandDinoHUD::AIslandDinoHUD() { PrimaryActorTick.bCanEverTick = true; }

// The callers cast the result, and a cast passes null on, so one check there covers an unset
// class, an unfitting class and a missing world.
UUserWidget* AIslandDinoHUD::CreateForWorld(UClass* Class, UClass* Base) const {
  UWorld* W = GetWorld();
  if (!Class || !Class->IsChildOf(Base) || !W) return nullptr;
  return UUserWidget::CreateWidgetForLocalPlayer(*W, Class);
}

void AIslandDinoHUD::Tick(float) {
  // The binding is all the HUD does each frame; nothing else ticks here.
  if (IsMainWidgetBound) return;
  APlayerController* PC = GetOwningPlayerController();
  UWorld* W = GetWorld();
  // A state that is absent or of another type arrives as null, which BindWidgets takes as not
  // ready yet.
  BindWidgets(PC ? Cast<AIslandPlayerState>(PC->GetPlayerState()) : nullptr,
              W ? Cast<AIslandGameState>(W->GetGameState()) : nullptr);
}

void AIslandDinoHUD::BindWidgets(AIslandPlayerState* PlayerState, AIslandGameState* GameState) {
  if (!IsValid(PlayerState) || !IsValid(GameState)) return;
  if (!IsValid(MainWidget.Get())) {
    MainWidget = Cast<UIslandMainWidget>(CreateForWorld(MainWidgetClass.Get(), UIslandMainWidget::StaticClass()));
    if (UIslandMainWidget* W = MainWidget.Get()) W->AddToViewport(0);
  }
  UIslandMainWidget* W = MainWidget.Get();
  // Without a main widget there is nothing bound: the next frame tries again.
  if (!IsValid(W)) return;
  W->BindToPlayerState(PlayerState);
  GameState->OnTimerUpdated.AddUniqueDynamic(W, &UIslandMainWidget::OnMinigameTimerUpdated);
  W->InitWidget(PlayerState);
  // Set last, so the early returns above leave Tick polling. Once set, the binding is not made
  // again for this HUD.
  IsMainWidgetBound = true;
}

UIslandDeliveryTasksWidget* AIslandDinoHUD::OpenTasksWindow() {
  // The window before is taken off the screen, not closed.
  if (UIslandDeliveryTasksWidget* Old = IslandDeliveryTasksWidget.Get(); IsValid(Old)) Old->RemoveFromParent();
  IslandDeliveryTasksWidget = Cast<UIslandDeliveryTasksWidget>(
      CreateForWorld(IslandDeliveryTasksWidgetClass.Get(), UIslandDeliveryTasksWidget::StaticClass()));
  UIslandDeliveryTasksWidget* Window = IslandDeliveryTasksWidget.Get();
  // The old pointer has already been overwritten here, so after a failed creation no window is
  // held and CloseTasksWindow does nothing.
  if (!Window) return nullptr;
  Window->AddToViewport(0);
  // The HUD's own handler is empty; the controller adds a second one to the same event, which
  // restores the game input.
  Window->OnWidgetClosed.AddUniqueDynamic(this, &AIslandDinoHUD::OnDeliveryTaskClosed);
  APlayerController* PC = GetOwningPlayerController();
  auto* PS = PC ? Cast<AIslandPlayerState>(PC->GetPlayerState()) : nullptr;
  // The window is still shown and returned without a player state, but it then gets neither the
  // present stock nor later changes.
  if (!IsValid(PS)) return Window;
  PS->OnResourceChanged.AddUniqueDynamic(Window, &UIslandDeliveryTasksWidget::OnResourceCountUpdate);
  // The window starts with the player's stock as it is now.
  for (const FResourceCount& Count : PS->GetResourceCounts()) Window->OnResourceCountUpdate(Count);
  return Window;
}

// The broadcast is what lets the controller take back the game input, and it comes after the
// window has left the screen. The pointer stays set, so another call broadcasts again and
// listeners must cope with a window that is already closed.
void AIslandDinoHUD::CloseTasksWindow() {
  UIslandDeliveryTasksWidget* Window = IslandDeliveryTasksWidget.Get();
  if (!IsValid(Window)) return;
  Window->RemoveFromParent();
  Window->OnWidgetClosed.Broadcast();
}

UTutorialWidget* AIslandDinoHUD::OpenTutorialWindow() {
  if (UTutorialWidget* Old = TutorialWidget.Get(); IsValid(Old)) Old->RemoveFromParent();
  UClass* Class = TutorialWidgetClass.Get();
  APlayerController* PC = GetOwningPlayerController();
  // Made for the owning controller instead of through CreateForWorld, so the class check is
  // repeated here and a missing controller also gives null.
  TutorialWidget = Class && Class->IsChildOf(UTutorialWidget::StaticClass()) && PC
                       ? Cast<UTutorialWidget>(UUserWidget::CreateWidgetInstance(*PC, Class))
                       : nullptr;
  UTutorialWidget* Window = TutorialWidget.Get();
  if (!Window) return nullptr;
  Window->AddToViewport(0);
  Window->OnClosed.AddUniqueDynamic(this, &AIslandDinoHUD::OnTutorialWidgetClosed);
  return Window;
}

void AIslandDinoHUD::CloseTutorialWindow() { OnTutorialWidgetClosed(); }

// Bound to the window's OnClosed and also called directly to close it. It must not broadcast
// OnClosed itself, because that would call it again.
void AIslandDinoHUD::OnTutorialWidgetClosed() {
  if (UTutorialWidget* Window = TutorialWidget.Get(); IsValid(Window)) Window->RemoveFromParent();
}

void AIslandDinoHUD::CreateWidgetTutoMiniGame(UMiniGameDataAsset* MiniGameDataAsset) {
  if (UIslandMainWidget* W = MainWidget.Get(); IsValid(W)) W->RemoveFromParent();
  CloseTasksWindow();
  // Checked after the clearing above, so a repeated call still takes the island's widgets away but
  // makes no second explanation.
  if (IsValid(TutoMiniGame.Get())) return;
  TutoMiniGame = Cast<UTutoMiniGameWidget>(CreateForWorld(TutoMiniGameClass.Get(), UTutoMiniGameWidget::StaticClass()));
  UTutoMiniGameWidget* W = TutoMiniGame.Get();
  if (!W) return;
  W->AddToViewport(0);
  // Assigned before the refresh so that the refresh can already see it.
  W->MiniGameDataAsset = MiniGameDataAsset;
  W->RefreshValue();
}

void AIslandDinoHUD::CreateEndGameWidget(ACinematicEndActor* cinematicActor) {
  // While the end widget is held a further call changes nothing, so the actor given first stays in
  // place.
  if (IsValid(EndGameWidget.Get())) return;
  EndGameWidget =
      Cast<UEndGameCinematicWidget>(CreateForWorld(EndGameWidgetClass.Get(), UEndGameCinematicWidget::StaticClass()));
  UEndGameCinematicWidget* W = EndGameWidget.Get();
  if (!W) return;
  W->AddToViewport(0);
  W->cinematicEndActor = cinematicActor;
  W->Refresh();
  W->RegisterEvent();
}

void AIslandDinoHUD::Destroyed() {
  Super::Destroyed();
  if (UIslandMainWidget* W = MainWidget.Get(); IsValid(W)) W->RemoveFromParent();
  // This also broadcasts the window's close, so its listeners are called while the HUD is being
  // torn down.
  CloseTasksWindow();
}

QB_IMPLEMENT_CLASS(AIslandDinoHUD, QB_PACKAGE_GAME, CLASS_None) {
  // The widget classes are open to the editor and Blueprint, while the pointers to live widgets
  // carry no flags and show in neither.
  constexpr uint32 ClassDefault = CPF_Edit | CPF_BlueprintVisible;
  C.Property("MainWidget", &ThisClass::MainWidget, CPF_None);
  C.Property("MainWidgetClass", &ThisClass::MainWidgetClass, ClassDefault);
  C.Property("IslandDeliveryTasksWidget", &ThisClass::IslandDeliveryTasksWidget, CPF_None);
  C.Property("TutorialWidget", &ThisClass::TutorialWidget, CPF_None);
  C.Property("IslandDeliveryTasksWidgetClass", &ThisClass::IslandDeliveryTasksWidgetClass, ClassDefault);
  C.Property("TutoMiniGameClass", &ThisClass::TutoMiniGameClass, ClassDefault);
  C.Property("TutoMiniGame", &ThisClass::TutoMiniGame, CPF_None);
  C.Property("EndGameWidgetClass", &ThisClass::EndGameWidgetClass, ClassDefault);
  C.Property("EndGameWidget", &ThisClass::EndGameWidget, CPF_None);
  C.Property("TutorialWidgetClass", &ThisClass::TutorialWidgetClass, ClassDefault);
  for (const char* F : {"OpenTasksWindow", "CloseTasksWindow", "OpenTutorialWindow", "CloseTutorialWindow"})
    C.Function(F).Callable();
  // Registered without being callable from Blueprint. The two close handlers need their entry
  // because dynamic delegates reach them through reflection.
  for (const char* F : {"OnTutorialWidgetClosed", "OnDeliveryTaskClosed", "CreateWidgetTutoMiniGame", "CreateEndGameWidget"})
    C.Function(F);
}
