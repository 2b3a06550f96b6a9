#pragma once
// The ski race's track: the game mode lays platforms end to end along +X
// from the level's "SpawnPointPlatform", keeps a few ahead of the leader,
// takes away those every racer has left behind and ends the track with the
// finishing line. In play it ranks the racers by their progress along the
// track and gives each its place as its score (1 for the leader), so a podium
// that ranks the lowest score first shows the race order.
#include "engine/gameframework/ArrowComponent.h"
#include "quarbelt/minigames/GlaglaSkiRacer.h"
#include "quarbelt/minigames/MiniGamesGameMode.h"

struct FPlayerDistanceInfo {
  QB_STRUCT(FPlayerDistanceInfo)
  // Progress along the track from its start.
  float distance = 0.f;
  TObjectPtr<AQuarbeltCharacter> character;
};

// One piece of track, from its start arrow to its end arrow, with spots for
// obstacles and pins.
class APlatFormGlagla : public AActor {
 public:
  QB_CLASS(APlatFormGlagla, AActor)
  static constexpr FColor ArrowGreen{46, 204, 113};
  APlatFormGlagla();
  // Whatever the platform placed goes with it.
  void Destroyed() override;
  void SpawnElements();

  const std::vector<TObjectPtr<AActor>>& GetElements() const { return elementsInPlaform; }
  const std::vector<TObjectPtr<UArrowComponent>>& GetSpots() const { return arrows; }
  // Length along the track from the start arrow to the end arrow.
  float GetLength() const;

  std::vector<TSubclassOf<AObstacleGlagla>> obstacles;
  std::vector<TSubclassOf<ASimpleQuille>> collectibles;
  int32 nbObsMax = 3;
  int32 nbObsMin = 1;
  int32 perSpawnDodo = 50;
  TObjectPtr<UArrowComponent> endArrow;
  TObjectPtr<UArrowComponent> startArrow;

 protected:
  UArrowComponent* MakeArrow(const char* Name);
  // The kinds with spots make theirs here, in order.
  void MakeSpots(std::initializer_list<TObjectPtr<UArrowComponent>*> Spots);

  std::vector<TObjectPtr<AActor>> elementsInPlaform;
  std::vector<TObjectPtr<UArrowComponent>> arrows;
};

class APlatformGlaglaZero : public APlatFormGlagla {
 public:
  QB_CLASS(APlatformGlaglaZero, APlatFormGlagla)
};

class APlatformGlaglaThree : public APlatFormGlagla {
 public:
  QB_CLASS(APlatformGlaglaThree, APlatFormGlagla)
  APlatformGlaglaThree();

 protected:
  TObjectPtr<UArrowComponent> arrow1;
  TObjectPtr<UArrowComponent> arrow2;
  TObjectPtr<UArrowComponent> arrow3;
};

class APlatformGlaglaFive : public APlatFormGlagla {
 public:
  QB_CLASS(APlatformGlaglaFive, APlatFormGlagla)
  APlatformGlaglaFive();

 protected:
  TObjectPtr<UArrowComponent> arrow1;
  TObjectPtr<UArrowComponent> arrow2;
  TObjectPtr<UArrowComponent> arrow3;
  TObjectPtr<UArrowComponent> arrow4;
  TObjectPtr<UArrowComponent> arrow5;
};

class AGlaglaSki_FinishingLine : public AActor {
 public:
  QB_CLASS(AGlaglaSki_FinishingLine, AActor)
  AGlaglaSki_FinishingLine();
  void BeginPlay() override;
  bool HasStoppedPlay() const { return bStoppedPlay; }
  UBoxComponent* GetBox() const { return boxFinish.Get(); }

  TObjectPtr<UArrowComponent> arrowStart;

 protected:
  void FinishMiniGame(UPrimitiveComponent* PrimitiveComponent, AActor* Actor, UPrimitiveComponent* PrimitiveComponent1);
  void ServerEndMiniGame();
  virtual void ServerEndMiniGame_Implementation();

  TObjectPtr<UBoxComponent> boxFinish;
  bool bStoppedPlay = false;
};

class AGlaglaSki_GM : public AMiniGamesGameMode {
 public:
  QB_CLASS(AGlaglaSki_GM, AMiniGamesGameMode)
  // The level actor the track starts at.
  static inline const FName SpawnPointName{"SpawnPointPlatform"};
  // The way the pieces follow each other.
  static constexpr FVector TrackAxis{1.f, 0.f, 0.f};
  AGlaglaSki_GM();
  void BeginPlay() override;
  void Tick(float DeltaSeconds) override;

  // Signed distance along the track's axis from its start: negative behind it.
  float GetTrackProgress(const FVector& Location) const;
  // The racers by progress along the track, furthest first (ties keep their order).
  std::vector<FPlayerDistanceInfo> RankByProgress(const std::vector<AQuarbeltCharacter*>& Racers) const;
  const std::vector<TObjectPtr<APlatFormGlagla>>& GetPlatforms() const { return plateforms; }
  const std::vector<FPlayerDistanceInfo>& GetRanking() const { return InfoFirstPlat; }
  const std::vector<float>& GetDistancesToLastPlatform() const { return playerDistancesToLastPlatform; }
  // False in a level without a "SpawnPointPlatform" or without a finishing
  // line class: no piece is ever placed.
  bool HasTrack() const { return bHasTrack; }

  int32 nbPlateformMin = 6;
  int32 nbPlateform = 25;
  TSubclassOf<AGlaglaSki_FinishingLine> finishLine_BP;
  std::vector<TSubclassOf<APlatFormGlagla>> plateformsBP;
  float PlaformDestroyDistance = 300.f;

 protected:
  APlatFormGlagla* SpawnPlatform();
  void SpawnFinishingLine(const FVector& Anchor);
  void UpdatePlayerDistances();
  // Platforms that went another way leave the list before it is read.
  void ForgetGonePlatforms();

  std::vector<TObjectPtr<APlatFormGlagla>> plateforms;
  std::vector<FPlayerDistanceInfo> InfoFirstPlat;
  TObjectPtr<AActor> spawnPoint;
  TObjectPtr<AGlaglaSki_FinishingLine> FinishingLine;
  std::vector<float> playerDistancesToLastPlatform;
  bool bHasTrack = false;
  FVector TrackStart;
};
