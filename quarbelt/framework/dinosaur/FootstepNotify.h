#pragma once
// The base of the content's footstep notifies, and which foot it was.
#include "engine/assets/AnimNotify.h"

enum class EFootSideEnum : uint8 { LeftFoot = 0, RightFoot = 1 };
QB_DECLARE_ENUM(EFootSideEnum)

class UFootstepNotify : public UAnimNotify {
 public:
  QB_CLASS(UFootstepNotify, UAnimNotify)
};
