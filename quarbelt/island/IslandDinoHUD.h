#pragma once
// The local player's island screen: the main widget (bound to the player's
// island state and the game state's timer as soon as both have arrived), and
// the windows the controller opens through it: delivery tasks, the tutorial,
// the coming minigame's explanation and the end of the campaign. Each is made
// from a class the content sets and is only made when that class fits.
#include "engine/gameframework/HUD.h"
#include "quarbelt/island/DeliveryTaskWidgets.h"
#include "quarbelt/island/IslandMainWidget.h"
#include "quarbelt/island/TutorialWidgets.h"

class ACinematicEndActor;
class AIslandGameState;
class AIslandPlayerState;
class UEndGameCinematicWidget;
class UMiniGameDataAsset;

class AIslandDinoHUD : public AHUD {
 public:
  QB_CLASS(AIslandDinoHUD, AHUD)
  AIslandDinoHUD();

  void Tick(float DeltaSeconds) override;
  void Destroyed() override;

  UIslandDeliveryTasksWidget* OpenTasksWindow();
  void CloseTasksWindow();
  UTutorialWidget* OpenTutorialWindow();
  void CloseTutorialWindow();
  void OnTutorialWidgetClosed();
  void OnDeliveryTaskClosed() {}
  // Before the travel to the day's minigame: the island's widgets go, the
  // explanation comes (once).
  void CreateWidgetTutoMiniGame(UMiniGameDataAsset* MiniGameDataAsset);
  void CreateEndGameWidget(ACinematicEndActor* cinematicActor);

  bool GetIsMainWidgetBound() const { return IsMainWidgetBound; }
  UIslandMainWidget* GetMainWidget() const { return MainWidget.Get(); }
  UTutoMiniGameWidget* GetTutoMiniGame() const { return TutoMiniGame.Get(); }
  UEndGameCinematicWidget* GetEndGameWidget() const { return EndGameWidget.Get(); }

  TObjectPtr<UIslandDeliveryTasksWidget> IslandDeliveryTasksWidget;
  TObjectPtr<UTutorialWidget> TutorialWidget;

  TSubclassOf<UIslandMainWidget> MainWidgetClass;
  TSubclassOf<UIslandDeliveryTasksWidget> IslandDeliveryTasksWidgetClass;
  TSubclassOf<UTutoMiniGameWidget> TutoMiniGameClass;
  TSubclassOf<UEndGameCinematicWidget> EndGameWidgetClass;
  TSubclassOf<UTutorialWidget> TutorialWidgetClass;

 protected:
  // Waits (returns) until both states are there and the main widget exists.
  void BindWidgets(AIslandPlayerState* PlayerState, AIslandGameState* GameState);
  // Off the screen and closed, as the controller's close does.
  void CloseHeldTasksWindow();
  // A widget of Class when it is a Base, made for the world's local player.
  UUserWidget* CreateForWorld(UClass* Class, UClass* Base) const;

  bool IsMainWidgetBound = false;
  TObjectPtr<UIslandMainWidget> MainWidget;
  TObjectPtr<UTutoMiniGameWidget> TutoMiniGame;
  TObjectPtr<UEndGameCinematicWidget> EndGameWidget;
};
