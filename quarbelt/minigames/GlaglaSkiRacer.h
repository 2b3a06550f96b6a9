#pragma once
// The ski race's racer and what it meets on the track. The racer always goes
// forward; its player only steers it sideways. Pins speed it up and stand up
// again a moment later; obstacles slow it down, stun it briefly and go.
#include "engine/assets/ParticleSystem.h"
#include "engine/assets/SoundBase.h"
#include "engine/gameframework/MeshComponents.h"
#include "engine/world/PrimitiveComponent.h"
#include "quarbelt/framework/dinosaur/QuarbeltCharacter.h"
#include "quarbelt/framework/modes/CustomPlayerState.h"
#include "quarbelt/minigames/MiniGameState.h"
#include "quarbelt/minigames/QuarbeltMinigamePlayerController.h"

// The race's game state and player state: other classes tell the race by them.
class ABowling_GS : public AMiniGameState {
 public:
  QB_CLASS(ABowling_GS, AMiniGameState)
};

class ABowling_PS : public ACustomPlayerState {
 public:
  QB_CLASS(ABowling_PS, ACustomPlayerState)
};

class ABowlingCharacter : public AQuarbeltCharacter {
 public:
  QB_CLASS(ABowlingCharacter, AQuarbeltCharacter)
  ABowlingCharacter();
  void BeginPlay() override;
  void OnCompHit(UPrimitiveComponent* HitComp, AActor* OtherActor, UPrimitiveComponent* OtherComp, const FHitResult& Hit);

  // A pin passed: faster, up to maxSpeed.
  void SpeedUp();
  float GetWalkSpeed() const;
  void SetWalkSpeed(float Speed);
  bool GetIsStun() const { return isStun; }
  float GetMinSpeed() const { return minSpeed; }
  // The race's game state, looked up again while it has not arrived (a
  // client may make its racer first); null in a world that is not the race.
  ABowling_GS* GetBowlingGameState();

  float speed = 1.f;
  // Set in class defaults; read-only to content at play.
  float maxSpeed = 1000.f;
  float stepIncreaseSpeed = 25.f;
  float stepDownGradeSpeed = 200.f;
  float stunTime = 0.5f;
  TObjectPtr<UParticleSystem> Ps;

 protected:
  float minSpeed = 0.f;
  bool isStun = false;
  TWeakObjectPtr<ABowling_GS> BowlingGameState;
};

// A pin lying on the track.
class ASimpleQuille : public AActor {
 public:
  QB_CLASS(ASimpleQuille, AActor)
  ASimpleQuille();

  // Down after a pass until it stands up again; a pin that is down speeds nobody up.
  bool IsDown() const { return bDown; }
  ABowlingCharacter* GetLastRacer() const { return LastRacer.Get(); }

  int32 score = 10;
  float respawnTimer = 0.35f;
  TObjectPtr<USphereComponent> SphereCollide;
  TObjectPtr<USkeletalMeshComponent> mesh;

 protected:
  void OnPawnOverlapQuille(UPrimitiveComponent* OverlappedComp, AActor* OtherActor, UPrimitiveComponent* OtherComp);
  void StandUp();

  TWeakObjectPtr<ABowlingCharacter> LastRacer;
  TWeakObjectPtr<ABowling_PS> LastPlayerState;
  bool bDown = false;
};

class AObstacleGlagla : public AActor {
 public:
  QB_CLASS(AObstacleGlagla, AActor)
  AObstacleGlagla();

  void ServerStartDestroying();
  virtual void ServerStartDestroying_Implementation();
  USoundBase* GetDestroyedSound() const { return DestroyedSound.Get(); }

 protected:
  // Content removes the obstacle here.
  virtual void OnServerStartDestroying() {}
  void ClientsPlayDestroyedSound();
  virtual void ClientsPlayDestroyedSound_Implementation();

  TObjectPtr<USoundBase> DestroyedSound;
  bool bDestroying = false;
};

class AGlaglaski_Controller : public AQuarbeltMinigamePlayerController {
 public:
  QB_CLASS(AGlaglaski_Controller, AQuarbeltMinigamePlayerController)
  void BeginPlay() override;
  void Tick(float DeltaSeconds) override;
  void MoveRight(float Value);
  const FVector& GetDirection() const { return direction; }

 protected:
  void SetupInputComponent() override;

  // Only Y is written: the steering.
  FVector direction;
};
