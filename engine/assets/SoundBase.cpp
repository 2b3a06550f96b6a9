/*
 * Registers the abstract sound base with the properties that playback and volume lookups read.
 */
#include "engine/assets/SoundBase.h"

QB_IMPLEMENT_CLASS(USoundBase, QB_PACKAGE_ENGINE, CLASS_Abstract) {
  C.Property("Duration", &ThisClass::Duration);
  C.Property("bLooping", &ThisClass::bLooping);
  C.Property("SoundClassObject", &ThisClass::SoundClassObject);
}
