/*
 * Registers the volume struct and the sound class holding it, with the parent link that
 * FAudioDevice follows.
 */
#include "engine/assets/SoundClass.h"

QB_IMPLEMENT_STRUCT(FSoundClassProperties, QB_PACKAGE_ENGINE) { S.Property("Volume", &FSoundClassProperties::Volume); }

QB_IMPLEMENT_CLASS(USoundClass, QB_PACKAGE_ENGINE, CLASS_None) {
  C.Property("Properties", &ThisClass::Properties);
  C.Property("ParentClass", &ThisClass::ParentClass);
}
