#pragma once
// The dodo's flight rule. Every frame on the server the controller measures
// how far each player's pawn is from the dodo: one within closestDistance
// starts a flight from that player (or takes it over from one further away),
// and the flight ends once every player with a pawn is further than
// safeDistance; then the dodo stays where it stands and walks slowly. The
// decision goes to the blackboard ("IsEscaping", "PlayerToEscape", "Target"),
// which the content's behaviour reads to steer the dodo.
#include "engine/ai/AIController.h"
#include "engine/gameframework/PlayerState.h"
#include "quarbelt/framework/QuarbeltModule.h"

class ADodoAIController : public AAIController {
 public:
  QB_CLASS(ADodoAIController, AAIController)
  static constexpr float CalmClosestDistance = 500.f;
  static constexpr float FleeingWalkSpeed = 300.f;
  static constexpr float CalmWalkSpeed = 40.f;
  static inline const FName IsEscapingKey{"IsEscaping"};
  static inline const FName PlayerToEscapeKey{"PlayerToEscape"};
  static inline const FName TargetKey{"Target"};

  void Tick(float DeltaSeconds) override;

  bool isEscaping = false;
  std::vector<TObjectPtr<APlayerState>> players;
  float closestDistance = CalmClosestDistance;

 protected:
  float safeDistance = 1000.f;

 private:
  void SetWalkSpeed(float Speed) const;
};
