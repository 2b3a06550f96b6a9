/*
 * Registers the wave, which adds no properties to USoundBase.
 */
#include "engine/assets/SoundWave.h"

QB_IMPLEMENT_CLASS(USoundWave, QB_PACKAGE_ENGINE, CLASS_None) {}
