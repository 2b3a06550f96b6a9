/*
 * Registers UAnimInstance with the type system, with no properties of its own.
 */
#include "engine/assets/AnimInstance.h"

QB_IMPLEMENT_CLASS(UAnimInstance, QB_PACKAGE_ENGINE, CLASS_None) {}
