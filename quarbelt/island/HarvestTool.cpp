/*
 * Works out a harvest's start delay from a tool asset and registers the asset's fields for
 * content.
 */
#include "quarbelt/island/HarvestTool.h"

#include <cmath>

float UHarvestTool::StartDelayOf(const UHarvestTool* Tool) {
  // Tested before the clamp, which would let infinity through: NaN or infinity gives 2 seconds,
  // while -1 becomes 0.
  if (!IsValid(Tool) || !std::isfinite(Tool->StartTime)) return DefaultStartTime;
  return FMath::Max(0.f, Tool->StartTime);
}

QB_IMPLEMENT_CLASS(UHarvestTool, QB_PACKAGE_GAME, CLASS_None) {
  constexpr uint32 Flags = CPF_Edit | CPF_BlueprintVisible;
  C.Property("ToolMesh", &ThisClass::ToolMesh, Flags);
  C.Property("StartTime", &ThisClass::StartTime, Flags);
  C.Property("EndTime", &ThisClass::EndTime, Flags);
  C.Property("AnimationClass", &ThisClass::AnimationClass, Flags);
  C.Property("BodyStartHarvestSequence", &ThisClass::BodyStartHarvestSequence, Flags);
  C.Property("BodyLoopHarvestSequence", &ThisClass::BodyLoopHarvestSequence, Flags);
  C.Property("BodyEndHarvestSequence", &ThisClass::BodyEndHarvestSequence, Flags);
}
