/*
 * Registers UAnimNotify with the type system, with no properties of its own.
 */
#include "engine/assets/AnimNotify.h"

QB_IMPLEMENT_CLASS(UAnimNotify, QB_PACKAGE_ENGINE, CLASS_None) {}
