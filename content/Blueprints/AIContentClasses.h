#pragma once
// The island's companion and the dodo as content makes them: their pawns,
// AI controllers and the behaviours that steer them, plus the harvest tools'
// animation graph.
#include "content/Blueprints/ContentClasses.h"
#include "engine/assets/ParticleSystem.h"
#include "engine/assets/SoundBase.h"
#include "engine/gameframework/Character.h"
#include "engine/world/PrimitiveComponent.h"
#include "quarbelt/island/QRBCompanionPawn.h"
#include "quarbelt/minigames/DodoAIController.h"

// The harvest tools' animation graph.
class UABP_HarvestTool : public UAnimInstance {
 public:
  QB_CLASS(UABP_HarvestTool, UAnimInstance)
};

// Walks up to the nearest player and stays beside them; stands still once
// the companion is leaving.
class UBP_CompanionBehavior : public UAIBehavior {
 public:
  QB_CLASS(UBP_CompanionBehavior, UAIBehavior)
  void StartBehavior(AAIController& Controller, UBlackboardComponent* Blackboard) override;
  void TickBehavior(AAIController& Controller, UBlackboardComponent* Blackboard, float DeltaSeconds) override;
  bool IsLeaving() const { return bLeaving; }

  // It sets off when the player is further than FollowDistance and stops StopDistance away.
  float FollowDistance = 150.f;
  float StopDistance = 100.f;
  // After a move that found no way, it waits this long before trying again.
  float RetryDelay = 0.5f;

 private:
  bool bLeaving = false;
  float RetryIn = 0.f;
};

class ABP_CompanionController : public AQRBCompanionController {
 public:
  QB_CLASS(ABP_CompanionController, AQRBCompanionController)
  ABP_CompanionController();
};

class ABP_CompanionPawn : public AQRBCompanionPawn {
 public:
  QB_CLASS(ABP_CompanionPawn, AQRBCompanionPawn)
  static constexpr const char* DefaultToolPath = "/Game/Data/Harvest/DA_HarvestTool_Pickaxe.DA_HarvestTool_Pickaxe";
  ABP_CompanionPawn();
  void BeginPlay() override;
};

// Flees from the player the controller names, along the navigation mesh and
// away from them (turning aside at walls); calm, it wanders round "Target".
class UBP_DodoBehavior : public UAIBehavior {
 public:
  QB_CLASS(UBP_DodoBehavior, UAIBehavior)
  void StartBehavior(AAIController& Controller, UBlackboardComponent* Blackboard) override;
  void TickBehavior(AAIController& Controller, UBlackboardComponent* Blackboard, float DeltaSeconds) override;

  float FleeDistance = 600.f;
  float FleeReplanTime = 0.5f;
  float WanderRadius = 400.f;
  float WanderPause = 1.5f;

 private:
  void FleeFrom(AAIController& Controller, const AActor& Player);
  bool bFleeing = false;
  float ReplanIn = 0.f;
  float PauseLeft = 0.f;
};

class ABP_DodoAIController : public ADodoAIController {
 public:
  QB_CLASS(ABP_DodoAIController, ADodoAIController)
  ABP_DodoAIController();
};

class AQuarbeltCharacter;
class APlayerState;

// Who caught the dodo, told on every machine.
QB_DYNAMIC_MULTICAST_DELEGATE(FOnDodoCaught, APlayerState*);

// The dodo of the chase. A player's dinosaur that touches it during play
// catches it, as the server sees the two: that player scores a point, the
// dodo turns up again at a random spot of the navigation mesh far from every
// player and cannot be caught for a moment, and every machine hears the catch.
// Fair play: only the server's overlap counts (what a client draws a little in
// the past is no proof), one catch per touch however many dinosaurs touch at
// once (the nearest of them gets it), and the dodo lands far enough away that
// nobody standing by can take it again at once.
class ABP_Dodo : public ACharacter {
 public:
  QB_CLASS(ABP_Dodo, ACharacter)
  ABP_Dodo();
  void BeginPlay() override;

  // Server: whether a touch would catch it now (in play and not resting).
  bool CanBeCaught() const;
  // Server: a touch by this dinosaur. The nearest of the dinosaurs touching
  // the dodo now catches it; false when nothing was caught.
  bool TryCatch(AQuarbeltCharacter* Toucher);
  USphereComponent* GetCatchZone() const { return CatchZone.Get(); }

  void MulticastCaught(APlayerState* Catcher, FVector CaughtAt, FVector LandsAt);
  virtual void MulticastCaught_Implementation(TObjectPtr<APlayerState> Catcher, FVector CaughtAt, FVector LandsAt);

  FOnDodoCaught OnDodoCaught;
  // A little beyond its body: the dinosaurs' capsules stop at the body, so
  // this is how close a touch is.
  float CatchRadius = 45.f;
  // Seconds after a catch during which it cannot be caught.
  float CatchCooldown = 1.5f;
  // It lands at least this far from every player (beyond the flight rule's
  // safe distance, so it lands calm), searched within SpotRadius of its start.
  float SpotMinDistance = 1100.f;
  float SpotRadius = 1900.f;
  int32 SpotTries = 16;
  TObjectPtr<USoundBase> CatchSound;
  TObjectPtr<UParticleSystem> CatchEffect;

 protected:
  void OnCatchZoneOverlap(UPrimitiveComponent* Zone, AActor* Other, UPrimitiveComponent* OtherComp);
  bool Touches(const AQuarbeltCharacter& Dino) const;
  // Where the dodo's feet go next: the drawn spot furthest from the players.
  bool PickSpot(FVector& Out) const;

  TObjectPtr<USphereComponent> CatchZone;
  FVector Home;
  float CatchableAt = 0.f;  // world seconds
};
