#pragma once
// The island's companion and the dodo as content makes them: their pawns,
// AI controllers and the behaviours that steer them, plus the harvest tools'
// animation graph.
#include "content/Blueprints/ContentClasses.h"
#include "engine/gameframework/Character.h"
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

class ABP_Dodo : public ACharacter {
 public:
  QB_CLASS(ABP_Dodo, ACharacter)
  ABP_Dodo();
};
