#pragma once
// What an AI controller runs each frame: content subclasses this and decides
// from its blackboard (and the world) where the pawn goes. One instance per
// controller, made when the controller possesses its pawn.
#include "engine/core/CoreMinimal.h"

class AAIController;
class UBlackboardComponent;

class UAIBehavior : public UObject {
 public:
  QB_CLASS(UAIBehavior, UObject)
  // The blackboard may be null when the controller has none.
  virtual void StartBehavior(AAIController& Controller, UBlackboardComponent* Blackboard) {}
  virtual void TickBehavior(AAIController& Controller, UBlackboardComponent* Blackboard, float DeltaSeconds) {}
  virtual void StopBehavior(AAIController& Controller) {}
};
