#pragma once
// What each player sees of a minigame's steps: the HUD swaps its widgets as
// the replicated step changes (ready, countdown, play, stop, results).
#include "engine/gameframework/HUD.h"
#include "quarbelt/minigames/MiniGameState.h"
#include "quarbelt/minigames/MiniGameWidgets.h"

class AMiniGameHUD : public AHUD {
 public:
  QB_CLASS(AMiniGameHUD, AHUD)
  AMiniGameHUD();
  void BeginPlay() override;
  void Tick(float DeltaSeconds) override;
  void Destroyed() override;

  UMiniGamesWidget* GetMainWidget() const { return widget.Get(); }
  UUserWidget* GetReadyWidget() const { return ReadyWidget.Get(); }
  UMiniGameCountdownWidget* GetCountdownWidget() const { return CountdownWidget.Get(); }
  UUserWidget* GetStopWidget() const { return StopPlayerWidget.Get(); }
  UUserWidget* GetRewardsWidget() const { return ActualRewardswidget.Get(); }

  TSubclassOf<UUserWidget> MainWidget;
  TSubclassOf<UUserWidget> RewardsWidget;
  TSubclassOf<UUserWidget> StopWidget;
  TSubclassOf<UUserWidget> ReadyWidgetClass;
  TSubclassOf<UMiniGameCountdownWidget> MinigameCountdownWidgetClass;

 protected:
  void GameStepChange(EGameStep _NewGameStep);
  virtual void DisplayMainWidget();
  void DisplaySetupCountdown();
  // Binds to the game state once it is there (a client may get its HUD first).
  bool BindToGameState();
  // A widget of Class for the owning player, when Class is a Base.
  UUserWidget* CreateFor(UClass* Class, UClass* Base) const;
  AMiniGameState* GetMiniGameState() const;
  // The play widget leaves the screen: it hears the timer no more.
  void ReleaseMainWidget();

  TObjectPtr<UMiniGamesWidget> widget;
  TObjectPtr<UUserWidget> ActualRewardswidget;
  TObjectPtr<UUserWidget> StopPlayerWidget;
  TObjectPtr<UUserWidget> ReadyWidget;
  TObjectPtr<UMiniGameCountdownWidget> CountdownWidget;
  bool bBoundToGameState = false;
};

// The ski race's HUD adds a speed bar to the play widget.
class AGlaglaSkiHUD : public AMiniGameHUD {
 public:
  QB_CLASS(AGlaglaSkiHUD, AMiniGameHUD)
  TSubclassOf<UUserWidget> speedBarClass;

 protected:
  void DisplayMainWidget() override;
};
