#pragma once
// The forest run: every runner goes forward by itself along a track of
// platforms that the game mode lays along the world Y axis ahead of the
// leader and takes away behind the last; the player only steps between the
// parallel lanes (the level's player starts), with a short lock between
// steps. Hedges on the platforms stop a runner that hits them.
#include "engine/gameframework/ArrowComponent.h"
#include "engine/world/PrimitiveComponent.h"
#include "quarbelt/framework/dinosaur/QuarbeltCharacter.h"
#include "quarbelt/minigames/MiniGamesGameMode.h"
#include "quarbelt/minigames/QuarbeltMinigamePlayerController.h"

enum class EDifficultyPlateform_RF : uint8 { INTRO_RF = 0, EASY_RF = 1, INTERMEDIATE_RF = 2, HARD_RF = 3, HARDCORE_RF = 4 };
QB_DECLARE_ENUM(EDifficultyPlateform_RF)

QB_DYNAMIC_MULTICAST_DELEGATE(FOnNumPiste, int32);

class ARunForest_GM;
class AHedgeForest;

// One piece of track, from its start arrow to its end arrow, with an arrow per lane.
class APlateformForest : public AActor {
 public:
  QB_CLASS(APlateformForest, AActor)
  static constexpr int32 NumLaneArrows = 4;
  APlateformForest();
  void BeginPlay() override;
  // Its hedges go with it, however it goes.
  void Destroyed() override;

  // Length along the track from the start arrow to the end arrow.
  float GetLength() const;
  UArrowComponent* GetLaneArrow(int32 Lane) const;
  EDifficultyPlateform_RF GetDifficulty() const { return plateformDifficulty; }

  std::vector<TSubclassOf<AHedgeForest>> hedges;
  TObjectPtr<UArrowComponent> endArrow;
  TObjectPtr<UArrowComponent> startArrow;
  TObjectPtr<UArrowComponent> arrow1;
  TObjectPtr<UArrowComponent> arrow2;
  TObjectPtr<UArrowComponent> arrow3;
  TObjectPtr<UArrowComponent> arrow4;
  TObjectPtr<ARunForest_GM> gameMode;
  // Placed by content on the platform; destroyed with it.
  std::vector<TObjectPtr<AActor>> hedgeOnPlaform;

 protected:
  EDifficultyPlateform_RF plateformDifficulty = EDifficultyPlateform_RF::INTRO_RF;
};

class AHedgeForest : public AActor {
 public:
  QB_CLASS(AHedgeForest, AActor)
  AHedgeForest();
  void BeginPlay() override;
  void OnHit(UPrimitiveComponent* PrimitiveComponent, AActor* Actor, UPrimitiveComponent* PrimitiveComponent1,
             const FHitResult& HitResult);
  UBoxComponent* GetBox() const { return boxColl.Get(); }

 protected:
  TObjectPtr<UBoxComponent> boxColl;
};

class ARunForest_Character : public AQuarbeltCharacter {
 public:
  QB_CLASS(ARunForest_Character, AQuarbeltCharacter)
  // How long a hedge keeps a runner's input off.
  static constexpr float HedgeStunSeconds = 2.f;
  ARunForest_Character();
  void BeginPlay() override;
  void Tick(float DeltaSeconds) override;

  void SetStraff(bool newValue);
  virtual void SetStraff_Implementation(bool newValue);
  // The server takes a slide only while play runs; ending one always.
  bool CanSetStraff(bool newValue) const;
  void MoveToLane();
  void HitByHedge();
  // The lane the server gave: where the runner is and where it goes.
  void SetLane(int32 Lane);
  int32 GetTargetLane() const { return targetLane; }
  int32 GetCurrentLane() const { return currentLane; }
  void SetTargetLane(int32 Lane) { targetLane = Lane; }
  int32 GetNumLanes() const { return int32(lanes.size()); }
  bool GetIsStraff() const { return isStraff; }
  int32 GetBaseWalkSpeed() const { return baseWalkSpeed; }
  bool IsValidLane(int32 Lane) const;

  int32 speedStraf = 1000;
  float scaleInput = 1.f;

 protected:
  // Sends a change of slide once, not every frame it lasts.
  void UpdateStraff(bool bSliding);

  bool isStraff = false;
  std::vector<TObjectPtr<AActor>> lanes;
  TObjectPtr<AMiniGameState> MiniGameState;
  int32 targetLane = 0;
  int32 currentLane = 0;
  int32 baseWalkSpeed = 0;
  // What this machine last asked the server for (it answers by replication).
  bool bStraffSent = false;
  bool bLastSentStraff = false;
  FTimerHandle HedgeTimer;
};

class ARunForest_Control : public AQuarbeltMinigamePlayerController {
 public:
  QB_CLASS(ARunForest_Control, AQuarbeltMinigamePlayerController)
  void BeginPlay() override;
  void Tick(float DeltaSeconds) override;
  void OnFreePlayerStartTaken(int32 Position) override { ServerSetNumPiste(Position); }

  int32 GetNumPiste() const { return numPiste; }
  void ServerSetNumPiste(int32 newValue);
  bool CanChangeLane() const { return bCanChangeLane; }
  ARunForest_Character* GetRunForestCharacter() const { return RunForestCharacter.Get(); }

  float sensi = 0.5f;
  float timingReset = 0.3f;
  FOnNumPiste OnNumPiste;

 protected:
  void SetupInputComponent() override;
  void OnRep_NumPiste();
  // Gives the server's lane to the runner once it has one.
  void GiveLane();

  int32 numPiste = -1;
  TObjectPtr<ARunForest_Character> RunForestCharacter;
  TWeakObjectPtr<ARunForest_Character> LaneGivenTo;
  bool bCanChangeLane = true;

 private:
  void MoveAtNextTo(float value);
};

class ARunForest_GM : public AMiniGamesGameMode {
 public:
  QB_CLASS(ARunForest_GM, AMiniGamesGameMode)
  // The level actor the track starts at.
  static inline const FName SpawnPointName{"SpawnPoint"};
  ARunForest_GM();
  void BeginPlay() override;
  void Tick(float DeltaSeconds) override;

  // Signed distance along the track's axis from its start: negative behind it.
  float GetTrackProgress(const FVector& Location) const;
  // The runners by their progress along the track, furthest first (ties keep their order).
  std::vector<AQuarbeltCharacter*> GetRunnersByProgress() const { return RankByProgress(GetPlayerCharacters()); }
  std::vector<AQuarbeltCharacter*> RankByProgress(std::vector<AQuarbeltCharacter*> Runners) const;
  const std::vector<TObjectPtr<APlateformForest>>& GetPlatforms() const { return plateforms; }
  const std::vector<TObjectPtr<AActor>>& GetPlayerStarts() const { return playerStarts; }
  // False in a level without a "SpawnPoint": no platform is ever placed.
  bool HasTrack() const { return bHasTrack; }

  int32 platFormSize = 200;
  int32 nbPlatFormMin = 0;
  std::vector<TSubclassOf<APlateformForest>> plateformsBP;
  std::vector<float> distLastPlat;
  std::vector<float> distFirstPlat;

 protected:
  APlateformForest* SpawnPlatform();
  void UpdatePlayerDistances();
  void DestroyFirstPlatform();
  // Platforms that went another way leave the list before it is read.
  void ForgetGonePlatforms();
  // Progress of Location past a platform's start arrow.
  float ProgressPast(const APlateformForest& P, const FVector& Location) const;

  std::vector<TObjectPtr<AActor>> playerStarts;
  std::vector<TObjectPtr<APlateformForest>> plateforms;
  TObjectPtr<AActor> spawnPoint;
  bool bHasTrack = false;
  FVector TrackStart;
  // +Y or -Y: the way the pieces follow each other.
  FVector TrackAxis{0.f, 1.f, 0.f};
};
