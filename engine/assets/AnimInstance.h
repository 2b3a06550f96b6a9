#pragma once
// The animation logic of a skeletal mesh. Content subclasses it; the game
// refers to those subclasses by class.
#include "engine/core/CoreMinimal.h"

class UAnimInstance : public UObject {
 public:
  QB_CLASS(UAnimInstance, UObject)
};
