#pragma once
// Pawns for the AI tests: one that floats and one that walks, both given a
// plain AI controller when they are spawned.
#include "engine/ai/AIController.h"
#include "engine/ai/FloatingPawnMovement.h"
#include "engine/gameframework/Character.h"


class AFloatingTestPawn : public APawn {
 public:
  QB_CLASS(AFloatingTestPawn, APawn)
  AFloatingTestPawn() {
    PrimaryActorTick.bCanEverTick = true;
    SetRootComponent(CreateDefaultSubobject<USceneComponent>("Root"));
    Movement = CreateDefaultSubobject<UFloatingPawnMovement>("Movement");
    Movement->MaxSpeed = 600.f;
    AIControllerClass = AAIController::StaticClass();
    AutoPossessAI = EAutoPossessAI::Spawned;
  }
  UFloatingPawnMovement* Movement = nullptr;
};

class AWalkingTestPawn : public ACharacter {
 public:
  QB_CLASS(AWalkingTestPawn, ACharacter)
  AWalkingTestPawn() {
    AIControllerClass = AAIController::StaticClass();
    AutoPossessAI = EAutoPossessAI::Spawned;
    GetCharacterMovement()->bOrientRotationToMovement = true;
  }
};

