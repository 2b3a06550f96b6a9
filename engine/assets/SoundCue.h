#pragma once
// A designed sound: content builds it from waves and sets how long one play
// lasts and whether it loops; players treat it like any other sound.
#include "engine/assets/SoundBase.h"

class USoundCue : public USoundBase {
 public:
  QB_CLASS(USoundCue, USoundBase)
};
