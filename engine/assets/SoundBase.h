#pragma once
// Anything that can be played as a sound; the audio device asks it how long it
// lasts and whether it loops.
#include "engine/core/CoreMinimal.h"

class USoundBase : public UObject {
 public:
  QB_CLASS(USoundBase, UObject)
  float Duration = 0.f;  // seconds of one play-through
  bool bLooping = false;
  float GetDuration() const { return Duration; }
  bool IsLooping() const { return bLooping; }
};
