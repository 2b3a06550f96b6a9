#pragma once
// The ski race as content sets it up: its game mode and classes, three kinds
// of platform on a wide slope (no spots, three, five), the pin, the obstacle
// that removes itself when hit, the racer's hit effect and the finishing line.
#include "content/Blueprints/MiniGameHUDContentClasses.h"
#include "quarbelt/minigames/GlaglaSkiTrack.h"

class ABP_SkiRacer : public ABowlingCharacter {
 public:
  QB_CLASS(ABP_SkiRacer, ABowlingCharacter)
  void BeginPlay() override;
};

class ABP_SkiPin : public ASimpleQuille {
 public:
  QB_CLASS(ABP_SkiPin, ASimpleQuille)
  ABP_SkiPin();
};

class ABP_SkiObstacle : public AObstacleGlagla {
 public:
  QB_CLASS(ABP_SkiObstacle, AObstacleGlagla)
  ABP_SkiObstacle();
  void BeginPlay() override;
  UBoxComponent* GetBox() const { return Box.Get(); }

 protected:
  void OnServerStartDestroying() override { Destroy(); }
  TObjectPtr<UBoxComponent> Box;
};

// Every piece is 1000 long and 3000 wide, its spots a little past its middle.
struct FSkiSlope {
  static constexpr float Length = 1000.f;
  static constexpr float HalfWidth = 1500.f;
  // The floor, and the start and end arrows at either end; Spots across the slope.
  static void Dress(APlatFormGlagla& Platform, const std::vector<UArrowComponent*>& Spots);
};

class ABP_SkiPlatformZero : public APlatformGlaglaZero {
 public:
  QB_CLASS(ABP_SkiPlatformZero, APlatformGlaglaZero)
  ABP_SkiPlatformZero();
};

class ABP_SkiPlatformThree : public APlatformGlaglaThree {
 public:
  QB_CLASS(ABP_SkiPlatformThree, APlatformGlaglaThree)
  ABP_SkiPlatformThree();
};

class ABP_SkiPlatformFive : public APlatformGlaglaFive {
 public:
  QB_CLASS(ABP_SkiPlatformFive, APlatformGlaglaFive)
  ABP_SkiPlatformFive();
};

class ABP_SkiFinishingLine : public AGlaglaSki_FinishingLine {
 public:
  QB_CLASS(ABP_SkiFinishingLine, AGlaglaSki_FinishingLine)
  ABP_SkiFinishingLine();
};

class ABP_GlaglaSkiGameMode : public AGlaglaSki_GM {
 public:
  QB_CLASS(ABP_GlaglaSkiGameMode, AGlaglaSki_GM)
  ABP_GlaglaSkiGameMode();
};
