#include "engine/assets/SoundCue.h"

// Duration and looping are the base's properties, inherited.
QB_IMPLEMENT_CLASS(USoundCue, QB_PACKAGE_ENGINE, CLASS_None) {}
