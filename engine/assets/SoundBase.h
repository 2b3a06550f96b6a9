#pragma once
// Anything that can be played as a sound; the audio device asks it how long it
// lasts and whether it loops.
#include "engine/assets/SoundClass.h"

class USoundBase : public UObject {
 public:
  QB_CLASS(USoundBase, UObject)
  float Duration = 0.f;  // seconds of one play-through
  bool bLooping = false;
  // Whose volume it follows; none: the audio device's default class.
  TObjectPtr<USoundClass> SoundClassObject;
  float GetDuration() const { return Duration; }
  bool IsLooping() const { return bLooping; }
};
