/*
 * Registers the foot enum and the notify class for reflection.
 */
#include "quarbelt/framework/dinosaur/FootstepNotify.h"

QB_IMPLEMENT_ENUM(EFootSideEnum, QB_PACKAGE_GAME, LeftFoot, RightFoot)
QB_IMPLEMENT_CLASS(UFootstepNotify, QB_PACKAGE_GAME, CLASS_None) {}
