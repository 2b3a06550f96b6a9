#pragma once
// A recorded sound: the one kind of sound content ships.
#include "engine/assets/SoundBase.h"

class USoundWave : public USoundBase {
 public:
  QB_CLASS(USoundWave, USoundBase)
};
