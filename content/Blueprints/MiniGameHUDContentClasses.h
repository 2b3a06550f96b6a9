#pragma once
// The minigame HUD as content lays it out: a ready screen, the set-up
// countdown, the play screen with one box per player and the time left, the
// stop screen and the results with each player's reward.
#include "content/Blueprints/ContentClasses.h"
#include "engine/ui/Widgets.h"
#include "quarbelt/minigames/MiniGameHUD.h"
#include "quarbelt/framework/dinosaur/QuarbeltCharacter.h"
#include "quarbelt/minigames/RewardWidgets.h"

// A banner with one message: the ready and stop screens.
class UWBP_MiniGameBanner : public UUserWidget {
 public:
  QB_CLASS(UWBP_MiniGameBanner, UUserWidget)
  UTextBlock* GetMessageText() const { return MessageText.Get(); }

 protected:
  void BindWidgets() override { BindWidget(MessageText, "MessageText"); }
  void NativeOnInitialized() override;
  virtual const char* GetMessage() const { return ""; }
  TObjectPtr<UTextBlock> MessageText;
};

class UWBP_MiniGameReady : public UWBP_MiniGameBanner {
 public:
  QB_CLASS(UWBP_MiniGameReady, UWBP_MiniGameBanner)

 protected:
  const char* GetMessage() const override { return "Get ready!"; }
};

class UWBP_MiniGameCountdown : public UMiniGameCountdownWidget {
 public:
  QB_CLASS(UWBP_MiniGameCountdown, UMiniGameCountdownWidget)
  void OnDisplayCountDown(int32 CurrentCountDown) override;
  UTextBlock* GetCountText() const { return CountText.Get(); }

 protected:
  void BindWidgets() override { BindWidget(CountText, "CountText"); }
  TObjectPtr<UTextBlock> CountText;
};

// One player's box on the play screen: the name and the score, kept up to date.
class UWBP_MiniGamePlayerBox : public UUserWidget {
 public:
  QB_CLASS(UWBP_MiniGamePlayerBox, UUserWidget)
  void Follow(ACustomPlayerState* PlayerState);
  ACustomPlayerState* GetFollowed() const { return Followed.Get(); }
  UTextBlock* GetNameText() const { return NameText.Get(); }
  UTextBlock* GetScoreText() const { return ScoreText.Get(); }

 protected:
  void BindWidgets() override {
    BindWidget(NameText, "NameText");
    BindWidget(ScoreText, "ScoreText");
  }
  TObjectPtr<UTextBlock> NameText;
  TObjectPtr<UTextBlock> ScoreText;
  TObjectPtr<ACustomPlayerState> Followed;
};

class UWBP_MiniGamePlay : public UMiniGamesWidget {
 public:
  QB_CLASS(UWBP_MiniGamePlay, UMiniGamesWidget)
  UWBP_MiniGamePlay();
  void AddPlayerInfo_BP(UUserWidget* Box, ACustomPlayerState* PlayerState) override;
  void OnMinigameTimerUpdated(float TimerValue) override;
  UVerticalBox* GetPlayerList() const { return PlayerList.Get(); }
  UTextBlock* GetTimerText() const { return TimerText.Get(); }

 protected:
  void BindWidgets() override {
    BindWidget(PlayerList, "PlayerList");
    BindWidget(TimerText, "TimerText");
  }
  TObjectPtr<UVerticalBox> PlayerList;
  TObjectPtr<UTextBlock> TimerText;
};

class UWBP_MiniGameStop : public UWBP_MiniGameBanner {
 public:
  QB_CLASS(UWBP_MiniGameStop, UWBP_MiniGameBanner)

 protected:
  const char* GetMessage() const override { return "Stop!"; }
};

// The results: one reward panel per player, in the podium's order once it has ranked.
class UWBP_MiniGameResults : public URewardWidget {
 public:
  QB_CLASS(UWBP_MiniGameResults, URewardWidget)
  static constexpr int32 NumPanels = 4;
  UPlayerRewardPanel* GetPanel(int32 i) const { return i >= 0 && i < NumPanels ? Panels[i].Get() : nullptr; }

 protected:
  void BindWidgets() override;
  void NativeConstruct() override;
  void ShowRanking(const std::vector<AQuarbeltCharacter*>& Dinos);
  TObjectPtr<UPlayerRewardPanel> Panels[NumPanels];
};

class ABP_MiniGameHUD : public AMiniGameHUD {
 public:
  QB_CLASS(ABP_MiniGameHUD, AMiniGameHUD)
  ABP_MiniGameHUD();
};
