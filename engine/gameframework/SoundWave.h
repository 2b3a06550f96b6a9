#pragma once
// A recorded sound: the one kind of sound content ships.
#include "engine/gameframework/SoundBase.h"

class USoundWave : public USoundBase {
  QB_CLASS(USoundWave, USoundBase)
};
