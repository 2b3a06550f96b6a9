#pragma once
// The island's screen and its end as the project dresses them: the HUD with
// the project's widgets, the coming minigame's explanation, the end-of-game
// widget (layouts in content/UI/<ClassName>.json), the rockets and the end
// sequence placed in the island maps.
#include "content/Blueprints/ContentClasses.h"
#include "engine/gameframework/Timeline.h"
#include "quarbelt/island/CinematicEndActor.h"
#include "quarbelt/island/IslandDinoHUD.h"

class ABP_IslandDinoHUD : public AIslandDinoHUD {
 public:
  QB_CLASS(ABP_IslandDinoHUD, AIslandDinoHUD)
  ABP_IslandDinoHUD();
};

// The coming minigame: its name and icon, and the lines of its explanation pages.
class UWBP_TutoMiniGame : public UTutoMiniGameWidget {
 public:
  QB_CLASS(UWBP_TutoMiniGame, UTutoMiniGameWidget)
  TObjectPtr<UTextBlock> TitleText;
  TObjectPtr<UImage> MiniGameIcon;
  TObjectPtr<UTextBlock> ExplanationText;
  void RefreshValue() override;

 protected:
  void BindWidgets() override;
};

// The end on screen: each player's rocket picture and count during the
// flight; at the credits the winner's picture in full screen and its name.
class UWBP_EndGameCinematic : public UEndGameCinematicWidget {
 public:
  QB_CLASS(UWBP_EndGameCinematic, UEndGameCinematicWidget)
  static constexpr int32 Views = ACinematicEndActor::MaxRockets;
  TObjectPtr<UImage> RocketView[Views];
  TObjectPtr<UTextBlock> ScoreText[Views];
  TObjectPtr<UImage> CreditView;
  TObjectPtr<UTextBlock> WinnerText;
  void OnStep(ECinematicEndStep Step);

 protected:
  void BindWidgets() override;
  void NativeTick(float DeltaTime) override;
  void Refresh() override;
  void RegisterEvent() override;
  void ShowCredits();
};

// A rocket: its engine sound, and a launch whose speed follows a curve.
class ABP_IslandRocket : public AIslandRocket {
 public:
  QB_CLASS(ABP_IslandRocket, AIslandRocket)
  ABP_IslandRocket();
  void BeginPlay() override;

 protected:
  void StartTimeLine() override;
  void FlyingSpaceBp() override;
  void CrashBP() override;
  TObjectPtr<UTimelineComponent> LaunchTimeline;
};

class ABP_CinematicEndActor : public ACinematicEndActor {
 public:
  QB_CLASS(ABP_CinematicEndActor, ACinematicEndActor)
  void BeginPlay() override;
};
