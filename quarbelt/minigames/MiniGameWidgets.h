#pragma once
// The two minigame widgets with native behaviour: the play widget, one
// player box per player (late arrivals too) and the remaining play time every
// frame; and the set-up countdown, one number per interval. Their look,
// texts, sounds and animations are content, through the events below.
#include "engine/assets/SoundBase.h"
#include "engine/ui/UserWidget.h"
#include "quarbelt/framework/modes/CustomPlayerState.h"

class AMiniGameState;

class UMiniGamesWidget : public UUserWidget {
 public:
  QB_CLASS(UMiniGamesWidget, UUserWidget)
  void NativeOnInitialized() override;
  void OnInitPlayerBox(APlayerState* playerState);

  // Content events.
  virtual void AddPlayerInfo_BP(UUserWidget* widget, ACustomPlayerState* PlayerState) {}
  virtual void OnMinigameTimerUpdated(float TimerValue) {}

  // The class of a player box.
  TSubclassOf<UUserWidget> PlayerInfoWidget;

  // The boxes made so far, in the order they were added.
  const std::vector<TObjectPtr<UUserWidget>>& GetPlayerBoxes() const { return PlayerBoxes; }

 protected:
  void AddPlayerBox(ACustomPlayerState* PlayerState);

  std::vector<TObjectPtr<UUserWidget>> PlayerBoxes;
  // One box per player, however often the game state announces them.
  std::vector<TWeakObjectPtr<ACustomPlayerState>> BoxedPlayers;
};

class UMiniGameCountdownWidget : public UUserWidget {
 public:
  QB_CLASS(UMiniGameCountdownWidget, UUserWidget)
  void NativeTick(float DeltaTime) override;

  // Content event: the number to show.
  virtual void OnDisplayCountDown(int32 CurrentCountDown) {}

  // Set by the HUD when it creates the widget.
  void StartCountDown(int32 First);
  int32 GetCurrentCountDownCounter() const { return CurrentCountDownCounter; }
  float GetTimeElapsed() const { return TimeElapsed; }
  float GetCountdownDurationSeconds() const { return CountdownDurationSeconds; }

 protected:
  int32 CurrentCountDownCounter = 0;
  float TimeElapsed = 0.f;
  float CountdownDurationSeconds = 1.f;
  TObjectPtr<USoundBase> CountdownHitSound;
  TObjectPtr<USoundBase> CountdownFinishSound;
};
